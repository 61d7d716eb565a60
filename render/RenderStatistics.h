#pragma once
// The memory a texture takes as the texture statistics count it (the
// r_textureUsage line of GraphicsSystem::printTextureUsage, in
// RenderStatistics.cpp): width x height x 4 bytes at 32 bits a pixel, else
// x 3; a mip chain a third more (x 1.33); compressed files a quarter (32
// bits) or a sixth (24 bits) of that when compressed uploads are in use.
double textureMemoryBytes(int width, int height, int bitsPerPixel, bool compressed, bool mipmapped,
                          bool compressedUploads);
