#pragma once
// The one item model of the server and the client: built from an Item
// definition entry, then carrying magic modifiers (each a definition entry
// with a quality roll) from which its statistics follow. The server's item
// and the client's replica derive from it and add their game.
//
// The operations live in ItemBase.cpp (construction, the reader, small
// queries), ItemModifiers.cpp (modifiers and computed statistics),
// ItemValue.cpp (value and prices), ItemRequirements.cpp (requirements and
// slots) and ItemRecord.cpp (the stored and sent record).

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

class DatabaseEntry;
class GameBase;
class InventoryOwner;
class MonsterArchetype;
class PackedData;
class StatusEffectBase;

// One magic modifier of an item: its definition and where each of its values
// falls within its spread (0.5 is the middle).
struct ItemModifier {
    DatabaseEntry* entry = nullptr;
    float quality = 0.5f;
};

inline bool isSetOrBetterRarity(ItemRarity rarity)
{
    return int(rarity) >= int(ItemRarity::Set);
}

template <typename R>
struct KeyRow;

class ItemBase : public SafeClass {
public:
    static constexpr int statCount = 135;  // every CharacterStat but Num and None
    static constexpr int attributeCount = 5;
    // Where an item lies when it lies in no group.
    static constexpr int noGroup = 36;

    ItemBase();
    ~ItemBase() override;
    ItemBase(const ItemBase&) = delete;
    ItemBase& operator=(const ItemBase&) = delete;

    // ---- Virtual operations ----
    void load(DatabaseEntry* entry) override;
    // The entry's keys, one row each, read in order by load.
    static const Array<KeyRow<ItemBase>>& keyRows();
    virtual bool hasRightClickAction() const;
    virtual float getPriceMult() const { return 1.0f; }
    // Finishes a new item: rolls the spreads and the durability. False, with a
    // log line, for an item without a definition: the caller discards it.
    virtual bool validate();
    virtual GameBase* getGame() const = 0;
    // What meetsRequirements answers for a user without statistics, negated.
    virtual bool useFullRequirementsCheck() const { return true; }
    virtual void resetStats();

    // ---- Small queries ----
    int getStat(CharacterStat stat) const { return stats.getStat(int(stat)); }
    float getCovenantMult(CovenantMultiplierType type) const;
    const String& getAttackSoundName(AttackSoundType type) const;
    float getUseEffectTime() const { return useEffectTime > 0.0f ? useEffectTime : 5.0f; }
    bool hasUseEffect() const { return !useEffectName.empty(); }
    bool isUsable() const { return canBeUsed && !useOnPickup; }
    bool canDrop() const { return !noDrop; }
    bool isBag() const { return itemType == ItemType::Bag; }
    bool isFood() const { return itemType == ItemType::Food; }
    bool isStack() const { return maxStack > 1 && count > 1; }
    bool isKey() const { return !keyNames.empty(); }
    bool opensLock(const String& lockName) const;
    bool hasLinkedEntry() const { return linkedEntry != nullptr; }
    bool hasMagicRequirement(MagicRequirementType type) const;
    bool isUnidentified() const;
    bool hasOnlyPrefixes() const { return prefixCount >= 1 && suffixCount == 0; }
    bool hasOnlySuffixes() const { return suffixCount >= 1 && prefixCount == 0; }
    bool isSetOrBetter() const { return isSetOrBetterRarity(rarity); }
    bool isRepairable() const { return !crystal && !obsidian; }
    bool isBroken() const { return lost || (maxDurability > 0 && durability < 1); }
    bool isDurabilityLow() const;
    bool isArmor() const;
    bool isWeapon() const;
    bool isShield() const { return itemRequirement == ItemRequirementType::Shield; }
    bool isBow() const { return itemRequirement == ItemRequirementType::WeaponBow; }
    // Money entries count an amount, not a stack.
    bool isMoney() const;
    EquipedLocation getEquipLocation() const { return GameRules::getEquipLocationForItemType(itemType); }
    static EquipedLocation getPairedEquipLocation(EquipedLocation location);
    float getTimeOnGround() const;
    String getBasicTypeName() const;
    static DatabaseEntry* getRarityBaseEntry(DatabaseEntry* entry, ItemRarity rarity);
    DatabaseEntry* getBaseItemEntry() const { return getRarityBaseEntry(getEntry(), rarity); }
    int getSetBonusCount(const StatusEffectBase* effect) const;
    // The ItemLevel of the first modifier derived from base; -1 when none.
    int getModifierLevel(const DatabaseEntry* base) const;
    void setLinkedEntry(DatabaseEntry* entry);
    // The linked entry's Level plus the difficulty's monster level start.
    int getLinkedLevel() const;
    // The difficulty (a WorldDifficultyLevel) of the world the item lives
    // in; Normal where the side holding it knows no world.
    virtual int getWorldDifficulty() const { return 0; }
    String getDisplayName(bool decorated) const;
    void setLost(bool isLost) { lost = isLost; }
    void deleteStatusEffects();

    // ---- Modifiers and computed statistics ----
    static float spread(float value, float quality);
    static int spreadInt(int value, float quality);
    static float getLevelScaledValue(const DatabaseEntry* entry, const String& key, int level, float baseDefault = 0.0f,
                                     float perLevelDefault = 0.0f);
    static float rollModifierQuality();
    bool canApplyMagicModifier(DatabaseEntry* entry, bool forced) const;
    bool hasSkillConflict(const DatabaseEntry* entry, const String& key, const String& itemSkill) const;
    // A negative quality asks for a rolled one.
    bool addMagicModifier(DatabaseEntry* entry, float quality, bool forced);
    void updateRarityFromModifiers();
    void applyMagicModifiers();
    int rollHalfSpread(int value) const;
    // Reads armour, defence, speed and the physical damage of an entry at a level.
    void readBaseCombatValues(const DatabaseEntry* entry, int level, int& armorOut, int& defenseOut, float& speedOut,
                              int& minOut, int& maxOut) const;
    int getArmor() const;
    int getDefense() const;
    // Types 0..5, and 7 for the sum of them; 0 for any other.
    int getMinDamage(int type) const;
    int getMaxDamage(int type) const;
    float getAttackTime() const { return speed - speed * weaponSpeed; }
    float getDps() const;
    int getMaxDurability() const;
    void addBaseDamage(int minAmount, int maxAmount);
    void addDynamicStatChange(bool skip, DynamicStat stat, float* sum) const;
    float getDynamicStatMult(DynamicStat stat) const;

    // ---- Value and prices (copper) ----
    void invalidateValue() { value = tax = -1; }
    void computeValue() const;
    int getValue(bool withCount) const;
    float getBaseValue(float dps, int armorValue, int defenseValue) const;
    int getSellPrice() const;
    int getRepairCost() const;
    int getGamblePrice() const;
    bool isUpgradeFor(const InventoryOwner* user) const;
    void computeTax() const;
    int getTax() const;

    // ---- Requirements and slots ----
    bool meetsRequirements(const InventoryOwner* user, bool allowUnidentified) const;
    bool isRefusedInCursedMode(const InventoryOwner* user) const;
    bool isRefusedInPrimaDonnaMode(const InventoryOwner* user) const;
    static ItemSlotType getSlotType(int group, int slot);
    bool fitsSlotType(ItemSlotType type) const;
    bool canGoInSlotType(ItemSlotType type, const InventoryOwner* user, int group, int slot) const;
    bool canGoInSlot(int group, int slot, const InventoryOwner* user) const;
    bool isInContainerGroup() const;
    bool canEquipFromBag() const;

    // ---- The record ----
    void write(PackedData& stream, bool toFile) const;
    // False when the record was refused (the stream is then marked failed) or
    // names no definition: the caller discards the item.
    bool read(PackedData& stream, bool fromFile, int fileVersion);
    bool copyFrom(const ItemBase& other);
    // list holds the record's listed modifiers, in order.
    bool differsFromRecord(int entryId, const ItemModifier* list, int listed, int armorValue, int defenseValue,
                           int minValue, int maxValue) const;
    void rebuild(int entryId, const ItemModifier* list, int listed, int armorValue, int defenseValue, int minValue,
                 int maxValue);
    // The most random modifiers any rarity carries: the bound of a record.
    static int getMaxRecordModifiers();

    // ---- Fields ----
    Stats stats;                     // the item's own stat changes, by CharacterStat
    Array<float> dynamicStatChange;  // by DynamicStat
    Array<float> dynamicStatMult;
    Array<ItemModifier> modifiers;  // the definition's own first, random ones after
    String onUseSkill;
    String onHitSkill;
    float onHitSkillChance = 0.0f;
    int32_t onHitSkillLevel = 0;
    String whenHitSkill;
    float whenHitSkillChance = 0.0f;
    int32_t whenHitSkillLevel = 0;
    int32_t durability = 0;
    int32_t maxDurability = 0;       // before durabilityMult
    float damageChanceOnHit = 0.0f;  // fractions
    float damageChanceOnHardMiss = 0.0f;
    float damageChanceWhenHit = 0.0f;
    float damageChanceWhenSpecialHit = 0.0f;
    Array<MonsterArchetype*> enemyTypes;
    float enemyDamageMult = 0.0f;
    Array<MonsterArchetype*> friendTypes;
    float friendDamageMult = 0.0f;
    float lifeStealPerHit = 0.0f;
    float lifeStealPerKill = 0.0f;
    float manaStealPerHit = 0.0f;
    float manaStealPerKill = 0.0f;
    float manaStealPerBlock = 0.0f;
    String name;
    String desc;
    String qualityName;
    String baseName;
    bool canBeUsed = false;
    bool usedAutomatically = false;
    String textureName;
    int32_t size = 0;
    int32_t itemLevel = 0;
    int32_t levelRequirement = 1;
    int32_t egoLevelRequirement = 0;
    float modifierLevelRequirement = 0.0f;
    ItemRequirementType itemRequirement = ItemRequirementType::None;
    int32_t attributeRequirements[attributeCount] = {};
    ItemType itemType = ItemType::Other;
    ItemRarity rarity = ItemRarity::Normal;
    DatabaseEntry* itemSetEntry = nullptr;  // the set the item belongs to
    int32_t partialBonusCount = 0;
    StatusEffectBase* partialBonusEffect = nullptr;  // owned
    int32_t partialBonusCount2 = 0;
    StatusEffectBase* partialBonusEffect2 = nullptr;  // owned
    int32_t setItemCount = 0;
    StatusEffectBase* fullBonusEffect = nullptr;  // owned
    String prefixName;
    String suffixName;
    int32_t armor = 0;
    int32_t defense = 0;
    int32_t group = noGroup;
    int32_t slot = -1;
    bool identified = false;
    bool alwaysIdentified = false;
    int32_t suffixCount = 0;
    int32_t prefixCount = 0;
    String statusEffectName;
    StatusEffectBase* statusEffect = nullptr;          // owned
    StatusEffectBase* statusEffectPerLevel = nullptr;  // owned
    int32_t minHealthGain = 0;
    int32_t maxHealthGain = 0;
    int32_t minPowerGain = 0;
    int32_t maxPowerGain = 0;
    float healthGainPercent = 0.0f;
    float powerGainPercent = 0.0f;
    bool modifiersAllowed = true;
    bool teleportHome = false;
    int32_t minDamage[damageTypeCount] = {};
    int32_t maxDamage[damageTypeCount] = {};
    float damageMult = 0.0f;
    float minDamageMult = 0.0f;
    float maxDamageMult = 0.0f;
    float armorMult = 0.0f;
    float defenseMult = 0.0f;
    float durabilityMult = 0.0f;
    Array<MagicRequirementType> magicRequirements;
    mutable int32_t value = -1;  // cache; -1 when stale
    mutable int32_t tax = -1;    // cache; -1 when stale
    bool buyWithCrystals = false;
    int32_t count = 1;
    String dropSoundName;
    bool statusEffectUseLevel = false;
    float speed = 5.0f;  // seconds per attack
    float weaponSpeed = 0.0f;
    int32_t maxStack = 1;
    ItemTimer itemTimer = ItemTimer::None;
    float itemTimerTime = 0.0f;
    String attackSounds[attackSoundTypeCount];
    String textFile;
    bool alwaysMagic = false;
    bool noDrop = false;
    bool noStash = false;
    DatabaseEntry* linkedEntry = nullptr;
    MonsterArchetype* linkedArchetype = nullptr;
    bool canForceUse = false;
    float valueMult = 0.0f;
    Array<float> covenantMults;  // by CovenantMultiplierType; 1 = no change
    Color color;
    int32_t forcedItemSlot = 0;
    bool canSpawnOnVendor = true;
    String useEffectName;
    float useEffectTime = 0.0f;
    String useSoundName;
    String disappearSoundName;
    bool useOnPickup = false;
    bool useStatChanges = false;
    DatabaseEntry* nextItemInCycle = nullptr;
    Array<String> keyNames;
    bool gem = false;
    float spawnChance = 0.0f;
    bool randomDirection = false;
    bool disappear = false;
    bool fadeOnPickup = false;
    float timeOnGround = 0.0f;
    String pickupText;
    bool onlySpawnFromKills = false;
    bool lost = false;
    bool cursed = false;
    bool ego = false;
    bool crystal = false;
    bool obsidian = false;
    float baseValue = 0.0f;
    bool perLevelCost = false;
    float randomHalfSpread = 0.0f;
    float requirementsMult = 1.0f;
    String questName;
    bool startQuestOnDrop = false;
    bool canBeThrown = false;
    bool canBeFilled = false;
};

// A trade line's item is named by its inventory place, packed in one word so
// that server and client read the same value: group in bits 0-15, slot in bits 16-31.
inline int32_t packItemLocation(int group, int slot)
{
    return int32_t((uint32_t(slot) << 16) | (uint32_t(group) & 0xffffu));
}
inline void unpackItemLocation(int32_t value, int& group, int& slot)
{
    group = int(uint32_t(value) & 0xffffu);
    slot = int(uint32_t(value) >> 16);
}
