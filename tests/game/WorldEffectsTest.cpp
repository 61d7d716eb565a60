// What the world does around its players in a generated starter world:
// earthquakes shake each player by its distance and weaken the ground into
// hazard objects step by step, a lightning strike shakes the nerve of the
// creatures near it, and what a hazard spawns is credited to whoever set the
// hazard off.

#include <gtest/gtest.h>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Player.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/Weather.h"

namespace quellmoor_test {
namespace {

class WorldEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 4242u;
        setup.extraText =
            "GameSystemTest overrides GameSystem\n{\n"
            "    ScreenShakeEarthquakeMax 20\n    EarthquakeScreenShakeStrength 4\n"
            "    EarthquakeScreenShakeTime 2\n    EarthquakeScreenShakeStrengthDistMult 2\n"
            "    EarthquakeScreenShakeTimeDistMult 1\n    EarthquakeMaxStrength 50\n"
            "    EarthquakeInitialWeakenChance 100\n    EarthquakeFurtherWeakenChance 0\n"
            "    EarthquakeMaxGroundWeakness 3\n"
            "    EarthquakeWeaknessHazardName TestCrack1\n    EarthquakeWeaknessHazardLevel 1\n"
            "    EarthquakeWeaknessHazardChance 1\n"
            "    EarthquakeWeaknessHazardName TestCrack3\n    EarthquakeWeaknessHazardLevel 3\n"
            "    EarthquakeWeaknessHazardChance 1\n}\n"
            "HazardTestCrack1\n{\n    SourceType Physical\n    SourceStrength 1\n}\n"
            "HazardTestCrack3\n{\n    SourceType Physical\n    SourceStrength 3\n}\n"
            "TestCrack1\n{\n    Type Object\n    ObjectType Normal\n    ModelName Effects/fireExplosion.mdl\n"
            "    Hazard HazardTestCrack1\n}\n"
            "TestCrack3\n{\n    Type Object\n    ObjectType Normal\n    ModelName Effects/fireExplosion.mdl\n"
            "    Hazard HazardTestCrack3\n}\n"
            "HazardTestKindling\n{\n    DamageResponseType Fire\n    DamageResponseSpawn TestEmbers\n"
            "    OnDeathSpawn TestEmbers\n}\n"
            "TestKindling\n{\n    Type Object\n    ObjectType Normal\n    ModelName Effects/fireExplosion.mdl\n"
            "    Hazard HazardTestKindling\n}\n"
            "TestEmbers\n{\n    Type Object\n    ObjectType Normal\n    ModelName Effects/fireExplosion.mdl\n}\n";
        startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();
        game->setOutbox(&outbox);
        game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        layout().finishLevelLoads();
        ASSERT_TRUE(game->isWorldCreated());
        for (int d = 0; d < 8 && wild == -1; ++d)
            wild = layout().getNeighbourLevel(0, SimpleDirection(d));
        ASSERT_NE(wild, -1);
        centre = layout().getRandomOpenPosition(wild);
        player = join("Tamsin", centre);
        ASSERT_NE(player, nullptr);
        layout().addViewer(player->entityNumber, wild);
        layout().finishLevelLoads();
    }

    void TearDown() override { stopStarterWorldServices(); }

    static World& layout() { return *World::instance(); }

    Player* join(const char* name, const Position& place)
    {
        PackedData record;
        record.setBitPacked(true);
        writeNewJoin(record, name, rules->getClassIndex("ClassWarden"));
        Player* joined = addJoinedPlayer(record, place);
        if (joined)
            game->addPlayer(joined);
        return joined;
    }

    static Position east(const Position& from, float distance)
    {
        Position at = from;
        at += Vector2(distance, 0.0f);
        return at;
    }

    // The objects of the entry near the place, in table order.
    Array<Entity*> near(const Position& place, const char* entryName, float radius = 1.0f) const
    {
        Array<Entity*> out;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == entryName &&
                                                           e->position.level == place.level &&
                                                           e->position.getDistanceTo(place) < radius)
                out.push_back(e);
        return out;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    SimOutbox outbox;
    Player* player = nullptr;
    Position centre;
    int wild = -1;
};

TEST_F(WorldEffectsTest, EachPlayerFeelsAnEarthquakeByItsDistance)
{
    struct Case {
        float distance;
        const char* line;  // null: no shake
    };
    // Strength 10: the shake is min(20, 10 - 2d) / 20 x 4 and its time
    // min(20, 10 - d) / 20 x 2; at distance 5 the strength is nothing.
    const Case cases[] = {{0.0f, "shake 2.0 1.0"}, {2.0f, "shake 1.2 0.8"}, {5.0f, nullptr}, {8.0f, nullptr}};
    const char* names[] = {"Ada", "Bram", "Cole", "Dunn"};
    Array<Player*> players;
    for (size_t i = 0; i < 4; ++i) {
        Player* p = join(names[i], east(centre, cases[i].distance));
        ASSERT_NE(p, nullptr);
        players.push_back(p);
    }
    outbox.sent.clear();
    game->getContext().earthquakes.start(centre, 10.0f);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].distance);
        const Array<String> lines = outbox.linesFor(players[i]);
        int shakes = 0;
        for (const String& line : lines)
            if (line.startsWithNoCase("shake")) {
                ++shakes;
                EXPECT_EQ(line, cases[i].line);
            }
        EXPECT_EQ(shakes, cases[i].line ? 1 : 0);
    }
}

TEST_F(WorldEffectsTest, GroundWeakensIntoHazardsAndWeakGroundOnlyGrowsWeaker)
{
    const Position spot = east(centre, 2.0f);
    // Sound ground takes the first weakness (the chance is certain here).
    game->getContext().earthquakes.weakenGround(nullptr, spot, centre, 10.0f);
    const Array<Entity*> first = near(spot, "TestCrack1");
    ASSERT_EQ(first.count(), 1);
    Entity* crack = first[0];
    EXPECT_EQ(crack->hazards.getSourceStrength(DamageType::Physical), 1);

    // Crossing the same spot again without its object leaves it be; beyond
    // the quake's strength nothing happens.
    game->getContext().earthquakes.weakenGround(nullptr, spot, centre, 10.0f);
    EXPECT_EQ(near(spot, "TestCrack1").count(), 1);
    const Position far = east(centre, 12.0f);
    game->getContext().earthquakes.weakenGround(nullptr, far, centre, 10.0f);
    EXPECT_TRUE(near(far, "TestCrack1").empty());

    // Met with its object, weak ground only grows weaker: with no chance of
    // more it stays; with certain chances it climbs to the rules' most, the
    // old object fading and the weaker one taking its place.
    game->getContext().earthquakes.weakenGround(crack, spot, centre, 10.0f);
    EXPECT_FALSE(crack->hasQueuedEvent(Entity::deleteEvent));
    rules->EarthquakeFurtherWeakenChance = 100.0f;
    game->getContext().earthquakes.weakenGround(crack, spot, centre, 10.0f);
    EXPECT_EQ(near(spot, "TestCrack3").count(), 1);
    EXPECT_TRUE(crack->hasQueuedEvent(Entity::deleteEvent)) << "the old ground fades away";
}

TEST_F(WorldEffectsTest, AQuakeCracksOnlyDungeonGroundOneWeakSpotAStep)
{
    auto cracks = [this] {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (const Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == "TestCrack1")
                ++n;
        return n;
    };
    // On the surface the ground holds.
    ASSERT_FALSE(layout().isDungeonLevel(wild));
    game->getContext().earthquakes.start(centre, 10.0f);
    EXPECT_EQ(cracks(), 0);

    int dungeon = -1;
    for (int level = 0; level < layout().getLevelCount() && dungeon == -1; ++level)
        if (layout().isDungeonLevel(level))
            dungeon = level;
    ASSERT_NE(dungeon, -1) << "the starter world has a dungeon level";
    layout().addViewer(player->entityNumber, dungeon);
    layout().finishLevelLoads();
    // Strength 10: a weak spot every step while strength remains, each
    // certain to weaken; a step of nothing cracks one spot, not for ever.
    struct Case {
        float step;
        int spots;
    };
    const Case cases[] = {{4.0f, 3}, {3.0f, 4}, {0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == "TestCrack1")
                game->removeEntity(e, true);
        rules->EarthquakeStepDistance = c.step;
        const Position epicentre = layout().getRandomOpenPosition(dungeon);
        game->getContext().earthquakes.start(epicentre, 10.0f);
        EXPECT_EQ(cracks(), c.spots);
    }
}

TEST_F(WorldEffectsTest, ACreatureNearALightningStrikeLosesNerveAsItsArchetypeSays)
{
    Actor* timid = Actor::create(rules->findMonsterType("MonsterFenHound"), 3, false);
    Actor* steady = Actor::create(rules->findMonsterType("MonsterMireShambler"), 3, false);
    ASSERT_TRUE(timid && steady);
    ASSERT_TRUE(timid->placeInWorld(east(centre, 2.0f), false));
    ASSERT_TRUE(steady->placeInWorld(east(centre, -2.0f), false));
    rules->findMonsterType("MonsterFenHound")->archetype->MoraleChangeOnNearbyLightningStrike = -20.0f;
    const float timidBefore = timid->getMorale();
    const float steadyBefore = steady->getMorale();

    game->day = 150;  // no lightning in winter
    Weather weather;
    WeatherSettings settings;
    settings.BaseRealLightningChance = 1.0f;  // a strike is certain
    weather.setSettings(settings);
    // The strike lands within a short spread of the place; everything on the
    // wild level is within its notice range.
    bool struck = false;
    for (int tries = 0; tries < 20 && !struck; ++tries) {
        weather.tryLightning(centre, 1.0f, 0.0f);
        struck = timid->getMorale() != timidBefore;
    }
    ASSERT_TRUE(struck) << "no strike near the creatures";
    EXPECT_FLOAT_EQ(timid->getMorale(), timidBefore - 20.0f);
    EXPECT_FLOAT_EQ(steady->getMorale(), steadyBefore) << "an archetype without the key keeps its nerve";
}

TEST_F(WorldEffectsTest, WhatAHazardSpawnsIsCreditedToWhoeverSetItOff)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    // Set off by the player's fire: the embers that spawn are the player's.
    Entity* kindling = spawner->spawnObject("TestKindling", east(centre, 3.0f), false);
    ASSERT_NE(kindling, nullptr);
    kindling->hazards.onDamageType(player, DamageType::Fire);
    Array<Entity*> embers = near(kindling->position, "TestEmbers");
    ASSERT_EQ(embers.count(), 1);
    Entity* fire = embers[0];
    EXPECT_EQ(fire->getCreator(), player);

    // Set off by those embers: credited through them to the player.
    Entity* next = spawner->spawnObject("TestKindling", east(centre, -3.0f), false);
    ASSERT_NE(next, nullptr);
    next->hazards.onDeath(fire);
    embers = near(next->position, "TestEmbers");
    ASSERT_EQ(embers.count(), 1);
    EXPECT_EQ(embers[0]->getCreator(), player);

    // Without a source nobody is credited.
    Entity* quiet = spawner->spawnObject("TestKindling", east(centre, 6.0f), false);
    ASSERT_NE(quiet, nullptr);
    quiet->hazards.onDamageType(nullptr, DamageType::Fire);
    embers = near(quiet->position, "TestEmbers");
    ASSERT_EQ(embers.count(), 1);
    EXPECT_EQ(embers[0]->getCreator(), nullptr);

    // A creature the embers kill is the player's kill.
    Actor* whelp = Actor::create(rules->findMonsterType("MonsterFenHoundWhelp"), 1, false);
    ASSERT_NE(whelp, nullptr);
    ASSERT_TRUE(whelp->placeInWorld(east(centre, 4.0f), false));
    const int kills = player->getFunStat(CharacterFunStat::Kills);
    const int xp = player->getStat(CharacterStat::Xp);
    whelp->health = 0;
    CombatSystem::instance()->onKill(whelp, fire, false, nullptr);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::Kills), kills + 1);
    EXPECT_GT(player->getStat(CharacterStat::Xp), xp);
}

}  // namespace
}  // namespace quellmoor_test
