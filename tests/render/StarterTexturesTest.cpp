// The starter textures: the program that paints them gives the committed
// files again, every texture the content names exists, and each one loads
// through the texture readers and builds into a ".ctx" file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "render/TextureBuild.h"
#include "render/TextureFiles.h"
#include "render/TextureResource.h"
#include "tests/TestPaths.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/render/MadeFiles.h"

namespace fs = std::filesystem;

namespace {

// Compares, resolves and decodes the starter art under this one root. paintedFiles gives the
// path-to-bytes maps used by the comparison and by the decoding test, while readShaders gives the
// naming test its definitions and stage textures. That test gathers further names from code,
// database and model files, and checks the disk only at its end.
const std::string assetFolder = std::string(quellmoor_test::sourceDir()) + "/Assets";

// Relative path -> bytes of the painted files under folder: the images
// (outside the fonts' folder, which another program makes) and the shader
// file. Built ".ctx" and ".rtx" files beside them are left out.
std::map<std::string, std::string> paintedFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // Keys are relative to the given folder, so the temporary and the committed trees yield equal
    // keys. The map also sorts them, since directory iteration has no fixed order.
    for (const auto& entry : fs::recursive_directory_iterator(folder + "/Textures")) {
        const std::string name = "Textures/" + fs::relative(entry.path(), folder + "/Textures").generic_string();
        if (entry.is_regular_file() && entry.path().extension() == ".tga" && name.rfind("Textures/Fonts/", 0) != 0)
            files[name] = filetest::readFile(entry.path().string());
    }
    // This entry is the one key outside "Textures/", which is how the image test knows to skip it.
    files["Shaders/StarterArt.sdr"] = filetest::readFile(folder + "/Shaders/StarterArt.sdr");
    return files;
}

std::string lowerCase(std::string text)
{
    // The cast matters because tolower is undefined for a negative char, which a non-ASCII byte
    // can be.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string unquoted(std::string value)
{
    // The size check keeps a lone quote mark from counting as both ends. A value of just two
    // quotes becomes empty, which the database loop then skips.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Every definition name and stage texture of the asset folder's shader files.
void readShaders(std::set<std::string>& definitions, std::set<std::string>& textures)
{
    for (const auto& entry : fs::directory_iterator(assetFolder + "/Shaders")) {
        std::istringstream words(filetest::readFile(entry.path().string()));
        std::string word, previous;
        // Depth tells a definition's brace from a stage's. In "a { { texture b.tga } }" the first
        // brace finds depth 0 and records "a", the second finds depth 1 and records nothing, and
        // b.tga follows "texture".
        int depth = 0;
        for (; words >> word; previous = word) {
            // Drops the rest of the line, so that braces or the word "texture" inside a comment
            // are not parsed.
            if (word.rfind("//", 0) == 0) {
                std::string rest;
                std::getline(words, rest);
                continue;
            }
            if (word == "{" && depth++ == 0)
                definitions.insert(lowerCase(previous));
            else if (word == "}")
                --depth;
            else if (lowerCase(previous) == "texture")
                textures.insert(word);
        }
    }
}

}

TEST(StarterTextures, TheProgramWritesTheCommittedFiles)
{
    filetest::TempFolder out;
    const std::string command = std::string(quellmoor_test::textureMaker()) + " " + out.path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto made = paintedFiles(out.path());
    const auto committed = paintedFiles(assetFolder);
    // The map includes the shader file, so passing takes at least 100 painted images.
    ASSERT_GT(made.size(), 100u);
    quellmoor_test::expectMadeFilesAreCommitted(made, committed);
}

TEST(StarterTextures, EveryNamedTextureExists)
{
    std::set<std::string> definitions, textures;
    readShaders(definitions, textures);
    // Names that reach a texture through a shader must find a definition or a file.
    std::set<std::string> shaderNames;

    // What the code and the interface name literally.
    for (const char* cursor : {"normal", "attack", "loot", "use", "talk", "grabbed", "busy", "repair", "throw"})
        textures.insert(std::string("Textures/cursors/") + cursor + "Cursor.tga");
    for (const char* particle : {"spark", "smoke", "flame", "raindrop", "snowflake", "ice", "glow", "ring"})
        textures.insert(std::string("Textures/Effects/") + particle + ".tga");
    // clang-format off
    for (const char* ui :
         {"white", "black", "panel", "gradiant_green", "buttonLeft", "buttonLeftDown", "buttonLeftHighlighted",
          "buttonMiddle", "buttonMiddleDown", "buttonMiddleHighlighted", "buttonRight", "buttonRightDown",
          "buttonRightHighlighted", "checkbox", "checkbox_uncheck", "dropdown_bg", "dropdown_menu", "mapQuestAvailable",
          "mapQuestCompleted", "rows01", "scrollbar_downarrow", "slider_bar", "slider_notch", "stairsDown", "stairsUp"})
        textures.insert(std::string("Textures/UI/") + ui + ".tga");
    // clang-format on
    for (const char* name :
         {"black", "white", "outline", "outline2", "skillOutline", "helpBorderTop", "helpBorderBottom",
          "helpBorderLeft", "helpBorderRight", "helpBorderUpperLeft", "helpBorderUpperRight", "helpBorderLowerLeft",
          "helpBorderLowerRight", "Icons/questAvailable", "Icons/questCompleted"})
        textures.insert(std::string("Textures/") + name + ".tga");

    // What the definitions name: icons, crests and the rules' named textures.
    for (const auto& entry : fs::directory_iterator(assetFolder + "/Database")) {
        if (entry.path().extension() != ".gdb")
            continue;
        std::istringstream lines(filetest::readFile(entry.path().string()));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string key, value;
            // Lines with fewer than two words, such as a lone brace, name nothing.
            if (!(words >> key >> value) || unquoted(value).empty())
                continue;
            // The prefix test also accepts keys with something after "TextureName". These names go
            // to shaderNames because a shader definition may answer for them instead of a file.
            if (key.rfind("TextureName", 0) == 0 || key == "CrestName" || key == "SmallCrestName")
                shaderNames.insert(unquoted(value));
        }
    }
    // The models' skin surfaces: the skin's folder and the surface's name.
    for (const auto& entry : fs::recursive_directory_iterator(assetFolder + "/Models")) {
        if (entry.path().extension() != ".skn")
            continue;
        std::istringstream lines(filetest::readFile(entry.path().string()));
        // Holds from a "dir" line to the surface lines after it, so "dir" must come first. Folder
        // and name are joined without a separator.
        std::string folder;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string key, id, name;
            words >> key;
            if (key == "dir")
                words >> folder;
            else if (key == "surface" && words >> id >> name)
                shaderNames.insert(folder + name);
        }
    }
    EXPECT_GT(shaderNames.size(), 60u);
    // Definitions are looked up in lower case and without extension, but a name that finds none
    // keeps its own case as a file path: "Textures/Icons/Axe" becomes "Textures/Icons/Axe.tga".
    for (std::string name : shaderNames) {
        const std::string withExtension = fs::path(name).extension().empty() ? name + ".tga" : name;
        fs::path stem(name);
        stem.replace_extension();
        if (!definitions.count(lowerCase(stem.generic_string())))
            textures.insert(withExtension);
    }

    // EXPECT rather than ASSERT, so one run lists every missing file.
    for (const std::string& name : textures)
        EXPECT_TRUE(fs::is_regular_file(assetFolder + "/" + name)) << name;
}

TEST(StarterTextures, EveryImageLoadsAndBuilds)
{
    // Must be in place before the loop, so that lines logged while loading and building are
    // captured for the check at the end.
    filetest::ScopedCaptureLog log;
    int64_t total = 0;
    int count = 0;
    for (const auto& [name, bytes] : paintedFiles(assetFolder)) {
        if (name.rfind("Textures/", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        ++count;
        total += int64_t(bytes.size());
        // The TGA header stores its sizes low byte first: bytes 0 and 1 give 0 | 1 << 8 = 256.
        // Byte 16 holds bits per pixel, so 32 gives 4 bytes.
        const int width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
        const int height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
        const int bytesPerPixel = uint8_t(bytes[16]) / 8;
        // Small powers of two, so that every image builds into a ".ctx" file.
        EXPECT_TRUE(width >= 8 && width <= 256 && (width & (width - 1)) == 0) << width;
        EXPECT_TRUE(height >= 8 && height <= 256 && (height & (height - 1)) == 0) << height;

        // The reader gets its own writable buffer, as bytes is const and its pixels are read again
        // below.
        std::unique_ptr<char[]> copy(new char[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        std::unique_ptr<Resource> loaded(readTga(name, copy.get(), int(bytes.size()), 0));
        // The cast gives null both for a failed load and for another resource type, so one
        // assertion covers both.
        auto* texture = dynamic_cast<TextureResource*>(loaded.get());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), width);
        EXPECT_EQ(texture->height(), height);

        // Pixels start right after the 18-byte header only while the images are uncompressed and
        // carry no id field or colour map.
        std::vector<uint8_t> pixels(bytes.begin() + 18, bytes.end());
        TextureRtx rtx;
        rtx.setPixels(pixels.data(), width, height, bytesPerPixel, true);
        std::vector<uint8_t> file;
        // The level count comes from rtx, so the encoded file carries the whole chain built by
        // setPixels, and decode must accept it.
        ASSERT_TRUE(encodeCtx(rtx.getChain(), uint32_t(width), uint32_t(height), uint32_t(bytesPerPixel),
                              uint32_t(rtx.getLevelCount()), file));
        TextureCtx ctx;
        EXPECT_TRUE(ctx.decode(file.data(), int64_t(file.size())));
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(log->lines.empty()) << log->lines.size() << " lines, the first: " << log->lines.front().c_str();
    // Keeps the test from passing on an empty or nearly empty folder, where the loop would check
    // little.
    EXPECT_GT(count, 100);
    // The committed images stay a small download.
    EXPECT_LT(total, 4 * 1024 * 1024);
}
