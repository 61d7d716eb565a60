#pragma once
// A character class: how the five attributes turn into derived values, the
// power bar and its rules, stamina, starting attributes and their gains per
// level, the skill trees, the item kinds it may use, its model and the
// effects and sounds of its attacks. The game rules own one per class entry.

#include <array>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class SkillTree;
class Stats;

struct ItemRequirement {
    ItemRequirementType type = ItemRequirementType::None;
};

class CharacterClass : public SimpleData {
public:
    static constexpr int attributeCount = 5;  // Strength, Dexterity, Vitality, Intelligence, Spirit

    CharacterClass();
    ~CharacterClass() override = default;

    void load(DatabaseEntry* entry) override;

    // Surface index of the class model that wears the skin of the item in that
    // location; negative: none. Outside the locations: -1.
    int getEquipSurface(EquipedLocation location) const;
    // The base class's index, or the class's own when it has none.
    int getBaseClassIndex() const { return baseClassIndex != -1 ? baseClassIndex : index; }

    // Derived values. bonus is added to the class's factor per point (the
    // caller's skill bonus; 0 otherwise). The int forms floor the float product.
    float getHealthRegenFromVitality(int vitality) const;
    float getPowerRegenFromIntelligence(int intelligence, float bonus) const;
    float getPowerRegenFromSpirit(int spirit, float bonus) const;
    float getResistanceFromSpirit(int spirit, float bonus) const;
    float getDamageMultFromStrength(int strength, float bonus) const;
    int getPowerFromSpirit(int spirit, float bonus) const;
    int getDefenseFromDexterity(int dexterity, float bonus) const;
    int getAttackFromDexterity(int dexterity, float bonus) const;
    int getHealthFromVitality(int vitality, float bonus) const;
    int getPowerFromIntelligence(int intelligence, float bonus) const;

    // The effect for an attack outcome; empty outside the kinds.
    void getCombatEffect(AttackSoundType type, String& out) const;
    // 0 Strength .. 4 Spirit; 0 outside them.
    int getBaseAttribute(int attribute) const;

    // Tree index (0 or 1) of a class whose player picks trees: the tree the
    // owner chose (its SkillTree1 + tree statistic). Otherwise, or without an
    // owner, the class's own tree of that number; null when there is none. The owner
    // is any entity that answers getStat(CharacterStat).
    template <typename Owner>
    SkillTree* getSkillTree(int tree, Owner* owner) const
    {
        if (owner != nullptr && isChosenTreeIndex(tree))
            return getChosenSkillTree(owner->getStat(CharacterStat(int(CharacterStat::SkillTree1) + tree)));
        return getOwnSkillTree(tree);
    }
    SkillTree* getSkillTree(int tree) const { return getOwnSkillTree(tree); }

    // None is always allowed.
    bool canUseItemType(ItemRequirementType type) const;

    // Name, or for a class whose player picks trees the chosen trees' names
    // joined by " / ": tree0 and tree1 when not -1, else the SkillTree1 and
    // SkillTree2 statistics of stats. Name when that gives nothing.
    String getDisplayName(const Stats* stats = nullptr, int tree0 = -1, int tree1 = -1) const;

    float CrushingBlowPerStr = 0.0f;
    float AttackPerDex = 0.0f;
    float DeepWoundsPerDex = 0.0f;
    float MagicCrushingBlowPerDex = 0.0f;
    float StaminaPerVit = 0.0f;
    float CriticalPerInt = 0.0f;
    float PerceptionPerInt = 0.0f;
    float HealthRegenPerSpr = 0.0f;
    float ResistancePerSpr = 0.0f;
    int StrengthPerLevel = 0;
    int DexterityPerLevel = 0;
    int VitalityPerLevel = 0;
    int IntelligencePerLevel = 0;
    int SpiritPerLevel = 0;
    float PowerGainOnHit = 0.0f;
    float PowerGainOnCriticalHit = 0.0f;
    float PowerGainOnCrushingBlow = 0.0f;
    float PowerGainOnDeepWounds = 0.0f;
    float PowerGainOnDamage = 0.0f;
    float PowerGainOnBlockOrParry = 0.0f;
    float PowerGainOnKill = 0.0f;
    float PowerRegenOutsideCombat = 0.0f;  // negative drains
    bool PowerDirection = false;
    float PowerTimer = 0.0f;
    bool CanRegenPower = false;
    bool CanDrainPower = false;
    int MaxPower = 0;    // negative: derived from intelligence and spirit
    int PowerStart = 0;  // negative: the maximum
    int PowerRegen = 0;
    float PowerDecay = 0.0f;
    float SpecificMissTypePercent = 0.0f;
    float CombatPowerRegenMultiplier = 0.0f;
    float CombatHealthRegenMultiplier = 0.0f;
    float BasePowerRegen = 0.0f;
    int HealthPerLevel = 0;
    bool MaxPowerOnLevelUp = false;
    int StaminaBase = 0;
    float StaminaDrain = 0.0f;
    float StaminaRegen = 0.0f;
    float StaminaPauseTime = 0.0f;
    String Name;
    String Desc;
    int index = 0;            // position in the game rules' class list
    int baseClassIndex = -1;  // -1: none
    String PowerName;
    Color PowerColor;
    Color DecreasingPowerColor;
    float DamageMultPerStr = 0.0f;  // the key's value / 100
    float DefensePerDex = 0.0f;
    float HealthPerVit = 0.0f;
    float HealthRegenPerVit = 0.0f;
    float PowerPerInt = 0.0f;
    float PowerRegenPerInt = 0.0f;
    float PowerPerSpr = 0.0f;
    float PowerRegenPerSpr = 0.0f;
    Array<SkillTree*> skillTrees;  // owned by the game rules
    Array<ItemRequirement> itemRequirements;
    std::array<int, equipedLocationCount> equipSurfaces{};
    String ModelName;
    float Radius = 0.0f;
    float Scale = 0.0f;
    bool Male = false;
    std::array<String, attackSoundTypeCount> combatEffects;
    Array<int> baseAttributes;       // always attributeCount values
    int PlayerChosenSkillTrees = 0;  // at most maxPlayerChosenSkillTrees
    static constexpr int maxPlayerChosenSkillTrees = 2;
    String PainSound;

private:
    bool isChosenTreeIndex(int tree) const { return (tree == 0 || tree == 1) && tree < PlayerChosenSkillTrees; }
    static SkillTree* getChosenSkillTree(int treeIndex);
    SkillTree* getOwnSkillTree(int tree) const;
};
