/*
 * Loads a small text database on top of GameFixture, builds the class list and the combat system
 * from it, and spawns sentients whose statistics a test can set outright. SetUp must run first,
 * because the class and the effects that tests name exist only once its text is loaded. A derived
 * fixture changes the tuning by overriding extraKeys and adds database entries of its own through
 * extraEntries. The extra statistics go through the sentient's normal recalculation, so a changed
 * value counts only after updateStats has run.
 */
#pragma once
// A Game with a plain fighting class, the combat tuning, and status effects
// that switch the chance outcomes on or off, for the sentient, combat and
// projectile tests.

#include <string>

#include "entities/CombatSystem.h"
#include "entities/Projectile.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/Random.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {

// A sentient whose extra statistics survive every recalculation.
class TestSentient : public Sentient {
public:
    TestSentient() { extra.setCount(statCount); }
    // The extra is added in phase 1 only, so it counts once per recalculation, and it is added
    // rather than assigned, so what the class and attributes give stays in the sum.
    void updateStatSpecific(int stat, int& value, int phase) override
    {
        if (phase == 1)
            value += extra.getStat(stat);
    }
    Entity* getEnemy() const override { return enemy; }
    Entity* getKiller() const override { return killer; }
    int getScoreForKill() override { return score; }
    Entity* getClientPlayer() override { return hasClient ? this : nullptr; }
    // Entries are compared by address; the null check keeps the unset immuneTo from matching a
    // null entry.
    bool knowsEntry(const DatabaseEntry* entry) const override { return entry && entry == immuneTo; }
    bool isFragileMode() const override { return fragile; }
    bool isClumsyMode() const override { return clumsy; }
    void setExtra(CharacterStat stat, int value)
    {
        extra.setStat(int(stat), value);
        updateStats(false);
    }

    // Writing here directly has no effect until the next updateStats, which lets a test change
    // several statistics and recalculate once.
    Stats extra;
    Entity* enemy = nullptr;
    Entity* killer = nullptr;
    int score = 0;
    bool hasClient = false;
    const DatabaseEntry* immuneTo = nullptr;
    bool fragile = false, clumsy = false;
};

class CombatFixture : public GameFixture {
protected:
    std::string extraKeys() const override
    {
        std::string keys;
        for (const char* type : {"Physical", "Fire", "Cold", "Lightning", "Magic"})
            keys += std::string("    DirectDamagePercent") + type + " 1\n";
        // Poison is the one type split here: 10 poison gives 5 at once and 5 as a lingering wound.
        keys += "    DirectDamagePercentPoison 0.5\n    DamageOverTimePercentPoison 0.5\n";
        keys += "    PvpDamageMult 0.5\n    ArmorReasonableBase 100\n    ArmorMaxPercent 0.75\n"
                "    ResistanceReasonableBase 100\n    ResistanceMaxPercent 0.75\n    MaxMoney 1000\n"
                "    BaseXpNeededEachLevel 100\n    MaxLevel 100\n    EasyGoalEachLevel 1\n    HardGoalEachLevel 1\n"
                "    BaseReputationNeededEachLevel 50\n    MaxReputationLevel 3\n    EnemySpecificCombatEvents 1\n"
                "    MaxBaseStrength 12\n    MaxBaseDexterity 1000\n    MaxBaseVitality 1000\n"
                "    MaxBaseIntelligence 1000\n    MaxBaseSpirit 1000\n";
        return keys;
    }

    static std::string effect(const char* name, const std::string& keys)
    {
        // The default is left out when the keys bring an EffectType of their own, so that the
        // entry does not carry two.
        const bool ruled = keys.find("EffectType") != std::string::npos;
        return std::string(name) + "\n{\n    Type StatusEffect\n" + (ruled ? "" : "    EffectType Normal\n") +
               "    StatusType Normal\n    DamageType Physical\n    RemoveOnEvent None\n    Alpha 1\n" + keys + "}\n";
    }

    virtual std::string extraEntries() const { return ""; }

    void SetUp() override
    {
        GameFixture::SetUp();
        // DamageMultPerStr 0 keeps strength out of the damage, so the tests can expect exact
        // numbers. EffectNoLuck takes 100 off the outcome chances and the sure effects add 500, so
        // both together still leave 400.
        std::string text =
            "CombatSystem\n{\n    CombatEventTime 2\n}\n"
            "ClassTester\n{\n    Type Class\n    DamageMultPerStr 0\n    DefensePerDex 1\n    AttackPerDex 2\n"
            "    HealthPerVit 10\n    HealthPerLevel 0\n    MaxPower 20\n    PowerStart 0\n    BaseSpeed 50\n"
            "    StrengthPerLevel 3\n    DexterityPerLevel 1\n    CanRegenPower 1\n    BasePowerRegen 1\n    "
            "PowerRegen 1\n"
            "    CriticalPerInt 0.5\n    CrushingBlowPerStr 0.25\n    MagicCrushingBlowPerDex 0.1\n    "
            "DeepWoundsPerDex 0.2\n"
            "    CombatPowerRegenMultiplier 0.5\n}\n" +
            effect("EffectNoLuck", "    GroupName NoLuck\n    Forever 1\n"
                                   "    DynamicStatChangeCriticalHit -100\n    DynamicStatChangeCrushingBlow -100\n"
                                   "    DynamicStatChangeStunningBlow -100\n    DynamicStatChangeDeepWounds -100\n"
                                   "    DynamicStatChangeMagicCriticalHit -100\n"
                                   "    DynamicStatChangeMagicCrushingBlow -100\n") +
            effect("EffectSureCritical",
                   "    GroupName SureCritical\n    Forever 1\n"
                   "    DynamicStatChangeCriticalHit 500\n    DynamicStatChangeMagicCriticalHit 500\n") +
            effect("EffectSureCrushing",
                   "    GroupName SureCrushing\n    Forever 1\n"
                   "    DynamicStatChangeCrushingBlow 500\n    DynamicStatChangeMagicCrushingBlow 500\n") +
            effect("StatusEffectBasicPoison",
                   "    GroupName LingeringPoison\n    EffectType Combine\n    TotalTime 2\n") +
            extraEntries();
        // The text goes in before loadClasses and init, which build on the entries it brings.
        Database::instance()->loadSubDatabaseText("combat.gdb", 1, -1, text.data(), int(text.size()));
        GameRules::instance()->loadClasses();
        CombatSystem::instance()->init();
        combat = CombatSystem::instance();
        // A fixed seed makes the rolls repeatable, so a test that counts hits cannot pass on one
        // run and fail on the next.
        Random::seed(0, 12345u);
    }

    // A sentient of the test class with the attributes, at (x, y) on level 1, refilled.
    TestSentient* spawnSentient(float x, float y, int dexterity = 10, int vitality = 10)
    {
        auto* s = new TestSentient;
        s->setClass(0, false);
        // The attributes go in before updateStats, since health, attack and defence are derived
        // from them.
        s->stats.setStat(int(CharacterStat::BaseDexterity), dexterity);
        s->stats.setStat(int(CharacterStat::BaseVitality), vitality);
        s->updateStats(true);
        s->setPosition(Position(1, Vector2(x, y)));
        s->setGridPosition(s->position);
        // On -1 the game has not taken the sentient, so it is freed here and the caller gets null.
        if (game->addEntity(s, false, false) == -1) {
            delete s;
            return nullptr;
        }
        return s;
    }
    static int countRunning(const Sentient& s)
    {
        // An effect that has stopped but still sits in the list is not counted.
        int n = 0;
        for (StatusEffect* e : s.getStatusEffectList())
            n += e->isRunning() ? 1 : 0;
        return n;
    }

    CombatSystem* combat = nullptr;
};

}  // namespace quellmoor_test
