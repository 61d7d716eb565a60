// The area block editor over a temporary asset folder and the small test
// rules (blocks of 4 x 4 tiles of 4 units, levels of 5 x 5 blocks): block
// operations, quarter turns (refused for blocks that are not square), the
// painting brush, saving only inside "Levels/" and reading the file back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "editor/ModelEditor.h"
#include "foundation/CommandSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "render/model/ModelProcessors.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/ui/UiFixture.h"
#include "tests/world/AreaTestSupport.h"
#include "tests/world/StarterTownFixture.h"

namespace quellmoor_test {
namespace {

// Runs the editor without a window: the callbacks of its host are replaced by ones that read the
// members below, so a test steers the pointer and the Ctrl key by setting them.
class EditorTest : public LevelAssetsFixture {
protected:
    void SetUp() override
    {
        LevelAssetsFixture::SetUp();
        LogSystemBase::install(new KeptLog(&logLines));
        // Calls the virtual gameSystem, so a derived fixture changes the rules before the editor
        // is made.
        loadText(gameSystem(), 0, "test.gdb");
        startRules();
        filetest::writeFile(folder / "Models/crate.mdl", "type 3d\n");
        std::filesystem::create_directories(std::string(folder.path()) + "/Levels");
        startAssetServices(folder.path());
        World::registerAreaResourceLoader();
        addShaderRecordProcessor();
        createModelProcessors();
        registerModelProcessors();
        GroundShaderSource::install(&shaders);
        Random::create();
        Editor::create();
        editor = Editor::instance();
        EditorHost& host = editor->host();
        // The pointer stands on a world point; one UI unit is one world unit.
        host.pointer = [this](int& x, int& y) {
            x = pointerX;
            y = pointerY;
        };
        host.screenToWorld = [](int x, int y, const Position3&, float& worldX, float& worldY) {
            worldX = float(x);
            worldY = float(y);
            return true;
        };
        // Reads the member at each call, so a test can press Ctrl midway. The callbacks hold the
        // fixture's address, so the editor must not outlive it.
        host.isControlDown = [this] { return control; };
        host.isButtonDown = [](int) { return false; };
        host.loadTexture = [](const String& name, ResourceHandle& handle) {
            handle.loadResource(name);
            return handle.isValid();
        };
        host.loadObject = [](const String& name, ResourceHandle& handle) {
            handle.loadResource(name);
            return handle.isValid();
        };
        editor->registerCommands();
        // The commands have to be registered first, since run goes through the command system.
        run("editor 1");
    }

    // The editor goes first, while what it was set up with still stands. The shader source is
    // cleared because it points at a member of this fixture, and the log goes last because it
    // writes into logLines.
    void TearDown() override
    {
        Editor::destroy();
        Random::destroy();
        GroundShaderSource::install(nullptr);
        stopAssetServices();
        LevelAssetsFixture::TearDown();
        LogSystemBase::destroy();
    }

    virtual std::string gameSystem() const { return smallGameSystem; }

    static void run(const char* line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }
    static void set(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
    static String var(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    // Dereferences without a check: getArea is null after a refused open, so a test that loads an
    // area asserts on the pointer first.
    AreaResource& area() { return *editor->getArea(); }

    // Paints at the centre of block tile (x, y).
    bool click(int button, int x, int y)
    {
        // Tiles are 4 units wide, so adding 2 hits the middle: tile (2, 1) becomes the point (10,
        // 6). The result is that of the press alone.
        const bool used = editor->handleMouseButton(button, true, x * 4 + 2, y * 4 + 2);
        editor->handleMouseButton(button, false, -1, -1);
        return used;
    }

    int countLines(const std::string& start) const
    {
        int count = 0;
        for (const std::string& line : logLines)
            count += line.compare(0, start.size(), start) == 0 ? 1 : 0;
        return count;
    }

    filetest::TempFolder folder;
    ResourceGroundShaders shaders;
    Editor* editor = nullptr;
    std::vector<std::string> logLines;
    int pointerX = -1;
    int pointerY = -1;
    bool control = false;
};

TEST_F(EditorTest, BlocksAreMadeCopiedAndWalkedWithWrapping)
{
    EXPECT_TRUE(editor->isClean());
    run("EditorNewBlock");
    EXPECT_FALSE(editor->isClean());
    EXPECT_EQ(var("EditorBlockName"), "unnamed");
    EXPECT_EQ(var("EditorBlockOpenEdges"), "1111");
    EXPECT_EQ(var("EditorTopConnection"), "open");
    run("EditorDuplicateBlock");
    run("EditorDuplicateBlock");
    // Each copy is made from the current block and becomes the current one itself, so the second
    // is a copy of the copy and its name carries the suffix twice.
    ASSERT_EQ(area().getBlockCount(), 3);
    EXPECT_EQ(area().getBlock(2)->getName(), "unnamed-dup-dup");
    EXPECT_EQ(editor->getCurrentBlock(), 2);
    // Only previous and next write the index; an empty index reads as 0.
    EXPECT_EQ(var("EditorBlockIndex"), "");
    // The step starts from the index variable, not from the current block: empty reads as 0, one
    // back wraps to 2 among three blocks, and one on from 2 wraps to 0.
    run("EditorPrevBlock");
    EXPECT_EQ(var("EditorBlockIndex"), "2");
    run("EditorNextBlock");
    EXPECT_EQ(var("EditorBlockIndex"), "0");
    EXPECT_EQ(editor->getCurrentBlock(), 0);
    EXPECT_EQ(var("EditorBlockName"), "unnamed");

    // A property typed into its variable reaches the block in the next frame.
    editor->setClean(true);
    set("EditorBlockOpenEdges", "101");
    // Three digits do not describe four edges, so the block keeps "1111", yet the typed change
    // still marks the area as unsaved.
    editor->update();
    EXPECT_EQ(area().getBlock(0)->getOpenEdgesText(), "1111");
    EXPECT_FALSE(editor->isClean());
    set("EditorBlockOpenEdges", "1001");
    set("EditorLeftConnection", "levelBottleneck");
    // The connection is stored as a number: "levelBottleneck" reads back as 2.
    editor->update();
    EXPECT_EQ(area().getBlock(0)->getOpenEdgesText(), "1001");
    EXPECT_EQ(area().getBlockConnection(0, BlockEdge::Left), 2);
}

TEST_F(EditorTest, UnsavedChangesAskBeforeLeavingButEditorExitLeavesAtOnce)
{
    run("EditorNewBlock");
    run("editor 0");
    EXPECT_TRUE(editor->isActive());
    run("editorExit");
    EXPECT_FALSE(editor->isActive());
    // Editing commands are menu lines: typed at the console they do nothing.
    run("editor 1");
    CommandSystem::instance()->executeCommand("EditorDeleteBlock", CommandOrigin::Typed);
    // This is the block made at the start, so the count also shows that the area outlives leaving
    // and entering the editor.
    EXPECT_EQ(area().getBlockCount(), 1);
}

TEST_F(EditorTest, FourQuarterTurnsGiveTheBlockBack)
{
    run("EditorNewBlock");
    set("EditorObject", "Models/crate.mdl");
    run("EditorObjectMode");
    ASSERT_TRUE(click(0, 0, 3));
    ResourceManager::instance()->waitForLoadQueue();
    set("EditorTexture", "Textures/Ground/a.sdr");
    run("EditorTextureMode");
    ASSERT_TRUE(click(0, 0, 3));
    ASSERT_TRUE(click(0, 1, 3));
    AreaBlock& block = *area().getBlock(0);
    // Each edge gets its own index as its value, so after a turn the value tells which side it
    // came from; equal values would hide a turn in the wrong direction.
    block.edges[0] = 0, block.edges[1] = 1, block.edges[2] = 2, block.edges[3] = 3;
    const Array<int> tiles = block.tiles;

    run("EditorRotateBlock");
    // Clockwise: the top-left corner goes to the top-right, the left side to the top.
    EXPECT_EQ(area().getTileShader(0, 3, 3), 0);
    // In a block of 4 x 4 a turn takes tile (x, y) to (y, 3 - x), with y counted upwards: (1, 3)
    // lands on (3, 2). Tile (0, 3) now holds what was at (0, 0), which was not painted.
    EXPECT_EQ(area().getTileShader(0, 3, 2), 0);
    EXPECT_EQ(area().getTileShader(0, 0, 3), -1);
    int facing = 0;
    EXPECT_EQ(area().getTileObject(0, 3, 3, facing), 0);
    // A quarter turn adds 2 to the facing of 4 the object was placed with. Four turns add 8, a
    // full circle, so it is 4 again at the end.
    EXPECT_EQ(facing, 6);
    EXPECT_EQ(block.edges[int(BlockEdge::Top)], 1);
    EXPECT_EQ(var("EditorTopConnection"), "levelEdgeClosed");

    for (int turn = 0; turn < 3; ++turn)
        run("EditorRotateBlock");
    EXPECT_EQ(block.tiles, tiles);
    EXPECT_EQ(area().getTileObject(0, 0, 3, facing), 0);
    EXPECT_EQ(facing, 4);
    EXPECT_EQ((std::vector<int>{block.edges[0], block.edges[1], block.edges[2], block.edges[3]}),
              (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(EditorTest, BrushPaintsASquareCutAtTheBlockAndNothingOffTheBlock)
{
    run("EditorNewBlock");
    run("EditorTextureMode");
    // Without a texture a left click is not the editor's.
    EXPECT_FALSE(click(0, 0, 0));
    set("EditorTexture", "Textures/Ground/a.sdr");
    run("EditorBrushSize 1");
    // Size 1 reaches one tile to each side, a square of 3 x 3; at the corner (0, 0) only 2 x 2 of
    // it lie inside the block, hence 4.
    ASSERT_TRUE(click(0, 0, 0));
    int painted = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            painted += area().getTileShader(0, x, y) != -1;
    EXPECT_EQ(painted, 4);
    // Off the block: used, nothing painted.
    EXPECT_TRUE(editor->handleMouseButton(0, true, 100, 100));
    editor->handleMouseButton(0, false, -1, -1);
    run("EditorBrushSize -1");
    // With size -1 the click is still used, but the tile under it stays unpainted.
    ASSERT_TRUE(click(0, 3, 3));
    EXPECT_EQ(area().getTileShader(0, 3, 3), -1);

    // Ctrl+click picks what the hovered tile shows.
    pointerX = 2, pointerY = 2;
    // The update asks the host for the pointer; (2, 2) lies in tile (0, 0), which the first click
    // painted.
    editor->update();
    EXPECT_EQ(var("EditorHighlightInfo"), "Textures/Ground/a.sdr");
    EXPECT_EQ(var("EditorTileLocation"), "0 0");
    control = true;
    ASSERT_TRUE(click(1, 0, 0));
    EXPECT_EQ(var("EditorTextureAlt"), "Textures/Ground/a.sdr");
}

TEST_F(EditorTest, APaintedAreaIsSavedAndReadBackWithTheChange)
{
    run("EditorNewBlock");
    set("EditorBlockName", "gate");
    editor->update();
    run("EditorTextureMode");
    set("EditorTexture", "Textures/Ground/a.sdr");
    ASSERT_TRUE(click(0, 2, 1));
    run("EditorObjectMode");
    set("EditorObject", "Models/crate.mdl");
    ASSERT_TRUE(click(0, 1, 1));

    // No name yet: the save-as dialog is asked for and nothing is written.
    EXPECT_FALSE(editor->save());
    set("EditorAreaFileName", "meadow.ara");
    run("EditorSave");
    EXPECT_TRUE(editor->isClean());

    // Parsed straight from the file's text, past the resource manager, so an area still held in
    // memory cannot stand in for what was written. The 4 x 4 has to agree with the block size in
    // the rules.
    AreaResource reread(4, 4);
    const std::string text = filetest::readFile(folder / "Levels/meadow.ara");
    ASSERT_TRUE(reread.parse(text.data(), int(text.size()), "Levels/meadow.ara"));
    ASSERT_EQ(reread.getBlockCount(), 1);
    EXPECT_EQ(reread.getBlock(0)->getName(), "gate");
    EXPECT_EQ(reread.getShaderName(reread.getTileShader(0, 2, 1)), "Textures/Ground/a.sdr");
    // This is the painted tile (2, 1) with x and y swapped, so a file written or read along the
    // wrong axis is noticed.
    EXPECT_EQ(reread.getTileShader(0, 1, 2), -1);
    int facing = 0;
    EXPECT_EQ(reread.getObjectName(reread.getTileObject(0, 1, 1, facing)), "Models/crate.mdl");

    // Opened again through the resource manager, the change is there.
    run("EditorNew 0");
    // The area must be empty before loading, or the block found below could be the old one.
    EXPECT_EQ(area().getBlockCount(), 0);
    set("EditorAreaFileName", "meadow");
    run("EditorLoadArea");
    // The name was given without its extension and still finds "Levels/meadow.ara".
    ASSERT_NE(editor->getArea(), nullptr);
    ASSERT_EQ(area().getBlockCount(), 1);
    EXPECT_EQ(area().getShaderName(area().getTileShader(0, 2, 1)), "Textures/Ground/a.sdr");
}

TEST_F(EditorTest, AreaFilesStayInsideTheLevelsFolder)
{
    const std::string outside = std::string(folder.path()) + "/outside";
    std::filesystem::create_directories(outside);
    // A link inside the folder that leads out of it: "away/escape.ara" has no ".." and no leading
    // slash, so its text alone does not show that it ends up outside.
    std::filesystem::create_symlink(outside, std::string(folder.path()) + "/Levels/away");
    run("EditorNewBlock");
    const struct {
        const char* name;
        bool saved;
    } cases[] = {
        {"../escape.ara", false},  {"sub/../../escape.ara", false}, {"/tmp/escape.ara", false},
        {"..\\escape.ara", false}, {"c:escape.ara", false},         {"away/escape.ara", false},
        {"town/inside.ara", true},
    };
    for (const auto& c : cases) {
        logLines.clear();
        set("EditorAreaFileName", c.name);
        // Marked unsaved before each name, so isClean afterwards tells whether this save went
        // through; a refused one must keep the changes marked as unsaved.
        editor->setClean(false);
        EXPECT_EQ(editor->save(), c.saved) << c.name;
        EXPECT_EQ(editor->isClean(), c.saved) << c.name;
        if (!c.saved) {
            EXPECT_GE(countLines("Refused the area file name"), 1) << c.name;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(std::string(folder.path()) + "/Levels/town/inside.ara"));
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_FALSE(std::filesystem::exists(std::string(folder.path()) + "/escape.ara"));
    // Opening is held to the same folder.
    set("EditorAreaFileName", "away/escape.ara");
    run("EditorLoadArea");
    EXPECT_EQ(editor->getArea(), nullptr);
}

TEST_F(EditorTest, AnEmptyAreaInFullLevelModeGetsOneBlockPerCellWithClosedBorders)
{
    set("EditorFullLevel", "1");
    editor->update();
    ASSERT_EQ(area().getBlockCount(), 25);
    // Names are column and row counted from 1, while the blocks are numbered row by row from 0:
    // index 5 is column 1 of row 2, so "1-2".
    EXPECT_EQ(area().getBlock(0)->getName(), "1-1");
    EXPECT_EQ(area().getBlock(1)->getName(), "2-1");
    EXPECT_EQ(area().getBlock(5)->getName(), "1-2");
    // Block 0 is the bottom left corner of the level, so these two sides are borders and get
    // connection 1, the closed one. The sides between neighbours must only agree with each other.
    EXPECT_EQ(area().getBlockConnection(0, BlockEdge::Left), 1);
    EXPECT_EQ(area().getBlockConnection(0, BlockEdge::Bottom), 1);
    EXPECT_EQ(area().getBlockConnection(0, BlockEdge::Right), area().getBlockConnection(1, BlockEdge::Left));
    set("EditorTexture", "Textures/Ground/a.sdr");
    run("EditorFill");
    // Every tile of a block the level laid out gets the ground; the laying out picks where.
    int painted = 0;
    for (int block = 0; block < area().getBlockCount(); ++block)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                painted += area().getTileShader(block, x, y) != -1;
    EXPECT_GT(painted, 0);
    // Blocks are filled whole: each has 4 x 4 = 16 tiles, so a remainder would mean that one was
    // filled in part.
    EXPECT_EQ(painted % 16, 0);
}

TEST_F(EditorTest, AMissingWindowIsReportedOnceAndSkipped)
{
    // No interface runs here: neither editor finds its window's widgets. The
    // area editor said so once when it started in object mode.
    run("EditorTextureMode");
    run("EditorObjectMode");
    EXPECT_TRUE(editor->isTextureMode() == false);
    EXPECT_EQ(countLines("Could not find"), 1);

    ModelEditor::create();
    ModelEditor::instance()->registerCommands();
    run("ModelEditorModelMode 1");
    run("ModelEditorModelMode 0");
    // The model editor reports for itself: two mode changes add one line to the area editor's one.
    EXPECT_EQ(countLines("Could not find"), 2);
    // Destroyed here because TearDown destroys only the area editor.
    ModelEditor::destroy();
}

// Blocks of 4 x 3 tiles.
class OblongBlockEditorTest : public EditorTest {
protected:
    std::string gameSystem() const override
    {
        std::string text = smallGameSystem;
        // The 17 is the length of "BlockTileHeight 4". If the rules no longer held that text,
        // replace would throw std::out_of_range instead of leaving the blocks square unnoticed.
        text.replace(text.find("BlockTileHeight 4"), 17, "BlockTileHeight 3");
        return text;
    }
};

// A block of 4 x 3 would be 3 x 4 after a turn, which does not fit the one block size the rules
// give. The refusal must leave the tiles as they were and be logged once.
TEST_F(OblongBlockEditorTest, RotatingABlockThatIsNotSquareIsRefused)
{
    run("EditorNewBlock");
    set("EditorTexture", "Textures/Ground/a.sdr");
    run("EditorTextureMode");
    ASSERT_TRUE(click(0, 3, 0));
    const Array<int> tiles = area().getBlock(0)->tiles;
    logLines.clear();
    run("EditorRotateBlock");
    EXPECT_EQ(area().getBlock(0)->tiles, tiles);
    EXPECT_EQ(area().getTileShader(0, 3, 0), 0);
    EXPECT_EQ(countLines("Rotate block"), 1);
}

}  // namespace
}  // namespace quellmoor_test
