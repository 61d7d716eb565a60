#pragma once
// A sentient whose answers a test sets, and a fixture that loads skill
// entries from text into the game rules.

#include <string>

#include "entities/Sentient.h"
#include "foundation/Containers.h"
#include "items/ItemBase.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "tests/rules/GameRulesFixture.h"

namespace quellmoor_test {

// An item that answers only its kind.
class FakeItem : public ItemBase {
public:
    GameBase* getGame() const override { return nullptr; }
};

// A sentient whose answers a test sets, for the skill checks without a
// world. A kind of None in a hand stands for an empty hand; health 0 is dead.
class FakeSentient : public Sentient {
public:
    FakeSentient()
    {
        maxHealth = 100;
        health = 100;
        stats.setStat(int(CharacterStat::MaxHealth), 100);
        // On level 0 like the places putAt gives: distances to a sentient
        // left on no level depend on the level size of whatever ran before.
        putAt({0.0f, 0.0f});
    }

    void putAt(Vector2 place) { position = Position(0, place); }
    // The animation of that name plays (none for an empty name).
    void play(const String& animationTitle)
    {
        model = animationTitle.empty() ? -1 : 0;
        animation = animationTitle.empty() ? -1 : 0;
        animationName = animationTitle;
    }

    float getMorale() const override { return morale; }
    bool isPlayer() const override { return player; }
    bool isLockable() const override { return lockable; }
    bool isEdible() const override { return edible; }
    bool canAttack(const EntityBase* other) const override { return other && attackable; }
    Position getTargetPosition() const override { return Position(0, aimedAt); }
    bool hasLineOfSightTo(const Entity* other) const override
    {
        (void)other;
        return seesTarget;
    }
    bool hasClearLineTo(const Position& point) const override
    {
        (void)point;
        return seesAimedPoint;
    }
    Entity* getEnemy() const override { return enemy; }
    bool findNearbyEnemy(bool, bool, bool, float range, bool) const override
    {
        askedRange = range;
        return watcher != nullptr;
    }
    ItemBase* getInventoryItem(int group, int slot) const override
    {
        if (group != int(InventoryGroupIndex::Equipment))
            return nullptr;
        FakeItem* held = slot == int(EquipedLocation::HandPrimary)     ? &primaryItem
                         : slot == int(EquipedLocation::HandSecondary) ? &secondaryItem
                                                                       : nullptr;
        if (!held)
            return nullptr;
        held->itemRequirement = slot == int(EquipedLocation::HandPrimary) ? primary : secondary;
        return held->itemRequirement == ItemRequirementType::None ? nullptr : held;
    }
    bool canUseSkill(bool spell, bool) const override { return spell ? spellsAllowed : skillsAllowed; }
    bool isUsingSkill(const SkillBase* skill) const override
    {
        return skill ? skill == pendingSkill : pendingSkill != nullptr;
    }
    void sendMessage(const String& text, int kind) override { messages.push_back(text + formatString(" #%d", kind)); }

    float morale = 0.0f;
    bool player = true;
    bool lockable = false, edible = false, attackable = true;
    Vector2 aimedAt{0.0f, 0.0f};
    bool seesTarget = true, seesAimedPoint = true;
    Sentient* enemy = nullptr;
    Sentient* watcher = nullptr;
    mutable float askedRange = 0.0f;
    ItemRequirementType primary = ItemRequirementType::None;
    ItemRequirementType secondary = ItemRequirementType::None;
    mutable FakeItem primaryItem, secondaryItem;
    bool skillsAllowed = true, spellsAllowed = true;
    const SkillBase* pendingSkill = nullptr;
    Array<String> messages;
};

// The enumeration keys every skill entry is read with, so that loading logs nothing.
inline const char* const skillBaseEntry = R"(
SkillBase
{
    Type Skill
    BaseOnly 1
    SkillType DirectDamage
    RequiredEnemyStatus Normal
    EnemyEvent None
    ProjDamageType Physical
    DamageType Physical
    StatReq None
    StatChangePerAttributeStat None
    StatChangePerAttributeAttribute None
    UpgradeItemType Other
}
)";

class SkillFixture : public GameRulesFixture {
protected:
    // Loads the entries (after the shared skill base) and creates the game rules.
    void loadRules(const std::string& entries, const std::string& gameSystemKeys = "")
    {
        load(gameSystem(basicKeys + gameSystemKeys) + skillBaseEntry + entries);
        startQuietGame();
    }
    static SkillDefinition* skill(const char* name) { return rules().findSkill(name); }
};

}  // namespace quellmoor_test
