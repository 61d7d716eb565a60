// Traps and triggers: trigger and dud chances at 0 and 1, disarming at the
// moment a trap goes off, single and multiple use, pending triggers that a
// user cancels, ground traps, and triggers that set off what carries their
// name (never what carries no name).

#include <gtest/gtest.h>

#include <utility>

#include "entities/Chest.h"
#include "entities/Door.h"
#include "entities/Projectile.h"
#include "entities/Torch.h"
#include "entities/Trap.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Fixture for traps that hang on chests, lie on the ground, or are set off by name. Its entries
// set trigger chances to 0 or 1, so no result here depends on a lucky roll. A chest trap is made
// with trapOn and set off through tryTrigger, a failed lock pick or a disarm attempt, while ground
// traps act on ticks or on a trigger's name. The tests then read the trap's counters, the sounds
// gathered in outbox, and the state of the chest, door, torch or player nearby.
class TrapTest : public ActorFixture {
protected:
    // One failed pick has to set off the trap in the lock test below, so this chance may not be
    // left to a roll.
    std::string extraGameSystem() const override { return "LockPickFailTrapChance 1\n"; }

    // Every trap entry descends from TrapTestFires through Base and replaces only what it names. A
    // key changed there reaches the whole family: TrapTestHitAll, for instance, gets its
    // TriggerChance 0 from TrapTestNever and its sound from TrapTestFires.
    std::string extraEntries() const override
    {
        // Where an entry gives both ends of a range they are equal, so the roll has a single
        // outcome: damage 6 to 6, chest health 1 to 1, gate offset 9 to 9. The tests count on
        // those exact values.
        return R"(
TrapTestFires { Base TrapBase CanBeDisarmed 0 TriggerChance 1 TrapSound Sounds/test/fired.ogg }
TrapTestNever { Base TrapTestFires TriggerChance 0 }
TrapTestDud { Base TrapTestFires DudChance 1 }
TrapTestRepeat { Base TrapTestFires MultipleTriggers 1 CanBeDisarmed 1 }
TrapTestDisarmable { Base TrapTestFires CanBeDisarmed 1 DisarmSound Sounds/test/disarmed.ogg }
TrapTestDelayed { Base TrapTestFires ShortDelayMin 0 ShortDelayMax 0 }
TrapTestGround { Base TrapTestFires TriggerDistance 30 ThinkTime 0 MaxTouchTime 0 }
TrapTestGroundNamed { Base TrapTestGround TriggerDistance 0 TriggerName Sluice }
TrapTestGroundUnnamed { Base TrapTestGround TriggerDistance 0 }
TrapTestHitAll { Base TrapTestNever TriggerDistance 40 ThinkTime 0 HitEverything 1 }
ChestTestShut { Base ChestBase ItemChance 0 OpenTime 0 CanAttack 1 MinHealth 1 MaxHealth 1 RequiresKey KeyCrypt }
ChestTestLinkable { Base ChestBase ItemChance 0 OpenTime 0 BasicKeyChance 0.5 }
TriggerTestLever { Type Object ModelName Props/reedLantern UsableObject 1 TriggerName Sluice }
TriggerTestUnnamed { Type Object ModelName Props/reedLantern UsableObject 1 }
TriggerTestRandom { Type Object ModelName Props/reedLantern UsableObject 1 RandomTriggerDistance 200 }
TriggerTestFading { Base TriggerTestLever FadeTime 2 }
TriggerTestSecret { Base TriggerTestLever TriggerName "" SuperSecret 1 UnlockName Fenlight UnlockGateMinOffset 9 UnlockGateMaxOffset 9 }
SkillTrapTestSummon { Base SkillCommon Name SkillTrapTestSummon MonstersToSpawn 2 MonsterType MonsterFenHound }
SkillTrapTestWind { Base SkillCommon Name SkillTrapTestWind WindDistance 3 WindPower 50 }
SkillTrapTestShut { Base SkillCommon Name SkillTrapTestShut ShutDoorDistance 3 }
SkillTrapTestBolt { Base SkillCommon Name SkillTrapTestBolt Projectile ProjectileMarshBolt ProjMinDamage 3 ProjMaxDamage 3 }
SkillTrapTestStrike { Base SkillCommon Name SkillTrapTestStrike MinDamage 6 MaxDamage 6 DamageType Fire }
TrapTestSummon { Base TrapTestFires Skill SkillTrapTestSummon }
TrapTestWind { Base TrapTestFires Skill SkillTrapTestWind }
TrapTestShut { Base TrapTestFires Skill SkillTrapTestShut }
TrapTestBolt { Base TrapTestFires Skill SkillTrapTestBolt }
TrapTestStrike { Base TrapTestFires Skill SkillTrapTestStrike }
TrapTestSparing { Base TrapTestStrike DontEffectQuestMonsters 1 }
TorchTestWindy { Base ObjectBaseTorch MaxWind 20 FlickerIntensity 0 FlickerMaxDistance 0 }
)";
    }

    DatabaseEntry* entry(const char* name) const { return Database::instance()->getEntry(name); }

    Chest* chestAt(const char* name, float x, float y)
    {
        return Chest::create(entry(name), Position(1, Vector2(x, y)), 1, false);
    }

    // Overwrites the chest's trap pointer without freeing what it held. A test that gives the same
    // chest a second trap must delete the first one before calling this. The chest must not be
    // null, so callers assert on it first.
    Trap* trapOn(Chest* chest, const char* name)
    {
        chest->trap = Trap::create(chest, entry(name), false);
        return chest->trap;
    }

    // Disarm skill is put to 0 so that a victim does not disarm the trap that should hit it. Tests
    // that need an expert raise the stat again after this call. The result is null when joining
    // fails.
    Player* player(float x, float y)
    {
        Player* p = joinPlayer("ClassWarden", x, y);
        if (p)
            p->setStat(CharacterStat::DisarmTrap, 0);
        return p;
    }

    // Counts exact matches among all sounds recorded so far, so a test clears outbox.sounds just
    // before the action it wants to measure.
    int soundCount(const char* name) const
    {
        int n = 0;
        for (const String& s : outbox.sounds)
            n += s == name ? 1 : 0;
        return n;
    }
};

// Each trap gets five tries on the same victim. TrapTestFires works once and is then spent, so the
// other four tries add nothing; TrapTestRepeat counts all five. A dud is spent with no activation
// at all, while failed trigger rolls leave TrapTestNever unspent and ready.
TEST_F(TrapTest, TriggerAndDudChancesAtZeroAndOne)
{
    struct Case {
        const char* trap;
        int activations;
        bool spent;
        bool dud;
    };
    const Case cases[] = {
        {"TrapTestNever", 0, false, false},
        {"TrapTestFires", 1, true, false},
        {"TrapTestDud", 0, true, true},
        {"TrapTestRepeat", 5, false, false},
    };
    // Every case gets its own chest and victim, 50 apart: chests stand at x 30, 80, 130 and 180,
    // each victim 15 to the right of its chest.
    float x = 30.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trap);
        Chest* chest = chestAt("ChestTestShut", x, 40.0f);
        Player* victim = player(x + 15.0f, 40.0f);
        x += 50.0f;
        ASSERT_TRUE(chest && victim);
        Trap* trap = trapOn(chest, c.trap);
        ASSERT_TRUE(trap);
        // The delay is 0, so the result can be read right after the loop without a tick.
        for (int i = 0; i < 5; ++i)
            trap->tryTrigger(0.0f, victim);
        EXPECT_EQ(trap->getActivationCount(), c.activations);
        EXPECT_EQ(trap->isSpent(), c.spent);
        EXPECT_EQ(trap->isDud(), c.dud);
    }
}

// Covers the two indirect ways to a chest's trap, a failed pick and an attack. Both must respect
// the trigger chance, so a chance of 0 keeps the trap quiet even when the chest is broken.
TEST_F(TrapTest, TrapThatNeverTriggersStaysQuietWhenItsLockFailsOrItsChestBreaks)
{
    Chest* chest = chestAt("ChestTestShut", 40.0f, 40.0f);
    Player* picker = player(60.0f, 40.0f);
    ASSERT_TRUE(chest && picker);
    Trap* trap = trapOn(chest, "TrapTestNever");
    ASSERT_TRUE(trap);
    // With no lock picking skill the five attempts are expected to fail, which the closed chest
    // confirms afterwards.
    picker->setStat(CharacterStat::LockPicking, 0);
    for (int i = 0; i < 5; ++i)
        chest->pickLock(picker);
    EXPECT_TRUE(chest->isClosed());
    // The hit takes the chest's whole health, and handleBeingAttacked then runs the chest's
    // reaction to its attacker. The trap is checked after both, once the chest is known to be
    // broken.
    chest->takeHit(Hit{.amount = chest->health, .source = picker});
    chest->handleBeingAttacked(picker);
    EXPECT_TRUE(chest->isBroken());
    EXPECT_FALSE(trap->isTriggered());
    EXPECT_EQ(trap->getActivationCount(), 0);

    // The same failures set off a trap that always triggers.
    Chest* other = chestAt("ChestTestShut", 140.0f, 40.0f);
    ASSERT_TRUE(other);
    Trap* sure = trapOn(other, "TrapTestFires");
    // The picker still has a skill of 0, so a single attempt fails and sets off the trap, and the
    // one who failed becomes its target.
    other->pickLock(picker);
    EXPECT_EQ(sure->getActivationCount(), 1);
    EXPECT_EQ(sure->getTarget(), picker);
}

// The disarm attempt happens inside tryTrigger, before the trap takes effect. A success therefore
// spends the trap with an activation count of 0, and plays the disarm sound in place of the firing
// sound.
TEST_F(TrapTest, TargetWhoDisarmsTheTrapAsItGoesOffStopsIt)
{
    Chest* chest = chestAt("ChestTestShut", 40.0f, 40.0f);
    Player* expert = player(60.0f, 40.0f);
    ASSERT_TRUE(chest && expert);
    Trap* trap = trapOn(chest, "TrapTestDisarmable");
    ASSERT_TRUE(trap);
    // Replaces the 0 that player() has set; the entry must also carry CanBeDisarmed 1 for the
    // skill to matter.
    expert->setStat(CharacterStat::DisarmTrap, 1000);
    outbox.sounds.clear();
    trap->tryTrigger(0.0f, expert);
    EXPECT_TRUE(trap->isDisarmed());
    EXPECT_TRUE(trap->isSpent());
    EXPECT_EQ(trap->getActivationCount(), 0);
    EXPECT_EQ(soundCount("Sounds/test/disarmed.ogg"), 1);
    EXPECT_EQ(soundCount("Sounds/test/fired.ogg"), 0);

    // Nobody disarms a trap that works again and again, and it is never spent.
    Chest* second = chestAt("ChestTestShut", 140.0f, 40.0f);
    ASSERT_TRUE(second);
    Trap* repeat = trapOn(second, "TrapTestRepeat");
    // TrapTestRepeat also has CanBeDisarmed 1 and the expert still has 1000 skill, so the refusal
    // comes from MultipleTriggers alone.
    EXPECT_FALSE(repeat->tryDisarm(expert));
    repeat->tryTrigger(0.0f, expert);
    repeat->tryTrigger(0.0f, expert);
    EXPECT_EQ(repeat->getActivationCount(), 2);
    EXPECT_FALSE(repeat->isSpent());
}

// A trigger with a delay stays pending and remembers whom it is for. Someone else's cancel must
// leave it running, or a bystander could call off a trap meant for the opener.
TEST_F(TrapTest, PendingTriggerIsCancelledOnlyForItsTarget)
{
    Chest* chest = chestAt("ChestTestShut", 40.0f, 40.0f);
    Player* opener = player(60.0f, 40.0f);
    Player* bystander = player(20.0f, 40.0f);
    ASSERT_TRUE(chest && opener && bystander);
    Trap* trap = trapOn(chest, "TrapTestDelayed");
    ASSERT_TRUE(trap);

    trap->tryTrigger(5.0f, opener);
    EXPECT_TRUE(trap->isPending());
    trap->cancelTrigger(bystander);
    EXPECT_TRUE(trap->isPending());
    trap->cancelTrigger(opener);
    tick(120);
    EXPECT_EQ(trap->getActivationCount(), 0);

    // A cancelled trigger does not use the trap up: the same trap accepts a new one, and 30 ticks
    // are enough to outlast a delay of 1.
    trap->tryTrigger(1.0f, opener);
    tick(30);
    EXPECT_EQ(trap->getActivationCount(), 1);
}

TEST_F(TrapTest, GroundTrapFiresAtAPlayerInRangeOnceAndGoes)
{
    TrapGround* ground = TrapGround::create(entry("TrapTestGround"), Position(1, Vector2(40.0f, 40.0f)), 2, false);
    ASSERT_TRUE(ground);
    EXPECT_FALSE(ground->solid);
    EXPECT_EQ(ground->getTrap()->getLevel(), 2);
    // The entity is removed during later ticks, when the raw pointer would dangle. This handle
    // reads as null from then on, so the removal itself can be checked.
    SafePtr<Entity> held(ground);
    tick(2);
    EXPECT_EQ(ground->getTrap()->getActivationCount(), 0);

    // The walker stands 10 away, inside the TriggerDistance of 30, so the next tick finds it.
    Player* walker = player(50.0f, 40.0f);
    ASSERT_TRUE(walker);
    tick(1);
    ASSERT_TRUE(held.get());
    EXPECT_EQ(ground->getTrap()->getActivationCount(), 1);
    // Being done and being removed are separate steps: after the firing tick the entity still
    // exists and can be read, and the following ticks take it away.
    EXPECT_TRUE(ground->isDone());
    tick(3);
    EXPECT_EQ(held.get(), nullptr);
}

// A ground trap with HitEverything reacts to a monster as well as to a player. Unlike a chest
// trap, which outlives failed trigger rolls, it is done after its first entity even though
// TriggerChance 0 kept it from triggering.
TEST_F(TrapTest, SingleUseHitEverythingTrapIsUsedUpByTheFirstEntityEvenWhenItFailsToTrigger)
{
    TrapGround* ground = TrapGround::create(entry("TrapTestHitAll"), Position(1, Vector2(40.0f, 40.0f)), 1, false);
    ASSERT_TRUE(ground);
    tick(1);
    EXPECT_FALSE(ground->isDone());
    // The hound is 15 away, within the TriggerDistance of 40. The tick before it came shows that
    // an empty range does not use the trap up.
    Actor* hound = spawnActor("MonsterFenHound", 1, 55.0f, 40.0f, 1);
    ASSERT_TRUE(hound);
    tick(1);
    EXPECT_TRUE(ground->isDone());
    EXPECT_FALSE(ground->getTrap()->isTriggered());
}

// One use of a trigger reaches every kind of thing with its name, here a ground trap and a chest.
// Both ground traps have TriggerDistance 0 and the test runs no tick, so a name is the only way to
// set them off.
TEST_F(TrapTest, TriggerSetsOffWhatCarriesItsNameAndAnUnnamedOneSetsOffNothing)
{
    TrapGround* named = TrapGround::create(entry("TrapTestGroundNamed"), Position(1, Vector2(40.0f, 40.0f)), 1, false);
    TrapGround* unnamed = TrapGround::create(entry("TrapTestGroundUnnamed"), Position(1, Vector2(80.0f, 40.0f)), 1,
                                             false);
    Chest* sealed = chestAt("ChestTestShut", 120.0f, 40.0f);
    Trigger* lever = Trigger::create(entry("TriggerTestLever"), Position(1, Vector2(160.0f, 40.0f)), false);
    Trigger* blank = Trigger::create(entry("TriggerTestUnnamed"), Position(1, Vector2(200.0f, 40.0f)), false);
    Player* puller = player(180.0f, 60.0f);
    ASSERT_TRUE(named && unnamed && sealed && lever && blank && puller);
    // Written in lower case while the lever's entry says Sluice, so this also holds the rule that
    // names match without regard to case.
    sealed->setTriggerName("sluice");
    sealed->usable = true;

    blank->finishUse(puller);
    // Calls the trap directly with no name. Two missing names must not count as a match, or each
    // unnamed trigger would set off each unnamed trap.
    unnamed->onTriggered(puller, String());
    EXPECT_TRUE(blank->isTriggered());
    EXPECT_FALSE(named->getTrap()->isTriggered());
    EXPECT_FALSE(unnamed->getTrap()->isTriggered());
    EXPECT_FALSE(unnamed->isDone());
    EXPECT_TRUE(sealed->isClosed());

    // The puller is passed along as the trap's target. The chest opens too, although its entry
    // requires KeyCrypt: its trigger name is enough.
    lever->finishUse(puller);
    EXPECT_EQ(named->getTrap()->getActivationCount(), 1);
    EXPECT_EQ(named->getTrap()->getTarget(), puller);
    EXPECT_FALSE(unnamed->getTrap()->isTriggered());
    EXPECT_FALSE(sealed->isClosed());

    // A trigger fires once.
    lever->finishUse(puller);
    EXPECT_EQ(named->getTrap()->getActivationCount(), 1);
}

// The link is made on a tick, and only once a player has come. Before that the lever has no name,
// so nothing can be locked by it.
TEST_F(TrapTest, RandomLinkNamesTheTriggerByItsNumberAndLocksANearbyChestWithIt)
{
    Chest* chest = chestAt("ChestTestLinkable", 60.0f, 40.0f);
    Trigger* lever = Trigger::create(entry("TriggerTestRandom"), Position(1, Vector2(120.0f, 40.0f)), false);
    ASSERT_TRUE(chest && lever);
    // The entry's BasicKeyChance of 0.5 may have given the chest a key already. Clearing it leaves
    // the chest free to be linked in every run.
    chest->requiredKey.clear();
    chest->usable = true;
    tick(1);
    EXPECT_TRUE(lever->getTriggerName().empty());

    Player* visitor = player(130.0f, 60.0f);
    ASSERT_TRUE(visitor);
    tick(1);
    // The entity number makes the name unique in the world: a lever numbered 7 would be called
    // random7. The chest, 60 from the lever and within its 200, takes that name as its required
    // key.
    const String expected = formatString("random%d", lever->entityNumber);
    EXPECT_EQ(lever->getTriggerName(), expected);
    EXPECT_EQ(chest->getRequiredKey(), expected);

    // Using the chest by hand must fail while the key is missing; the lever then opens it, because
    // its name is that key.
    chest->use(visitor);
    EXPECT_TRUE(chest->isClosed());
    lever->finishUse(visitor);
    EXPECT_FALSE(chest->isClosed());
}

TEST_F(TrapTest, TriggeredTriggerIsSavedOnlyWithoutAFade)
{
    Trigger* lasting = Trigger::create(entry("TriggerTestLever"), Position(1, Vector2(40.0f, 40.0f)), false);
    Trigger* fading = Trigger::create(entry("TriggerTestFading"), Position(1, Vector2(80.0f, 40.0f)), false);
    Player* puller = player(60.0f, 60.0f);
    ASSERT_TRUE(lasting && fading && puller);
    lasting->finishUse(puller);
    fading->finishUse(puller);
    EXPECT_FALSE(fading->shouldSave());
    EXPECT_TRUE(lasting->shouldSave());

    // Written and read back through one buffer, which has to be rewound before reading.
    PackedData record;
    lasting->writeWorldData(record);
    record.rewind();
    // Made without an entry, so both the triggered state and the name can only have come from the
    // record.
    Trigger copy;
    copy.readWorldData(100, record);
    EXPECT_TRUE(copy.isTriggered());
    EXPECT_EQ(copy.getTriggerName(), String("Sluice"));
}

// The trap's owner is an object: every kind of skill works from the chest's
// own place, with the chest as the source of what it does.
TEST_F(TrapTest, SkillOfATrapWorksFromItsObject)
{
    Chest* chest = chestAt("ChestTestShut", 20.5f, 20.5f);
    Player* victim = player(22.5f, 20.5f);
    ASSERT_TRUE(chest && victim);
    // Scans the whole entity table and counts what casts to Actor, which leaves out the chest and
    // the player.
    auto countActors = [this]() {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            n += Actor::cast(game->getEntityTable().get(i)) ? 1 : 0;
        return n;
    };

    // Summoned monsters appear by the chest and turn on the target.
    const int before = countActors();
    // Two more actors are expected, as MonstersToSpawn says. The loop after this checks every
    // actor in the table, so the test must not spawn others before it.
    trapOn(chest, "TrapTestSummon")->tryTrigger(0.0f, victim);
    EXPECT_EQ(countActors(), before + 2);
    for (int i = 0; i < Game::maxEntities; ++i)
        if (Actor* hound = Actor::cast(game->getEntityTable().get(i))) {
            EXPECT_GT(hound->getHate(victim), 0.0f);
            EXPECT_LT(hound->position.getDistanceTo(chest->position), 6.0f);
        }
    EXPECT_TRUE(chest->getTrap()->isSpent());

    // Wind puts out the torches in its reach only.
    Torch* close = Torch::create("TorchTestWindy", Position(1, Vector2(18.5f, 20.5f)));
    // The wind reaches 3 from the chest. The first torch is 2 away and its MaxWind of 20 is below
    // the power of 50, so it goes out; this one, 10 away, stays lit.
    Torch* distant = Torch::create("TorchTestWindy", Position(1, Vector2(30.5f, 20.5f)));
    ASSERT_TRUE(close && distant);
    // The old trap is spent and trapOn does not free it, so it goes before the chest gets another.
    delete chest->trap;
    trapOn(chest, "TrapTestWind")->tryTrigger(0.0f, victim);
    EXPECT_FALSE(close->isLit());
    EXPECT_TRUE(distant->isLit());

    // Open doors around the chest shut.
    Door* door = Door::create("ObjectDoorBogIron", Position(1, Vector2(20.5f, 18.5f)), 0);
    ASSERT_NE(door, nullptr);
    door->requiredKey.clear();  // opened by its key earlier
    // The door stands 2 from the chest, inside the ShutDoorDistance of 3, and has to be open first
    // for the shutting to show.
    door->setState(DoorState::Open);
    delete chest->trap;
    trapOn(chest, "TrapTestShut")->tryTrigger(0.0f, victim);
    EXPECT_FALSE(door->isOpen());
}

TEST_F(TrapTest, ProjectileTrapIsSpentOnlyWhenItsProjectileIsGone)
{
    Chest* chest = chestAt("ChestTestShut", 20.5f, 20.5f);
    Player* victim = player(24.5f, 20.5f);
    ASSERT_TRUE(chest && victim);
    Trap* trap = trapOn(chest, "TrapTestBolt");
    trap->tryTrigger(0.0f, victim);
    // Null when the trap launched nothing or something that is no projectile, so the cast tests
    // both at once.
    auto* bolt = dynamic_cast<Projectile*>(trap->launched.get());
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->getLauncher(), chest);
    // No tick has run since the launch, so the projectile must still be exactly where it started:
    // at the chest, not at the victim.
    EXPECT_EQ(bolt->position.getDistanceTo(chest->position), 0.0f);
    EXPECT_FALSE(trap->isSpent()) << "the trap still works while its projectile flies";
    // Stands in for the end of the flight. The pointer must not be used after this; only the trap
    // is read.
    game->removeEntity(bolt, true);
    EXPECT_TRUE(trap->isSpent());
}

TEST_F(TrapTest, PlainSkillStrikesTheTargetButSparesAQuestMonsterWhenAsked)
{
    Chest* chest = chestAt("ChestTestShut", 20.5f, 20.5f);
    Player* victim = player(22.5f, 20.5f);
    ASSERT_TRUE(chest && victim);
    const int health = victim->health;
    trapOn(chest, "TrapTestStrike")->tryTrigger(0.0f, victim);
    EXPECT_LT(victim->health, health);

    Chest* other = chestAt("ChestTestShut", 30.5f, 20.5f);
    Actor* hound = spawnActor("MonsterFenHound", 1, 32.5f, 20.5f, 1);
    ASSERT_TRUE(other && hound);
    hound->questMonster = true;
    const int houndHealth = hound->health;
    // The entry has the same fire damage as the one above plus DontEffectQuestMonsters, so only
    // that key and the hound's flag can explain the unchanged health.
    Trap* sparing = trapOn(other, "TrapTestSparing");
    // The first trap shares this firing sound, so what it recorded has to go before the count.
    outbox.sounds.clear();
    sparing->tryTrigger(0.0f, hound);
    EXPECT_EQ(hound->health, houndHealth);
    EXPECT_TRUE(sparing->isSpent());
    EXPECT_EQ(soundCount("Sounds/test/fired.ogg"), 0) << "a spared quest monster hears nothing either";
}

// The first trap is level 6 and the second level 3. The record stays at 6 after both, which shows
// that the best level is kept and not the latest; the weaker trap still teaches something.
TEST_F(TrapTest, DisarmingPlayerKeepsTheBestTrapAndLearnsFromIt)
{
    Player* expert = player(20.5f, 22.5f);
    ASSERT_NE(expert, nullptr);
    expert->setStat(CharacterStat::DisarmTrap, 1000);
    const int best = int(CharacterFunStat::BestTrapDisarmed);
    const int levels[] = {6, 3};
    const int recorded[] = {6, 6};
    for (int i = 0; i < 2; ++i) {
        Chest* chest = Chest::create(entry("ChestTestShut"), Position(1, Vector2(20.5f + 4.0f * float(i), 20.5f)),
                                     levels[i], false);
        ASSERT_NE(chest, nullptr);
        // Pairs compare by level first and by experience second. A gain that raises the level and
        // lowers the experience count still compares as progress: (2, 5) is greater than (1, 90).
        auto progress = [expert]() {
            return std::make_pair(expert->getStat(CharacterStat::Level), expert->getStat(CharacterStat::Xp));
        };
        const auto before = progress();
        EXPECT_TRUE(trapOn(chest, "TrapTestDisarmable")->tryDisarm(expert));
        EXPECT_EQ(expert->funStats.getStat(best), recorded[i]);
        EXPECT_GT(progress(), before);
    }
}

// Every level of the three holds a gate.
class GatedLevels : public SimWorld {
public:
    // Three levels, numbered 0 to 2. The secret trigger's gate offset of 9 runs far past them,
    // which is what the capping check needs.
    GatedLevels() : SimWorld(3) {}
    bool levelHasGate(int level) const override { return level >= 0 && level < levelCount; }
};

TEST_F(TrapTest, TriggerGivesItsSecretUnlockAndGateToAPlayerOnly)
{
    GatedLevels gated;
    game->setWorld(&gated);
    Trigger* lever = Trigger::create(entry("TriggerTestSecret"), Position(1, Vector2(20.5f, 20.5f)), false);
    Trigger* other = Trigger::create(entry("TriggerTestSecret"), Position(1, Vector2(30.5f, 20.5f)), false);
    Player* puller = player(22.5f, 20.5f);
    Actor* hound = spawnActor("MonsterFenHound", 1, 32.5f, 20.5f, 1);
    ASSERT_TRUE(lever && other && puller && hound);

    // The hound goes first, while the count of unlocks is still 0, so anything it earned would
    // show.
    other->finishUse(hound);
    EXPECT_EQ(game->victory.getNumUnlocks(), 0) << "unlocks are earned by players";

    lever->finishUse(puller);
    EXPECT_TRUE(anyLineStarts(linesTo(puller), "msg 2 \"$$SuperSecretFound$$\""));
    ASSERT_EQ(game->victory.getNumUnlocks(), 1);
    EXPECT_EQ(game->victory.getUnlock(0), String("Fenlight"));
    EXPECT_TRUE(puller->hasActivatedGate(2)) << "the gate offset stops at the last level";
    // The game holds a pointer to a local object, so the fixture's own world is put back before
    // that object goes.
    game->setWorld(&world);
}

}  // namespace
}  // namespace quellmoor_test
