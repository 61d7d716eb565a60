/*
 * Checks which save versions are accepted and how references are stored: by name in a save file,
 * by number in a message and in old files. The tests pack a reference into a PackedData and decode
 * it with GameRules, whose bool argument selects the file form and whose version argument decides
 * how a file is read. Entry references need only a loaded database, so a bare GameRules handles
 * them, while monster type references need the list that GameRules::create builds.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/PackedData.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/GameRulesFixture.h"

namespace {

using quellmoor_test::GameRulesFixture;

// Two entries against one, so loading the files in the other order gives Gamma a different id.
const char* const firstFile = "Alpha\n{\n}\nBeta\n{\n}\n";
const char* const secondFile = "Gamma\n{\n}\n";

class SaveRulesTest : public GameRulesFixture {
protected:
    // The two files, the first under index 0 or under index 1.
    void loadFiles(bool swapped)
    {
        // Starting from an empty database makes the ids depend on this load order alone. Entry
        // pointers taken before the call must not be used after it.
        Database::destroy();
        Database::create();
        load(swapped ? secondFile : firstFile, 0, -1, swapped ? "b.gdb" : "a.gdb");
        load(swapped ? firstFile : secondFile, 1, -1, swapped ? "a.gdb" : "b.gdb");
    }
    // Looks entries up in whichever Database is current, so it can be used across loadFiles.
    GameRules local;
};

TEST_F(SaveRulesTest, ANewerSaveIsRefusedWithoutEndingTheProgram)
{
    quellmoor_test::CapturedLog log;
    EXPECT_TRUE(local.checkSaveVersion(GameRules::saveFormatVersion, "world.sav"));
    // An old version is still accepted; only versions that are too new are refused.
    EXPECT_TRUE(local.checkSaveVersion(37, "world.sav"));
    EXPECT_TRUE(log.errors().empty());

    EXPECT_FALSE(local.checkSaveVersion(102, "Worlds/world.sav"));
    ASSERT_EQ(log.errors().count(), 1);
    EXPECT_EQ(log.errors()[0], "Save game is either corrupt or from a newer version than the game: Worlds/world.sav\n");
    EXPECT_FALSE(local.checkSaveVersion(0x7fffffff, "stash.sav"));
}

TEST_F(SaveRulesTest, FileReferencesNameTheEntrySoAnotherLoadOrderStillFindsIt)
{
    loadFiles(false);
    // Only the number is kept, because the entry itself goes away when loadFiles replaces the
    // database.
    const int gammaId = entry("Gamma")->getId();
    PackedData file;
    local.writeEntryRef(gammaId, true, file);
    PackedData message;
    local.writeEntryRef(gammaId, false, message);

    loadFiles(true);
    ASSERT_NE(entry("Gamma")->getId(), gammaId);
    file.rewind();
    EXPECT_EQ(local.readEntryRef(file, true, GameRules::saveFormatVersion), entry("Gamma"));
    // A message carries the number, which means another entry here.
    message.rewind();
    EXPECT_EQ(local.readEntryRef(message, false, 0), Database::instance()->getEntryById(gammaId));
    EXPECT_NE(Database::instance()->getEntryById(gammaId), entry("Gamma"));
}

TEST_F(SaveRulesTest, OldFilesHoldNumbersAndNewerOnesNames)
{
    loadFiles(false);
    // Version 37 is read as a 32-bit id and version 38 as a string, so these two cases pin the
    // boundary between the forms.
    PackedData old;
    old.writeInt(entry("Beta")->getId(), 32);
    EXPECT_EQ(local.readEntryRef(old, true, 37), entry("Beta"));

    PackedData named;
    named.writeString("Beta");
    EXPECT_EQ(local.readEntryRef(named, true, 38), entry("Beta"));

    // An id that names no entry is written as "" and reads back as none.
    PackedData missing;
    local.writeEntryRef(12345, true, missing);
    EXPECT_EQ(missing.readString(), "");
    // The readString above has moved past the text, so the same bytes must be rewound before they
    // are decoded as a reference.
    missing.rewind();
    EXPECT_EQ(local.readEntryRef(missing, true, 101), nullptr);

    PackedData none;
    none.writeInt(-1, 32);
    EXPECT_EQ(local.readEntryRef(none, false, 0), nullptr);
}

TEST_F(SaveRulesTest, MonsterTypeReferences)
{
    // Wolf stands before Bear, so Wolf gets index 0 in the type list and Bear index 1; the
    // archetype Beast is not counted.
    load(gameSystem(basicKeys) + "Beast\n{\n    Type MonsterArchetype\n    InitChance 1\n    SpawnChance 1\n}\n"
                                 "Wolf\n{\n    Type MonsterType\n    Archetype Beast\n    Rarity Normal\n}\n"
                                 "Bear\n{\n    Type MonsterType\n    Archetype Beast\n    Rarity Normal\n}\n");
    // Builds the type list from the loaded entries, so it has to follow load.
    GameRules::create();
    const MonsterType* bear = rules().findMonsterType("Bear");
    ASSERT_NE(bear, nullptr);

    PackedData message;
    rules().writeMonsterTypeRef(bear, false, message);
    rules().writeMonsterTypeRef(nullptr, false, message);
    EXPECT_EQ(message.readInt(32), 1) << "a message carries the list index";
    EXPECT_EQ(message.readInt(32), -1);
    message.rewind();
    EXPECT_EQ(rules().readMonsterTypeRef(message, false, 0), bear);
    EXPECT_EQ(rules().readMonsterTypeRef(message, false, 0), nullptr);

    PackedData file;
    rules().writeMonsterTypeRef(bear, true, file);
    rules().writeMonsterTypeRef(nullptr, true, file);
    EXPECT_EQ(file.readString(), "Bear");
    EXPECT_EQ(file.readString(), "");
    file.rewind();
    EXPECT_EQ(rules().readMonsterTypeRef(file, true, 101), bear);
    EXPECT_EQ(rules().readMonsterTypeRef(file, true, 101), nullptr);

    PackedData old;
    old.writeInt(0, 32);
    // The list has two types, so 7 lies past its end and must give null rather than an element.
    old.writeInt(7, 32);
    EXPECT_EQ(rules().readMonsterTypeRef(old, true, 37), rules().findMonsterType("Wolf"));
    EXPECT_EQ(rules().readMonsterTypeRef(old, true, 37), nullptr) << "outside the list";
}

}  // namespace
