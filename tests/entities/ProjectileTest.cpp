// Projectiles: the tick of a hit, rings that strike each enemy once, walls,
// beams that chain on, stack limits, and lost targets.

#include "skills/Skill.h"
#include "tests/entities/CombatFixture.h"

namespace quellmoor_test {
namespace {

// The tests write their projectiles as database text, fire them and step the game by hand. The
// game runs 20 ticks a second, so a Speed of 100 is 5 units a tick and a Life of 2 is 40 ticks.
// The expected ticks and the waits below all rest on this.
class ProjectileTest : public CombatFixture {
protected:
    // The entries are tuned to the tests: another Speed, Life, MaxStack or DamageTime here moves
    // the numbers in the tables below. ProjBad names a type that does not exist on purpose, and
    // the DamageMultAll of SkillTurnBack is the share that each turn back adds.
    std::string extraEntries() const override
    {
        return "ProjArrow\n{\n    Speed 100\n}\n"
               "ProjRing\n{\n    ProjectileType Ring\n    Speed 100\n    StartDistance 0\n    Life 2\n}\n"
               "ProjBeam\n{\n    ProjectileType Beam\n    MaxChains 3\n    ChainTime 0.1\n    ChainDistance 20\n"
               "    Life 2\n}\n"
               "ProjCaltrops\n{\n    ProjectileType Ring\n    Speed 0\n    Life 5\n    MaxStack 2\n}\n"
               "ProjBad\n{\n    ProjectileType Spiral\n}\n"
               "ProjBolt\n{\n    ProjectileType Straight\n    Speed 100\n    TouchDistance 1\n    Life 3\n}\n"
               "ProjField\n{\n    ProjectileType Ring\n    StartDistance 10\n    ConstantDamage 1\n    Life 4\n"
               "    DamageTime 1\n}\n"
               "ProjPausedField\n{\n    ProjectileType Ring\n    StartDistance 10\n    ConstantDamage 1\n    Life 4\n"
               "    DamageTime 1\n    DamagePause 1\n}\n"
               "SkillTurnBack\n{\n    Type Skill\n    SkillType DirectDamage\n    RequiredEnemyStatus Normal\n"
               "    EnemyEvent None\n    ProjDamageType Physical\n    DamageType Physical\n    StatReq None\n"
               "    StatChangePerAttributeStat None\n    StatChangePerAttributeAttribute None\n"
               "    UpgradeItemType Other\n    BasicSkill 1\n    ReverseProjectile 1\n    DamageMultAll 0.5\n"
               "    MaxRange 50\n}\n" +
               effect("EffectSlowingAura", "    GroupName SlowingAura\n    Forever 1\n    TickTime 0.05\n    Aura 1\n"
                                           "    AuraDistance 10\n    AuraProjectileSpeedMult 0.5\n");
    }

    // A non-sentient launcher, so that no outcome roll changes the damage.
    SimEntity* launcherAt(float x, float y)
    {
        SimEntity* launcher = spawn(1, x, y);
        launcher->maxHealth = launcher->health = 10;
        return launcher;
    }
    // The launcher is a plain entity, so the victim is entered by hand in both its enemies and its
    // attackable set, before the shot is fired. The 100 gives health well above the damage dealt
    // here, so a hit can be read as a difference.
    TestSentient* victimAt(SimEntity* launcher, float x, float y)
    {
        TestSentient* victim = spawnSentient(x, y, 0, 100);
        launcher->enemies.insert(victim);
        launcher->attackable.insert(victim);
        return victim;
    }
    // The least and greatest damage are equal, so a hit has one fixed value that the tests compare
    // exactly. Without a target the aim is the launcher's own position, which is how the rings,
    // the fields and the bolt start; the launcher must not be null then.
    Projectile* fire(const char* name, Entity* launcher, Entity* target, int damage)
    {
        return Projectile::spawn(name, DamageList(damage, damage, DamageType::Physical), false, false, launcher, target,
                                 target ? target->position : launcher->position, nullptr, 0, 0.0f, DamageList(),
                                 nullptr, 0.0f, false);
    }
    // Walks the whole entity table, where slots may be empty, and counts by kind, whoever fired. A
    // projectile whose removal is only queued is still in the table and still counted, so callers
    // let one more tick pass before they expect it gone.
    int countProjectiles() const
    {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->kind() == NetworkObjectType::Projectile)
                ++n;
        return n;
    }
};

TEST_F(ProjectileTest, AShotHitsInTheTickItsAimComesWithinOneStep)
{
    // A hit needs the distance left to be strictly less than one step of 5 units. From 9.9 the
    // first tick leaves 4.9 and the second hits; from 10.0 two ticks leave 5 and then 0, so the
    // hit comes in the third.
    const struct {
        float distance;
        int tick;
    } cases[] = {{4.9f, 1}, {5.0f, 2}, {9.9f, 2}, {10.0f, 3}, {0.0f, 1}};
    for (const auto& c : cases) {
        SimEntity* launcher = launcherAt(10, 10);
        TestSentient* victim = victimAt(launcher, 10.0f + c.distance, 10);
        const int full = victim->health;
        ASSERT_NE(fire("ProjArrow", launcher, victim, 6), nullptr);
        // Zero stands for no hit within five ticks. No case expects it, so a shot that never lands
        // fails the comparison.
        int hitTick = 0;
        for (int t = 1; t <= 5 && !hitTick; ++t) {
            tick();
            if (victim->health < full)
                hitTick = t;
        }
        EXPECT_EQ(hitTick, c.tick) << "at " << c.distance;
        EXPECT_EQ(full - victim->health, 6) << "at " << c.distance;
        tick();
        EXPECT_EQ(countProjectiles(), 0) << "a shot goes with its hit";
        game->removeEntity(launcher, true);
        game->removeEntity(victim, true);
    }
}

TEST_F(ProjectileTest, AShotWhoseTargetIsGoneDisappears)
{
    SimEntity* launcher = launcherAt(10, 10);
    TestSentient* victim = victimAt(launcher, 40, 10);
    fire("ProjArrow", launcher, victim, 6);
    tick();
    // The victim goes while the shot is under way: it stood 30 units off, and the one tick so far
    // covers 5.
    game->removeEntity(victim, true);
    tick(2);  // the removal it queues runs with the next tick's events
    EXPECT_EQ(countProjectiles(), 0);
}

TEST_F(ProjectileTest, ARingStrikesEachEnemyOnceAndNeverThroughAWall)
{
    SimEntity* launcher = launcherAt(10, 10);
    TestSentient* near = victimAt(launcher, 13, 10);
    TestSentient* farther = victimAt(launcher, 10, 22);
    TestSentient* walled = victimAt(launcher, 2, 10);
    // The blocked cell at x 6 lies between the launcher at 10 and the victim at 2. That victim is
    // 8 units off, between the other two at 3 and 12, so distance cannot be what spares it.
    world.block(1, 6, 10);
    const int full = near->health;
    ASSERT_NE(fire("ProjRing", launcher, nullptr, 4), nullptr);
    // The ring lives 40 ticks. After 30 it is still there and could have struck again, so a loss
    // of exactly 4 shows a single strike; the 20 ticks further down carry it past its end.
    tick(30);
    EXPECT_EQ(full - near->health, 4);
    EXPECT_EQ(full - farther->health, 4);
    EXPECT_EQ(walled->health, full) << "the wall spares it for the ring's whole life";
    tick(20);
    EXPECT_EQ(countProjectiles(), 0) << "the ring lives out its life";
}

TEST_F(ProjectileTest, ABeamChainsToAtMostTwoFurtherVictims)
{
    SimEntity* launcher = launcherAt(10, 10);
    Array<TestSentient*> victims;
    // The victims stand 3 units apart, all within 9 units of the first and well inside the
    // ChainDistance of 20. What stops the beam is therefore MaxChains, whose 3 includes the first
    // victim.
    for (int i = 0; i < 4; ++i)
        victims.push_back(victimAt(launcher, 20.0f + 3.0f * float(i), 10));
    const int full = victims[0]->health;
    Projectile* beam = fire("ProjBeam", launcher, victims[0], 5);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(full - victims[0]->health, 5) << "a beam strikes as it is made";
    // A ChainTime of 0.1 is 2 ticks, so 20 ticks leave room for far more than three strikes, while
    // the beam's life of 40 ticks has not yet run out.
    tick(20);
    int struck = 0;
    for (TestSentient* v : victims) {
        EXPECT_LE(full - v->health, 5) << "never one it already struck";
        struck += v->health < full ? 1 : 0;
    }
    EXPECT_EQ(struck, 3);
}

TEST_F(ProjectileTest, AStraightShotStopsAtWhatItMeets)
{
    const struct {
        const char* what;
        bool wall;
        int damage;
        int tick;
    } cases[] = {{"an enemy within touching distance", false, 6, 2}, {"a wall first", true, 0, 1}};
    for (const auto& c : cases) {
        // Takes away the wall of an earlier case, so that each case starts on open ground.
        world.blocked.clear();
        if (c.wall)
            world.block(1, 14, 10);
        SimEntity* launcher = launcherAt(10, 10);
        // With no target to aim at, the bolt goes the way its launcher faces, so the facing is set
        // before firing. The victim is 10 units east, two steps of 5; the wall, 4 units away, is
        // met within the first step.
        launcher->facing = int(GridDirection::East);
        TestSentient* victim = victimAt(launcher, 20, 10);
        const int full = victim->health;
        ASSERT_NE(fire("ProjBolt", launcher, nullptr, 6), nullptr);
        int goneTick = 0;
        for (int t = 1; t <= 6 && !goneTick; ++t) {
            tick();
            if (countProjectiles() == 0)
                goneTick = t - 1;  // its removal runs with the next tick's events
        }
        EXPECT_EQ(goneTick, c.tick) << c.what;
        EXPECT_EQ(full - victim->health, c.damage) << c.what;
        game->removeEntity(launcher, true);
        game->removeEntity(victim, true);
    }
}

TEST_F(ProjectileTest, AConstantDamageFieldDealsItsListOverItsLife)
{
    // The 8 damage is spread over a Life of 4 seconds, 2 for each DamageTime of one second. The
    // plain field deals all four parts, 4 x 2 = 8; the paused one deals three, 3 x 2 = 6.
    const struct {
        const char* name;
        int total;
    } cases[] = {{"ProjField", 8}, {"ProjPausedField", 6}};
    for (const auto& c : cases) {
        SimEntity* launcher = launcherAt(10, 10);
        TestSentient* victim = victimAt(launcher, 13, 10);
        const int full = victim->health;
        ASSERT_NE(fire(c.name, launcher, nullptr, 8), nullptr);
        // Five seconds, one more than the field's life, so the total is final when it is read.
        tick(100);
        EXPECT_EQ(full - victim->health, c.total) << c.name << ": a quarter each second, the pause skipping one";
        game->removeEntity(launcher, true);
        game->removeEntity(victim, true);
    }
}

TEST_F(ProjectileTest, AShortStepKeepsTheShootersProjectilesAndALevelChangeTakesThem)
{
    TestSentient* shooter = spawnSentient(10, 10);
    SimEntity* stranger = launcherAt(12, 12);
    fire("ProjCaltrops", shooter, nullptr, 1);
    fire("ProjCaltrops", stranger, nullptr, 1);
    // The warp covers about 42 units on the same level. The caltrops last 100 ticks and each
    // shooter has only one, so neither age nor the stack limit can take them during this test.
    shooter->warpTo(Position(1, Vector2(40, 40)));
    tick();
    EXPECT_EQ(countProjectiles(), 2) << "a warp of under 100 units keeps them";
    shooter->warpTo(Position(2, Vector2(10, 10)));
    tick();
    EXPECT_EQ(countProjectiles(), 1) << "only the shooter's own go";
}

TEST_F(ProjectileTest, AStackLimitRemovesTheSurplus)
{
    SimEntity* launcher = launcherAt(10, 10);
    for (int i = 0; i < 3; ++i)
        fire("ProjCaltrops", launcher, nullptr, 1);
    // The limit of 2 is not applied at creation, so all three exist at first. The surplus is found
    // as the game ticks, and its queued removal is why two ticks pass before the next count.
    EXPECT_EQ(countProjectiles(), 3);
    tick(2);
    EXPECT_EQ(countProjectiles(), 2);
}

TEST_F(ProjectileTest, EachTurnBackAddsTheSkillsShareOnce)
{
    // The definitions must be loaded before findSkill can supply SkillTurnBack to the skills
    // below.
    GameRules::instance()->loadSkills();
    // A skill turns back only its owner's shots, so the two sides take turns;
    // turned back an odd number of times the shot flies at its shooter.
    const struct {
        int turns;
        bool shooterStruck;
        // Each turn adds half of the original 10, not of the grown damage: two turns give 10 + 5 +
        // 5 = 20, where compounding would give 22.5.
        int damage;
    } cases[] = {{0, false, 10}, {1, true, 15}, {2, false, 20}, {4, false, 30}};
    for (const auto& c : cases) {
        TestSentient* shooter = spawnSentient(10, 10);
        TestSentient* victim = spawnSentient(40, 10, 0, 100);
        ASSERT_TRUE(shooter && victim);
        // Unlike the plain launchers, these two are sentients, so the effect is there to keep an
        // outcome roll from changing the damage.
        for (TestSentient* s : {shooter, victim})
            s->addStatusEffectByName("EffectNoLuck", s, 1);
        Skill shooterTurns, victimTurns;
        shooterTurns.setDefinition(GameRules::instance()->findSkill("SkillTurnBack"));
        shooterTurns.setParent(shooter);
        victimTurns.setDefinition(GameRules::instance()->findSkill("SkillTurnBack"));
        victimTurns.setParent(victim);
        const int shooterFull = shooter->health, victimFull = victim->health;
        Projectile* shot = fire("ProjArrow", shooter, victim, 10);
        ASSERT_NE(shot, nullptr);
        // All the turns come before the first tick, so the shot still starts from the shooter's
        // place. An even i finds the shot on the shooter's side, an odd one on the victim's.
        for (int i = 0; i < c.turns; ++i) {
            if (i % 2 == 0)
                shooterTurns.reverseProjectiles(shooter);
            else
                victimTurns.reverseProjectiles(victim);
        }
        tick(20);
        EXPECT_EQ(shooterFull - shooter->health, c.shooterStruck ? c.damage : 0) << c.turns << " turns";
        EXPECT_EQ(victimFull - victim->health, c.shooterStruck ? 0 : c.damage) << c.turns << " turns";
        game->removeEntity(shooter, true);
        game->removeEntity(victim, true);
    }
}

TEST_F(ProjectileTest, CreationNeedsALauncherAndAKnownName)
{
    SimEntity* launcher = launcherAt(10, 10);
    EXPECT_EQ(Projectile::spawn("ProjArrow", DamageList(1, 1, DamageType::Physical), false, false, nullptr, launcher,
                                launcher->position, nullptr, 0, 0.0f, DamageList(), nullptr, 0.0f, false),
              nullptr);
    EXPECT_EQ(fire("ProjNothing", launcher, launcher, 1), nullptr);
    Projectile* odd = fire("ProjBad", launcher, launcher, 1);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->projectileType, int(ProjectileType::Normal)) << "an unknown type name flies as a plain shot";
    EXPECT_FALSE(odd->shouldSave());
}

// A slowing aura halves the flight of the shots around its owner, and of no others.
TEST_F(ProjectileTest, ASlowingAuraSlowsOnlyTheShotsAroundItsOwner)
{
    TestSentient* warden = spawnSentient(50, 50);
    warden->addStatusEffectByName("EffectSlowingAura", warden, 1);
    ASSERT_EQ(warden->getStatusEffectList().size(), 1u);
    // The launchers stand 3 and 30 units from the warden, and the aura reaches 10. Both shots fly
    // along y, and after two ticks the near one is still only about 8 units away, so it stays
    // slowed for the whole measurement.
    SimEntity* nearLauncher = launcherAt(47, 50);
    SimEntity* farLauncher = launcherAt(80, 50);
    Projectile* nearShot = fire("ProjArrow", nearLauncher, victimAt(nearLauncher, 47, 110), 1);
    Projectile* farShot = fire("ProjArrow", farLauncher, victimAt(farLauncher, 80, 110), 1);
    ASSERT_NE(nearShot, nullptr);
    ASSERT_NE(farShot, nullptr);
    tick();
    EXPECT_FLOAT_EQ(nearShot->speedMult, 0.5f);
    EXPECT_FLOAT_EQ(farShot->speedMult, 1.0f) << "beyond the aura's reach";

    // The positions are taken after the tick that set the multiplier, so the next tick is a full
    // step at the final speed: 2.5 units against 5.
    const Position nearFrom = nearShot->position;
    const Position farFrom = farShot->position;
    tick();
    const float nearStep = nearShot->position.getDistanceTo(nearFrom);
    const float farStep = farShot->position.getDistanceTo(farFrom);
    ASSERT_GT(farStep, 0.0f);
    EXPECT_NEAR(nearStep, farStep * 0.5f, 0.01f);
}

}  // namespace
}  // namespace quellmoor_test
