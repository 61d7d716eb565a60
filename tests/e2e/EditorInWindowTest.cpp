// The editors in the window with real input. The area editor opens the
// town's area file, picks a ground texture with Ctrl+click, paints the tile
// beside the player, saves, and back in the game the player walks onto the
// painted tile, which shows the new ground. The model editor opens a starter
// model, steps its animation and saves its tags.
//
// The program runs from a copy of the assets: the editors write into them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "editor/Editor.h"
#include "editor/ModelEditor.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/Area.h"
#include "world/AreaFile.h"
#include "world/Level.h"

namespace {

namespace fs = std::filesystem;

class EditorInWindow : public quellmoor_test::GameInWindowTest {
protected:
    void SetUp() override
    {
        GameInWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        char pattern[] = "/tmp/quellmoor-editor-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const fs::path source = quellmoor_test::sourceDir();
        fs::copy(source / "Assets", root_ / "Assets", fs::copy_options::recursive);
        fs::copy(source / "User", root_ / "User", fs::copy_options::recursive);
    }

    void TearDown() override
    {
        GameInWindowTest::TearDown();
        if (!root_.empty())
            fs::remove_all(root_);
    }

    // The centre of a named widget of a menu, in interface space.
    static bool centreOf(const char* menu, const char* widget, Vector2& centre)
    {
        const UIWidget* w = UISystem::instance()->findWidgetInMenu(menu, widget);
        if (!w)
            return false;
        centre = w->getScreenPosition(false) + w->getSize() * 0.5f;
        return true;
    }

    // The middle of the tile in the editor's view; false when it is not in view.
    static bool pointOnTile(int tileX, int tileY, Vector2& point)
    {
        const Editor* editor = Editor::instance();
        float sumX = 0.0f, sumY = 0.0f;
        int count = 0;
        for (int y = 2; y < 478; y += 2)
            for (int x = 2; x < 468; x += 2) {
                int atX = -1, atY = -1;
                editor->mouseToTile(x, y, atX, atY);
                if (atX == tileX && atY == tileY) {
                    sumX += float(x);
                    sumY += float(y);
                    ++count;
                }
            }
        if (count == 0)
            return false;
        point = Vector2(std::round(sumX / float(count)), std::round(sumY / float(count)));
        int atX = -1, atY = -1;
        editor->mouseToTile(int(point.x), int(point.y), atX, atY);
        return atX == tileX && atY == tileY;
    }

    // Letters typed into the focused field.
    static void type(const char* text)
    {
        for (const char* c = text; *c; ++c) {
            if (*c == '/') {
                tap(SDL_SCANCODE_SLASH);
                continue;
            }
            const bool upper = *c >= 'A' && *c <= 'Z';
            if (upper)
                key(SDL_SCANCODE_LSHIFT, true);
            tap(SDL_Scancode(SDL_SCANCODE_A + (upper ? *c - 'A' : *c - 'a')));
            if (upper)
                key(SDL_SCANCODE_LSHIFT, false);
        }
    }

    fs::path root_;
};

TEST_F(EditorInWindow, ATilePaintedAndSavedInTheAreaEditorIsWalkedOnInTheGame)
{
    start(root_);
    ASSERT_TRUE(newGame("Builder")) << "no game after New game";

    // The tile to paint: open ground near the player, on a block of the town
    // that shows more than one ground (the ground to paint with is picked
    // from another of its tiles).
    const float tileSize = float(GameRules::instance()->TileSize);
    const int blockWidth = GameRules::instance()->BlockTileWidth;
    const int blockHeight = GameRules::instance()->BlockTileHeight;
    Level* town = World::instance()->getLevel(serverPlayer()->position.level);
    ASSERT_TRUE(town && town->area);
    Position goal;
    int tileX = 0, tileY = 0, block = -1, localX = 0, localY = 0;
    auto groundsOfBlockAt = [&](int x, int y) {
        int column = 0, row = 0, cell = 0, inX = 0, inY = 0;
        town->tileToBlock(x, y, column, row, cell, inX, inY);
        std::set<std::string> grounds;
        for (int j = 0; j < blockHeight; ++j)
            for (int i = 0; i < blockWidth; ++i) {
                const String name = town->getMapTileShader(x - inX + i, y - inY + j);
                if (!name.empty())
                    grounds.insert(std::string(name));
            }
        return grounds.size();
    };
    for (float radius : {3.0f, 5.0f, 7.0f, 9.0f}) {
        for (int step = 0; step < 8 && block < 0; ++step) {
            const float angle = float(step) * 0.785398f;
            Position candidate;
            if (!findOpenGround(serverPlayer()->position, Vector2(std::cos(angle) * radius, std::sin(angle) * radius),
                                candidate))
                continue;
            const int x = int(candidate.x / tileSize), y = int(candidate.y / tileSize);
            if (groundsOfBlockAt(x, y) < 2)
                continue;
            int column = 0, row = 0, cell = 0;
            town->tileToBlock(x, y, column, row, cell, localX, localY);
            block = town->getBlockAt(cell);
            goal = candidate;
            tileX = x;
            tileY = y;
        }
        if (block >= 0)
            break;
    }
    ASSERT_GE(block, 0) << "no open ground near the player lies on a block of more than one ground";
    const String areaFile = town->area->AreaFileName;
    ASSERT_EQ(areaFile.substr(0, 7), String("Levels/"));
    const String areaName = areaFile.substr(7, areaFile.size() - 7 - 4);

    // The editor, typed at the console; the town's area through "Open".
    run("editor 1");
    Editor* editor = Editor::instance();
    ASSERT_TRUE(editor && framesUntil([] { return menuShown("Editor"); }, 60)) << "the editor did not open";
    Vector2 at;
    ASSERT_TRUE(centreOf("Editor", "EdOpen", at));
    click(at);
    ASSERT_TRUE(framesUntil([] { return menuShown("EditorPickArea"); }, 60));
    ASSERT_TRUE(centreOf("EditorPickArea", "EditorAreaFileName", at));
    click(at);
    type(areaName.c_str());
    click(Vector2(250.0f, 270.0f));  // "OK"
    ASSERT_TRUE(framesUntil([&] { return editor->getArea() != nullptr; }, 200)) << "the area did not open";
    AreaResource* area = editor->getArea();
    ASSERT_GT(area->getBlockCount(), block);

    // To the block with "Next block", then ground painting.
    ASSERT_TRUE(centreOf("Editor", "EdNextBlock", at));
    for (int i = 0; i <= area->getBlockCount() && editor->getCurrentBlock() != block; ++i)
        click(at);
    ASSERT_EQ(editor->getCurrentBlock(), block);
    ASSERT_TRUE(centreOf("Editor", "EdTextures", at));
    click(at);
    ASSERT_TRUE(editor->isTextureMode());

    // Another tile of the block shows the ground to paint with.
    const int before = area->getTileShader(block, localX, localY);
    int sourceX = -1, sourceY = -1;
    for (int y = 0; y < GameRules::instance()->BlockTileHeight && sourceX < 0; ++y)
        for (int x = 0; x < GameRules::instance()->BlockTileWidth && sourceX < 0; ++x)
            if (area->getTileShader(block, x, y) >= 0 && area->getTileShader(block, x, y) != before) {
                sourceX = x;
                sourceY = y;
            }
    ASSERT_GE(sourceX, 0) << "the block shows one ground only";
    const String ground = area->getShaderName(area->getTileShader(block, sourceX, sourceY));
    // The view settles on the block before the pointer looks for the tiles.
    frames(30);
    Vector2 source, target;
    ASSERT_TRUE(pointOnTile(sourceX, sourceY, source)) << "the source tile is not in view";
    key(SDL_SCANCODE_LCTRL, true);
    frame();
    click(source);
    key(SDL_SCANCODE_LCTRL, false);
    frame();
    EXPECT_EQ(std::string(UserVarSystemBase::instance()->getString("EditorTexture")), std::string(ground))
        << "Ctrl+click did not pick the ground";
    ASSERT_TRUE(pointOnTile(localX, localY, target)) << "the tile to paint is not in view";
    click(target);
    ASSERT_EQ(std::string(area->getShaderName(area->getTileShader(block, localX, localY))), std::string(ground))
        << "nothing was painted";
    EXPECT_FALSE(editor->isClean());

    // "Save" writes the file; read back from disk, it holds the painted tile.
    ASSERT_TRUE(centreOf("Editor", "EdSave", at));
    click(at);
    EXPECT_TRUE(editor->isClean()) << "the area was not saved";
    {
        std::ifstream in(root_ / "Assets" / std::string(areaFile), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string data = text.str();
        AreaResource saved(GameRules::instance()->BlockTileWidth, GameRules::instance()->BlockTileHeight);
        ASSERT_TRUE(saved.parse(data.data(), int(data.size()), areaFile));
        ASSERT_GT(saved.getBlockCount(), block);
        EXPECT_EQ(std::string(saved.getShaderName(saved.getTileShader(block, localX, localY))), std::string(ground));
    }
    ASSERT_TRUE(centreOf("Editor", "EdExit", at));
    click(at);
    ASSERT_TRUE(framesUntil([&] { return !editor->isActive() && !menuShown("Editor"); }, 60));

    // The game saved, left and resumed: the town is laid out again from its
    // area, and the player walks onto the painted tile, which shows the new ground.
    const int painted = area->getShaderHandle(area->getTileShader(block, sourceX, sourceY));
    run("saveAndExit");
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    click(Vector2(320.0f, 261.0f));  // "Resume"
    ASSERT_TRUE(framesUntil(inGame, 900)) << "the saved game did not resume";
    frames(20);
    town = World::instance()->getLevel(goal.level);
    ASSERT_NE(town, nullptr);
    click(onScreen(goal));
    ASSERT_TRUE(framesUntil(
        [&] {
            const Position& place = serverPlayer()->position;
            return int(place.x / tileSize) == tileX && int(place.y / tileSize) == tileY;
        },
        300))
        << "the player did not walk onto the painted tile";
    EXPECT_EQ(town->getTileShader(tileX, tileY), painted);
    EXPECT_EQ(std::string(town->getMapTileShader(tileX, tileY)), std::string(ground));
}

TEST_F(EditorInWindow, TheModelEditorStepsAnAnimationAndSavesANewTag)
{
    start(root_);
    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    run("modelEditor 1");
    ModelEditor* editor = ModelEditor::instance();
    ASSERT_TRUE(editor && framesUntil([] { return menuShown("ModelEditor"); }, 60)) << "the model editor did not open";

    // The monsters' folder, typed in the folder dialog, then the first model of its list.
    Vector2 at;
    ASSERT_TRUE(centreOf("ModelEditor", "MeModelDir", at));
    click(at);
    ASSERT_TRUE(framesUntil([] { return menuShown("ModelEditorPickDir"); }, 60));
    ASSERT_TRUE(centreOf("ModelEditorPickDir", "ModelEditorModelFolder", at));
    click(at);
    type("/Monsters");
    click(Vector2(250.0f, 270.0f));  // "OK"
    frames(5);
    click(Vector2(500.0f, 425.0f));
    ASSERT_TRUE(framesUntil([&] { return editor->getModel() && editor->getModelEntity(); }, 200)) << "no model shows";

    // An animation with frames, stepped one frame on.
    ASSERT_TRUE(centreOf("ModelEditor", "MeNextAnim", at));
    for (int i = 0; i < 10 && editor->getFrameCount() < 2; ++i)
        click(at);
    ASSERT_GE(editor->getFrameCount(), 2) << "no animation of the model has frames";
    ASSERT_TRUE(centreOf("ModelEditor", "MeStop", at));
    click(at);
    // Stopped between two frames, a step goes on to the next whole frame.
    const int next = (int(editor->getModelEntity()->getAnimationFrame()) + 1) % editor->getFrameCount();
    ASSERT_TRUE(centreOf("ModelEditor", "MeNextFrame", at));
    click(at);
    EXPECT_EQ(editor->getModelEntity()->getAnimationFrame(), float(next));
    EXPECT_EQ(std::string(UserVarSystemBase::instance()->getString("modelEditorFrame")), std::to_string(next));

    // A new tag, raised, and saved to the model's tag file.
    const fs::path tagFile = root_ / "Assets/Models/Monsters/hound.tag";
    const std::string before = quellmoor_test::readProgramFile(tagFile.string());
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(centreOf("ModelEditor", "MeAddTag", at));
    click(at);
    ASSERT_GE(editor->getCurrentTag(), 0);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ModelEditorTagName"), String("NewTag"));
    ASSERT_TRUE(centreOf("ModelEditor", "MeTagUp", at));
    click(at);
    ASSERT_TRUE(centreOf("ModelEditor", "MeSaveTags", at));
    click(at);
    const std::string after = quellmoor_test::readProgramFile(tagFile.string());
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n') + 1);
    EXPECT_NE(after.find("NewTag "), std::string::npos) << after;
}

}  // namespace
