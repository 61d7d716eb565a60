// The character screens' handlers against the starter content: the name
// checks (the same rule the server joins by, and one character per name
// whatever its case), the class list and the preview of a class, the
// saved-character list and deleting a character, the random challenge
// options, and the new-world screen's lists and request line.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"
#include "tests/client/UserFolderSession.h"

namespace quellmoor_test {
namespace {

namespace fs = std::filesystem;

// Drives the character and new-world screens through the names they use: user variables go in,
// commands, verify procedures and info providers run, and the results come back as variables or
// lists. A refusal leaves its reason in LastError, which the tests clear before a check so that an
// old message is not taken for a new one. Tests that need a real character play a short local game
// in the session's user folder and save it. The rules object is shared, so a test that changes one
// of its values puts the old one back.
class CharacterCreationTest : public UserFolderSession {
protected:
    static UserVarSystemBase& vars() { return *UserVarSystemBase::instance(); }
    static std::string var(const char* name) { return vars().getString(name).c_str(); }
    static void run(const String& line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    // Returns false both when the procedure refuses and when none is registered under the name.
    // Refusals are therefore checked together with LastError, which a missing procedure would
    // leave unset.
    static bool verify(const char* name)
    {
        VerifyProc proc = CommandSystem::instance()->findVerifyProc(name);
        return proc && proc();
    }

    static Array<Info> list(const char* provider)
    {
        Array<Info> out;
        CommandSystem::instance()->getInfo(provider, out);
        return out;
    }

    // The character plays in the starter world and is saved as it leaves.
    void playAndSave()
    {
        // ASSERT_TRUE leaves by a plain return, so this helper has to return void. A failure ends
        // the helper alone, and the test that called it carries on.
        ASSERT_TRUE(client->loadGame(false));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        // The 7 is the value the saved list and parseCharacter are later expected to show, after
        // some frames have run and the client has saved.
        joinedPlayer()->stats.setStat(int(CharacterStat::Level), 7);
        for (int i = 0; i < 5; ++i)
            frame();
        client->saveGame(false);
    }
};

TEST_F(CharacterCreationTest, NamesFollowTheJoinRuleAndATakenNameInAnyCaseIsRefused)
{
    // One byte is no readable character, so a name counts as taken by the file's name alone, not
    // by its contents.
    std::ofstream(folder / "chars/Anna.chr") << "x";
    // The name is a std::string so that the two length rows can be built in place: 32 characters
    // pass and 33 are refused. Dots alone count as an empty name, while a dot after other letters
    // makes the name invalid.
    struct Case {
        std::string name;
        bool accepted;
        const char* error;
    };
    const Case cases[] = {
        {"Bram", true, ""},
        {"Bram of the Fen", true, ""},
        {"", false, "$$ErrorCharacterNameEmpty$$"},
        {"....", false, "$$ErrorCharacterNameEmpty$$"},
        {"a/b", false, "$$ErrorCharacterNameInvalid$$"},
        {"Bram.", false, "$$ErrorCharacterNameInvalid$$"},
        {"Br\"am", false, "$$ErrorCharacterNameInvalid$$"},
        {"Br^c001am", false, "$$ErrorCharacterNameInvalid$$"},
        {"$$MainTitle$$", false, "$$ErrorCharacterNameInvalid$$"},
        {std::string(32, 'x'), true, ""},
        {std::string(33, 'x'), false, "$$ErrorCharacterNameInvalid$$"},
        {"Anna", false, "$$ErrorCharacterNameUsed$$"},
        {"aNNA", false, "$$ErrorCharacterNameUsed$$"},
    };
    // Set up front because an empty covenant name would be refused first if the rules use
    // covenants, hiding the result for the character's name.
    vars().setString("CovenantName", "Moorwatch");
    for (const Case& c : cases) {
        vars().setString("PlayerName", String(c.name.c_str()));
        // Accepted rows expect an empty LastError, so this also shows that a success writes no
        // message.
        vars().setString("LastError", "");
        EXPECT_EQ(verify("verifyCharName"), c.accepted) << "'" << c.name << "'";
        EXPECT_EQ(var("LastError"), c.error) << "'" << c.name << "'";
        // A name creation takes is one the server takes.
        if (c.accepted) {
            EXPECT_TRUE(Player::isAcceptableName(String(c.name.c_str()))) << c.name;
        }
        // Compares the two rules with each other and not with c.accepted, because verifyCharName
        // also refuses an acceptable name that is already taken, such as "Anna".
        EXPECT_EQ(GameClient::isAcceptableCharacterName(String(c.name.c_str())),
                  Player::isAcceptableName(String(c.name.c_str())))
            << "'" << c.name << "'";
    }
}

// While the rules use covenants the covenant needs a name, asked before the character's.
TEST_F(CharacterCreationTest, TheCovenantNeedsANameOnlyWhileTheRulesUseCovenants)
{
    GameRules* rules = GameRules::instance();
    // The loop holds EXPECT checks and no ASSERT, so a failed one still reaches the line that
    // restores this value.
    const bool wasUsing = rules->UsingCovenants;
    for (bool covenants : {true, false}) {
        rules->UsingCovenants = covenants;
        // With both names empty the error shows which check comes first: the covenant's while
        // covenants are in use, otherwise the character's.
        vars().setString("CovenantName", "");
        vars().setString("PlayerName", "");
        vars().setString("LastError", "");
        EXPECT_FALSE(verify("verifyCharName"));
        EXPECT_EQ(var("LastError"), covenants ? "$$ErrorCovenantNameEmpty$$" : "$$ErrorCharacterNameEmpty$$");
        // Now the covenant's name alone is missing, so the result has to flip with the rule.
        vars().setString("PlayerName", "Bram");
        vars().setString("LastError", "");
        EXPECT_EQ(verify("verifyCharName"), !covenants) << covenants;
        EXPECT_EQ(var("LastError"), covenants ? "$$ErrorCovenantNameEmpty$$" : "") << covenants;
        vars().setString("CovenantName", "Moorwatch");
        vars().setString("LastError", "");
        EXPECT_TRUE(verify("verifyCharName")) << covenants;
        EXPECT_EQ(var("LastError"), "");
    }
    rules->UsingCovenants = wasUsing;
}

TEST_F(CharacterCreationTest, TheClassListAndThePreviewFollowTheChosenClass)
{
    const Array<Info> classes = list("getClassNames");
    // An ASSERT, since the lines below index entries 0 to 2.
    ASSERT_EQ(classes.count(), 3);
    EXPECT_EQ(std::string(classes[0].value.c_str()), "ClassWarden");
    EXPECT_EQ(std::string(classes[1].value.c_str()), "ClassSeer");
    EXPECT_EQ(std::string(classes[2].value.c_str()), "ClassThornguard");
    EXPECT_EQ(std::string(classes[1].text.c_str()), "Seer");
    // Every starter class is official: the unofficial list is empty.
    EXPECT_EQ(list("getUserClassNames").count(), 0);

    run("updateNewCharacterClass ClassSeer");
    // PlayerClass is the base name with the gender appended: "ClassSeer" and "Male" give
    // "ClassSeerMale". PlayerClassBase keeps the name without it, so a later change of gender can
    // start from the base again.
    run("updateNewCharacterGender Male");
    EXPECT_EQ(var("PlayerClassBase"), "ClassSeer");
    EXPECT_EQ(var("PlayerClass"), "ClassSeerMale");
    EXPECT_EQ(var("NewCharacterModel"), "Models/playerMaleHuman.mdl");
    EXPECT_EQ(var("NewCharacterSkin"), "Models/Players/maleHuman/newCharacterCloth.skn");
    EXPECT_EQ(var("ui_createModel"), "Characters/seer.mdl");
    // No starter skill needs a weapon or a shield.
    EXPECT_EQ(var("NewCharacterWeaponModel"), "");
    EXPECT_EQ(var("NewCharacterShieldModel"), "");

    // The gender is appended as typed, giving "ClassSeerfemale", yet the female model is still
    // found from the lower-case word.
    run("updateNewCharacterGender female");
    EXPECT_EQ(var("PlayerClass"), "ClassSeerfemale");
    EXPECT_EQ(var("NewCharacterModel"), "Models/playerFemaleHuman.mdl");
    // Without a gender the class is the base class itself, as the starter classes are.
    vars().setString("PlayerGender", "");
    // The class command reads PlayerGender, so the variable has to be emptied before this runs.
    run("updateNewCharacterClass ClassThornguard");
    EXPECT_EQ(var("PlayerClass"), "ClassThornguard");
    EXPECT_TRUE(verify("verifyClass"));
    EXPECT_EQ(var("ui_createModel"), "Characters/thornguard.mdl");
    // An unknown class changes nothing.
    run("updateNewCharacterClass ClassNobody");
    EXPECT_EQ(var("PlayerClassBase"), "ClassThornguard");
    // Written directly, since the command above would not store an unknown class; verifyClass has
    // to judge the variable as it stands.
    vars().setString("PlayerClass", "ClassNobody");
    EXPECT_FALSE(verify("verifyClass"));
    EXPECT_EQ(var("LastError"), "$$ErrorInvalidClass$$");
}

TEST_F(CharacterCreationTest, TheChosenClassAndNameJoinTheGame)
{
    vars().setString("PlayerName", "Tamsin");
    vars().setString("PlayerGender", "");
    // With the gender empty PlayerClass becomes plain "ClassSeer", the name whose index the joined
    // player's Class stat is compared with. The choice has to be made before the game is loaded
    // and started.
    run("updateNewCharacterClass ClassSeer");
    ASSERT_TRUE(client->loadGame(false));
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame());
    ASSERT_NE(joinedPlayer(), nullptr);
    EXPECT_EQ(joinedPlayer()->getStat(CharacterStat::Class), GameRules::instance()->getClassIndex("ClassSeer"));
}

TEST_F(CharacterCreationTest, TheSavedListShowsEachCharacterAndDeleteRemovesItsFiles)
{
    // Set before playing, because the saved character's list text can carry this name.
    vars().setString("CovenantName", "Oakhold");
    playAndSave();
    // A single letter is enough for both files: the world file makes WorldAvailableToLoad 1, and
    // deleting must remove the pair along with the character.
    std::ofstream(folder / "chars/Tamsin.wld") << "w";
    std::ofstream(folder / "chars/Tamsin.map") << "m";
    // A file of a newer program is left out of the list, not offered to be played over.
    {
        // The inner braces destroy the stream, which flushes and closes the file before the list
        // is read. The file holds nothing but the four bytes of the version.
        std::ofstream newer(folder / "chars/Zed.chr", std::ios::binary);
        const int version = 102;
        newer.write(reinterpret_cast<const char*>(&version), 4);
    }
    const Array<Info> saved = list("getAvailableCharacters");
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(std::string(saved[0].value.c_str()), "Tamsin");
    const std::string shown = saved[0].text.c_str();
    // With covenants the covenant's name follows the character's.
    const std::string named = GameRules::instance()->UsingCovenants ? "Tamsin(Oakhold)" : "Tamsin";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "Tamsin(Oakhold)", a new line, then "  level 7 ". Whatever follows the level is left open.
    EXPECT_EQ(shown.rfind(named + "\n  level 7 ", 0), 0u) << shown;

    // The lower-case spelling must still find Tamsin.chr, as the upper-case one must for the
    // delete below.
    vars().setString("PlayerName", "tamsin");
    run("parseCharacter");
    EXPECT_EQ(var("ParsedCharacterLevel"), "7");
    EXPECT_EQ(var("WorldAvailableToLoad"), "1");
    EXPECT_EQ(var("ParsedCharacterBeatNormal"), "0");

    // The command takes its target from this variable and empties it afterwards, so the resume
    // entry does not name a deleted character.
    vars().setString("resumeGameChar", "TAMSIN");
    run("deleteCharacter");
    for (const char* file : {"chars/Tamsin.chr", "chars/Tamsin.wld", "chars/Tamsin.map"})
        EXPECT_FALSE(fs::exists(folder / file)) << file;
    EXPECT_TRUE(fs::exists(folder / "chars/Zed.chr")) << "another character's file went";
    EXPECT_EQ(var("resumeGameChar"), "");
    // Zed.chr is still on disk here, but its version keeps it out of the list, hence 0.
    EXPECT_EQ(list("getAvailableCharacters").count(), 0);
}

TEST_F(CharacterCreationTest, RandomOptionsFollowTheirChance)
{
    const char* const options[] = {"PlayerCursed",  "PlayerEgo",        "PlayerUnlucky",  "PlayerHonorableDeath",
                                   "PlayerPoverty", "PlayerFragile",    "PlayerClumsy",   "PlayerSemiHardcore",
                                   "PlayerLost",    "PlayerPrimaDonna", "PlayerOnlyHope", "PlayerHunger"};
    GameRules* rules = GameRules::instance();
    const float chance = rules->RandomPlayerOptionChance;
    // The two ends of the range make a random result certain: at 0 each listed option must be "0",
    // at 1 each must be "1". Running 0 first means the second pass has to change them all.
    for (float c : {0.0f, 1.0f}) {
        rules->RandomPlayerOptionChance = c;
        run("randomPlayerOptions");
        for (const char* option : options)
            EXPECT_EQ(var(option), c > 0.0f ? "1" : "0") << option << " at chance " << c;
    }
    rules->RandomPlayerOptionChance = chance;
}

TEST_F(CharacterCreationTest, TheNewWorldScreensListsAndItsRequestLine)
{
    auto values = [](const Array<Info>& infos) {
        std::string out;
        for (const Info& info : infos)
            out += std::string(info.value.c_str()) + " ";
        return out;
    };
    // Values are compared in the provider's order, which is not sorted here: size 1 comes before
    // 0.
    EXPECT_EQ(values(list("getAvailableWorldSizes")), "1 0 2 ");
    EXPECT_EQ(values(list("getAvailablePaceWorldModifiers")), "0 1 2 3 4 ");
    EXPECT_EQ(values(list("getAvailableNpcPaceWorldModifiers")), "0 1 2 ");
    GameRules* rules = GameRules::instance();
    const int low = rules->MinAiCovenants, high = rules->MaxAiCovenants;
    // A range of 2 to 4 gives "0 2 3 4 ": the choice 0 stands in front of the range, so index 1
    // below is the entry for 2.
    rules->MinAiCovenants = 2, rules->MaxAiCovenants = 4;
    const Array<Info> covenants = list("getNumCovenantOptions");
    EXPECT_EQ(values(covenants), "0 2 3 4 ");
    EXPECT_EQ(std::string(covenants[1].text.c_str()), "2 $$NumCovenantsCovenants$$");
    // The minimum 5 now lies above the maximum 4, so the range is empty and the choice 0 remains
    // alone.
    rules->MinAiCovenants = 5;
    EXPECT_EQ(values(list("getNumCovenantOptions")), "0 ");
    rules->MinAiCovenants = low, rules->MaxAiCovenants = high;

    vars().setString("CovenantStartingLevel", "3");
    vars().setString("CovenantDifficultyLevel", "Hard");
    vars().setString("WorldDifficultyLevel", "Elite");
    vars().setString("NumCovenants", "2");
    vars().setString("MonsterStartingLevel", "4");
    // The fields go by position, in the order set above: covenant level 3, covenant difficulty
    // Hard, world difficulty Elite, 2 covenants, monster level 4.
    EXPECT_EQ(std::string(GameClient::newWorldLine().c_str()), "NewWorld 3 Hard Elite 2 4");
    // Names never chosen keep their places, as the levels an unknown name gives.
    vars().setString("CovenantDifficultyLevel", "");
    vars().setString("WorldDifficultyLevel", "");
    EXPECT_EQ(std::string(GameClient::newWorldLine().c_str()), "NewWorld 3 Easy Normal 2 4");
}

}  // namespace
}  // namespace quellmoor_test
