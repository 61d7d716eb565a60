// What skill uses do to the entities they reach: gathering enemies and the
// attitude filters, movement, power, healing, curing and shields on friends,
// identifying and repairing paid by the caster.

#include <gtest/gtest.h>

#include <map>

#include "entities/StatusEffect.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"
#include "tests/entities/ServerEffectSupport.h"

namespace quellmoor_test {
namespace {

// An item whose value the test sets.
class PricedItem : public ItemBase {
public:
    GameBase* getGame() const override { return nullptr; }
};

// A skill whose user's faction feels what the test says about each entity.
class AttitudeSkill : public Skill {
public:
    std::map<const Entity*, int> attitudes;

protected:
    int getAttitude(const Sentient* user, const Entity* entity) const override
    {
        (void)user;
        auto found = attitudes.find(entity);
        return found == attitudes.end() ? 2 : found->second;
    }
};

class SkillEffectsTest : public ServerEffectFixture {
protected:
    std::string extraKeys() const override
    {
        return "    MinSellPercentPrice 100\n    MinSellPercent 50\n    MaxSellPercent 50\n"
               "    MinIdentifyCostPercent 10\n    MaxIdentifyCostPercent 10\n"
               "    MinRepairCostPercent 20\n    MaxRepairCostPercent 20\n";
    }
    std::string entries() const override
    {
        return effect("StatusEffectTeleportSurprise", "    GroupName Surprise\n    TotalTime 1\n") +
               effect("Poison", "    GroupName Poison\n    TotalTime 10\n    HealthChange -10\n") +
               effect("Ward", "    GroupName Ward\n    Forever 1\n    AbsorbDamage 25\n") +
               // Two of a group under names of their own, and one whose entry
               // name is the group's name while it belongs to another group.
               effect("Venom", "    GroupName Toxin\n    TotalTime 10\n    HealthChange -10\n") +
               effect("Blight", "    GroupName Toxin\n    TotalTime 10\n    HealthChange -8\n") +
               effect("Toxin", "    GroupName Rot\n    TotalTime 10\n    HealthChange -10\n") +
               effect("Hex", "    GroupName Curse\n    Forever 1\n    Strength 10\n") +
               effect("Jinx", "    GroupName Curse\n    Forever 1\n    Strength 10\n") +
               effect("Curse", "    GroupName Omen\n    Forever 1\n    Strength 10\n") +
               skill("Cleave", "    NeedsEnemy 1\n    ExtraEnemies 3\n    MaxRange 10\n") +
               skill("Quake", "    NeedsEnemy 1\n    AllEnemies 1\n    MaxRange 10\n") +
               skill("Bless", "    NeedsFriend 1\n    MaxRange 10\n") +
               skill("Feed", "    Self 1\n    StatusEffectOnSelf 1\n") + skill("Harvest", "    NeedsDeadBody 1\n") +
               skill("Trip", "    NeedsEnemy 1\n    VictimMustMove 1\n") +
               skill("Drain", "    NeedsEnemy 1\n    MaxRange 10\n    PowerAdded 80\n") +
               skill("Shove",
                     "    NeedsEnemy 1\n    MaxRange 10\n    Blink 1\n    BlinkMinDist 6\n    BlinkMaxDist 6\n") +
               skill("Mend", "    Self 1\n    NeedsFriend 1\n    Heal 30\n") +
               skill("Renew", "    Self 1\n    HealPercent 0.1\n") +
               skill("Purge", "    Self 1\n    CureEffectName Poison\n    CureEffectStrength 4\n") +
               skill("Cleanse", "    Self 1\n    CureEffectDamageType Physical\n    CureEffectStrength 25\n") +
               skill("Shield", "    NeedsFriend 1\n    StatusEffect Ward\n") +
               skill("Storm", "    NeedsEnemy 1\n    AllEnemies 1\n    UseMousePosition 1\n    MaxRange 10\n") +
               skill("WideStorm", "    NeedsEnemy 1\n    AllEnemies 1\n    UseMousePosition 1\n    MaxRange 25\n") +
               skill("Tinker", "    NeedsFriend 1\n    RepairAll 1\n") +
               skill("Appraise", "    NeedsFriend 1\n    Self 1\n    IdentifyAll 1\n") +
               skill("Antidote", "    Self 1\n    CureEffectName Toxin\n    CureEffectStrength 4\n") +
               skill("Unhex", "    Self 1\n    DispelEffectName Curse\n    DispelEffectStrength 4\n") +
               skill("Exorcise", "    NeedsEnemy 1\n    MaxRange 10\n    DispelEffectName Curse\n"
                                 "    DispelEffectStrength 4\n");
    }
    void SetUp() override
    {
        ServerEffectFixture::SetUp();
        user = spawnHolder(10.0f, 10.0f);
    }
    AttitudeSkill* make(const char* name)
    {
        skills.emplace_back(new AttitudeSkill);
        AttitudeSkill* s = skills.back().get();
        s->setDefinition(GameRules::instance()->findSkill(name));
        s->setParent(user);
        return s;
    }

    EffectHolder* user = nullptr;
    std::vector<std::unique_ptr<AttitudeSkill>> skills;
};

TEST_F(SkillEffectsTest, ExtraAndAllEnemiesGatherEachCandidateOnce)
{
    EffectHolder* main = spawnHolder(12.0f, 10.0f);
    EffectHolder* second = spawnHolder(14.0f, 10.0f);
    EffectHolder* third = spawnHolder(10.0f, 14.0f);
    EffectHolder* far = spawnHolder(40.0f, 10.0f);
    ASSERT_TRUE(main && second && third && far);

    // Three extra enemies wanted, two candidates in reach: both join the main target.
    AttitudeSkill* cleave = make("Cleave");
    Array<Entity*> gathered;
    cleave->gatherEnemies(user, main, gathered);
    ASSERT_EQ(gathered.count(), 3);
    EXPECT_EQ(gathered[0], main);
    for (const Entity* e : gathered)
        EXPECT_NE(e, far);

    // Everyone in reach, the main target only once.
    AttitudeSkill* quake = make("Quake");
    quake->gatherEnemies(user, main, gathered);
    EXPECT_EQ(gathered.count(), 3);
    int mains = 0;
    for (const Entity* e : gathered)
        mains += e == main ? 1 : 0;
    EXPECT_EQ(mains, 1);

    // A follower is no enemy: it joins only when the user's faction dislikes it.
    user->addFollower(second, -1);
    quake->gatherEnemies(user, main, gathered);
    EXPECT_EQ(gathered.count(), 2);
    quake->attitudes[second] = 1;
    quake->gatherEnemies(user, main, gathered);
    EXPECT_EQ(gathered.count(), 3);
}

TEST_F(SkillEffectsTest, TargetsByAttitudeStateAndKind)
{
    EffectHolder* other = spawnHolder(12.0f, 10.0f);
    struct Case {
        const char* skill;
        bool self;
        int attitude;
        bool dead;
        bool valid;
    };
    const Case cases[] = {
        {"Cleave", false, 4, false, false},  // loved: never a hostile skill's target
        {"Cleave", false, 3, false, true},
        {"Bless", false, 0, false, false},  // hated: never a friendly skill's target
        {"Bless", false, 1, false, true},
        {"Feed", true, 0, false, true},       // on itself whatever its faction feels
        {"Harvest", false, 2, false, false},  // only a corpse
        {"Harvest", false, 2, true, true},
        {"Trip", false, 2, false, true},  // sentients can move
    };
    for (const Case& c : cases) {
        AttitudeSkill* s = make(c.skill);
        Entity* target = c.self ? static_cast<Entity*>(user) : other;
        s->attitudes[target] = c.attitude;
        other->setHealth(c.dead ? 0 : 500);
        EXPECT_EQ(s->isValidTarget(user, target), c.valid) << c.skill << " " << c.attitude;
    }
    EXPECT_FALSE(make("Cleave")->isValidTarget(user, nullptr));
}

TEST_F(SkillEffectsTest, PowerGainedFromEnemiesStopsAtTheMaximum)
{
    EffectHolder* enemy = spawnHolder(12.0f, 10.0f);
    AttitudeSkill* drain = make("Drain");
    bool stole = true;
    EXPECT_TRUE(drain->applyToEnemies(user, enemy, stole));
    EXPECT_FALSE(stole);
    EXPECT_EQ(user->getStat(CharacterStat::Power), 100);
    EXPECT_EQ(user->getStat(CharacterStat::PowerRising), 1);

    // Nobody gathered: the effects reached no one.
    EXPECT_FALSE(drain->applyToEnemies(user, nullptr, stole));
}

TEST_F(SkillEffectsTest, AHostileBlinkMovesTheVictimItsDistanceAndSurprisesIt)
{
    EffectHolder* enemy = spawnHolder(30.0f, 30.0f);
    const Position before = enemy->getPosition();
    AttitudeSkill* shove = make("Shove");
    bool stole = false;
    ASSERT_TRUE(shove->applyToEnemies(user, enemy, stole));
    EXPECT_EQ(enemy->getPosition().level, before.level);
    // The landing place is snapped to the grid: within a cell of the distance.
    EXPECT_NEAR(enemy->getPosition().getDistanceTo(before), 6.0f, 1.0f);
    EXPECT_TRUE(enemy->hasStatusEffect("StatusEffectTeleportSurprise"));
}

TEST_F(SkillEffectsTest, HealAndCureAmounts)
{
    struct Case {
        const char* skill;
        int health;
        int expected;
    };
    const Case cases[] = {
        {"Mend", 500, 530},
        {"Renew", 500, 600},   // a tenth of the maximum of 1000
        {"Renew", 995, 1000},  // never above the maximum
    };
    for (const Case& c : cases) {
        user->setHealth(c.health);
        EXPECT_TRUE(make(c.skill)->applyFriendlyEffects(user, nullptr)) << c.skill;
        EXPECT_EQ(user->getHealthNow(), c.expected) << c.skill << " from " << c.health;
    }

    // A cure of strength 4 takes 4 of the poison's 10 a tick; 25 by its damage kind ends it.
    user->addStatusEffectByName("Poison", user, 1);
    StatusEffect* poison = first(*user);
    ASSERT_NE(poison, nullptr);
    make("Purge")->applyFriendlyEffects(user, nullptr);
    EXPECT_FLOAT_EQ(poison->HealthChange, -6.0f);
    EXPECT_FALSE(poison->isEnded());
    make("Cleanse")->applyFriendlyEffects(user, nullptr);
    EXPECT_TRUE(poison->isEnded());
}

TEST_F(SkillEffectsTest, ACureReachesEveryEffectOfItsGroupAndNoOther)
{
    for (const char* name : {"Venom", "Blight", "Toxin"})
        user->addStatusEffectByName(name, user, 1);
    make("Antidote")->applyFriendlyEffects(user, nullptr);
    std::map<String, float> left;
    for (StatusEffect* e : user->getStatusEffectList())
        left[e->getEntry()->getName()] = e->HealthChange;
    EXPECT_FLOAT_EQ(left["Venom"], -6.0f);
    EXPECT_FLOAT_EQ(left["Blight"], -4.0f);
    EXPECT_FLOAT_EQ(left["Toxin"], -10.0f) << "named like the group, but of another";
}

TEST_F(SkillEffectsTest, ADispelWeakensItsGroupInTurnHostileOrFriendly)
{
    // The dispel takes the group's effects in list order and stops at the first
    // that gives way; a second of the same strength moves on to the next.
    struct Case {
        const char* skill;
        bool onEnemy;
    };
    const Case cases[] = {{"Exorcise", true}, {"Unhex", false}};
    for (const Case& c : cases) {
        EffectHolder* holder = c.onEnemy ? spawnHolder(12.0f, 10.0f) : spawnHolder(30.0f, 30.0f);
        ASSERT_NE(holder, nullptr);
        for (const char* name : {"Hex", "Jinx", "Curse"})
            holder->addStatusEffectByName(name, holder, 1);
        auto strengths = [&] {
            std::map<String, int> out;
            for (StatusEffect* e : holder->getStatusEffectList())
                out[e->getEntry()->getName()] = e->getStrengthLeft();
            return out;
        };
        const std::map<String, int> expected[] = {
            {{"Hex", 6}, {"Jinx", 10}, {"Curse", 10}},
            {{"Hex", 6}, {"Jinx", 6}, {"Curse", 10}},
            {{"Hex", 6}, {"Jinx", 6}, {"Curse", 10}},
        };
        for (int round = 0; round < 3; ++round) {
            AttitudeSkill* dispel = make(c.skill);
            if (c.onEnemy) {
                bool stole = false;
                EXPECT_TRUE(dispel->applyToEnemies(user, holder, stole)) << c.skill;
            } else {
                dispel->setParent(holder);
                EXPECT_TRUE(dispel->applyFriendlyEffects(holder, nullptr)) << c.skill;
            }
            EXPECT_EQ(strengths(), expected[round]) << c.skill << " round " << round;
        }
    }
}

TEST_F(SkillEffectsTest, AFriendsShieldAbsorbsAndAStrangerIsNotReached)
{
    EffectHolder* friendly = spawnHolder(12.0f, 10.0f);
    EffectHolder* stranger = spawnHolder(14.0f, 10.0f);
    user->addFollower(friendly, -1);
    AttitudeSkill* shield = make("Shield");
    EXPECT_TRUE(shield->applyFriendlyEffects(user, friendly));
    EXPECT_EQ(friendly->modifyIncomingDamage(nullptr, 30, DamageType::Physical), 5);
    // A stranger is no friend and the skill has no self use: it reaches nobody.
    EXPECT_FALSE(shield->applyFriendlyEffects(user, stranger));
    EXPECT_TRUE(stranger->getStatusEffectList().empty());
    // A friend-or-self skill falls back to the user.
    Array<Entity*> gathered;
    make("Mend")->gatherFriends(user, stranger, gathered);
    ASSERT_EQ(gathered.count(), 1);
    EXPECT_EQ(gathered[0], user);
}

TEST_F(SkillEffectsTest, IdentifyingForAFriendChargesTheCasterOnly)
{
    EffectHolder* friendly = spawnHolder(12.0f, 10.0f);
    user->addFollower(friendly, -1);
    auto* ring = new PricedItem;
    ring->value = 1000;
    ring->prefixCount = 1;
    friendly->getInventory()->setItem(int(InventoryGroupIndex::Equipment), 0, ring);
    const int cost = GameRules::instance()->getIdentifyAllCost(friendly->getInventory());
    ASSERT_GT(cost, 0);

    // A caster who cannot pay is told so; nothing changes hands.
    user->setStat(CharacterStat::Money, cost - 1);
    friendly->setStat(CharacterStat::Money, 10 * cost);
    EXPECT_TRUE(make("Appraise")->applyFriendlyEffects(user, friendly));
    EXPECT_TRUE(ring->isUnidentified());
    ASSERT_EQ(user->messages.count(), 1);
    EXPECT_EQ(user->messages[0], "$$DontHaveEnoughMoneyToIdentifyEverything$$ #4");
    EXPECT_EQ(friendly->getStat(CharacterStat::Money), 10 * cost);

    // The caster pays for the friend's items; the friend's purse stays whole.
    user->setStat(CharacterStat::Money, cost + 5);
    make("Appraise")->applyFriendlyEffects(user, friendly);
    EXPECT_FALSE(ring->isUnidentified());
    EXPECT_EQ(user->getStat(CharacterStat::Money), 5);
    EXPECT_EQ(friendly->getStat(CharacterStat::Money), 10 * cost);
}

TEST_F(SkillEffectsTest, ARequestByTreeAndSlotUsesTheSkillOnATargetItAccepts)
{
    EffectHolder* enemy = spawnHolder(12.0f, 10.0f);
    EffectHolder* follower = spawnHolder(14.0f, 10.0f);
    user->addFollower(follower, -1);
    user->getSkillList()->addSkill(GameRules::instance()->findSkill("Drain"), user, 0, 3, false);
    EXPECT_FALSE(user->useSkillAt(0, 4, enemy));
    EXPECT_EQ(user->getStat(CharacterStat::Power), 50);
    EXPECT_TRUE(user->useSkillAt(0, 3, enemy));
    EXPECT_EQ(user->getStat(CharacterStat::Power), 100);

    // Which entities a request may name, by the kind of target a skill needs.
    enemy->setHealth(0);
    struct Case {
        const char* skill;
        Entity* target;
        bool accepted;
    };
    const Case cases[] = {
        {"Drain", follower, true},                                 // anything the user may attack
        {"Harvest", enemy, true},                                  // a corpse
        {"Harvest", follower, false}, {"Bless", follower, true},   // an ally
        {"Bless", enemy, false},      {"Renew", follower, false},  // a skill on itself names nobody
    };
    for (const Case& c : cases)
        EXPECT_EQ(make(c.skill)->acceptsTarget(c.target), c.accepted) << c.skill;
}

TEST_F(SkillEffectsTest, GatheringAtTheAimedPointOnlyWithinReachOnTheUsersLevel)
{
    EffectHolder* near = spawnHolder(30.0f, 10.0f);  // 20 from the user
    EffectHolder* far = spawnHolder(45.0f, 10.0f);   // 35 from the user, 15 from the aimed point
    ASSERT_TRUE(near && far);
    struct Case {
        const char* skill;
        Position aimed;
        int gathered;
    };
    const Case cases[] = {
        {"WideStorm", Position(1, Vector2(30.0f, 10.0f)), 2},  // centred on the point
        {"WideStorm", Position(2, Vector2(30.0f, 10.0f)), 1},  // another level: centred on the user
        {"Storm", Position(1, Vector2(30.0f, 10.0f)), 0},      // beyond reach: centred on the user
    };
    for (const Case& c : cases) {
        user->aimed = c.aimed;
        Array<Entity*> gathered;
        make(c.skill)->gatherEnemies(user, nullptr, gathered);
        EXPECT_EQ(gathered.count(), c.gathered) << c.skill << " level " << c.aimed.level;
    }
}

TEST_F(SkillEffectsTest, RepairingAFriendsEquipmentChargesTheCasterOnly)
{
    EffectHolder* friendly = spawnHolder(12.0f, 10.0f);
    user->addFollower(friendly, -1);
    auto* blade = new Item;
    blade->value = 1000;
    blade->maxDurability = 100;
    blade->durability = 40;
    friendly->getInventory()->setItem(int(InventoryGroupIndex::Equipment), 0, blade);
    const int cost = blade->getRepairCost();
    ASSERT_GT(cost, 0);
    user->setStat(CharacterStat::Money, cost - 1);
    friendly->setStat(CharacterStat::Money, 10 * cost);
    make("Tinker")->applyFriendlyEffects(user, friendly);
    EXPECT_EQ(blade->durability, 40);
    ASSERT_EQ(user->messages.count(), 1);
    EXPECT_EQ(user->messages[0], "$$DontHaveEnoughMoneyToRepairEverything$$ #4");
    user->setStat(CharacterStat::Money, cost);
    make("Tinker")->applyFriendlyEffects(user, friendly);
    EXPECT_EQ(blade->durability, blade->getMaxDurability());
    EXPECT_EQ(user->getStat(CharacterStat::Money), 0);
    EXPECT_EQ(friendly->getStat(CharacterStat::Money), 10 * cost);
}

}  // namespace
}  // namespace quellmoor_test
