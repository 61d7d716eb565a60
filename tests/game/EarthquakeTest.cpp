// Earthquakes: the screen shake each player gets by its distance, and the
// ground weakening into hazard objects step by step.

#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class EarthquakeTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override
    {
        return "    ScreenShakeEarthquakeMax 20\n    EarthquakeScreenShakeStrength 4\n"
               "    EarthquakeScreenShakeTime 2\n    EarthquakeScreenShakeStrengthDistMult 2\n"
               "    EarthquakeScreenShakeTimeDistMult 1\n    EarthquakeMaxStrength 50\n"
               "    EarthquakeInitialWeakenChance 100\n    EarthquakeFurtherWeakenChance 0\n"
               "    EarthquakeMaxGroundWeakness 3\n"
               "    EarthquakeWeaknessHazardName TestCrack1\n    EarthquakeWeaknessHazardLevel 1\n"
               "    EarthquakeWeaknessHazardChance 1\n"
               "    EarthquakeWeaknessHazardName TestCrack3\n    EarthquakeWeaknessHazardLevel 3\n"
               "    EarthquakeWeaknessHazardChance 1\n";
    }
    std::string extraEntries() const override
    {
        return "HazardTestCrack1\n{\n    SourceType Physical\n    SourceStrength 1\n}\n"
               "HazardTestCrack3\n{\n    SourceType Physical\n    SourceStrength 3\n}\n"
               "TestCrack1\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestCrack1\n}\n"
               "TestCrack3\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestCrack3\n}\n";
    }

    // The weak ground objects near the place, with their weakness.
    Array<Entity*> cracksNear(const Position& place) const
    {
        Array<Entity*> out;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntity(i);
                e && e->hazards.getSourceStrength(DamageType::Physical) > 0 && e->position.getDistanceTo(place) < 1.0f)
                out.push_back(e);
        return out;
    }
};

TEST_F(EarthquakeTest, EachPlayerFeelsAShakeThatFadesWithDistance)
{
    struct Case {
        float distance;
        const char* line;  // null: no shake
    };
    // Strength 10: the shake is min(20, 10 - 2d) / 20 x 4 for d x 2 and the
    // time min(20, 10 - d) / 20 x 2; at distance 5 the strength is nothing.
    const Case cases[] = {{0.0f, "shake 2.0 1.0"}, {2.0f, "shake 1.2 0.8"}, {5.0f, nullptr}, {8.0f, nullptr}};
    Array<Player*> players;
    for (const Case& c : cases) {
        Player* player = joinPlayer("ClassWarden", 20.0f + c.distance, 20.0f);
        ASSERT_NE(player, nullptr);
        players.push_back(player);
    }
    outbox.sent.clear();
    game->startEarthquake(Position(1, Vector2(20.0f, 20.0f)), 10.0f);
    for (int i = 0; i < players.count(); ++i) {
        SCOPED_TRACE(cases[i].distance);
        const Array<String> lines = linesTo(players[size_t(i)]);
        if (cases[i].line) {
            ASSERT_EQ(lines.count(), 1);
            EXPECT_EQ(lines[0], cases[i].line);
        } else {
            EXPECT_FALSE(anyLineStarts(lines, "shake"));
        }
    }
    // No strength, no quake at all.
    outbox.sent.clear();
    game->startEarthquake(Position(1, Vector2(20.0f, 20.0f)), 0.0f);
    EXPECT_FALSE(anyLineStarts(linesTo(players[0]), "shake"));
}

TEST_F(EarthquakeTest, GroundWeakensIntoHazardsOnceAStepAndAlreadyWeakGroundOnlyGrowsWeaker)
{
    const Position centre(1, Vector2(20.5f, 20.5f));
    const Position spot(1, Vector2(22.5f, 20.5f));

    // Sound ground takes the first weakness (the chance is certain here).
    game->weakenGround(nullptr, spot, centre, 10.0f);
    Array<Entity*> cracks = cracksNear(spot);
    ASSERT_EQ(cracks.count(), 1);
    EXPECT_EQ(cracks[0]->getEntryName(), "TestCrack1");

    // Crossing the same spot again without its object leaves it be.
    game->weakenGround(nullptr, spot, centre, 10.0f);
    EXPECT_EQ(cracksNear(spot).count(), 1);

    // Beyond the quake's strength nothing happens.
    const Position far(1, Vector2(40.5f, 20.5f));
    game->weakenGround(nullptr, far, centre, 10.0f);
    EXPECT_EQ(cracksNear(far).count(), 0);

    // Weak ground met with its object can only grow weaker: with no chance
    // of more it stays; with certain chances it climbs to the rules' most,
    // the old object fading and a weaker one taking its place.
    game->weakenGround(cracks[0], spot, centre, 10.0f);
    EXPECT_FALSE(cracks[0]->hasQueuedEvent(Entity::deleteEvent));
    rules->EarthquakeFurtherWeakenChance = 100.0f;
    game->weakenGround(cracks[0], spot, centre, 10.0f);
    bool weaker = false;
    for (Entity* e : cracksNear(spot))
        weaker = weaker || e->getEntryName() == "TestCrack3";
    EXPECT_TRUE(weaker);
    EXPECT_TRUE(cracks[0]->hasQueuedEvent(Entity::deleteEvent)) << "the old ground fades away";
}

}  // namespace
}  // namespace quellmoor_test
