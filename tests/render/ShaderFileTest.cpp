// The shader files' one reader: the definitions it hands out and the files it
// passes over, which the shader system and the world's keywords then share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextParser.h"
#include "platform/PlatformSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/ShaderFile.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "world/ShaderKeywords.h"

using namespace quellmoor_test;

namespace {

// Each definition as "name:first token of its body"; the reader then passes
// over the rest of the body as the real readers do, braces and all.
std::vector<std::string> definitionsOf(const std::string& text)
{
    std::vector<std::string> seen;
    ShaderFile::readDefinitions(text.data(), int(text.size()), [&](const String& name, TextParser& parser) {
        String token;
        std::string first;
        int depth = 0;
        while (parser.readToken(token, true)) {
            if (first.empty())
                first = token.c_str();
            if (token == "{")
                ++depth;
            else if (token == "}" && depth-- == 0)
                break;
        }
        seen.push_back(std::string(name.c_str()) + ":" + first);
    });
    return seen;
}

TEST(ShaderFileTest, HandsOutEachDefinitionAfterItsOpening)
{
    struct Case {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"Shaders/A\n{\n  cull none\n}\nShaders/B { BlocksSight }\n", {"Shaders/A:cull", "Shaders/B:BlocksSight"}},
        {"Shaders/A { { texture a.tga } sort opaque }\nShaders/B { }\n", {"Shaders/A:{", "Shaders/B:}"}},
        // A name with nothing after it is no definition.
        {"Shaders/A { }\nShaders/Cut", {"Shaders/A:}"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(definitionsOf(c.text), c.want) << c.text;
}

class ShaderFileAssetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        FileSystem::install(new LinuxFileSystem(), "Assets");
        for (int kind : {DirExpansionAssets, DirUserWritableAssets, DirSharedWritableAssets, DirFurtherAssets})
            FileSystem::instance()->setDirectory(kind, String());
        FileSystem::instance()->setDirectory(DirAssets, root / "Assets");
    }
    void TearDown() override
    {
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    filetest::TempFolder root;
};

TEST_F(ShaderFileAssetTest, ReadsEveryWholeShaderFileAndPassesOverDamagedOnes)
{
    filetest::writeFile(root / "Assets/Shaders/ground.sdr", "Shaders/Rock { BlocksCollision }\n");
    // A quote left open: the file is damaged.
    filetest::writeFile(root / "Assets/Shaders/cut.sdr", "Shaders/Wall { BlocksCollision\n texture \"Textures/a");
    filetest::writeFile(root / "Assets/Shaders/notes.txt", "Shaders/Fog { BlocksSight }\n");
    CapturedLog log;
    std::vector<std::string> names;
    const auto read = [&](const String& name, TextParser& parser) {
        names.push_back(name.c_str());
        String token;
        while (parser.readToken(token, true) && token != "}") {}
    };
    ShaderFile::readAssetFiles(read, ShaderFile::Damage::Quiet);
    EXPECT_EQ(names, std::vector<std::string>{"Shaders/Rock"});
    EXPECT_TRUE(log.errors().empty());
    names.clear();
    ShaderFile::readAssetFiles(read, ShaderFile::Damage::Told);
    EXPECT_EQ(names, std::vector<std::string>{"Shaders/Rock"});
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_GE(log.errors()[0].find("Shader file Shaders/cut.sdr is damaged and was not read"), 0);

    // The world's keywords read through it, so a wall of a damaged file
    // blocks nothing, as the renderer never draws it; the renderer tells of it.
    ShaderKeywords::create();
    ShaderKeywords::instance()->loadDefinitions();
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(ShaderKeywords::instance()->getFlags("Shaders/Rock.sdr"), ShaderKeywords::blocksCollision);
    EXPECT_FALSE(ShaderKeywords::instance()->hasDefinition("Shaders/Wall.sdr"));
    ShaderKeywords::destroy();
}

}  // namespace
