// How a creature's definitions shape a fight: which outcomes it can suffer,
// the effect and sound of a blow, the morale a blow costs, the toughness
// extra players give it, staying awake while hunting, and what its death
// sets going (its trigger, its respawn, the kill credit). Also the wear a
// weapon takes from what it strikes.

#include <cmath>

#include "entities/Chest.h"
#include "entities/Trap.h"
#include "foundation/UserVarSystem.h"
#include "rules/MonsterArchetype.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// An object that hears every trigger fired in the game.
class TriggerRecorder : public Entity, public Triggerable {
public:
    bool canBeTriggered() const override { return true; }
    // The name is dropped, since this object does not answer to a single name but notes whichever
    // one is fired.
    void setTriggerName(const String& name) override { (void)name; }
    void onTriggered(Entity* activator, const String& name) override
    {
        activators.push_back(activator);
        names.push_back(name);
    }
    // Both arrays grow together, so the same index in each describes one firing.
    Array<Entity*> activators;
    Array<String> names;
};

// Adds its own effects, archetypes, monsters, class and chests to the fixture's database, so that
// each test can single out one rule without leaning on the values of the regular entries.
class ActorCombatTest : public ActorFixture {
protected:
    // The changes of 500 and -500 push the chance of an outcome far past either end, so the rolls
    // are settled in advance and the tests do not depend on luck. The other entries each differ
    // from their base in the few properties under test, such as the shell's own hit effect or the
    // keeper's trigger.
    std::string extraEntries() const override
    {
        return "EffectTestSureOutcomes\n{\n    Base StatusEffectCommon\n    GroupName SureOutcomes\n    Forever 1\n"
               "    DynamicStatChangeCriticalHit 500\n    DynamicStatChangeCrushingBlow 500\n"
               "    DynamicStatChangeStunningBlow 500\n    DynamicStatChangeDeepWounds 500\n"
               "    DynamicStatChangeMagicCriticalHit 500\n    DynamicStatChangeMagicCrushingBlow 500\n}\n"
               "EffectTestNoLuck\n{\n    Base StatusEffectCommon\n    GroupName NoLuck\n    Forever 1\n"
               "    DynamicStatChangeCriticalHit -500\n    DynamicStatChangeCrushingBlow -500\n"
               "    DynamicStatChangeDeepWounds -500\n}\n"
               "ArchetypeTestShell\n{\n    Base ArchetypeFenHound\n    ArchetypeName TestShell\n"
               "    CanBeSpawned 0\n    CanBeCriticallyHit 0\n    CombatEffectNormalHit Effects/testShellChips\n}\n"
               "MonsterTestShell\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestShell\n"
               "    Name \"Shell\"\n    PluralName \"Shells\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel 12\n}\n"
               "ArchetypeTestWarden\n{\n    Base ArchetypeFenHound\n    ArchetypeName TestWarden\n"
               "    CanBeSpawned 0\n    ReputationChangeForKill 3\n}\n"
               "MonsterTestSluiceKeeper\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestWarden\n"
               "    Name \"Sluice Keeper\"\n    PluralName \"Sluice Keepers\"\n    Rarity Normal\n    MinLevel 1\n"
               "    MaxLevel 12\n    TriggerOnDeath Sluice\n}\n"
               "ClassTestBleeder\n{\n    Base ClassWarden\n    CombatEffectNormalHit Effects/testBlood\n}\n"
               "ChestTestFragile\n{\n    Base ChestBase\n    HitDurabilityMult 1\n}\n"
               "ChestTestHard\n{\n    Base ChestBase\n    HitDurabilityMult 0\n}\n";
    }

    void SetUp() override
    {
        ActorFixture::SetUp();
        combat = CombatSystem::instance();
    }

    // A monster that lives through anything the test deals it.
    Actor* sturdy(const char* typeName, float x, float y)
    {
        Actor* actor = spawnActor(typeName, 3, x, y);
        // Health and its maximum are raised together, so the actor still counts as unhurt. A
        // failed spawn is handed on as null for the caller's assertion to report.
        if (actor)
            actor->maxHealth = actor->health = 1000000;
        return actor;
    }
    // Events are looked up by kind and by the attacker's entity number, so a blow from someone
    // else does not count.
    bool recorded(Sentient* victim, EntityState kind, const Entity* by)
    {
        return victim->findCombatEvent(int(kind), by->entityNumber) != nullptr;
    }

    // Fetched after the fixture's own setup. A test that rebuilds the combat system must fetch it
    // again, because this pointer then refers to the destroyed one.
    CombatSystem* combat = nullptr;
};

TEST_F(ActorCombatTest, TheArchetypeDecidesWhichOutcomesABlowCanHave)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    player->addStatusEffectByName("EffectTestSureOutcomes", player, 1);
    struct Case {
        const char* type;
        bool critical;  // critical and crushing come and go together
        bool deepWounds;
    };
    const Case cases[] = {
        {"MonsterFenHound", true, true},
        {"MonsterMarshWisp", true, false},   // CanGetDeepWounds 0
        {"MonsterTestShell", false, false},  // no CanBeCriticallyHit: no outcome rolls at all
    };
    float x = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Actor* victim = sturdy(c.type, x, 20);
        ASSERT_NE(victim, nullptr);
        // The earlier victims stay in the game, so each new one is placed half a unit further
        // along.
        x += 0.5f;
        ASSERT_EQ(victim->canBeCriticallyHit(), c.critical);
        // The plain attack of skills and effects rolls its magic outcomes by the same rule.
        combat->attackWithDamage(player, victim, 5, DamageType::Physical, false, false);
        EXPECT_EQ(recorded(victim, EntityState::CriticalHit, player), c.critical);
        EXPECT_EQ(recorded(victim, EntityState::CrushingBlow, player), c.critical);
        // The events of the first attack are wiped, or they would satisfy the checks after the
        // weapon swing even if the swing recorded nothing.
        victim->clearCombatEventsOfKind(int(EntityState::CriticalHit));
        victim->clearCombatEventsOfKind(int(EntityState::CrushingBlow));

        victim->stats.setStat(int(CharacterStat::Defense), 0);  // every swing lands
        ASSERT_GE(combat->attackWithWeapon(player, victim, nullptr, true, 1.0f), 1);
        EXPECT_EQ(recorded(victim, EntityState::CriticalHit, player), c.critical);
        EXPECT_EQ(recorded(victim, EntityState::CrushingBlow, player), c.critical);
        // Deep wounds have a switch of their own: the wisp takes critical and crushing blows but
        // no deep wound. The outcome is checked both as an event and as the status effect it
        // leaves behind.
        EXPECT_EQ(recorded(victim, EntityState::DeepWounds, player), c.deepWounds);
        EXPECT_EQ(victim->hasStatusEffect("StatusEffectDeepWound"), c.deepWounds);
        // Stunning also depends on the archetype's own switch, so victims that cannot be stunned
        // are left out instead of being expected to match the critical flag.
        if (victim->archetype->CanBeStunned) {
            EXPECT_EQ(victim->hasStatusEffect("StatusEffectStunningBlow"), c.critical);
        }
    }
}

TEST_F(ActorCombatTest, TheStruckOnesOwnEffectComesBeforeTheRulesDefault)
{
    // The user variables are installed first and the combat system is then made anew, so that it
    // is created with them in place.
    UserVarSystemBase::install(new UserVarSystemBase());
    CombatSystem::destroy();
    CombatSystem::create();
    combat = CombatSystem::instance();
    // Makes sure the added class was registered; otherwise the last case would not be testing its
    // effect.
    ASSERT_NE(rules->getClassIndex("ClassTestBleeder"), 0);
    rules->CombatEffect[int(AttackSoundType::NormalHit)] = "Effects/defaultSpray";
    Player* player = joinPlayer("ClassTestBleeder", 20, 20);
    Actor* shell = spawnActor("MonsterTestShell", 3, 22, 20);
    Actor* hound = spawnActor("MonsterFenHound", 3, 24, 20);
    ASSERT_TRUE(player && shell && hound);
    struct Case {
        Entity* attacker;
        Entity* target;
        const char* effect;
    };
    const Case cases[] = {
        {player, shell, "Effects/testShellChips"},  // the archetype's
        {player, hound, "Effects/defaultSpray"},    // none of its own
        {hound, player, "Effects/testBlood"},       // the class's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // The count must rise by exactly one, so a blow that showed both its own effect and the
        // default would fail.
        const int before = game->getEntityTable().count();
        combat->showHitEffect(AttackSoundType::NormalHit, c.attacker, c.target);
        ASSERT_EQ(game->getEntityTable().count(), before + 1);
        bool found = false;
        // Slots can be empty, hence the null check. find() returns a position, so 0 is a match as
        // well.
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->forceDetail && e->getModelFile().find(c.effect) >= 0)
                found = true;
        EXPECT_TRUE(found);
    }
    UserVarSystemBase::destroy();
}

TEST_F(ActorCombatTest, AMonstersBlowSoundsAsItsArchetypeSays)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    Actor* hound = spawnActor("MonsterFenHound", 3, 21, 20);
    ASSERT_TRUE(player && hound);
    // A plain hit, no critical or crushing blow.
    hound->addStatusEffectByName("EffectTestNoLuck", hound, 1);
    // Without defense the swing lands, and a hit sound is sure to be sent.
    player->stats.setStat(int(CharacterStat::Defense), 0);
    // Emptied so that the first sound in the list belongs to this blow.
    outbox.sounds.clear();
    combat->attackWithWeapon(hound, player, nullptr, true, 1.0f);
    ASSERT_FALSE(outbox.sounds.empty());
    EXPECT_EQ(outbox.sounds[0], "Sounds/Creatures/fenHoundBite.wav");
    // A kind the archetype leaves empty sounds as the rules say.
    EXPECT_EQ(hound->getHitSoundName(AttackSoundType::Block), rules->getAttackSound(AttackSoundType::Block));
}

TEST_F(ActorCombatTest, FireTakesTheMoraleOfAHoundThatFearsIt)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    Actor* burnt = spawnActor("MonsterFenHound", 3, 21, 20);
    Actor* chilled = spawnActor("MonsterFenHound", 3, 21, 21);
    ASSERT_TRUE(player && burnt && chilled);
    // Equal starting morale leaves fear of fire as the only source of a difference; the chilled
    // hound is the yardstick for what the hurt alone costs.
    burnt->morale = chilled->morale = 50.0f;
    // Over time: no outcome rolls, no split, nothing but the blow itself.
    const int fire = combat->attackWithDamage(player, burnt, 20, DamageType::Fire, true, true);
    combat->attackWithDamage(player, chilled, 20, DamageType::Cold, true, true);
    // With no fire damage the expected difference would be 0 and the comparison would prove
    // nothing.
    ASSERT_GT(fire, 0);
    // The change is scaled by the share of full health lost. If it were -10 and the blow took 20
    // of 100 health, the burnt hound would end 2 points below the chilled one.
    const float fear = burnt->archetype->MoraleChangeWhenDamaged[int(DamageType::Fire)];
    ASSERT_LT(fear, 0.0f);
    // Both felt the same hurt; only fire is feared.
    EXPECT_NEAR(burnt->morale - chilled->morale, fear * float(fire) / float(burnt->maxHealth), 1e-3f);
}

TEST_F(ActorCombatTest, ExtraPlayersToughenAMonsterOnEveryRoadIntoDamage)
{
    struct Case {
        int players;
        float perExtraPlayer;
        int hit;
        int taken;
    };
    // The blow is divided by 1 + (players - 1) * perExtraPlayer and rounded up. Three players at
    // 0.5 give 2, so 10 becomes 5 and 9 becomes 4.5, then 5. Three at -0.5 give 0 and at -1.0 give
    // -1, and in both cases the blow stays at 10. The 7 / 1.4 case also checks that float error
    // does not lift an exact 5 to 6.
    const Case cases[] = {
        {1, 0.5f, 10, 10},  {2, 0.4f, 7, 5},  // ceil(7 / 1.4)
        {3, 0.5f, 10, 5},   {3, 0.5f, 9, 5},  // ceil(9 / 2)
        {3, -0.5f, 10, 10},                   // a factor that leaves nothing to divide by changes nothing
        {3, -1.0f, 10, 10},
    };
    Array<Player*> players;  // the cases ask for more players, never fewer
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, " << c.perExtraPlayer);
        // Players stay from case to case, so this only adds the ones still lacking.
        while (players.count() < c.players) {
            Player* p = joinPlayer("ClassWarden", 20.0f + float(players.count()), 20);
            ASSERT_NE(p, nullptr);
            players.push_back(p);
        }
        rules->MonsterHealthIncreasePerExtraPlayer = c.perExtraPlayer;
        Actor* hound = sturdy("MonsterFenHound", 30, 20);
        ASSERT_NE(hound, nullptr);
        int health = hound->health;
        hound->takeHit(Hit{.amount = c.hit, .source = players[0]});
        EXPECT_EQ(health - hound->health, c.taken) << "the plain road";
        health = hound->health;
        // The combat road must not divide a second time on its way to the health: with a factor of
        // 2, a blow of 10 would then take 3 instead of 5.
        combat->attackWithDamage(players[0], hound, c.hit, DamageType::Physical, true, true);
        EXPECT_EQ(health - hound->health, c.taken) << "the combat road";
        game->removeEntity(hound, true);
    }
}

TEST_F(ActorCombatTest, AHunterStaysAwakeWhileItsFoeMayNotSleep)
{
    // The only player stands far outside the wake distance, so nearness cannot keep a hunter awake
    // and only its foe decides.
    Player* far = joinPlayer("ClassWarden", 300, 20);
    ASSERT_NE(far, nullptr);
    struct Case {
        const char* what;
        int foe;  // 0 the player, 1 a monster that may sleep, 2 one that may not
        bool awake;
    };
    const Case cases[] = {
        {"chasing a player", 0, true},
        {"fighting a monster that may sleep", 1, false},
        {"fighting a monster kept awake", 2, true},
    };
    float y = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* hunter = spawnActor("MonsterFenHound", 3, 20, y);
        Actor* other = spawnActor("MonsterMireShambler", 3, 22, y);
        ASSERT_TRUE(hunter && other);
        // The pairs of earlier cases remain, so each new pair gets a row of its own.
        y += 4;
        ASSERT_GT(far->position.getDistanceTo(hunter->position), hunter->wakeDistance);
        // Only in the last case is the monster barred from sleeping; the flag has no bearing on
        // the first case, where the foe is the player.
        other->allowedToSleepFlag = c.foe != 2;
        Entity* foe = c.foe == 0 ? static_cast<Entity*>(far) : other;
        hunter->setAwake(true);
        // The foe goes both on the hate list and in as the current enemy; the list is what the
        // last check reads to see whether the hunter forgot it.
        hunter->addEnemy(foe);
        hunter->enemy = foe;
        // A timer of zero length makes the wake check due at once.
        hunter->wakeCheckTimer.start(0.0f);
        hunter->checkWake();
        EXPECT_EQ(hunter->isAwake(), c.awake);
        EXPECT_EQ(hunter->findEnemy(foe) != nullptr, c.awake) << "falling asleep forgets the hate";
    }
}

TEST_F(ActorCombatTest, TheKillIsCreditedToTheAttackersLeaderAndToNobodyWithoutAttacker)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    Actor* victim = spawnActor("MonsterFenHound", 3, 22, 20);
    Actor* pet = spawnActor("MonsterFenHound", 3, 24, 20);
    ASSERT_TRUE(player && victim && pet);
    player->addFollower(pet, -1);
    // Set before the first check on purpose: with no attacker given, the answer must be null even
    // though a last attacker is known.
    victim->lastAttacker = pet;
    EXPECT_EQ(victim->chooseKiller(nullptr), nullptr);
    EXPECT_EQ(victim->chooseKiller(pet), player) << "a follower's kill is its leader's";
    // Here the pet itself is returned, not its leader, unlike the check above where the pet is the
    // given attacker.
    EXPECT_EQ(victim->chooseKiller(victim), pet) << "its own blow: the last attacker";
}

TEST_F(ActorCombatTest, ADeathFiresTheTypesTriggerAndStandingChanges)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    auto* recorder = new TriggerRecorder;
    recorder->setPosition(Position(1, Vector2(40, 40)));
    // addEntity() answers -1 on failure, and a recorder outside the game would hear no triggers.
    ASSERT_NE(game->addEntity(recorder, false, false), -1);
    Actor* keeper = spawnActor("MonsterTestSluiceKeeper", 3, 22, 20);
    Actor* hound = spawnActor("MonsterFenHound", 3, 24, 20);
    ASSERT_TRUE(player && keeper && hound);
    // No blow is struck: health is set to 0, and the next tick carries out the death. The hound
    // dies first, while the recorder is still empty, so its silence can be told apart from the
    // keeper's trigger.
    hound->health = 0;
    tick();
    EXPECT_TRUE(recorder->names.empty()) << "a type without a trigger fires none";
    // Cleared so that the lines searched below come from the keeper's death and not the hound's.
    outbox.sent.clear();
    keeper->health = 0;
    tick();
    ASSERT_EQ(recorder->names.count(), 1);
    EXPECT_EQ(recorder->names[0], "Sluice");
    EXPECT_EQ(recorder->activators[0], keeper);
    // The players' standing moves by the creature's worth, and they are told.
    bool told = false;
    // The line must begin with the player's own number and a plus sign, such as "dmg 1 +" for
    // entity 1, and carry the $$rp$$ mark somewhere after that.
    for (const String& line : linesTo(player))
        told = told || (line.find(formatString("dmg %d +", player->entityNumber)) == 0 && line.find("$$rp$$") > 0);
    EXPECT_TRUE(told);
}

TEST_F(ActorCombatTest, AFallenMonsterIsQueuedToComeBackAtItsHome)
{
    struct Case {
        const char* what;
        int level;
        bool quest, noComingBack;
        // How many entries the death adds to the record of the monster's level.
        int queued;
    };
    const Case cases[] = {
        {"a monster of the dungeon", 1, false, false, 1},
        {"a quest monster", 1, true, false, 0},
        {"one that may not come back", 1, false, true, 0},
        {"one whose home is the town", 0, false, false, 0},
    };
    float x = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameLevelData* record = game->getLevelData(c.level);
        ASSERT_NE(record, nullptr);
        // The first case leaves its entry behind on level 1, so each case measures growth from its
        // own starting count.
        const int before = record->pendingRespawns.count();
        Actor* hound = spawnActor("MonsterFenHound", 3, x, 20, c.level);
        ASSERT_NE(hound, nullptr);
        x += 3;
        // Both flags are set on the living monster after it spawns, since the decision to queue it
        // is made when it dies.
        hound->questMonster = c.quest;
        hound->canRespawnFlag = !c.noComingBack;
        hound->health = 0;
        tick();
        ASSERT_EQ(record->pendingRespawns.count(), before + c.queued);
        if (c.queued) {
            // New entries go at the end, so the old count is the index of the one just added.
            const Position& at = record->pendingRespawns[size_t(before)].position;
            EXPECT_EQ(at.level, c.level);
            EXPECT_LT(at.getDistanceTo(hound->getHomePosition()), 0.01f);
        }
    }
}

TEST_F(ActorCombatTest, AWeaponWearsByWhatItStrikes)
{
    Player* owner = joinPlayer("ClassWarden", 20, 20);
    Actor* hound = spawnActor("MonsterFenHound", 3, 22, 20);
    Chest* fragile = Chest::create(Database::instance()->getEntry("ChestTestFragile"), Position(1, Vector2(24, 20)), 1,
                                   false);
    Chest* hard = Chest::create(Database::instance()->getEntry("ChestTestHard"), Position(1, Vector2(26, 20)), 1,
                                false);
    ASSERT_TRUE(owner && hound && fragile && hard);
    struct Case {
        const char* what;
        Entity* target;
        bool wears;
    };
    // The owner doubles as the struck player; the case only needs a target that is a player.
    const Case cases[] = {
        {"a monster", hound, true},
        {"a chest that wears weapons", fragile, true},
        {"a chest that does not", hard, false},
        {"a player", owner, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh blade, so wear from one target cannot carry over into the next.
        Item* blade = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
        ASSERT_NE(blade, nullptr);
        // A chance of 1 takes luck out of it: an unworn blade then means the target does not wear
        // weapons.
        blade->damageChanceOnHit = 1.0f;
        const int before = blade->durability;
        ASSERT_GT(before, 0);
        blade->wearOnHit(owner, c.target);
        EXPECT_EQ(blade->durability < before, c.wears);
        delete blade;
    }
    // The test deletes the chests itself, while the hound and the player are left to the game.
    delete fragile;
    delete hard;
}

}  // namespace
}  // namespace quellmoor_test
