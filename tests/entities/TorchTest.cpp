/*
 * Checks what lights a torch, what puts it out and what happens when it breaks. The tests create
 * torches from small entries, act on them through use, damage, wind or the passing of time, and
 * compare the lit flag with the light given off, which must agree. Chances in the entries are 0 or
 * 1 where a result depends on them, so nothing is left to luck. Breaking is followed by a game
 * tick before the entity table is searched.
 */
#include "entities/Chest.h"
#include "entities/CombatSystem.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

// The starter torch's "LightFalloff": a lit torch gives it whole.
constexpr float litFalloff = 10.0f;

// Adds torch entries that build on one another through Base, so each differs from the steady torch
// by the setting under test.
class TorchTest : public PassageFixture {
protected:
    std::string extraEntries() const override
    {
        // Flicker is set to 0 in the steady torch, and the others inherit that. The light of a lit
        // torch can then be compared with an exact number.
        return "TestTorchSteady\n{\n    Base ObjectBaseTorch\n    FlickerIntensity 0\n    FlickerMaxDistance 0\n"
               "    MaxWind 30\n}\n"
               "TestTorchGuttering\n{\n    Base TestTorchSteady\n    FlickerOutChance 1\n    FlickerTime 1\n}\n"
               "TestTorchUnlit\n{\n    Base TestTorchSteady\n    StartOffChance 1\n}\n"
               "TestTorchBreakable\n{\n    Base TestTorchSteady\n    Breakable 1\n}\n"
               "TestTorchBarrel\n{\n    Base TestTorchBreakable\n    BreakLikeChest TestChestBarrel\n}\n"
               "TestChestBarrel\n{\n    Base ChestBase\n    ItemChance 0\n    CanAttack 1\n    UsableObject 0\n}\n";
    }
    Torch* torch(const char* entryName, float x = 30.5f, float y = 30.5f)
    {
        return Torch::create(entryName, Position(1, Vector2(x, y)));
    }
    // The falloff starts at 0, so a torch that reports no light reads as 0.
    static float strength(const Torch* t)
    {
        Color color;
        float falloff = 0.0f;
        t->getLight(color, falloff);
        return falloff;
    }
};

TEST_F(TorchTest, UseSwitchesTheLightAndTheWorldFileKeepsIt)
{
    Torch* t = torch("TestTorchSteady");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->isLit());
    EXPECT_FLOAT_EQ(strength(t), litFalloff);
    t->finishUse(nullptr);
    EXPECT_FALSE(t->isLit());
    EXPECT_FLOAT_EQ(strength(t), 0.0f);

    PackedData stream;
    t->writeWorldData(stream);
    stream.rewind();
    // A new steady torch starts lit, so darkness after reading can only come from the stream.
    Torch* copy = torch("TestTorchSteady", 40.5f, 30.5f);
    ASSERT_NE(copy, nullptr);
    copy->readWorldData(60, stream);
    EXPECT_FALSE(copy->isLit());
    EXPECT_FLOAT_EQ(strength(copy), 0.0f) << "the light follows the restored flag";

    t->finishUse(nullptr);
    EXPECT_TRUE(t->isLit());
    EXPECT_FLOAT_EQ(strength(t), litFalloff);
}

TEST_F(TorchTest, GutteringTorchGoesOutOnItsOwnAndFireRelightsIt)
{
    Torch* t = torch("TestTorchGuttering");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->isLit());
    // The chance is 1 and the first roll is due at once, although this step is far shorter than
    // the FlickerTime of 1.
    t->think(0.05f);
    EXPECT_FALSE(t->isLit());
    EXPECT_FLOAT_EQ(strength(t), 0.0f);

    t->onDamageType(nullptr, -5, DamageType::Fire);
    EXPECT_FALSE(t->isLit()) << "a negative amount changes nothing";
    t->onDamageType(nullptr, 5, DamageType::Fire);
    EXPECT_TRUE(t->isLit());
    EXPECT_FLOAT_EQ(strength(t), litFalloff);
    // The earlier roll started the timer, and 0.05 seconds do not use up its full second. The
    // relit torch therefore stays lit.
    t->think(0.05f);
    EXPECT_TRUE(t->isLit()) << "the flicker waits for its timer";
    t->onDamageType(nullptr, 5, DamageType::Cold);
    EXPECT_FALSE(t->isLit());

    // The cold has just put the torch out, so fire would relight it if the flag were ignored.
    t->affectedByFire = false;
    t->onDamageType(nullptr, 5, DamageType::Fire);
    EXPECT_FALSE(t->isLit()) << "a torch that fire does not reach stays dark";
}

TEST_F(TorchTest, WindBlowsOutTorchesItIsStrongEnoughFor)
{
    Torch* nearBy = torch("TestTorchSteady", 30.5f, 30.5f);
    Torch* sheltered = torch("ObjectBaseTorch", 31.5f, 30.5f);
    Torch* farAway = torch("TestTorchSteady", 90.5f, 90.5f);
    ASSERT_TRUE(nearBy && sheltered && farAway);
    // Just below the MaxWind of 30, so the torch holds. The gust below has exactly 30, which is
    // enough: the limit itself counts as too strong.
    nearBy->applyWind(29.0f);
    EXPECT_TRUE(nearBy->isLit());
    // The gust reaches 10 cells. The sheltered torch stands one cell away, inside it, and stays
    // lit for want of a limit; the far one is simply out of range.
    game->getContext().passages.extinguishTorches(Position(1, Vector2(30.5f, 30.5f)), 10.0f, 30.0f);
    EXPECT_FALSE(nearBy->isLit());
    EXPECT_TRUE(sheltered->isLit()) << "a torch without MaxWind ignores the wind";
    EXPECT_TRUE(farAway->isLit());
}

TEST_F(TorchTest, StartOffChanceAndBreaking)
{
    Torch* unlit = torch("TestTorchUnlit");
    ASSERT_NE(unlit, nullptr);
    EXPECT_FALSE(unlit->isLit());

    Torch* sturdy = torch("TestTorchSteady", 40.5f, 30.5f);
    Torch* brittle = torch("TestTorchBreakable", 50.5f, 30.5f);
    ASSERT_TRUE(sturdy && brittle);
    EXPECT_FALSE(sturdy->canBeAttacked());
    // Calls takeHit directly, past the canBeAttacked check, to show that the torch itself also
    // withstands the hit.
    sturdy->takeHit(Hit{.amount = 5});
    EXPECT_TRUE(sturdy->isAlive());
    EXPECT_FALSE(sturdy->showDamage());
    // Taken before the hit, because the torch must not be read through its pointer once it has
    // left the game.
    const int number = brittle->entityNumber;
    brittle->takeHit(Hit{.amount = 5});
    tick();
    EXPECT_EQ(game->getEntityTable().get(number), nullptr) << "a broken torch leaves the game";
}

TEST_F(TorchTest, FireAndIceInAnAttackSwitchTheTorch)
{
    Torch* t = torch("TestTorchSteady");
    Player* caster = joinPlayer("ClassWarden", 32.5f, 30.5f);
    ASSERT_TRUE(t && caster);
    CombatSystem* combat = CombatSystem::instance();
    struct Case {
        DamageType type;
        bool litAfter;
    };
    // The order matters, as one torch goes through all rows. Physical damage follows both cold and
    // fire to show that it keeps the light as it is, dark or lit.
    const Case cases[] = {{DamageType::Cold, false},
                          {DamageType::Physical, false},
                          {DamageType::Fire, true},
                          {DamageType::Physical, true},
                          {DamageType::Cold, false}};
    for (const Case& c : cases) {
        combat->attack(caster, t, DamageList(4, 4, c.type), false, false, nullptr);
        EXPECT_EQ(t->isLit(), c.litAfter) << damageTypeName(c.type).c_str();
    }
    EXPECT_TRUE(t->isAlive()) << "an unbreakable torch only changes its light";
}

TEST_F(TorchTest, BrokenTorchLeavesABrokenChestInItsPlace)
{
    Torch* t = torch("TestTorchBarrel", 44.5f, 30.5f);
    Player* striker = joinPlayer("ClassWarden", 46.5f, 30.5f);
    ASSERT_TRUE(t && striker);
    t->setFacing(int(SimpleDirection::North));
    // A copy, since the torch is gone by the time the chest is compared with it.
    const Position spot = t->position;
    t->takeHit(Hit{.amount = 5, .source = striker});
    tick();
    Chest* left = nullptr;
    // The chest is a new entity with a number the test does not know, so the whole table is
    // searched. With several chests the last one found would count.
    for (int i = 0; i < Game::maxEntities; ++i)
        if (Entity* e = game->getEntityTable().get(i); e && e->kind() == NetworkObjectType::Chest)
            left = static_cast<Chest*>(e);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->getEntry(), Database::instance()->getEntry("TestChestBarrel"));
    EXPECT_TRUE(left->isBroken());
    EXPECT_FALSE(left->isClosed()) << "it broke open for the attacker";
    // Must be exactly 0: the chest takes over the torch's position, and the facing set above,
    // without rounding to a cell.
    EXPECT_EQ(left->position.getDistanceTo(spot), 0.0f);
    EXPECT_EQ(left->getFacing(), int(SimpleDirection::North));

    // Without a chest to leave, a torch just goes.
    Torch* plain = torch("TestTorchBreakable", 60.5f, 30.5f);
    ASSERT_NE(plain, nullptr);
    // This entry names no BreakLikeChest, so there is nothing to create and the result is null.
    EXPECT_EQ(plain->replaceWithChest(striker), nullptr);
}

}  // namespace
}  // namespace quellmoor_test
