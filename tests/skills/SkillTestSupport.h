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

// A kind of None in a hand stands for an empty hand.
class FakeSentient : public Sentient {
public:
    FakeSentient()
    {
        stats.setCount(int(CharacterStat::Num));
        stats.setStat(int(CharacterStat::MaxHealth), 100);
    }

    const Stats& getStats() const override { return stats; }
    uint32_t getStateFlags() const override { return stateFlags; }
    void setStateFlag(EntityState state, bool on) override
    {
        const uint32_t bit = 1u << unsigned(state);
        stateFlags = on ? (stateFlags | bit) : (stateFlags & ~bit);
    }
    int getHealth() const override { return health; }
    float getMorale() const override { return morale; }
    CharacterClass* getCharacterClass() const override { return characterClass; }
    bool isPlayer() const override { return player; }
    bool isDead() const override { return dead; }
    bool isCorpse() const override { return corpse; }
    bool isLockable() const override { return lockable; }
    bool isEdible() const override { return edible; }
    bool canAttack(const Sentient* other) const override { return other && attackable; }
    Position getPosition() const override { return Position(0, place); }
    GridDirection getDirection() const override { return facing; }
    Position getTargetPosition() const override { return Position(0, aimedAt); }
    bool hasLineOfSightTo(const Sentient* other) const override { (void)other; return seesTarget; }
    bool hasLineOfSightTo(const Position& point) const override { (void)point; return seesAimedPoint; }
    Sentient* getEnemy() const override { return enemy; }
    Sentient* findNearbyEnemy(bool, bool, bool, float range, bool) const override
    {
        askedRange = range;
        return watcher;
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
    bool isAnimationPlaying(const String& name) const override { return !name.empty() && name == playing; }
    int getAnimationPriority() const override { return animationPriority; }
    bool isUsingSkill(const SkillBase* skill) const override
    {
        return skill ? skill == pendingSkill : pendingSkill != nullptr;
    }
    void sendMessage(const String& text, int kind) override { messages.push_back(text + formatString(" #%d", kind)); }

    Stats stats;
    uint32_t stateFlags = 0;
    int health = 100;
    float morale = 0.0f;
    CharacterClass* characterClass = nullptr;
    bool player = true;
    bool dead = false, corpse = false, lockable = false, edible = false, attackable = true;
    Vector2 place{0.0f, 0.0f};
    GridDirection facing = GridDirection::North;
    Vector2 aimedAt{0.0f, 0.0f};
    bool seesTarget = true, seesAimedPoint = true;
    Sentient* enemy = nullptr;
    Sentient* watcher = nullptr;
    mutable float askedRange = 0.0f;
    ItemRequirementType primary = ItemRequirementType::None;
    ItemRequirementType secondary = ItemRequirementType::None;
    mutable FakeItem primaryItem, secondaryItem;
    bool skillsAllowed = true, spellsAllowed = true;
    String playing;
    int animationPriority = 0;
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
        GameRules::create();
    }
    static SkillDefinition* skill(const char* name) { return rules().findSkill(name); }
};

}  // namespace quellmoor_test
