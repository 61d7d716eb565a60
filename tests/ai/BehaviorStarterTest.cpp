// The starter creatures and townsfolk as their behaviour stacks make them
// act: a hound hunts a player it sees, tires of a long chase and goes home, a wisp keeps
// its enemy at shooting range, and the town's people idle.

#include "entities/Projectile.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

using BehaviorStarterTest = BehaviorFixture;

TEST_F(BehaviorStarterTest, AHoundHuntsAPlayerItSeesTiresOfTheChaseGoesHomeAndSleepsWhenLeftAlone)
{
    Player* player = sturdyPlayer(40.0f, 40.0f);
    Actor* hound = monster("MonsterFenHound", 46.0f, 40.0f);
    BehaviorMelee* melee = behaviorOf<BehaviorMelee>(hound);
    ASSERT_NE(melee, nullptr);

    int t = 0;
    while (t < 40 && hound->getEnemy() != player)
        tick(), ++t;
    ASSERT_EQ(hound->getEnemy(), player) << "the hound never noticed the player";
    while (t < 200 && !melee->getAttackTimer().isActive())
        tick(), ++t;
    ASSERT_TRUE(melee->getAttackTimer().isActive()) << "the hound never swung";
    EXPECT_EQ(hound->getCurrentBehavior(), melee);
    EXPECT_FLOAT_EQ(melee->getAttackTimer().getDuration(),
                    float(hound->getStat(CharacterStat::AttackSpeed)) / 1000.0f + 0.05f);

    // The player walks away; the hound keeps up, but gives up after its chase time of 10 seconds.
    float x = player->position.x;
    int walked = 0;
    while (walked < 400 && hound->getCurrentBehavior() == melee) {
        x += 0.2f;
        moveTo(player, x, 40.0f);
        tick(), ++walked;
    }
    EXPECT_GT(float(walked) * 0.05f, 10.0f);
    EXPECT_LT(float(walked) * 0.05f, 11.0f);
    EXPECT_TRUE(hound->hasGivenUpChase());
    EXPECT_EQ(hound->getEnemy(), nullptr);
    ASSERT_NE(hound->getCurrentBehavior(), nullptr);
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::ReturnHome) << "the chase over, it heads home";

    // Left alone, it goes home and falls asleep.
    moveTo(player, 200.0f, 200.0f);
    tick(200);
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::Sleep);
    EXPECT_FALSE(hound->isAwake());
}

TEST_F(BehaviorStarterTest, AWispKeepsItsEnemyAtShootingRange)
{
    Player* player = sturdyPlayer(41.5f, 60.0f);
    Actor* wisp = monster("MonsterMarshWisp", 40.0f, 60.0f);
    hate(wisp, player);
    tick();
    ASSERT_NE(wisp->getCurrentBehavior(), nullptr);
    EXPECT_EQ(wisp->getCurrentBehavior()->getType(), ActorBehavior::Retreat) << "too close to shoot";
    bool shot = false;
    for (int t = 0; t < 80; ++t) {
        tick();
        for (int i = 0; i < Game::maxEntities && !shot; ++i)
            if (auto* p = Projectile::cast(game->getEntityTable().get(i)))
                shot = p->getLauncher() == wisp;
    }
    EXPECT_GT(wisp->distanceTo(player, false), 2.5f);
    EXPECT_TRUE(shot) << "once away it shoots";

    // An enemy beyond the shooting band, still in sight, is approached to shooting range.
    moveTo(player, wisp->position.x + 16.0f, wisp->position.y);
    tick(2);
    EXPECT_EQ(wisp->getCurrentBehavior()->getType(), ActorBehavior::Approach);
}

TEST_F(BehaviorStarterTest, TownsfolkIdleWhileAPlayerIsNear)
{
    sturdyPlayer(20.0f, 20.0f);
    Actor* townsperson = monster("MonsterTownsfolk", 25.0f, 20.0f);
    ASSERT_NE(townsperson, nullptr);
    Array<ActorBehavior> types;
    for (BehaviorBase* behavior : townsperson->getBehaviors())
        types.push_back(behavior->getType());
    EXPECT_EQ(types, (Array<ActorBehavior>{ActorBehavior::Activity, ActorBehavior::ReturnHome, ActorBehavior::Idle,
                                           ActorBehavior::Sleep}));
    tick();
    ASSERT_NE(townsperson->getCurrentBehavior(), nullptr);
    EXPECT_EQ(townsperson->getCurrentBehavior()->getType(), ActorBehavior::Idle);
}

}  // namespace
}  // namespace quellmoor_test
