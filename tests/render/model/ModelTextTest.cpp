// The text of models, tags and skins, read without any file or window.

#include <gtest/gtest.h>

#include <cstring>

#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// The whole parse runs in the constructor, so a test that checks messages must create its
// CapturedLog before one of these. Enum names are set up first because the parse turns words such
// as those after type and InWayAlphaType into enum values by name. The name given to parse is the
// one that messages show.
struct ParsedModel {
    explicit ParsedModel(const char* text)
    {
        GameRules::setupEnumNames();
        model.parse(text, int(std::strlen(text)), "test.mdl");
    }
    ModelResource model;
};

TEST(ModelText, CollisionGrids)
{
    struct Case {
        const char* text;
        int columns;  // 0: no grid
        int rows;
        bool reported;
    };
    // The fourth case has a row of three cells and a row of one, so the grid is dropped and
    // reported. The last case has an empty block, which also gives 0 by 0 but without a message,
    // so the size alone does not tell the two apart.
    const Case cases[] = {
        {"collision\n{\n1 0 0\n0 0 1\n}\n", 3, 2, false},
        {"collision {\n1 0 0\n0 0 1\n}", 3, 2, false},
        // The brace on the last row's line ends the block before that row counts.
        {"collision\n{\n1 0 0\n0 0 1 }\n", 0, 0, true},
        {"collision\n{\n1 0 0\n1\n}\n", 0, 0, true},
        {"collision\n{\n}\n", 0, 0, false},
    };
    for (const Case& c : cases) {
        quellmoor_test::CapturedLog log;
        ParsedModel parsed(c.text);
        EXPECT_EQ(parsed.model.getCollisionColumns(), c.columns) << c.text;
        EXPECT_EQ(parsed.model.getCollisionRows(), c.rows) << c.text;
        const bool reported = !log.errors().empty() &&
                              log.errors()[0] == "Collision data inconsistent in model test.mdl\n";
        EXPECT_EQ(reported, c.reported) << c.text;
    }
}

TEST(ModelText, RotatedCollisionCells)
{
    // Columns 3, rows 2:  X X .
    //                     . . .
    ParsedModel parsed("collision\n{\n1 2 0\n0 0 0\n}\ncollisionGridOffset 1 -2\n");
    const ModelResource& m = parsed.model;
    struct Case {
        int x, y, facing;
        bool blocked;
    };
    // Facing 4 is a half turn: 2,1 reads column 2-2=0, row 1-1=0, which is blocked. Facing 6 reads
    // column y, row 1-x, so 1,1 reads column 1, row 0, blocked. Facing 2 reads column 2-y, row x,
    // so 0,2 reads column 0, row 0, blocked. The odd facings at the end give what the unturned
    // grid holds at that cell.
    const Case cases[] = {
        {0, 0, 0, true},  {1, 0, 0, true},  {2, 0, 0, false}, {0, 1, 0, false}, {2, 1, 4, true},  {1, 1, 4, true},
        {0, 1, 4, false}, {0, 0, 4, false}, {1, 0, 6, true},  {1, 1, 6, true},  {0, 0, 6, false}, {0, 2, 2, true},
        {0, 1, 2, true},  {0, 0, 2, false}, {0, 0, 1, true},  {2, 0, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.blocksCellRotated(c.x, c.y, c.facing), c.blocked) << c.x << "," << c.y << " facing " << c.facing;
    EXPECT_EQ(m.getRotatedCollisionWidth(0), 3);
    EXPECT_EQ(m.getRotatedCollisionHeight(0), 2);
    // The sideways facings 2 and 6 swap width with height, and likewise the offset: 1 -2 becomes
    // -2 1.
    EXPECT_EQ(m.getRotatedCollisionWidth(6), 2);
    EXPECT_EQ(m.getRotatedCollisionHeight(2), 3);
    EXPECT_EQ(m.getRotatedCollisionOffsetX(0), 1);
    EXPECT_EQ(m.getRotatedCollisionOffsetY(0), -2);
    EXPECT_EQ(m.getRotatedCollisionOffsetX(2), -2);
    EXPECT_EQ(m.getRotatedCollisionOffsetY(6), 1);
    // Column 3 is one past the last, and a cell outside an existing grid counts as free.
    EXPECT_FALSE(m.isCollisionCellSet(3, 0));

    // Without a grid only the last cell of the tile blocks (one cell per tile without rules).
    ParsedModel bare("");
    // With no grid, isCollisionCellSet says yes even for 5,5. It is blocksCellRotated that keeps
    // the block to the tile, so 0,0 blocks and 1,1 does not.
    EXPECT_TRUE(bare.model.isCollisionCellSet(5, 5));
    EXPECT_TRUE(bare.model.blocksCellRotated(0, 0, 0));
    EXPECT_FALSE(bare.model.blocksCellRotated(1, 1, 0));
    EXPECT_EQ(bare.model.getRotatedCollisionWidth(0), 1);
}

TEST(ModelText, SettingsAndTheirDefaults)
{
    quellmoor_test::CapturedLog log;
    ParsedModel defaults("");
    const ModelSettings& d = defaults.model.getSettings();
    EXPECT_EQ(d.type, ModelType::Model3d);
    EXPECT_EQ(d.inWayAlphaType, InWayAlphaType::Normal);
    EXPECT_FLOAT_EQ(d.inWayMinFade, 0.4f);
    EXPECT_EQ(d.inWayScale, Vector2(1, 1));
    EXPECT_TRUE(d.cull);
    EXPECT_TRUE(d.allowShadows);
    EXPECT_FALSE(d.offsetPresent);
    EXPECT_FLOAT_EQ(d.maxModelDetail, 1.0f);

    ParsedModel parsed("TYPE 4d\n"
                       "lightIntensity 2.5\n"
                       "InWayAlphaType Sideways\n"
                       "InWayMinFade 0.2\nInWayScale 2 3\nInWayMinOffset -1 -2\nInWayMaxOffset 4 5\n"
                       "ObjectType Door\noffset 3 1\nzOffset 0.5\n"
                       "randomRotation 1\nrandomScale 0.8 1.2\n"
                       "DetailModel 1\nBlocksSight 1\nCull 0\nMaxModelDetail 0.5\n"
                       "AllowShadows 0\nAllowAdvancedShadows 0\nuseDefaultMapShader 0\n"
                       "someUnknownKey\n");
    const ModelSettings& s = parsed.model.getSettings();
    EXPECT_EQ(s.type, ModelType::Model3d);
    EXPECT_FLOAT_EQ(s.lightIntensity, 2.5f);
    // An unknown word does not leave the default in place here: the default is Normal, while
    // Sideways gives Never. For the type above the two cannot be told apart, since Model3d is also
    // the default.
    EXPECT_EQ(s.inWayAlphaType, InWayAlphaType::Never);
    EXPECT_FLOAT_EQ(s.inWayMinFade, 0.2f);
    EXPECT_EQ(s.inWayScale, Vector2(2, 3));
    EXPECT_EQ(s.inWayMinOffset, Vector2(-1, -2));
    EXPECT_EQ(s.inWayMaxOffset, Vector2(4, 5));
    EXPECT_EQ(s.objectType, "Door");
    EXPECT_TRUE(s.offsetPresent);
    EXPECT_FLOAT_EQ(s.zOffset, 0.5f);
    EXPECT_TRUE(s.randomRotation);
    EXPECT_TRUE(s.randomScaling);
    EXPECT_FLOAT_EQ(s.randomScaleLow, 0.8f);
    EXPECT_FLOAT_EQ(s.randomScaleHigh, 1.2f);
    EXPECT_TRUE(s.detailModel);
    EXPECT_TRUE(s.blocksSight);
    EXPECT_FALSE(s.cull);
    EXPECT_FLOAT_EQ(s.maxModelDetail, 0.5f);
    EXPECT_FALSE(s.allowShadows);
    EXPECT_FALSE(s.allowAdvancedShadows);
    EXPECT_FALSE(s.useDefaultMapShader);
    // Without rules the tile has no size: the offset is as written, swapped sideways.
    EXPECT_EQ(parsed.model.getRotatedOffset(0), Vector2(3, 1));
    EXPECT_EQ(parsed.model.getRotatedOffset(4), Vector2(3, 1));
    EXPECT_EQ(parsed.model.getRotatedOffset(6), Vector2(1, 3));
    EXPECT_EQ(parsed.model.getRotatedOffset(1), Vector2(0, 0));

    bool typeReported = false;
    bool fadeReported = false;
    for (const String& line : log.errors()) {
        typeReported |= line == "Unknown ModelType name 4d\n";
        fadeReported |= line == "Unknown InWayAlphaType name Sideways\n";
    }
    EXPECT_TRUE(typeReported);
    EXPECT_TRUE(fadeReported);
}

// An entry line holds the animation's name, its file and then options; the block below it holds
// client and server commands in two separate lists. A command line says when it runs, then gives
// its name, then its arguments.
TEST(ModelText, AnimationEntriesAndTheirCommands)
{
    ParsedModel parsed("animations\n{\n"
                       "    swing Anims/swing fps 10 matchMoveSpeed matchSkillSpeed\n"
                       "    {\n"
                       "        client\n        {\n"
                       "            first start a b\n"
                       "            every step\n"
                       "            3 hit left\n"
                       "            3 hitSound\n"
                       "            entry begin\n"
                       "            exit end\n"
                       "            last finish\n"
                       "            later odd\n"
                       "        }\n"
                       "        server\n        {\n            5 attackMarker\n        }\n"
                       "    }\n"
                       "    rest Anims/rest\n    {\n    }\n"
                       "}\n");
    const ModelResource& m = parsed.model;
    ASSERT_EQ(m.getNumAnimations(), 2);
    const Animation* swing = m.getAnimation(0);
    EXPECT_EQ(swing->name, "swing");
    EXPECT_FLOAT_EQ(swing->getFps(), 10.0f);
    EXPECT_TRUE(swing->matchMoveSpeed);
    EXPECT_TRUE(swing->matchSkillSpeed);
    EXPECT_FALSE(swing->matchAttackSpeed);
    EXPECT_FLOAT_EQ(m.getAnimation(1)->getFps(), 20.0f);
    EXPECT_EQ(m.getAnimation(2), nullptr);
    EXPECT_EQ(m.getAnimation(-1), nullptr);

    // All eight client lines are kept, the two on frame 3 among them. The flag picks the list:
    // true for client, false for server.
    ASSERT_EQ(swing->getNumCommands(true), 8);
    const AnimationCommand* start = swing->getCommand(0, true);
    EXPECT_EQ(start->kind, AnimationCommandKind::First);
    EXPECT_EQ(start->frame, -1);
    ASSERT_EQ(start->arguments.count(), 2);
    EXPECT_EQ(start->arguments[1], "b");
    // A word that is no frame name reads as frame 0.
    EXPECT_EQ(swing->getCommand(7, true)->kind, AnimationCommandKind::Frame);
    EXPECT_EQ(swing->getCommand(7, true)->frame, 0);
    EXPECT_EQ(swing->getCommand(0, false)->name, "attackMarker");
    EXPECT_EQ(swing->getCommand(0, false)->frame, 5);
    EXPECT_EQ(swing->findCommandFrame("ATTACKMARKER"), 5);
    // The time is frame over rate: 5 / 10 = 0.5 seconds at the animation's own fps, which a rate
    // of 0 asks for, and 5 / 20 = 0.25 when the caller gives 20.
    EXPECT_FLOAT_EQ(swing->getCommandTime("attackMarker", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(swing->getCommandTime("attackMarker", 20.0f), 0.25f);
    // A name that is not there gives the same answer as a command on frame 0.
    EXPECT_EQ(swing->findCommandFrame("noSuchMarker"), 0);
}

// A tag line is name, bone, position x y z and rotation with w first, then x y z. Writing the tags
// out must keep that order for the second parse to give the same rotation.
TEST(ModelText, TagLinesAndTheirRoundTrip)
{
    quellmoor_test::CapturedLog log;
    TagsResource tags;
    const char* text = "origin root 0 0 -1 1 0 0 0\n"
                       "grip \"right hand\" 1 2 3 0.5 0.1 0.2 0.3\n"
                       "short root 1 2\n"
                       "last root 0 0 0 1 0 0 0 extra words\n";
    tags.parse(text, int(std::strlen(text)));
    // Four lines give three tags: short lacks numbers and is dropped without taking an index,
    // which is why last is found at 2. The words after last's ninth field are ignored.
    ASSERT_EQ(tags.getNumTags(), 3);
    const ModelTag* grip = tags.getTag(1);
    EXPECT_EQ(grip->boneName, "right hand");
    EXPECT_EQ(grip->position, Vector3(1, 2, 3));
    EXPECT_NEAR(grip->rotation.x, 0.1f, 1e-6);
    EXPECT_NEAR(grip->rotation.z, 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(grip->rotation.w, 0.5f);
    EXPECT_EQ(grip->bone, -1);
    EXPECT_EQ(tags.findTag("LAST"), 2);
    EXPECT_EQ(tags.findTag("short"), -1);

    // The bone name with a space has to be written back in quotes, or the second parse would take
    // hand for the first coordinate.
    const String written = tags.buildText(nullptr);
    EXPECT_NE(written.find("grip \"right hand\" 1.000000 2.000000 3.000000 0.500000 0.100000 0.200000 0.300000\n"), -1);
    TagsResource again;
    again.parse(written.c_str(), written.length());
    ASSERT_EQ(again.getNumTags(), 3);
    EXPECT_EQ(again.getTag(1)->boneName, "right hand");
    EXPECT_EQ(again.getTag(1)->rotation, grip->rotation);
}

// The dir line applies to the surfaces after it: surface 0 stands before it and keeps its bare
// name, while body becomes Models/People/body. Surface 3 has no shader name, so no surface is made
// of it.
TEST(ModelText, SkinSurfaces)
{
    Skin skin;
    const char* text = "surface 0 loose\n"
                       "dir Models/People\n"
                       "surface 1 body noHighlight\n"
                       "ignored words here\n"
                       "surface 2 head\n"
                       "surface 3\n";
    skin.parse(text, int(std::strlen(text)));
    ASSERT_EQ(skin.getNumSurfaces(), 3);
    EXPECT_EQ(skin.findSurface(0)->shaderName, "loose");
    EXPECT_EQ(skin.findSurface(1)->shaderName, "Models/People/body");
    EXPECT_FALSE(skin.isSurfaceHighlightable(1));
    EXPECT_TRUE(skin.isSurfaceHighlightable(2));
    EXPECT_EQ(skin.findSurface(3), nullptr);
    // No renderer has made shaders: every surface is without one.
    EXPECT_EQ(skin.getSurfaceShader(1).getIndex(), -1);

    // The copy holds its own surfaces: naming a shader for the absent surface 5 adds it, which
    // raises the copy from 3 to 4 and leaves the source at 3.
    Skin copy;
    copy.copyFrom(skin);
    copy.setSurfaceShaderByName(5, "extra");
    EXPECT_EQ(copy.getNumSurfaces(), 4);
    EXPECT_EQ(skin.getNumSurfaces(), 3);
    EXPECT_EQ(copy.findSurface(2)->shaderName, "Models/People/head");
}

}
