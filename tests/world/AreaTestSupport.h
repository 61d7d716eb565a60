/*
 * Builds the text of an area block file in memory, so the tests need no file on disk for their
 * blocks. areaText() turns a list of BlockText values into a whole file and parseArea() hands it
 * to an AreaResource. Blocks are given edge names, but the file stores indexes into the list from
 * edgeNames(), so both sides of that list must keep one order.
 */
#pragma once
// Small area block files written in the file's own text, for the world tests.

#include <string>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "world/AreaFile.h"

namespace quellmoor_test {

// One block: its four edge names (Top, Left, Right, Bottom), the line after
// "block", one shader index for every tile, and extra object lines.
struct BlockText {
    BlockText(const char* t, const char* l, const char* r, const char* b, std::string line = "b 1 15",
              int tileShader = 0, std::string objectLines = "")
        : top(t),
          left(l),
          right(r),
          bottom(b),
          header(std::move(line)),
          shader(tileShader),
          objects(std::move(objectLines))
    {
    }
    // The four names are kept as bare pointers, so the strings must outlive the block; string
    // literals do.
    const char* top;
    const char* left;
    const char* right;
    const char* bottom;
    std::string header;
    int shader;
    // Copied into the block as it stands, so each object line must bring its own line break.
    std::string objects;
};

// The edge names every test file lists, in this order.
inline const std::vector<std::string>& edgeNames()
{
    // The position is the number written to the file: "closed" is 3 and "passage" is 10.
    static const std::vector<std::string> names = {
        "levelEdgeClosed", "levelEdgeOpen", "levelBottleneck", "closed", "door",    "wall",
        "bottomOpen",      "leftOpen",      "cornerOnly",      "ground", "passage",
    };
    return names;
}

inline int edgeIndex(const std::string& name)
{
    const auto& names = edgeNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    // An unknown name gives -1, and areaText() writes that -1 without complaint.
    return -1;
}

inline std::string areaText(const std::vector<BlockText>& blocks, int tileWidth, int tileHeight,
                            const std::vector<std::string>& shaders = {"Textures/Ground/grass.sdr"},
                            const std::vector<std::string>& objects = {})
{
    std::string text = std::to_string(shaders.size()) + "\n";
    for (const auto& shader : shaders)
        text += shader + "\n";
    text += std::to_string(edgeNames().size()) + "\n";
    for (const auto& name : edgeNames())
        text += name + "\n";
    text += std::to_string(objects.size()) + "\n";
    for (const auto& object : objects)
        text += object + "\n";
    for (const BlockText& block : blocks) {
        text += "block " + block.header + "\n{\n";
        // The tile grid must have the size the AreaResource was constructed with.
        for (int y = 0; y < tileHeight; ++y) {
            for (int x = 0; x < tileWidth; ++x)
                text += std::to_string(block.shader) + " ";
            text += "\n";
        }
        text += std::to_string(edgeIndex(block.top)) + " " + std::to_string(edgeIndex(block.left)) + " " +
                std::to_string(edgeIndex(block.right)) + " " + std::to_string(edgeIndex(block.bottom)) + "\n";
        text += block.objects;
        text += "}\n";
    }
    return text;
}

inline bool parseArea(AreaResource& area, const std::string& text, const char* name = "test.ara")
{
    return area.parse(text.data(), int(text.size()), name);
}

}
