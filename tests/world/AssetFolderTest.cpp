// Block files and shader keywords against a real asset folder: the keyword
// reader lists the shader files, and saving writes inside the asset folder only.

#include <gtest/gtest.h>

#include "platform/PlatformSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/world/AreaTestSupport.h"
#include "world/ShaderKeywords.h"

using namespace quellmoor_test;

namespace {

// Each test gets its own temporary root with an asset folder below it, so a path that climbs out
// of Assets would land in root, where a test can look for it.
class AssetFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        FileSystem::install(new LinuxFileSystem(), "Assets");
        // The other asset directories are cleared, which leaves root/Assets as the one the tests
        // set.
        for (int kind : {DirExpansionAssets, DirUserWritableAssets, DirSharedWritableAssets, DirFurtherAssets})
            FileSystem::instance()->setDirectory(kind, String());
        FileSystem::instance()->setDirectory(DirAssets, root / "Assets");
    }
    void TearDown() override
    {
        // Taken down in the reverse of SetUp(): the file system goes first, then the platform.
        FileSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    filetest::TempFolder root;
};

TEST_F(AssetFolderTest, KeywordsComeFromEveryShaderFile)
{
    filetest::writeFile(root / "Assets/Shaders/ground.sdr", "Shaders/Rock { BlocksCollision BlocksSight }\n");
    filetest::writeFile(root / "Assets/Shaders/water.sdr", "Shaders/Water { BlocksCollision }\n");
    // The same syntax under another extension: Shaders/Fog must stay unknown, because the reader
    // picks files by .sdr.
    filetest::writeFile(root / "Assets/Shaders/notes.txt", "Shaders/Fog { BlocksSight }\n");
    ShaderKeywords::create();
    ShaderKeywords::instance()->loadDefinitions();
    EXPECT_EQ(ShaderKeywords::instance()->getFlags("Shaders/Rock.sdr"),
              ShaderKeywords::blocksCollision | ShaderKeywords::blocksSight);
    EXPECT_EQ(ShaderKeywords::instance()->getFlags("Shaders/Water.sdr"), ShaderKeywords::blocksCollision);
    EXPECT_FALSE(ShaderKeywords::instance()->hasDefinition("Shaders/Fog.sdr"));
    ShaderKeywords::destroy();
}

TEST_F(AssetFolderTest, SavingStaysInsideTheAssetFolder)
{
    CapturedLog log;
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, areaText({{"closed", "closed", "closed", "closed"}}, 1, 1)));
    EXPECT_TRUE(area.save("Levels/made.ara"));
    std::string written = filetest::readFile(root / "Assets/Levels/made.ara");
    // A fresh resource reads the saved bytes back, so the written file has to be valid, not merely
    // present.
    AreaResource again(1, 1);
    ASSERT_TRUE(again.parse(written.data(), int(written.size()), "made.ara"));
    EXPECT_EQ(again.getBlockCount(), 1);

    // One path climbs at once, one is absolute, and one enters Levels before climbing two steps,
    // which ends one level above Assets.
    for (const char* outside : {"../escaped.ara", "/tmp/escaped.ara", "Levels/../../escaped.ara"}) {
        log.clear();
        EXPECT_FALSE(area.save(outside)) << outside;
        bool reported = false;
        for (const String& line : log.warnings())
            reported = reported || line == formatString("%s not saved correctly\n", outside);
        EXPECT_TRUE(reported) << outside;
    }
    // Both relative paths would resolve to this file.
    EXPECT_FALSE(filetest::exists(root / "escaped.ara"));
}

}
