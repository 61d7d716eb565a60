// The ring the local player's model pass lays on the ground under its
// selected target.

#include <gtest/gtest.h>

#include "client/EntityClient.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/ResourceManager.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "rules/GameRules.h"
#include "tests/render/GraphicsSystemFake.h"

namespace {

using quellmoor_test::GraphicsSystemFixture;

// Runs the player's model pass on a fake graphics system and checks which ground surfaces it
// submits for the selected target. SetUp creates the database, the rules read from it, the
// resource manager and the shader system, in that order, and places one shared target. marks()
// renders a player and filters the submitted surfaces, and the test compares what is left with a
// decal it lays itself through addGroundDecal.
class TargetMarkTest : public GraphicsSystemFixture {
protected:
    void SetUp() override
    {
        GraphicsSystemFixture::SetUp();
        startDisplay();
        Database::create();
        const std::string rules = "GameSystem\n{\n    Version \"1.025\"\n    GridSize 1\n"
                                  "    ShowSelectedEntityIcon 1\n}\n";
        // The text goes in before GameRules::create, so the GameSystem entry is already there when
        // the rules object is made.
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, rules.data(), int(rules.size()));
        GameRules::create();
        // Every shader name gives a shader, so the mark's handle is real.
        ResourceManager::create();
        ResourceManager::instance()->init();
        ResourceManager::instance()->addFileProcessor(
            "sdr",
            [](const String&, char*, int, int) -> Resource* {
                // The loader ignores the name and content it is handed and returns a new one-stage
                // Shader, so two different names still give two distinct shader objects, which
                // marks() tells apart by pointer.
                auto* shader = new Shader();
                shader->addStage(new ShaderStage());
                return shader;
            },
            nullptr, 0, false, "", false, nullptr);
        ShaderSystem::create();
        target.position = Position(0, Vector2(100.0f, 200.0f));
        target.alpha = 1.0f;
        target.fadingIn = false;
    }

    void TearDown() override
    {
        // Taken down in the reverse of the creation order, so that nothing outlives what was
        // created before it.
        ShaderSystem::destroy();
        ResourceManager::destroy();
        GameRules::destroy();
        Database::destroy();
        GraphicsSystemFixture::TearDown();
    }

    // The ground surfaces of one model pass that are not the player's own shadow.
    Array<const TileRenderSurface*> marks(PlayerClient& player)
    {
        // The first pass serves to request the shaders; waitForLoadQueue lets those loads finish,
        // and the second pass is the one counted. The filter below drops tiles without a shader,
        // so a single pass could miss a ring whose shader was still loading.
        graphics->clearRenderSurfaces();
        player.renderModel();
        ResourceManager::instance()->waitForLoadQueue();
        graphics->clearRenderSurfaces();
        player.renderModel();
        Array<const TileRenderSurface*> found;
        for (const RenderSurface* surface : graphics->getRenderSurfaces()->getSurfaces())
            if (auto* tile = dynamic_cast<const TileRenderSurface*>(surface))
                if (tile->shader && tile->shader != shaderOf(graphics->getNamedTexture(5)))
                    found.push_back(tile);
        // The pointers refer to surfaces held by the graphics system, so they must be used or
        // copied before the next clearRenderSurfaces.
        return found;
    }

    static const Shader* shaderOf(const ResourceHandle& handle)
    {
        return dynamic_cast<const Shader*>(handle.getResource());
    }

    EntityClient target;
};

TEST_F(TargetMarkTest, ASelectedTargetGetsARingUnlessItCannotBeSeenOrTheRulesHideIt)
{
    struct Case {
        const char* name;
        bool selected;
        uint32_t flags;
        bool secret;
        float alpha;
        bool rule;
        bool marked;
    };
    const Case cases[] = {
        {"selected", true, 0, false, 1.0f, true, true},
        {"nothing selected", false, 0, false, 1.0f, true, false},
        {"hidden", true, EntityFlags::Hidden, false, 1.0f, true, false},
        {"secret", true, 0, true, 1.0f, true, false},
        {"faded out", true, 0, false, 0.0f, true, false},
        {"rule off", true, 0, false, 1.0f, false, false},
    };
    // Each row after the first changes one condition of the marked case. The target and the rules
    // are shared between rows, so every field is written anew each time.
    for (const Case& c : cases) {
        PlayerClient player;
        target.flags = c.flags;
        target.isSecret = c.secret;
        target.alpha = c.alpha;
        GameRules::instance()->ShowSelectedEntityIcon = c.rule;
        player.setSelectedTarget(c.selected ? &target : nullptr, false);
        const Array<const TileRenderSurface*> found = marks(player);
        ASSERT_EQ(found.size(), c.marked ? 1u : 0u) << c.name;
        if (c.marked) {
            // The square a 48-unit decal of the target's place covers.
            const TileRenderSurface ring = *found[0];
            // The shader name is arbitrary, because only the corners of the two decals are
            // compared. The ring was copied above since the surfaces are cleared before the
            // reference decal is laid.
            ResourceHandle any;
            any.loadResource("any.sdr");
            ResourceManager::instance()->waitForLoadQueue();
            graphics->clearRenderSurfaces();
            graphics->addGroundDecal(any, Position3(target.position), 48.0f, Color(), 1.0f);
            auto* expected = dynamic_cast<const TileRenderSurface*>(graphics->getRenderSurfaces()->getSurfaces()[0]);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(ring.lower, expected->lower) << c.name;
            EXPECT_EQ(ring.upper, expected->upper) << c.name;
            EXPECT_TRUE(ring.useColors) << c.name;
            EXPECT_FLOAT_EQ(ring.tileAlpha, 1.0f) << c.name;
            graphics->clearRenderSurfaces();
        }
        // The target belongs to the fixture while the player ends with this iteration, so the
        // selection is dropped first.
        player.setSelectedTarget(nullptr, false);
    }
}

}  // namespace
