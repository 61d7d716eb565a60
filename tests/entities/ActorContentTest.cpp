// The starter creatures and townsfolk set up from the starter database with
// models and name files that exist, and every line the actors and players
// send on the first path of play has its English text.

#include <filesystem>
#include <set>

#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/TestPaths.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/StarterAssets.h"

namespace quellmoor_test {

// Checks the starter data by using it: the first test creates an actor from every monster type in
// the rules, the second joins a player for each of three classes, the third looks up message keys
// in the set of English ones. The fixture builds the database and the Game anew for each test, so
// nothing carries over. Actors made here straight from Actor::create are outside the entity table
// and belong to the test, while joined players are in the table.
class ActorContentTest : public ActorFixture {};

TEST_F(ActorContentTest, EveryStarterTypeSetsUpWithItsModelAndNames)
{
    const std::filesystem::path assets = std::filesystem::path(quellmoor_test::sourceDir()) / "Assets";
    // With no types the loop would run zero times; stopping here names the cause.
    ASSERT_GT(rules->monsterTypes.count(), 0);
    int townsfolk = 0;
    for (MonsterType* monsterType : rules->monsterTypes) {
        SCOPED_TRACE(monsterType->Name.c_str());
        // Made anew for each type and before create, so the check below sees only what this type's
        // set-up logs.
        CapturedLog log;
        Actor* actor = Actor::create(monsterType, std::max(monsterType->MinLevel, 1), false);
        ASSERT_NE(actor, nullptr);
        EXPECT_TRUE(log.warnings().empty() && log.errors().empty());
        EXPECT_GT(actor->maxHealth, 0);
        EXPECT_TRUE(actor->solid);
        ASSERT_FALSE(actor->getModelFile().empty());
        EXPECT_TRUE(std::filesystem::exists(assets / std::string(actor->getModelFile().c_str())))
            << actor->getModelFile().c_str();
        const String& names = actor->archetype->RandomNameFile;
        if (!names.empty()) {
            // Model paths already carry their folder, as in Models/Monsters/fenHound.mdl, but name
            // files need Names put in front.
            EXPECT_TRUE(std::filesystem::exists(assets / "Names" / names.c_str())) << names.c_str();
        }
        if (actor->isNpc()) {
            ++townsfolk;
            EXPECT_FALSE(names.empty()) << "town people answer to names";
            // The mark of a quest to give or take back is drawn this high over the feet.
            EXPECT_GT(monsterType->getEntry()->getFloat("IconHeight"), 2.0f) << "the quest mark lies at the feet";
        } else {
            int32_t low = 0, high = 0;
            DamageList list;
            actor->getDamage(nullptr, nullptr, list);
            list.getTotals(low, high);
            EXPECT_GT(high, 0) << "every monster does some damage";
            EXPECT_LT(high, 100) << "and not a hundredfold";
        }
        delete actor;
    }
    // Guards the branch above: if isNpc() were false for every type, the name and icon checks
    // would silently never run.
    EXPECT_GE(townsfolk, 3);
}

TEST_F(ActorContentTest, EveryPlayableClassStartsArmed)
{
    for (const char* name : {"ClassWarden", "ClassSeer", "ClassThornguard"}) {
        SCOPED_TRACE(name);
        Player* player = joinPlayer(name, 10, 10);
        ASSERT_NE(player, nullptr);
        EXPECT_NE(player->getInventoryItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary)),
                  nullptr);
    }
}

TEST_F(ActorContentTest, TheLinesOfTheFirstPathHaveEnglishTexts)
{
    // The set compares keys exactly, case included, so odd spellings such as PlayerXWaskilledByAY
    // must match the text files letter by letter.
    const std::set<std::string> keys = englishKeys();
    // clang-format off
    for (const char* key :
         {"AdventureStarted", "KnownWorldModifiers", "NoKnownWorldModifiers", "Miss", "Block", "Parry", "Deflection",
          "Dodge", "xp", "ScorePrint", "rp", "NowLevelX", "NoWeaponEquipped", "NoRoomInInventory", "PlayerXHasDied",
          "PlayerXWasKilledByY", "PlayerXWaskilledByAY", "XWasKilledByY", "XWaskilledByAY", "XHasDied",
          "OneLifeLeft", "XLivesLeft", "NotEnoughMoney", "NotHighEnoughLevel", "PlayerStarving", "Hap", "UHap",
          "NpcLocalHero", "NpcNotLocalHero", "BonusFirstBlood", "BonusOverkill", "BonusBigPain", "BonusKillingSpree",
          "BonusCourageSpree", "BonusSpecificKillingSpree", "BonusMassacre", "BonusObjectKillingSpree",
          "BonusNearDeath", "BonusCloseCall", "BonusNoLivesLeft", "CantReplaceWithCheaperItem"})
        EXPECT_EQ(keys.count(key), 1u) << key;
    // clang-format on
}

}  // namespace quellmoor_test
