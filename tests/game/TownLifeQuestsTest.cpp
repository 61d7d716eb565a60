// What the town's quests do to its people: a spoiled supply raises the price
// of food or of drink and solving it brings the price back, evidence of a
// theft is a crime reported against the thief, a town outfitted by a quest
// hears how many pieces it got, and a personal gift pleases its giver and
// pays it.

#include <gtest/gtest.h>

#include <cmath>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "rules/GameRules.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

constexpr const char* townQuestEntries = R"(
TownQuestBase
{
    Type Quest
    QuestType KillMonsters
    Count 1
    HasWorldLevel 1
    DuplicatesAllowed 1
    NpcReward None
    NeedNpcType None
    ReturnNpcType None
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}
TownQuestSpoiledFood
{
    Base TownQuestBase
    QuestType PoisonedSupply
    TextList SpoiledFoodStores
    StartMult 1.5
    MaxMult 2
}
TownQuestSpoiledWell
{
    Base TownQuestSpoiledFood
    TextList BadWaterInTheWell
}
TownQuestSpoiledNoLimit
{
    Base TownQuestBase
    QuestType PoisonedSupply
    TextList SpoiledFoodStores
    StartMult 1.5
}
TownQuestEvidence
{
    Base TownQuestBase
    QuestType Evidence
    Crime CrimeTheft
}
TownQuestOutfit
{
    Base TownQuestBase
    OutfitTown 3
}
TownQuestGift
{
    Base TownQuestBase
    QuestType SpawnSomething
    PersonalChest 1
    InTown 1
}
ChestCloth1
{
    Type Item
    Base Jerkin1-Leather
}
ChestLeather1
{
    Type Item
    Base Jerkin1-Leather
}
GreavesCloth1
{
    Type Item
    Base Jerkin1-Leather
}
GreavesLeather1
{
    Type Item
    Base Jerkin1-Leather
}
GlovesCloth1
{
    Type Item
    Base Jerkin1-Leather
}
GlovesLeather1
{
    Type Item
    Base Jerkin1-Leather
}
BootsCloth1
{
    Type Item
    Base Boots1-Leather
}
BootsLeather1
{
    Type Item
    Base Boots1-Leather
}
)";

class TownLifeQuestsTest : public QuestWorldTest {
protected:
    void SetUp() override { startWorld(91u, townQuestEntries, 41); }

    Array<Actor*> townsfolk() const
    {
        Array<Actor*> out;
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot); npc && npc->getNpcType() == NpcType::Normal)
                out.push_back(npc);
        return out;
    }
};

TEST_F(TownLifeQuestsTest, ASpoiledSupplyRaisesItsPriceUpToTheLimitAndSolvingBringsItBack)
{
    struct Case {
        const char* definition;
        bool food;
    };
    for (const Case& c : {Case{"TownQuestSpoiledFood", true}, Case{"TownQuestSpoiledWell", false}}) {
        game->FoodPriceMult = game->DrinkPriceMult = 1.0f;
        Quest* quest = bare(c.definition);
        float& spoiled = c.food ? game->FoodPriceMult : game->DrinkPriceMult;
        const float& spared = c.food ? game->DrinkPriceMult : game->FoodPriceMult;
        quest->changeSupply(1.0f, 1.5f);
        EXPECT_FLOAT_EQ(spoiled, 1.5f) << c.definition;
        EXPECT_FLOAT_EQ(spared, 1.0f) << c.definition;
        // Worse again, but never beyond the limit.
        quest->changeSupply(quest->supplyMult, 3.0f);
        EXPECT_FLOAT_EQ(spoiled, 2.0f) << c.definition;
        quest->changeSupply(quest->supplyMult, 1.0f);
        EXPECT_FLOAT_EQ(spoiled, 1.0f) << c.definition;
        delete quest;
    }

    // Without a limit the supply goes to nothing; restoring it must not divide by zero.
    game->FoodPriceMult = 1.0f;
    Quest* unlimited = bare("TownQuestSpoiledNoLimit");
    unlimited->changeSupply(1.0f, 1.5f);
    unlimited->changeSupply(unlimited->supplyMult, 1.0f);
    EXPECT_TRUE(std::isfinite(game->FoodPriceMult));
    delete unlimited;
}

TEST_F(TownLifeQuestsTest, EvidenceOfATheftIsACrimeReportedAgainstTheThief)
{
    const Array<Actor*> people = townsfolk();
    ASSERT_GE(people.count(), 2);
    Actor* victim = people[0];
    Actor* thief = people[1];
    Player* player = join(World::instance()->townCenterPosition);
    ASSERT_NE(player, nullptr);
    FactionSystem* factions = FactionSystem::instance();
    factions->findNpcRelationship(victim, thief, true)->reputation = 50.0f;

    Quest* quest = bare("TownQuestEvidence");
    quest->mainActor = victim;
    quest->secondActor = thief;
    quest->giveRewards(player);
    EXPECT_LT(factions->getNpcReputation(victim, thief), 50.0f);
    const String news = LocSystem::buildKey("CrimeTheft", "%s %s", ServerMessages::displayName(thief).c_str(),
                                            ServerMessages::displayName(victim).c_str());
    EXPECT_GT(countLines(news.c_str()), 0);
    delete quest;
}

TEST_F(TownLifeQuestsTest, AnOutfittedTownIsToldHowManyPiecesItGot)
{
    // The basic pieces exist here, so real items are made and handed to the
    // town (magic ones need a level their modifiers come at).
    Player* player = join(World::instance()->townCenterPosition);
    ASSERT_NE(player, nullptr);
    player->setStat(CharacterStat::Level, 8);
    Quest* quest = bare("TownQuestOutfit", 8);
    quest->giveRewards(player);
    EXPECT_GT(countLines(LocSystem::buildKey("TownOutfitted", "%d", 3).c_str()), 0);
    delete quest;
}

TEST_F(TownLifeQuestsTest, APersonalGiftPleasesItsGiverAndPaysIt)
{
    Actor* giver = townsfolk()[0];
    giver->setHappiness(40);
    giver->setStat(CharacterStat::Money, 100);
    const GameRules* rules = GameRules::instance();
    const int pay = int(std::ceil(rules->getExpectedMoneyDrop(giver->getLevel()) * rules->GiftMoneyChangeMult));

    Quest* quest = bare("TownQuestGift");
    quest->spawnEntities(false, nullptr, giver, nullptr);
    EXPECT_GT(giver->getHappiness(), 40);
    EXPECT_EQ(giver->getStat(CharacterStat::Money), 100 + pay);
    delete quest;
}

}  // namespace
}  // namespace quellmoor_test
