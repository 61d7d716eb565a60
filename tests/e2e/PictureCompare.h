#pragma once
// Pictures of the window against committed references. A software
// rasteriser of another version or processor moves single edge pixels of
// glyphs and textures a little; what a test must catch (a missing, moved or
// recoloured thing) changes many pixels together. So the comparison reports
// three measures and each test sets the tolerance its picture needs: the
// mean channel difference, the share of pixels whose largest channel
// differs by more than pixelThreshold, and the number of blocks whose mean
// channel difference passes a threshold.
//
// A failing comparison leaves the actual picture and a difference picture
// (white where a pixel passes pixelThreshold, else grey by how far it is)
// in e2e-failures/ of the working folder. With QUELLMOOR_UPDATE_REFERENCES
// set, the actual picture becomes the reference.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/OwnDisplay.h"

namespace quellmoor_test {

constexpr int pixelThreshold = 48;

inline std::string referencePath(const std::string& name)
{
    return std::string(quellmoor_test::sourceDir()) + "/tests/e2e/reference/" + name + ".png";
}

// A part of a picture; a box that reaches past the picture is cut to it.
inline Picture crop(const Picture& picture, int left, int top, int width, int height)
{
    left = std::clamp(left, 0, picture.width);
    top = std::clamp(top, 0, picture.height);
    width = std::clamp(width, 0, picture.width - left);
    height = std::clamp(height, 0, picture.height - top);
    Picture part;
    part.width = width;
    part.height = height;
    part.rgb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            part.rgb[size_t(y) * size_t(width) + size_t(x)] = picture.at(left + x, top + y);
    return part;
}

// Each block of factor x factor pixels averaged.
inline Picture scaleDown(const Picture& picture, int factor)
{
    Picture small;
    small.width = picture.width / factor;
    small.height = picture.height / factor;
    small.rgb.resize(size_t(small.width) * size_t(small.height));
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            uint32_t value = 0;
            for (int shift : {16, 8, 0}) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += int(picture.at(x * factor + dx, y * factor + dy) >> shift & 0xffu);
                value |= uint32_t(sum / (factor * factor)) << shift;
            }
            small.rgb[size_t(y) * size_t(small.width) + size_t(x)] = value;
        }
    return small;
}

inline bool singleColour(const Picture& picture)
{
    return std::all_of(picture.rgb.begin(), picture.rgb.end(),
                       [&](uint32_t value) { return value == picture.rgb.front(); });
}

inline bool readPngFile(const std::string& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height));
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    return true;
}

inline bool writePngFile(const std::string& path, const Picture& picture)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(picture.rgb.size() * 3);
    for (uint32_t value : picture.rgb)
        for (int shift : {16, 8, 0})
            bytes.push_back(uint8_t(value >> shift & 0xffu));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

struct PictureDifference {
    bool sameSize = false;
    double meanPerChannel = 255.0;
    double differingFraction = 1.0;
    int differingBlocks = -1;
};

// Limits a comparison must stay within.
struct Tolerance {
    double maxMeanPerChannel = 1.0;
    double maxDifferingFraction = 1.0;
    int maxDifferingBlocks = 0;
    int blockSize = 16;
    double blockThreshold = 8.0;
};

inline int largestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift : {16, 8, 0})
        largest = std::max(largest, std::abs(int(a >> shift & 0xffu) - int(b >> shift & 0xffu)));
    return largest;
}

inline int channelDifferenceSum(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int shift : {16, 8, 0})
        sum += std::abs(int(a >> shift & 0xffu) - int(b >> shift & 0xffu));
    return sum;
}

inline PictureDifference comparePictures(const Picture& actual, const Picture& reference, const Tolerance& tolerance)
{
    PictureDifference result;
    if (actual.width != reference.width || actual.height != reference.height || actual.rgb.empty())
        return result;
    result.sameSize = true;
    result.differingBlocks = 0;
    double total = 0.0;
    size_t differing = 0;
    const int block = std::max(1, tolerance.blockSize);
    for (int top = 0; top < actual.height; top += block)
        for (int left = 0; left < actual.width; left += block) {
            const int bottom = std::min(top + block, actual.height);
            const int right = std::min(left + block, actual.width);
            double blockSum = 0.0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const uint32_t a = actual.at(x, y);
                    const uint32_t b = reference.at(x, y);
                    blockSum += channelDifferenceSum(a, b);
                    differing += largestChannelDifference(a, b) > pixelThreshold ? 1 : 0;
                }
            total += blockSum;
            const double channels = double(bottom - top) * double(right - left) * 3.0;
            result.differingBlocks += blockSum / channels > tolerance.blockThreshold ? 1 : 0;
        }
    const double pixels = double(actual.width) * double(actual.height);
    result.meanPerChannel = total / (pixels * 3.0);
    result.differingFraction = double(differing) / pixels;
    return result;
}

inline bool withinTolerance(const PictureDifference& difference, const Tolerance& tolerance)
{
    return difference.sameSize && difference.meanPerChannel <= tolerance.maxMeanPerChannel &&
           difference.differingFraction <= tolerance.maxDifferingFraction &&
           difference.differingBlocks <= tolerance.maxDifferingBlocks;
}

inline std::ostream& operator<<(std::ostream& out, const PictureDifference& d)
{
    if (!d.sameSize)
        return out << "sizes differ";
    return out << "mean difference " << d.meanPerChannel << ", " << d.differingFraction * 100.0
               << "% of pixels differ, " << d.differingBlocks << " blocks differ";
}

inline void writeFailurePictures(const std::string& name, const Picture& actual, const Picture& reference)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "e2e-failures";
    writePngFile((folder / (name + ".actual.png")).string(), actual);
    Picture difference;
    difference.width = actual.width;
    difference.height = actual.height;
    difference.rgb.resize(actual.rgb.size());
    const bool sameSize = actual.width == reference.width && actual.height == reference.height;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const int largest = sameSize ? largestChannelDifference(actual.at(x, y), reference.at(x, y)) : 255;
            const uint32_t grey = largest > pixelThreshold ? 255u : uint32_t(largest);
            difference.rgb[size_t(y) * size_t(actual.width) + size_t(x)] = grey << 16 | grey << 8 | grey;
        }
    writePngFile((folder / (name + ".difference.png")).string(), difference);
}

// The picture against the committed reference of that name: a failure
// names the measures and leaves the pictures; with QUELLMOOR_UPDATE_REFERENCES
// set the picture is stored as the reference first.
inline PictureDifference expectMatchesReference(const std::string& name, const Picture& actual,
                                                const Tolerance& tolerance)
{
    EXPECT_FALSE(actual.rgb.empty() || singleColour(actual)) << name << " is one colour";
    if (getenv("QUELLMOOR_UPDATE_REFERENCES")) {
        EXPECT_TRUE(writePngFile(referencePath(name), actual)) << referencePath(name);
    }
    Picture reference;
    if (!readPngFile(referencePath(name), reference)) {
        ADD_FAILURE() << "no reference picture " << referencePath(name);
        return PictureDifference();
    }
    const PictureDifference difference = comparePictures(actual, reference, tolerance);
    const bool matches = withinTolerance(difference, tolerance);
    EXPECT_TRUE(matches) << name << ": " << difference << " (pictures in e2e-failures/)";
    if (!matches)
        writeFailurePictures(name, actual, reference);
    return difference;
}

}  // namespace quellmoor_test
