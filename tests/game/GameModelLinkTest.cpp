// Server entities read animation timing from the starter models with no display.

#include <chrono>
#include <string>
#include <thread>

#include "entities/Entity.h"
#include "game/Game.h"
#include "tests/TestPaths.h"
#include "tests/render/model/ModelTestSupport.h"

namespace quellmoor_test {
namespace {

// Reads animation timing and sight flags through the link that Game::getModelLink() returns, once
// from the starter assets and once from small model files written by the test. The first fixture
// installs the link as the catalog entities use; the second asks the link directly, then changes
// what stands behind a slot to see that a kept answer is dropped. Both start the systems before
// fetching the link.
class GameModelLinkTest : public modeltest::ModelFixture {
protected:
    void SetUp() override
    {
        startSystems(std::string(quellmoor_test::sourceDir()) + "/Assets");
        EntityBase::setModelCatalog(Game::getModelLink());
    }
    void TearDown() override
    {
        // The catalog is set for the entity class as a whole, not for one entity, so it is taken
        // out before the base fixture shuts down and does not carry over into later tests.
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
        // The idle loop is expected after one think step, without any call to playAnimation.
        creature.think(0.05f);
        EXPECT_TRUE(creature.isAnimationPlaying("idle")) << "an idle model starts its idle loop";
        EXPECT_GT(creature.numFrames, 0);
        EXPECT_TRUE(
            creature.playAnimation("attack", AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false, false));
        EXPECT_EQ(creature.getAnimationMarkerFrame("attack", "attackMarker"), 8);
        EXPECT_GT(creature.getAnimationMarkerTime("attack", "attackMarker"), 0.0f);
        // An unknown marker and an unknown animation both answer 0, so a caller cannot tell them
        // from a marker on frame 0.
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

// The link keeps what it found for a record until the record changes: a
// model reloaded, or its slot given to another file, is asked again.
class KeptModelAnswerTest : public modeltest::ModelFixture {
protected:
    void SetUp() override
    {
        // The two files differ only in BlocksSight, so the answer tells which content a slot was
        // last asked about.
        asset("Things/wall.mdl", "BlocksSight 1\n");
        asset("Things/post.mdl", "BlocksSight 0\n");
        startSystems(root / "Assets");
        manager = ResourceManager::instance();
        link = Game::getModelLink();
    }
    void TearDown() override
    {
        // A failed assertion can leave a test while the limit is still 1, so it is put back here
        // as well.
        manager->setMemoryLimit(0);
        ModelFixture::TearDown();
    }

    ResourceManager* manager = nullptr;
    ModelCatalog* link = nullptr;
};

// Reports the largest uint64_t as the memory in use, so that a limit of 1 counts as exceeded
// whatever is really loaded.
uint64_t overAnyLimit()
{
    return ~uint64_t(0);
}

TEST_F(KeptModelAnswerTest, ReloadedModelIsAskedAgain)
{
    ResourceHandle wall;
    ASSERT_NE(loadModel("Things/wall.mdl", wall), nullptr);
    ASSERT_TRUE(link->blocksSight(wall.getIndex()));
    ASSERT_TRUE(link->blocksSight(wall.getIndex())) << "the kept answer";

    asset("Things/wall.mdl", "BlocksSight 0\n");
    manager->reloadExtension("mdl", true, -1);
    // The reload goes through the load queue; asking before it has drained could still meet the
    // old record.
    manager->waitForLoadQueue();
    EXPECT_FALSE(link->blocksSight(wall.getIndex()));
    EXPECT_FALSE(link->isDetailModel(wall.getIndex()));
}

TEST_F(KeptModelAnswerTest, SlotGivenToAnotherModelIsAskedAgain)
{
    ResourceHandle wall;
    ASSERT_NE(loadModel("Things/wall.mdl", wall), nullptr);
    const int slot = wall.getIndex();
    // This makes the link keep a true answer for the slot. The post answers false, so a stale
    // answer would show at the end.
    ASSERT_TRUE(link->blocksSight(slot));

    // Released and unloaded: the slot is free for the next file.
    wall.release();
    manager->setMemoryUseQuery(overAnyLimit);
    manager->setMemoryLimit(1);
    ResourceData record;
    // Unloading takes a while, so the record is polled for up to 500 times 10 ms, about 5 seconds.
    // getRecord stands first in the condition so that record is filled before its free flag is
    // read.
    for (int tries = 0; tries < 500 && !(manager->getRecord(slot, record) && record.free); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(record.free);
    manager->setMemoryLimit(0);

    ResourceHandle post;
    ASSERT_NE(loadModel("Things/post.mdl", post), nullptr);
    // The last check means something only if the post really took over the wall's slot.
    ASSERT_EQ(post.getIndex(), slot);
    EXPECT_FALSE(link->blocksSight(slot));
}

}  // namespace
}  // namespace quellmoor_test
