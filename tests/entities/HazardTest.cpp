#include "entities/Hit.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class HazardTest : public PassageFixture {
protected:
    std::string extraEntries() const override
    {
        return "HazardTestFire\n{\n    SourceType Fire\n    SourceStrength 2.4\n    Flammable 1\n"
               "    DamageResponseType Fire\n    DamageResponseType Cold\n    DamageResponseType Cold\n"
               "    DamageResponseDestroy 0\n    DamageResponseDestroy 0\n    DamageResponseDestroy 1\n"
               "    FadeTime 2\n}\n"
               "HazardTestPlain\n{\n    SourceStrength 3\n}\n"
               "HazardTestSpreading\n{\n    SpreadChance 5\n    SpreadTime 2\n}\n"
               "TestFirePatch\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestFire\n"
               "    Hazard HazardTestPlain\n}\n"
               "TestSpreadingPatch\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestSpreading\n}\n"
               "HazardTestKindling\n{\n    DamageResponseType Fire\n    DamageResponseSpawn TestFirePatch\n"
               "    OnDeathSpawn TestFirePatch\n}\n"
               "TestKindling\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestKindling\n}\n";
    }

    Entity* patch(const char* entryName, int level, float x, float y) { return place(new Entity, entryName, level, x, y); }
};

TEST_F(HazardTest, AHazardAnswersForItsSourceKindAndMakesItsEntityKillable)
{
    Entity* e = patch("TestFirePatch", 1, 30.5f, 30.5f);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->hazards.count(), 2);
    // Damage responses need an entity that can be hurt.
    EXPECT_EQ(e->maxHealth, 1);
    EXPECT_EQ(e->health, 1);
    EXPECT_EQ(e->hazards.getSourceStrength(DamageType::Fire), 2);
    // The second hazard names no kind: a physical source.
    EXPECT_EQ(e->hazards.getSourceStrength(DamageType::Physical), 3);
    EXPECT_EQ(e->hazards.getSourceStrength(DamageType::Cold), 0);
    EXPECT_TRUE(e->hazards.isFlammable());
    Hit hit;
    hit.amount = 5;
    e->takeHit(hit);
    EXPECT_TRUE(e->isDead());
}

TEST_F(HazardTest, EveryResponseOfTheDamageKindRunsAndAShortListCountsAsNo)
{
    Entity* e = patch("TestFirePatch", 1, 30.5f, 30.5f);
    ASSERT_NE(e, nullptr);
    // Fire's response does not destroy; of the two cold ones the second does.
    e->hazards.onDamageType(nullptr, DamageType::Fire);
    EXPECT_FALSE(e->hasQueuedEvent(Entity::deleteEvent));
    e->hazards.onDamageType(nullptr, DamageType::Poison);
    EXPECT_FALSE(e->hasQueuedEvent(Entity::deleteEvent));
    e->hazards.onDamageType(nullptr, DamageType::Cold);
    EXPECT_TRUE(e->hasQueuedEvent(Entity::deleteEvent));
}

TEST_F(HazardTest, SpreadingIsBoundedAndNeverStartsForARestoredEntity)
{
    // A chance of 5 is held below 1: of many fresh patches some, not all, spread.
    int spreading = 0;
    const int patches = 60;
    for (int i = 0; i < patches; ++i) {
        Entity* e = patch("TestSpreadingPatch", 1 + i / 20, 2.5f + float(i % 20) * 3.0f, 30.5f);
        ASSERT_NE(e, nullptr);
        e->think(0.0f);
        spreading += e->hasQueuedEvent(Entity::spreadEvent) ? 1 : 0;
    }
    EXPECT_GT(spreading, 0);
    EXPECT_LT(spreading, patches);

    for (int i = 0; i < 20; ++i) {
        Entity* e = patch("TestSpreadingPatch", 1, 2.5f + float(i) * 3.0f, 50.5f);
        ASSERT_NE(e, nullptr);
        e->restoredFromWorld = true;
        e->think(0.0f);
        EXPECT_FALSE(e->hasQueuedEvent(Entity::spreadEvent));
    }
}

TEST_F(HazardTest, WhatAHazardSpawnsIsCreditedToWhoeverSetItOff)
{
    Player* player = joinPlayer("ClassWarden", 20.0f, 20.0f);
    ASSERT_NE(player, nullptr);
    const auto spawnedNear = [this](const Entity* from) {
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntity(i); e && e != from && e->getEntryName() == "TestFirePatch" &&
                                                 e->position.getDistanceTo(from->position) < 1.0f)
                return e;
        return static_cast<Entity*>(nullptr);
    };

    // Set off by the player's fire: the patch that spawns is the player's.
    Entity* kindling = patch("TestKindling", 1, 30.5f, 30.5f);
    ASSERT_NE(kindling, nullptr);
    kindling->hazards.onDamageType(player, DamageType::Fire);
    Entity* fire = spawnedNear(kindling);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->getCreator(), player);

    // Set off by that patch: credited through it to the player who lit it.
    Entity* next = patch("TestKindling", 1, 40.5f, 30.5f);
    ASSERT_NE(next, nullptr);
    next->hazards.onDeath(fire);
    Entity* second = spawnedNear(next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getCreator(), player);

    // Without a source (deleted, say) nobody is credited.
    Entity* quiet = patch("TestKindling", 1, 50.5f, 30.5f);
    ASSERT_NE(quiet, nullptr);
    quiet->hazards.onDamageType(nullptr, DamageType::Fire);
    ASSERT_NE(spawnedNear(quiet), nullptr);
    EXPECT_EQ(spawnedNear(quiet)->getCreator(), nullptr);

    // A creature the patch kills is the player's kill.
    Actor* hound = spawnActor("MonsterFenHoundWhelp", 1, 31.0f, 31.0f);
    ASSERT_NE(hound, nullptr);
    const int kills = player->getFunStat(CharacterFunStat::Kills);
    const int xp = player->getStat(CharacterStat::Xp);
    hound->health = 0;
    CombatSystem::instance()->onKill(hound, fire, false, nullptr);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::Kills), kills + 1);
    EXPECT_GT(player->getStat(CharacterStat::Xp), xp);
}

}  // namespace
}  // namespace quellmoor_test
