// The frame's lights: the two falloffs, sums and normalising, negative
// lights, the full list, sphere lighting, pausing and the sun.

#include <gtest/gtest.h>

#include "render/LightingSystem.h"

namespace {

Position at(float x, float y, int level = 0)
{
    Position p;
    p.level = level;
    p.x = x;
    p.y = y;
    return p;
}

const Color white(1.0f, 1.0f, 1.0f);

class LightingSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LightingSystem::create();
        lights = LightingSystem::instance();
        lights->setMaxLights(16);
        lights->falloffMinMultiplier = 1.0f;
        lights->falloffMaxMultiplier = 3.0f;
        lights->queries().isPaused = [this] { return paused; };
        lights->queries().getPlayerPosition = [this](Position& p) {
            p = player;
            return true;
        };
    }
    void TearDown() override { LightingSystem::destroy(); }

    // The red channel at each distance along x from a white light of intensity 10 at the origin.
    std::vector<float> redAlong(const std::vector<float>& distances)
    {
        lights->clearLights();
        lights->addLight(at(0, 0), white, 10.0f, LightType::Point);
        std::vector<float> reds;
        for (float d : distances)
            reds.push_back(lights->getLightAt(at(d, 0)).r);
        return reds;
    }

    LightingSystem* lights = nullptr;
    bool paused = false;
    Position player = at(0, 0);
};

TEST_F(LightingSystemTest, LinearFalloffIsFullInsideTheRadiusAndNothingAtItsReach)
{
    lights->linearFalloff = true;
    const std::vector<float> reds = redAlong({0, 9.9f, 15, 20, 25, 29.9f, 30, 45});
    const float expected[] = {1, 1, 0.75f, 0.5f, 0.25f, 0.005f, 0, 0};
    for (size_t i = 0; i < reds.size(); ++i)
        EXPECT_NEAR(reds[i], expected[i], 1e-4f) << i;
}

TEST_F(LightingSystemTest, InverseFalloffHalvesWithDoubleDistanceAndNeverEnds)
{
    lights->linearFalloff = false;
    const std::vector<float> reds = redAlong({0, 10, 20, 40, 1000});
    const float expected[] = {1, 1, 0.5f, 0.25f, 0.01f};
    for (size_t i = 0; i < reds.size(); ++i)
        EXPECT_NEAR(reds[i], expected[i], 1e-5f) << i;
}

TEST_F(LightingSystemTest, ALightWithoutRadiusAddsNothingAtItsOwnSpot)
{
    lights->falloffMinMultiplier = 0.0f;
    const float red = redAlong({0})[0];
    EXPECT_EQ(red, 0.0f);
}

TEST_F(LightingSystemTest, SumsAreNormalisedAndNegativeLightsSubtract)
{
    // Two ambient lights add up, and a sum above 1 is scaled down by its largest component.
    lights->addLight(at(0, 0), Color(1.5f, 0.5f, 0.25f), 0.0f, LightType::Ambient);
    lights->addLight(Position(), Color(0.5f, 0.5f, 0.25f), 0.0f, LightType::Ambient);
    const Color sum = lights->getLightAt(at(500, 500));
    EXPECT_NEAR(sum.r, 1.0f, 1e-6f);
    EXPECT_NEAR(sum.g, 0.5f, 1e-6f);
    EXPECT_NEAR(sum.b, 0.25f, 1e-6f);

    lights->clearLights();
    lights->addLight(at(0, 0), white, 10.0f, LightType::Point);
    lights->addLight(at(2, 0), Color(0.5f, 0.5f, 0.5f), 10.0f, LightType::Negative);
    const Color shaded = lights->getLightAt(at(1, 0));
    EXPECT_NEAR(shaded.r, 0.5f, 1e-6f);
    EXPECT_NEAR(shaded.b, 0.5f, 1e-6f);

    // More darkness than light ends at black, not below.
    lights->clearLights();
    lights->addLight(at(0, 0), white, 10.0f, LightType::Negative);
    EXPECT_TRUE(lights->getLightAt(at(1, 0)).isBlack());
}

TEST_F(LightingSystemTest, BlackAndPowerlessLightsAreIgnored)
{
    lights->addLight(at(0, 0), Color(), 10.0f, LightType::Point);
    lights->addLight(at(0, 0), white, 0.0f, LightType::Point);
    lights->addLight(at(0, 0), white, -1.0f, LightType::Negative);
    EXPECT_EQ(lights->getCount(), 0);
    // An ambient light needs no intensity.
    lights->addLight(at(0, 0), white, 0.0f, LightType::Ambient);
    EXPECT_EQ(lights->getCount(), 1);
}

TEST_F(LightingSystemTest, TheLightScaleStrengthensPlacedLightsOnly)
{
    lights->setLightScale(2.0f);
    lights->addLight(at(0, 0), white, 10.0f, LightType::Point);
    lights->addLight(Position(), white, 10.0f, LightType::Point);
    EXPECT_FLOAT_EQ(lights->getLight(0).radius, 20.0f);
    EXPECT_FLOAT_EQ(lights->getLight(0).maxRangeSquared, 3600.0f);
    // A position without a level keeps its intensity.
    EXPECT_FLOAT_EQ(lights->getLight(1).radius, 10.0f);
}

TEST_F(LightingSystemTest, AFullListKeepsTheLightsNearestThePlayer)
{
    // Sixteen point lights at 100 .. 1600 from the player.
    for (int i = 1; i <= 16; ++i)
        lights->addLight(at(100.0f * float(i), 0), white, 1.0f, LightType::Point);
    ASSERT_EQ(lights->getCount(), 16);

    // A 17th point light farther than all of them is dropped ...
    lights->addLight(at(2000, 0), Color(0, 1, 0), 1.0f, LightType::Point);
    EXPECT_EQ(lights->getCount(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(lights->getLight(i).color, Color(0, 1, 0));
    // ... a nearer one takes the place of the farthest.
    lights->addLight(at(50, 0), Color(0, 0, 1), 1.0f, LightType::Point);
    EXPECT_EQ(lights->getCount(), 16);
    EXPECT_EQ(lights->getLight(15).color, Color(0, 0, 1));

    // The player's light and an ambient light use the two extra entries; the
    // player's is stored as a point light.
    lights->addLight(at(0, 0), Color(1, 0, 0), 1.0f, LightType::Player);
    lights->addLight(at(0, 0), Color(0.5f, 0, 0), 0.0f, LightType::Ambient);
    ASSERT_EQ(lights->getCount(), 18);
    EXPECT_EQ(lights->getLight(16).type, LightType::Point);
    EXPECT_EQ(lights->getLight(17).type, LightType::Ambient);

    // With those taken too, a special light replaces the farthest
    // non-ambient light whatever its distance; point lights still cannot.
    lights->addLight(at(3000, 0), Color(0, 1, 1), 1.0f, LightType::Point);
    lights->addLight(at(5000, 0), Color(1, 1, 0), 0.0f, LightType::Ambient);
    EXPECT_EQ(lights->getCount(), 18);
    for (int i = 0; i < 18; ++i)
        EXPECT_NE(lights->getLight(i).color, Color(0, 1, 1));
    EXPECT_EQ(lights->getLight(14).color, Color(1, 1, 0));
    EXPECT_EQ(lights->getLight(17).type, LightType::Ambient);
}

TEST_F(LightingSystemTest, ShrinkingTheListCutsTheCount)
{
    for (int i = 0; i < 10; ++i)
        lights->addLight(at(float(i), 0), white, 1.0f, LightType::Point);
    lights->setMaxLights(4);
    EXPECT_EQ(lights->getCount(), 6);
    EXPECT_EQ(lights->getMaxLights(), 4);
}

TEST_F(LightingSystemTest, WhilePausedTheLastFramesLightsStay)
{
    lights->addLight(at(0, 0), white, 10.0f, LightType::Point);
    paused = true;
    lights->clearLights();
    lights->addLight(at(5, 0), white, 10.0f, LightType::Point);
    EXPECT_EQ(lights->getCount(), 1);
    EXPECT_EQ(lights->getLight(0).position.x, 0.0f);
    paused = false;
    lights->clearLights();
    EXPECT_EQ(lights->getCount(), 0);
}

TEST_F(LightingSystemTest, AxisColoursFollowTheLightsDirection)
{
    lights->directSphereColorMult = 1.0f;
    lights->ambientSphereColorMult = 0.25f;
    lights->topSphereColorMult = 0.25f;
    lights->bottomSphereColorMult = 0.5f;
    const Vector2 facing(1, 0);
    Color axes[LightingSystem::AxisCount];

    // A light on the entity's own spot lights its front.
    lights->addLight(at(100, 100), Color(0.5f, 0.5f, 0.5f), 10.0f, LightType::Point);
    lights->getAxisColors(at(100, 100), facing, axes);
    EXPECT_NEAR(axes[LightingSystem::Front].r, 0.625f, 1e-5f);
    EXPECT_NEAR(axes[LightingSystem::Back].r, 0.125f, 1e-5f);
    EXPECT_NEAR(axes[LightingSystem::Right].r, 0.125f, 1e-5f);
    EXPECT_NEAR(axes[LightingSystem::Top].r, 0.25f, 1e-5f);
    EXPECT_NEAR(axes[LightingSystem::Bottom].r, 0.125f, 1e-5f);

    // Facing +x, the right side looks towards -y; an ambient light lights every side fully.
    lights->clearLights();
    lights->addLight(at(100, 91), Color(0.5f, 0.5f, 0.5f), 10.0f, LightType::Point);
    lights->addLight(at(0, 0), Color(0.25f, 0, 0), 0.0f, LightType::Ambient);
    lights->getAxisColors(at(100, 100), facing, axes);
    EXPECT_NEAR(axes[LightingSystem::Right].g, 0.625f, 1e-5f);
    EXPECT_NEAR(axes[LightingSystem::Left].g, 0.125f, 1e-5f);
    EXPECT_NEAR(axes[LightingSystem::Left].r, 0.375f, 1e-5f);
    // Clamped to 1 after normalising.
    EXPECT_LE(axes[LightingSystem::Top].r, 1.0f);
}

TEST_F(LightingSystemTest, ExploredGroundOutOfSightStaysHalfLit)
{
    lights->addLight(at(0, 0), white, 0.0f, LightType::Ambient);
    float visibility = 0.0f;
    float explored = 0.0f;
    lights->queries().usesLineOfSight = [] { return true; };
    lights->queries().getVisibility = [&](const Position&) { return visibility; };
    lights->queries().getExploredValue = [&](const Position&) { return explored; };
    const struct {
        float visibility;
        float explored;
        float factor;
    } cases[] = {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0.4f, 0.5f}, {0.5f, 1, 0.75f}, {1, 0, 1}};
    for (const auto& c : cases) {
        visibility = c.visibility;
        explored = c.explored;
        EXPECT_FLOAT_EQ(lights->getVisibilityFactor(at(1, 1)), c.factor) << c.visibility << " " << c.explored;
        EXPECT_FLOAT_EQ(lights->getLightAt(at(1, 1)).g, c.factor);
    }
    // A point on no level is always seen.
    EXPECT_FLOAT_EQ(lights->getVisibilityFactor(Position()), 1.0f);
}

TEST_F(LightingSystemTest, TheSunStandsFarAboveToTheNorthWest)
{
    Position p = at(100, 200, 3);
    const Position3 sun = lights->getSunPosition(p);
    EXPECT_EQ(sun.level, 3);
    EXPECT_FLOAT_EQ(sun.x, -9900.0f);
    EXPECT_FLOAT_EQ(sun.y, -9800.0f);
    EXPECT_FLOAT_EQ(sun.z, 15000.0f);
    EXPECT_FALSE(sun.crossLevels);
}

}
