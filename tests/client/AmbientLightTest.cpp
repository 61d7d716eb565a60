// The client game's ambient light fading towards its level's colour.

#include <gtest/gtest.h>

#include "client/GameClient.h"
#include "foundation/Database.h"
#include "rules/GameRules.h"

namespace {

class AmbientLightTest : public testing::Test {
protected:
    void SetUp() override
    {
        Database::create();
        const std::string rules = "GameSystem\n{\n    Version \"1.025\"\n    GridSize 1\n}\n";
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, rules.data(), int(rules.size()));
        GameRules::create();
        GameClient::create();
    }

    void TearDown() override
    {
        GameClient::destroy();
        GameRules::destroy();
        Database::destroy();
    }
};

void expectColor(const Color& actual, const Color& expected, const char* step)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r) << step;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << step;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << step;
}

// Each step: the level's colour, its fade time, the seconds of the frame, the colour shown after it.
struct FadeStep {
    const char* name;
    Color target;
    float fadeTime;
    float seconds;
    Color shown;
};

TEST_F(AmbientLightTest, TheColourFadesOnlyFromASecondFadingLevelAndStopsAtItsTarget)
{
    GameClient* game = GameClient::instance();
    expectColor(game->getAmbientColor(), Color(1.0f, 1.0f, 1.0f), "at the start");
    const FadeStep steps[] = {
        // Nothing faded before: the first colour is taken at once.
        {"first colour", Color(0.0f, 0.0f, 0.0f), 2.0f, 0.5f, Color(0.0f, 0.0f, 0.0f)},
        // Every channel moves seconds / fade time, up or down.
        {"fading", Color(1.0f, 0.5f, 0.0f), 2.0f, 0.5f, Color(0.25f, 0.25f, 0.0f)},
        {"overshoot", Color(1.0f, 0.5f, 0.0f), 2.0f, 10.0f, Color(1.0f, 0.5f, 0.0f)},
        {"down", Color(0.0f, 0.5f, 0.0f), 4.0f, 1.0f, Color(0.75f, 0.5f, 0.0f)},
        // A level that does not fade takes its colour at once, and so does the next level after it.
        {"no fade", Color(0.2f, 0.2f, 0.2f), 0.0f, 0.1f, Color(0.2f, 0.2f, 0.2f)},
        {"after no fade", Color(0.6f, 0.6f, 0.6f), 2.0f, 0.1f, Color(0.6f, 0.6f, 0.6f)},
    };
    for (const FadeStep& step : steps) {
        game->fadeAmbientColor(step.target, step.fadeTime, step.seconds);
        expectColor(game->getAmbientColor(), step.shown, step.name);
    }
}

}  // namespace
