/*
 * Builds the small world in which effect, skill and item tests run. A derived fixture returns its
 * entries as text, composed with the helpers that fill in the common keys; set-up loads that text
 * into the database before the skills are loaded. Tests then place holders on the map, and steer
 * what each one reports through its public fields.
 */
#pragma once
// A Game with status effects, skills and items defined from text, and a
// sentient without a class whose statistics the test sets, for the tests of
// running status effects, skill uses and server items.

#include <string>

#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/Random.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {

class EffectHolder : public Sentient {
public:
    EffectHolder()
    {
        // Health, power and stamina start at half of their maximum, which leaves room to move both
        // ways. The maximum health is held twice, as field and as stat, so a test that changes one
        // must change the other.
        maxHealth = 1000;
        health = 500;
        stats.setStat(int(CharacterStat::MaxHealth), 1000);
        stats.setStat(int(CharacterStat::MaxPower), 100);
        stats.setStat(int(CharacterStat::Power), 50);
        stats.setStat(int(CharacterStat::MaxStamina), 100);
        stats.setStat(int(CharacterStat::Stamina), 50);
        stats.setStat(int(CharacterStat::Level), 10);
    }
    bool isPlayer() const override { return player; }
    Entity* getEnemy() const override { return enemy; }
    bool isAttacking() const override { return attacking; }
    Position getTargetPosition() const override { return aimed; }
    bool hasClearLineTo(const Position&) const override { return clearLine; }
    // The kind is kept as a suffix: "Hit" of kind 3 is stored as "Hit #3".
    void sendMessage(const String& text, int kind) override { messages.push_back(text + formatString(" #%d", kind)); }
    // Assigns directly, without clamping to maxHealth.
    void setHealth(int value) { health = value; }
    int getHealthNow() const { return health; }

    bool player = false;
    Entity* enemy = nullptr;
    bool attacking = false;
    Position aimed;
    bool clearLine = true;
    Array<String> messages;
};

class ServerEffectFixture : public GameFixture {
protected:
    // Status effect entries with the names every one needs.
    static std::string effect(const char* name, const std::string& keys)
    {
        // A plain substring search: keys holding "EffectType" anywhere suppress the default line.
        const bool ruled = keys.find("EffectType") != std::string::npos;
        return std::string(name) + " {\n    Type StatusEffect\n" + (ruled ? "" : "    EffectType Normal\n") +
               "    StatusType Normal\n    DamageType Physical\n    RemoveOnEvent None\n    Alpha 1\n" + keys + "}\n";
    }
    static std::string skill(const char* name, const std::string& keys)
    {
        // The closing brace follows the keys directly, so they must end with a newline.
        return std::string(name) +
               " {\n    Type Skill\n    SkillType DirectDamage\n    RequiredEnemyStatus Normal\n    EnemyEvent None\n"
               "    ProjDamageType Physical\n    DamageType Physical\n    StatReq None\n"
               "    StatChangePerAttributeStat None\n    StatChangePerAttributeAttribute None\n"
               "    UpgradeItemType Other\n    BasicSkill 1\n" +
               keys + "}\n";
    }

    virtual std::string entries() const { return ""; }

    void SetUp() override
    {
        GameFixture::SetUp();
        const std::string text = entries();
        Database::instance()->loadSubDatabaseText("effects.gdb", 1, -1, text.data(), int(text.size()));
        GameRules::instance()->loadSkills();
        // Seeded last, so that draws made during loading can't shift a test's sequence.
        Random::seed(0, 4242u);
    }

    EffectHolder* spawnHolder(float x = 10.0f, float y = 10.0f)
    {
        auto* s = new EffectHolder;
        s->setPosition(Position(1, Vector2(x, y)));
        s->setGridPosition(s->position);
        // A refused holder still belongs to this method, which deletes it and returns null.
        if (game->addEntity(s, false, false) == -1) {
            delete s;
            return nullptr;
        }
        return s;
    }
    static StatusEffect* first(const Sentient& s)
    {
        return s.getStatusEffectList().empty() ? nullptr : s.getStatusEffectList().front();
    }
};

}  // namespace quellmoor_test
