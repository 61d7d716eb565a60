// Server entities read animation timing from the starter models with no display.

#include <string>

#include "entities/Entity.h"
#include "game/Game.h"
#include "tests/render/model/ModelTestSupport.h"

namespace quellmoor_test {
namespace {

class GameModelLinkTest : public modeltest::ModelFixture {
protected:
    void SetUp() override
    {
        startSystems(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets");
        EntityBase::setModelCatalog(Game::getModelLink());
    }
    void TearDown() override
    {
        EntityBase::setModelCatalog(nullptr);
        ModelFixture::TearDown();
    }
};

TEST_F(GameModelLinkTest, StarterCreatureAnimatesAndKnowsItsAttackMarker)
{
    {
        Entity creature;
        creature.setModel("Characters/creature.mdl");
        ASSERT_NE(creature.model, -1);
        creature.think(0.05f);
        EXPECT_TRUE(creature.isAnimationPlaying("idle")) << "an idle model starts its idle loop";
        EXPECT_GT(creature.numFrames, 0);
        EXPECT_TRUE(creature.playAnimation("attack", AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false,
                                           false));
        EXPECT_EQ(creature.getAnimationMarkerFrame("attack", "attackMarker"), 8);
        EXPECT_GT(creature.getAnimationMarkerTime("attack", "attackMarker"), 0.0f);
        EXPECT_EQ(creature.getAnimationMarkerFrame("attack", "noSuchMarker"), 0);
        EXPECT_EQ(creature.getAnimationMarkerFrame("fly", "attackMarker"), 0);
        EXPECT_NE(creature.findAnimation("dying"), -1);
    }
    // A model file that does not exist leaves the entity without a model.
    Entity ghost;
    ghost.setModel("Characters/noSuchModel.mdl");
    EXPECT_EQ(ghost.model, -1);
    EXPECT_FALSE(ghost.playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false));
}

}  // namespace
}  // namespace quellmoor_test
