// Combat resolution: the hit chance, avoidance kinds, the damage pipeline
// (crushing, critical, resistances, armour, covenants, the direct and
// lingering split), the lines sent, and who a kill credits.

#include "tests/entities/CombatFixture.h"

namespace quellmoor_test {
namespace {

class CombatSystemTest : public CombatFixture {};

// Rolls many attacks at fixed attack and defence values and compares the share of hits with the
// expected chance. The ends are covered too: attack 0 never hits, defence 0 is always hit, and 4
// against 30 still lands one time in ten.
TEST_F(CombatSystemTest, HitChanceFollowsAttackAgainstDefence)
{
    // Dexterity 0 gives no attack or defence of its own, so the extras set below are the whole
    // statistic; the assertion on Attack in the loop confirms it.
    TestSentient* attacker = spawnSentient(10, 10, 0);
    TestSentient* target = spawnSentient(11, 10, 0);
    const struct {
        int attack, defense;
        float chance;
    } cases[] = {
        {10, 10, 1.0f - 10.0f / 30.0f}, {10, 15, 0.5f}, {0, 10, 0.0f}, {10, 0, 1.0f}, {4, 30, 0.1f},
    };
    for (const auto& c : cases) {
        attacker->setExtra(CharacterStat::Attack, c.attack);
        target->setExtra(CharacterStat::Defense, c.defense);
        ASSERT_EQ(attacker->getStat(CharacterStat::Attack), c.attack);
        int hits = 0;
        // At a chance of 0.5 the standard deviation over 4000 rolls is about 0.008, so the
        // tolerance of 0.03 leaves room for luck but still tells the cases apart.
        const int rolls = 4000;
        for (int i = 0; i < rolls; ++i)
            hits += combat->rollHit(attacker, target, nullptr) ? 1 : 0;
        EXPECT_NEAR(float(hits) / float(rolls), c.chance, 0.03f) << c.attack << " against " << c.defense;
        // One stray hit in 4000 is only 0.00025 and would pass the tolerance, so the impossible
        // and the certain cases are counted exactly.
        if (c.chance == 0.0f || c.chance == 1.0f) {
            EXPECT_EQ(hits, c.chance == 0.0f ? 0 : rolls) << c.attack << " against " << c.defense;
        }
    }
}

// Sets a kind's value equal to the defence, 10 of 10, so that it comes up on every roll; with two
// kinds filled in, the result then shows which one is asked first. Without positive defence, or
// without movement, no kind applies.
TEST_F(CombatSystemTest, AvoidanceKindsInTheirOrder)
{
    TestSentient* target = spawnSentient(10, 10, 0);
    const struct {
        const char* what;
        int defense, block, parry, deflection, dodge, evade;
        int movement;
        AvoidanceKind kind;
    } cases[] = {
        {"block first", 10, 10, 10, 0, 0, 0, 50, AvoidanceKind::Block},
        {"parry", 10, 0, 10, 0, 0, 0, 50, AvoidanceKind::Parry},
        {"deflection", 10, 0, 0, 10, 0, 0, 50, AvoidanceKind::Deflection},
        {"dodge before evade", 10, 0, 0, 0, 10, 10, 50, AvoidanceKind::Dodge},
        {"evade", 10, 0, 0, 0, 0, 10, 50, AvoidanceKind::Evade},
        {"nothing left to avoid with", 10, 0, 0, 0, 0, 0, 50, AvoidanceKind::None},
        {"no defence", 0, 10, 10, 10, 10, 10, 50, AvoidanceKind::None},
        {"negative defence", -5, 10, 10, 10, 10, 10, 50, AvoidanceKind::None},
        {"cannot move", 10, 10, 10, 10, 10, 10, -50, AvoidanceKind::None},
    };
    for (const auto& c : cases) {
        target->extra.setStat(int(CharacterStat::Defense), c.defense);
        target->extra.setStat(int(CharacterStat::Block), c.block);
        target->extra.setStat(int(CharacterStat::Parry), c.parry);
        target->extra.setStat(int(CharacterStat::Deflection), c.deflection);
        target->extra.setStat(int(CharacterStat::Dodge), c.dodge);
        target->extra.setStat(int(CharacterStat::Evade), c.evade);
        // The class's BaseSpeed of 50 is already in the total, so the column holds the movement
        // wanted: 50 needs an extra of 0 and -50 an extra of -100.
        target->extra.setStat(int(CharacterStat::Movement), c.movement - 50);
        target->updateStats(false);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(combat->rollAvoidance(target), c.kind) << c.what;
    }
}

// Sends one weapon attack per case through the whole calculation with the luck removed or forced.
// Resistance and armour each halve what is left, so 20 physical becomes 10 and then 5. Crushing
// takes the upper bound 7 of a 3 to 7 roll, and a critical on top doubles it to 14.
TEST_F(CombatSystemTest, DamagePipeline)
{
    const struct {
        const char* what;
        int min, max;
        DamageType type;
        bool critical, crushing;
        int armor, resistance;  // the target's, resistance of the component's type
        bool covenants;
        int expected;
    } cases[] = {
        {"crushing takes the larger bound", 3, 7, DamageType::Fire, false, true, 0, 0, false, 7},
        {"critical crushing doubles it", 3, 7, DamageType::Fire, true, true, 0, 0, false, 14},
        {"critical doubles the roll", 6, 6, DamageType::Cold, true, false, 0, 0, false, 12},
        {"armour halves physical", 10, 10, DamageType::Physical, false, false, 100, 0, false, 5},
        {"armour spares fire", 10, 10, DamageType::Fire, false, false, 100, 0, false, 10},
        {"resistance halves fire", 10, 10, DamageType::Fire, false, false, 0, 100, false, 5},
        {"resistance, then armour", 20, 20, DamageType::Physical, false, false, 100, 100, false, 5},
        {"covenant members hit each other at half", 10, 10, DamageType::Physical, false, false, 0, 0, true, 5},
        {"half of poison lingers", 10, 10, DamageType::Poison, false, false, 0, 0, false, 5},
    };
    for (const auto& c : cases) {
        TestSentient* attacker = spawnSentient(10, 10);
        // Dexterity 0 leaves no defence, so the blow can be neither missed nor avoided, and
        // vitality 100 gives health enough to outlast it.
        TestSentient* target = spawnSentient(11, 10, 0, 100);
        // The sure effects are added on top of this one: -100 and +500 leave 400, far past
        // certain, while the outcomes not asked for stay out of reach.
        attacker->addStatusEffectByName("EffectNoLuck", attacker, 1);
        if (c.critical)
            attacker->addStatusEffectByName("EffectSureCritical", attacker, 1);
        if (c.crushing)
            attacker->addStatusEffectByName("EffectSureCrushing", attacker, 1);
        target->extra.setStat(int(CharacterStat::Armor), c.armor);
        target->extra.setStat(int(damageTypeToStat(c.type)), c.resistance);
        target->updateStats(true);
        // Different covenant ids alone bring in PvpDamageMult 0.5, which takes 10 down to 5.
        if (c.covenants) {
            attacker->covenantId = 0;
            target->covenantId = 1;
        }
        const int before = target->health;
        DamageList list(c.min, c.max, c.type);
        // The returned amount and the health lost are both the direct part: for 10 poison that is
        // 5, and the other 5 goes into the status effect checked after it.
        EXPECT_EQ(combat->resolveWeaponAttack(attacker, target, nullptr, true, list), c.expected) << c.what;
        EXPECT_EQ(before - target->health, c.expected) << c.what;
        EXPECT_EQ(target->hasStatusEffect("StatusEffectBasicPoison"), c.type == DamageType::Poison) << c.what;
        game->removeEntity(attacker, true);
        game->removeEntity(target, true);
    }
}

// Calls attack directly instead of going through the weapon path. EffectSureCrushing raises the
// magic crushing chance as well, so a 3 to 7 fire attack gives 7.
TEST_F(CombatSystemTest, PlainAttacksRollMagicOutcomesAndLingeringTicksRollNothing)
{
    TestSentient* attacker = spawnSentient(10, 10);
    TestSentient* target = spawnSentient(11, 10, 0, 100);
    attacker->addStatusEffectByName("EffectNoLuck", attacker, 1);
    attacker->addStatusEffectByName("EffectSureCrushing", attacker, 1);
    DamageList list(3, 7, DamageType::Fire);
    EXPECT_EQ(combat->attack(attacker, target, list, false, false, nullptr), 7) << "magic crushing takes the top";
    // Flagged as over time, the 10 poison arrives whole; a second split would return 5 and start
    // another lingering effect.
    EXPECT_EQ(combat->attack(attacker, target, DamageList(10, 10, DamageType::Poison), true, false, nullptr), 10)
        << "over time: no outcome rolls and no second split";
    EXPECT_FALSE(target->hasStatusEffect("StatusEffectBasicPoison"));

    SimEntity* barrel = spawn(1, 12, 10);
    barrel->maxHealth = barrel->health = 50;
    EXPECT_EQ(combat->attack(attacker, barrel, DamageList(9, 9, DamageType::Poison), false, false, nullptr), 0)
        << "poison does nothing to the inanimate";
    EXPECT_EQ(barrel->health, 50);
}

// Fire lingers too, with numbers of its own, so that one wound's values could
// show in the next.
class WoundTest : public CombatFixture {
protected:
    // The base keys are kept and one is added; returning the new line alone would drop the whole
    // combat tuning.
    std::string extraKeys() const override { return CombatFixture::extraKeys() + "    DamageOverTimePercentFire 1\n"; }
    // The fire wound has a name, a Defense change, a health change and a per-level entry, none of
    // which the poison entry sets, so a leftover shows up at once.
    std::string extraEntries() const override
    {
        return effect("FireWoundPerLevel", "    HealthChange -2\n") +
               effect("StatusEffectBasicFire", "    Name Burning\n    GroupName LingeringFire\n    EffectType Combine\n"
                                               "    TotalTime 5\n    HealthChange -1\n    StatChangeDefense -4\n"
                                               "    PerLevel FireWoundPerLevel\n");
    }
    // Finds the first effect made from the named entry, or null. Effects without an entry are
    // passed over, and the result still belongs to the sentient.
    static const StatusEffect* wound(const Sentient& s, const char* entry)
    {
        for (const StatusEffect* e : s.getStatusEffectList())
            if (e->getEntry() && e->getEntry()->getName() == entry)
                return e;
        return nullptr;
    }
};

// Leaves a merged burn behind and then starts a poison wound on someone else. The pairs share no
// entity, so fire values on the poison could only come from state kept between the calls.
TEST_F(WoundTest, AWoundMergedIntoAnotherLeavesNothingOfItselfInTheNext)
{
    TestSentient* burner = spawnSentient(10, 10);
    TestSentient* burnt = spawnSentient(11, 10, 0, 100);
    TestSentient* poisoner = spawnSentient(10, 20);
    TestSentient* poisoned = spawnSentient(11, 20, 0, 100);
    combat->splitDamageOverTime(burnt, burner, 3, DamageType::Fire);
    // Merges into the first burn.
    combat->splitDamageOverTime(burnt, burner, 6, DamageType::Fire);
    combat->splitDamageOverTime(poisoned, poisoner, 8, DamageType::Poison);
    // A count of one proves that the second call merged; otherwise the checks on the poison would
    // not cover that path.
    int burns = 0;
    for (const StatusEffect* e : burnt->getStatusEffectList())
        burns += e->getGroupName() == "LingeringFire" ? 1 : 0;
    EXPECT_EQ(burns, 1);

    const StatusEffect* poison = wound(*poisoned, "StatusEffectBasicPoison");
    ASSERT_NE(poison, nullptr);
    // A reference effect set up by hand: 8 poison at a share of 0.5 gives level 4, so the real
    // wound should match this one.
    StatusEffect made;
    made.setSource(poisoner);
    made.setup(Database::instance()->getEntry("StatusEffectBasicPoison"), 4);
    EXPECT_EQ(poison->getInflicter(), poisoner);
    EXPECT_EQ(poison->getLevel(), 4);
    EXPECT_EQ(poison->getName(), made.getName());
    EXPECT_EQ(poison->getGroupName(), "LingeringPoison");
    EXPECT_EQ(poison->getPerLevelEntry(), nullptr);
    EXPECT_EQ(poison->HealthChange, made.HealthChange);
    EXPECT_EQ(poison->getSetupTotalTime(), made.getSetupTotalTime());
    EXPECT_EQ(poison->StatChange.getStat(int(CharacterStat::Defense)), 0);
}

TEST_F(CombatSystemTest, NegativeWeaponTotalHealsQuietlyAndMissesNameTheirKind)
{
    TestSentient* attacker = spawnSentient(10, 10);
    TestSentient* target = spawnSentient(11, 10, 0, 100);
    game->addPlayer(attacker);
    attacker->addStatusEffectByName("EffectNoLuck", attacker, 1);
    target->health = 500;
    DamageList heal;
    heal.add(-20, -20, DamageType::Physical);
    combat->resolveWeaponAttack(attacker, target, nullptr, true, heal);
    EXPECT_EQ(target->health, 520);
    EXPECT_TRUE(outbox.linesFor(attacker).empty()) << "a heal by a weapon sends no damage line";

    // Evade equal to defence makes the avoidance certain to be an evade.
    target->setExtra(CharacterStat::Defense, 10);
    target->setExtra(CharacterStat::Evade, 10);
    // Cancels the attack that dexterity gives, as the extra was 0 until now; with attack 0 the
    // roll cannot hit.
    attacker->setExtra(CharacterStat::Attack, -attacker->getStat(CharacterStat::Attack));
    EXPECT_EQ(combat->resolveWeaponAttack(attacker, target, nullptr, true, DamageList(5, 5, DamageType::Physical)), 0);
    const Array<String> lines = outbox.linesFor(attacker);
    ASSERT_EQ(lines.count(), 1);
    // An evade puts an empty name between the two $$ pairs, which leaves $$$$.
    EXPECT_EQ(lines[0], formatString("dmg %d $$$$", target->entityNumber)) << "an evade names the empty kind";
    // The evade flag needs the target as current enemy and an update of the events; no time
    // passes, so the evade is still fresh.
    attacker->enemy = target;
    attacker->updateCombatEvents(0.0f);
    EXPECT_TRUE(attacker->hasStateFlag(int(EntityState::EnemyEvade)));
}

// Only attacker and farAway are players. The far one stands about 70 units from the target and
// must hear nothing, while the one beside it gets the single line.
TEST_F(CombatSystemTest, DamageLineGoesToPlayersNearTheTarget)
{
    TestSentient* attacker = spawnSentient(10, 10);
    TestSentient* target = spawnSentient(11, 10, 0, 100);
    TestSentient* farAway = spawnSentient(60, 60);
    game->addPlayer(attacker);
    game->addPlayer(farAway);
    attacker->addStatusEffectByName("EffectNoLuck", attacker, 1);
    combat->attackWithDamage(attacker, target, 8, DamageType::Physical, false, false);
    EXPECT_EQ(outbox.linesFor(attacker).count(), 1);
    EXPECT_EQ(outbox.linesFor(attacker)[0], formatString("dmg %d 8", target->entityNumber));
    EXPECT_TRUE(outbox.linesFor(farAway).empty());

    game->victory.adventureLost = true;
    const int before = target->health;
    combat->attackWithDamage(attacker, target, 8, DamageType::Physical, false, false);
    EXPECT_EQ(target->health, before) << "a lost world takes no damage";
}

// The victim names its own killer, and that one's group is paid, not the striker. The kill is
// worth 100 experience and two group members get 0.75 each, so 75.
TEST_F(CombatSystemTest, KillCreditsTheVictimsKillerAndSplitsExperience)
{
    TestSentient* striker = spawnSentient(10, 10);
    TestSentient* owner = spawnSentient(12, 10);
    TestSentient* pet = spawnSentient(12, 11);
    owner->addFollower(pet, -1);
    striker->addStatusEffectByName("EffectNoLuck", striker, 1);

    TestSentient* victim = spawnSentient(11, 10, 0, 1);
    victim->killer = owner;
    victim->score = 4;
    owner->hasClient = true;
    game->addPlayer(owner);
    combat->attackWithDamage(striker, victim, 1000, DamageType::Physical, false, false);
    ASSERT_TRUE(victim->isDead());
    EXPECT_EQ(striker->getStat(CharacterStat::Xp), 0) << "the last blow does not earn the kill";
    EXPECT_EQ(owner->getStat(CharacterStat::Xp), 75) << "two in a group take 0.75 each";
    EXPECT_EQ(pet->getStat(CharacterStat::Xp), 75);
    EXPECT_EQ(owner->getStat(CharacterStat::Score), 4);
    EXPECT_EQ(pet->getStat(CharacterStat::Score), 4);
    EXPECT_FALSE(victim->solid);
    const Array<String> lines = outbox.linesFor(owner);
    ASSERT_GE(lines.count(), 2);
    EXPECT_EQ(lines[lines.count() - 2], formatString("dmg %d ^f006+75$$xp$$", owner->entityNumber));
    EXPECT_EQ(lines[lines.count() - 1], formatString("dmg %d ^f006+4$$ScorePrint$$", owner->entityNumber));

    // No killer is set here, so the credit falls to the striker. With 100 experience per level,
    // the 100 gained lift it to level 2 and leave 0.
    TestSentient* second = spawnSentient(11, 11, 0, 1);
    combat->attackWithDamage(striker, second, 1000, DamageType::Physical, false, false);
    EXPECT_EQ(striker->getStat(CharacterStat::Level), 2) << "alone, the striker takes all 100 and levels";
    EXPECT_EQ(striker->getStat(CharacterStat::Xp), 0);
}

TEST_F(CombatSystemTest, AKillsGainsReachTheOtherPlayersOnlyWhenTheRulesShareThem)
{
    const struct {
        bool shareXp, shareScore;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    GameRules* rules = GameRules::instance();
    // The rules object outlives the test, so the values are kept here and put back after the loop.
    const bool sharedXp = rules->ShouldShareXP, sharedScore = rules->ShouldShareScore;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "share xp " << c.shareXp << ", score " << c.shareScore);
        rules->ShouldShareXP = c.shareXp;
        rules->ShouldShareScore = c.shareScore;
        TestSentient* killer = spawnSentient(10, 10);
        // The friend is a player but not in the killer's group, so whatever it gains comes from
        // the sharing rules.
        TestSentient* friendNearby = spawnSentient(20, 20);
        killer->hasClient = true;
        friendNearby->hasClient = true;
        game->addPlayer(killer);
        game->addPlayer(friendNearby);
        TestSentient* victim = spawnSentient(11, 10, 0, 1);
        victim->killer = killer;
        victim->score = 4;
        combat->attackWithDamage(killer, victim, 1000, DamageType::Physical, false, false);
        ASSERT_TRUE(victim->isDead());
        EXPECT_EQ(killer->getStat(CharacterStat::Level), 2) << "alone, the killer takes all 100";
        EXPECT_EQ(killer->getStat(CharacterStat::Score), 4);
        EXPECT_EQ(friendNearby->getStat(CharacterStat::Level), c.shareXp ? 2 : 1);
        EXPECT_EQ(friendNearby->getStat(CharacterStat::Xp), killer->getStat(CharacterStat::Xp) * int(c.shareXp));
        EXPECT_EQ(friendNearby->getStat(CharacterStat::Score), c.shareScore ? 4 : 0);
        // Both leave the game so that they take no share of the next case's kill.
        game->removeEntity(killer, true);
        game->removeEntity(friendNearby, true);
    }
    rules->ShouldShareXP = sharedXp;
    rules->ShouldShareScore = sharedScore;
}

}  // namespace
}  // namespace quellmoor_test
