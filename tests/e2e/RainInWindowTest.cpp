// Rain in the window: the rain and snow effects ride on the local player from
// the first update; on a wild level under a storm the client's weather rises
// and the season's effect (rain, or snow in winter) spawns around the player, while in the town
// (whose area has no weather) the same storm brings none.

#include <gtest/gtest.h>

#include "foundation/ResourceManager.h"
#include "render/EffectSystem.h"
#include "tests/e2e/GameInWindow.h"
#include "world/Area.h"
#include "world/Level.h"

namespace {

class RainInWindow : public quellmoor_test::GameInWindowTest {
protected:
    // The player's emitter of an effect file; null when none runs.
    const Emitter* playerEmitter(const char* file)
    {
        const EffectSystem* effects = EffectSystem::instance();
        if (!effects)
            return nullptr;
        for (const Emitter* emitter : effects->getEmitters())
            if (emitter && emitter->fileName == file &&
                emitter->entity.get() == static_cast<EffectEntity*>(clientPlayer()))
                return emitter;
        return nullptr;
    }

    // A storm over the place, at full strength at once and standing still; null when none could start.
    static Weather::Front* startStorm(const Position& place)
    {
        Weather& weather = Game::instance()->weather;
        WeatherSettings settings = weather.getSettings();
        settings.FrontChance = 1.0f;
        settings.MaxTotalIntensity = 1.0f;
        settings.BaseRealLightningChance = 0.0f;
        settings.BaseTornadoChance = 0.0f;
        settings.BasePuddleChance = 0.0f;
        weather.setSettings(settings);
        Weather::Front* front = weather.startFront(place);
        if (!front)
            return nullptr;
        front->intensity = 1.0f;
        front->velocity = Vector2();
        front->innerRadius = 10000.0f;
        front->outerRadius = 20000.0f;
        front->fadeUpTime = 0.0f;
        front->frontTime = 600.0f;
        front->start();
        return front;
    }
};

TEST_F(RainInWindow, AStormOnAWildLevelRainsAroundThePlayerAndNotInTown)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    const Emitter* rain = playerEmitter("rain.eff");
    ASSERT_NE(rain, nullptr) << "the rain effect does not ride on the player";
    EXPECT_NE(playerEmitter("snow.eff"), nullptr) << "the snow effect does not ride on the player";

    // In town the storm brings nothing: its area has no weather.
    Weather::Front* storm = startStorm(serverPlayer()->position);
    ASSERT_NE(storm, nullptr) << "no storm could start";
    frames(40);
    EXPECT_EQ(GameClient::instance()->getWeatherIntensity(), 0.0f);
    EXPECT_TRUE(playerEmitter("rain.eff")->particles.empty()) << "rain falls in the town";

    // Over the edge into the wild, under the same storm.
    // The world is drawn at random: when no wild level beside the town has weather,
    // the first one beside it is given its area's weather for this test.
    TownEdge side;
    if (!findTownEdge(side, [](const Level& wild) { return wild.getWeatherIntensityMult() > 0.0f; })) {
        ASSERT_TRUE(findTownEdge(side)) << "no side of the town meets a wild level";
        Level* wild = World::instance()->getLevel(side.wild);
        ASSERT_TRUE(wild && wild->area);
        wild->area->WeatherIntensityMult = 1.0f;
    }
    Position over = side.beyond(4.0f);
    over.moveIntoNeighbourLevel();
    over.snapToGrid();
    clientPlayer()->warpTo(over);
    ASSERT_TRUE(framesUntil([&] { return serverPlayer()->position.level == side.wild; }, 200))
        << "the player did not reach the wild";
    ResourceManager::instance()->waitForLoadQueue();
    // The storm follows the player.
    storm->centre = serverPlayer()->position;
    ASSERT_TRUE(framesUntil([] { return GameClient::instance()->getWeatherIntensity() > 0.5f; }, 200))
        << "the client's weather did not rise under the storm";
    // The drops start once the effect's pictures have loaded in the background.
    // The new world's day is drawn at random: in winter the storm snows instead.
    const bool winter = GameClient::instance()->isWinter();
    const char* falling = winter ? "snow.eff" : "rain.eff";
    const char* dry = winter ? "rain.eff" : "snow.eff";
    EXPECT_TRUE(framesUntil(
        [&] {
            const Emitter* drops = playerEmitter(falling);
            return drops && drops->particles.size() > 10u;
        },
        200))
        << "nothing falls around the player from " << falling;
    EXPECT_TRUE(playerEmitter(dry)->particles.empty()) << dry << " falls out of season";
}

}  // namespace
