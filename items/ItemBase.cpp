#include "items/ItemBase.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "items/InventoryOwner.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// The attribute requirement keys, built once.
struct RequirementKeys {
    String base[ItemBase::attributeCount];
    String perLevel[ItemBase::attributeCount];
    String attackSound[attackSoundTypeCount];

    RequirementKeys()
    {
        for (int a = 0; a < ItemBase::attributeCount; ++a) {
            const String name = characterStatToName(CharacterStat(int(CharacterStat::Strength) + a));
            base[a] = name + "ReqBase";
            perLevel[a] = name + "ReqPerLevel";
        }
        for (int t = 0; t < attackSoundTypeCount; ++t)
            attackSound[t] = "AttackSound" + attackSoundTypeNames().numToName(AttackSoundType(t));
    }
};

const RequirementKeys& requirementKeys()
{
    static const RequirementKeys keys;
    return keys;
}

StatusEffectBase* makeEffect(const String& name, int level)
{
    StatusEffectBase* effect = new StatusEffectBase();
    Database* database = Database::instance();
    effect->setup(database && !name.empty() ? database->getEntry(name) : nullptr, level);
    return effect;
}

int floorToInt(double value)
{
    value = std::floor(value);
    if (!(value == value))
        return 0;
    return value <= -2147483648.0 ? INT32_MIN : value >= 2147483647.0 ? INT32_MAX : int(value);
}

}  // namespace

ItemBase::ItemBase()
{
    stats.setCount(statCount);
    dynamicStatChange.assign(dynamicStatCount, 0.0f);
    dynamicStatMult.assign(dynamicStatCount, 0.0f);
    covenantMults.assign(covenantMultiplierTypeCount, 1.0f);
    resetStats();
}

ItemBase::~ItemBase()
{
    deleteStatusEffects();
}

void ItemBase::deleteStatusEffects()
{
    delete statusEffect;
    delete statusEffectPerLevel;
    delete partialBonusEffect;
    delete partialBonusEffect2;
    delete fullBonusEffect;
    statusEffect = statusEffectPerLevel = partialBonusEffect = partialBonusEffect2 = fullBonusEffect = nullptr;
}

void ItemBase::resetStats()
{
    stats.setAll(0);
    std::fill(dynamicStatChange.begin(), dynamicStatChange.end(), 0.0f);
    std::fill(dynamicStatMult.begin(), dynamicStatMult.end(), 0.0f);
    modifiers.clear();
    onHitSkillChance = whenHitSkillChance = 0.0f;
    onHitSkillLevel = whenHitSkillLevel = 0;
    durability = maxDurability = 0;
    enemyTypes.clear();
    enemyDamageMult = 0.0f;
    friendTypes.clear();
    friendDamageMult = 0.0f;
    lifeStealPerHit = lifeStealPerKill = manaStealPerHit = manaStealPerKill = manaStealPerBlock = 0.0f;
    canBeUsed = false;
    size = 0;
    levelRequirement = 1;
    egoLevelRequirement = 0;
    itemRequirement = ItemRequirementType::None;
    itemType = ItemType::Other;
    rarity = ItemRarity::Normal;
    itemSetEntry = nullptr;
    partialBonusCount = partialBonusCount2 = 0;
    deleteStatusEffects();
    prefixName.clear();
    suffixName.clear();
    prefixCount = suffixCount = 0;
    armor = defense = 0;
    identified = alwaysIdentified = false;
    minHealthGain = maxHealthGain = minPowerGain = maxPowerGain = 0;
    healthGainPercent = powerGainPercent = 0.0f;
    modifiersAllowed = true;
    teleportHome = false;
    for (int t = 0; t < damageTypeCount; ++t)
        minDamage[t] = maxDamage[t] = 0;
    damageMult = minDamageMult = maxDamageMult = armorMult = defenseMult = durabilityMult = 0.0f;
    value = tax = -1;
    count = 1;
    statusEffectUseLevel = false;
    speed = 5.0f;
    weaponSpeed = 0.0f;
    maxStack = 1;
    alwaysMagic = noDrop = false;
    linkedEntry = nullptr;
    linkedArchetype = nullptr;
    canForceUse = false;
    std::fill(covenantMults.begin(), covenantMults.end(), 1.0f);
    canSpawnOnVendor = true;
    timeOnGround = 0.0f;
    lost = cursed = ego = crystal = obsidian = false;
    requirementsMult = 1.0f;
}

void ItemBase::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    const RequirementKeys& keys = requirementKeys();
    Database* database = Database::instance();

    textureName = entry->getString("TextureName");
    if (const ColorSystem* colors = ColorSystem::instance())
        color = colors->parseColor(entry->getString("Color"));
    dropSoundName = entry->getString("DropSoundName");
    name = entry->getString("Name");
    desc = entry->getString("Desc");
    qualityName = entry->getString("QualityName");

    itemLevel = entry->getInt("ItemLevel");
    itemType = itemTypeFromName(entry->getString("ItemType"));
    canBeUsed = entry->getBool("CanBeUsed");
    usedAutomatically = entry->getBool("UsedAutomatically");

    statusEffectName = entry->getString("StatusEffect");
    statusEffectUseLevel = entry->getBool("StatusEffectUseLevel");
    deleteStatusEffects();
    if (!statusEffectName.empty()) {
        statusEffect = makeEffect(statusEffectName, statusEffectUseLevel ? itemLevel : 1);
        if (DatabaseEntry* perLevel = statusEffect->getPerLevelEntry()) {
            statusEffectPerLevel = new StatusEffectBase();
            statusEffectPerLevel->setup(perLevel, 1);
        }
    }

    const float level = float(itemLevel);
    minHealthGain = floorToInt(entry->getFloat("MinHealthGainBase") + entry->getFloat("MinHealthGainPerLevel") * level);
    maxHealthGain = floorToInt(entry->getFloat("MaxHealthGainBase") + entry->getFloat("MaxHealthGainPerLevel") * level);
    healthGainPercent = entry->getFloat("HealthGainPercent");
    powerGainPercent = entry->getFloat("PowerGainPercent");
    minPowerGain = floorToInt(entry->getFloat("MinPowerGainBase") + entry->getFloat("MinPowerGainPerLevel") * level);
    maxPowerGain = floorToInt(entry->getFloat("MaxPowerGainBase") + entry->getFloat("MaxPowerGainPerLevel") * level);

    itemRequirement = itemRequirementTypeFromName(entry->getString("ItemRequirement"));
    for (int a = 0; a < attributeCount; ++a)
        attributeRequirements[a] = floorToInt(level * entry->getFloat(keys.perLevel[a]) + entry->getFloat(keys.base[a]));

    if (entry->getBool("LevelRequirement"))
        levelRequirement = floorToInt(double(itemLevel) + double(entry->getInt("LevelRequirementDiff")));
    else
        levelRequirement = entry->getInt("MinLevel");
    if (levelRequirement < 0)
        levelRequirement = 0;

    modifierLevelRequirement = entry->getFloat("ModifierLevelRequirement");
    modifiersAllowed = entry->getBool("ModifiersAllowed");
    size = entry->getInt("Size");
    teleportHome = entry->getBool("TeleportHome");

    if (entry->getBool("Unique"))
        rarity = ItemRarity::Unique;
    if (entry->getBool("Artifact"))
        rarity = ItemRarity::Artifact;
    if (entry->getBool("Legendary"))
        rarity = ItemRarity::Legendary;

    const String setName = entry->getString("Set");
    if (!setName.empty()) {
        itemSetEntry = database ? database->getEntry(setName) : nullptr;
        if (itemSetEntry) {
            partialBonusCount = itemSetEntry->getInt("PartialBonusCount");
            const String partial = itemSetEntry->getString("PartialBonusStatusEffect");
            if (!partial.empty())
                partialBonusEffect = makeEffect(partial, 1);
            partialBonusCount2 = itemSetEntry->getInt("PartialBonusCount2");
            const String partial2 = itemSetEntry->getString("PartialBonusStatusEffect2");
            if (!partial2.empty())
                partialBonusEffect2 = makeEffect(partial2, 1);
            Array<String> pieces;
            itemSetEntry->getValues("Item", pieces);
            setItemCount = pieces.count();
            const String full = itemSetEntry->getString("FullBonusStatusEffect");
            if (!full.empty())
                fullBonusEffect = makeEffect(full, 1);
            rarity = ItemRarity::Set;
        }
    }

    alwaysMagic = entry->getBool("AlwaysMagic");
    // Lists are read afresh: a rebuilt item reads its entry again.
    magicRequirements.clear();
    keyNames.clear();
    Array<String> names;
    entry->getValues("MagicRequirement", names);
    for (const String& requirement : names)
        magicRequirements.push_back(magicRequirementTypeFromName(requirement));

    // Fixed modifiers sit in the middle of their spreads and skip the permission checks.
    Array<DatabaseEntry*> fixed;
    entry->getEntryValues("MagicModifier", fixed);
    for (DatabaseEntry* modifier : fixed)
        addMagicModifier(modifier, 0.5f, true);

    maxStack = entry->getInt("MaxStack");
    itemTimer = itemTimerNames().nameToNum(entry->getString("ItemTimer"));
    itemTimerTime = entry->getFloat("ItemTimerTime");
    for (int t = 0; t < attackSoundTypeCount; ++t)
        attackSounds[t] = entry->getString(keys.attackSound[t]);
    textFile = entry->getString("TextFile");
    noDrop = entry->getBool("NoDrop");
    noStash = entry->getBool("NoStash");
    canForceUse = entry->getBool("CanForceUse");
    valueMult = entry->getFloat("ValueMult");

    const DatabaseEntry* baseEntry = isSetOrBetter() ? getBaseItemEntry() : nullptr;
    baseName = baseEntry ? baseEntry->getString("Name") : name;

    readBaseCombatValues(entry, itemLevel, armor, defense, speed, minDamage[0], maxDamage[0]);

    // Durability wears by whole points: held to a range after the per-level sum.
    maxDurability = key_table::holdInt(
        *entry, "DurabilityBase",
        floorToInt(double(entry->getInt("DurabilityBase")) + level * entry->getFloat("DurabilityPerLevel")), 0,
        int(definition_limits::maxItemAmount));
    damageChanceOnHit = entry->getFloat("DamageChanceOnHit") / 100.0f;
    damageChanceOnHardMiss = entry->getFloat("DamageChanceOnHardMiss") / 100.0f;
    damageChanceWhenHit = entry->getFloat("DamageChanceWhenHit") / 100.0f;
    damageChanceWhenSpecialHit = entry->getFloat("DamageChanceWhenSpecialHit") / 100.0f;

    forcedItemSlot = entry->getInt("ForcedItemSlot");
    alwaysIdentified = entry->getBool("AlwaysIdentified");
    canSpawnOnVendor = entry->getBool("CanSpawnOnVendor");
    useEffectName = entry->getString("UseEffectName");
    useEffectTime = entry->getFloat("UseEffectTime");
    useSoundName = entry->getString("UseSoundName");
    disappearSoundName = entry->getString("DisappearSoundName");
    useOnPickup = entry->getBool("UseOnPickup");
    useStatChanges = entry->getBool("UseStatChanges");
    onUseSkill = entry->getString("OnUseSkill");
    onHitSkill = entry->getString("OnHitSkill");
    whenHitSkill = entry->getString("WhenHitSkill");
    const String next = entry->getString("NextItemInCycle");
    nextItemInCycle = database && !next.empty() ? database->getEntry(next) : nullptr;
    Array<String> locks;
    entry->getValues("KeyName", locks);
    for (const String& lock : locks)
        keyNames.push_back(lock);
    gem = entry->getBool("Gem");
    spawnChance = entry->getFloat("SpawnChance");
    randomDirection = entry->getBool("RandomDirection");
    disappear = entry->getBool("Disappear");
    fadeOnPickup = entry->getBool("FadeOnPickup");
    timeOnGround = entry->getFloat("TimeOnGround");
    pickupText = entry->getString("PickupText");
    onlySpawnFromKills = entry->getBool("OnlySpawnFromKills");
    baseValue = entry->getFloat("BaseValue");
    perLevelCost = entry->getBool("PerLevelCost");
    randomHalfSpread = entry->getFloat("RandomHalfSpread");
    questName = entry->getString("QuestName");
    startQuestOnDrop = entry->getBool("StartQuestOnDrop");
    canBeThrown = entry->getBool("CanBeThrown");
    canBeFilled = entry->getBool("CanBeFilled");
}

void ItemBase::readBaseCombatValues(const DatabaseEntry* entry, int level, int& armorOut, int& defenseOut,
                                    float& speedOut, int& minOut, int& maxOut) const
{
    armorOut = defenseOut = minOut = maxOut = 0;
    speedOut = 0.0f;
    if (!entry)
        return;
    const float at = float(level);
    const GameRules* rules = GameRules::instance();
    if (entry->getBool("AutoCalculateArmor")) {
        const float base = rules ? rules->getBalanceBase(itemRequirement) : 0.0f;
        const float perLevel = rules ? rules->getBalancePerLevel(itemRequirement) : 0.0f;
        const float piece = rules ? rules->getArmorPiecePercent(itemType) : 0.0f;
        const double raised = std::ceil(double(piece * (at * perLevel + base)));
        armorOut = floorToInt(raised);
    } else {
        armorOut = floorToInt(at * entry->getFloat("ArmorPerLevel") + entry->getFloat("ArmorBase"));
    }
    defenseOut = floorToInt(at * entry->getFloat("DefensePerLevel") + entry->getFloat("DefenseBase"));
    // Speed, damage, armour and defence become whole points of sums over the
    // equipment: each is finite and held to a range before it is one.
    using definition_limits::maxItemAmount;
    const int most = int(maxItemAmount);
    armorOut = key_table::holdInt(*entry, "ArmorBase", armorOut, -most, most);
    defenseOut = key_table::holdInt(*entry, "DefenseBase", defenseOut, -most, most);
    speedOut = key_table::readFloatInRange(*entry, "Speed", 0.0f, definition_limits::maxItemSpeed);
    // The database gives damage per second; the item keeps damage per attack.
    auto damage = [&](const char* baseKey, const char* perLevelKey) {
        const float perAttack = (entry->getFloat(baseKey) + at * entry->getFloat(perLevelKey)) * speedOut;
        return key_table::holdInt(*entry, baseKey, floorToInt(perAttack), 0, most);
    };
    minOut = damage("MinDamageBase", "MinDamagePerLevel");
    maxOut = damage("MaxDamageBase", "MaxDamagePerLevel");
}

float ItemBase::getCovenantMult(CovenantMultiplierType type) const
{
    const int index = int(type);
    return index >= 0 && index < covenantMults.count() ? covenantMults[size_t(index)] : 1.0f;
}

const String& ItemBase::getAttackSoundName(AttackSoundType type) const
{
    static const String none;
    const int index = int(type);
    return index >= 0 && index < attackSoundTypeCount ? attackSounds[index] : none;
}

bool ItemBase::opensLock(const String& lockName) const
{
    for (const String& key : keyNames)
        if (strcasecmp(key.c_str(), lockName.c_str()) == 0)
            return true;
    return false;
}

bool ItemBase::hasMagicRequirement(MagicRequirementType type) const
{
    if (type == MagicRequirementType::None)
        return true;
    if (type == MagicRequirementType::Durability && maxDurability >= 1)
        return true;
    for (MagicRequirementType offered : magicRequirements)
        if (offered == type)
            return true;
    return false;
}

bool ItemBase::isUnidentified() const
{
    return !identified && !alwaysIdentified && (prefixCount > 0 || suffixCount > 0);
}

bool ItemBase::isDurabilityLow() const
{
    const int maximum = getMaxDurability();
    return maximum != 0 && float(durability) / float(maximum) < 0.25f;
}

bool ItemBase::isArmor() const
{
    const int r = int(itemRequirement);
    return (r >= int(ItemRequirementType::ArmorCloth) && r <= int(ItemRequirementType::ArmorPlate)) ||
           itemRequirement == ItemRequirementType::Cape;
}

bool ItemBase::isWeapon() const
{
    const int r = int(itemRequirement);
    return r >= int(ItemRequirementType::WeaponDagger) && r <= int(ItemRequirementType::WeaponBow);
}

bool ItemBase::isMoney() const
{
    const DatabaseEntry* entry = getEntry();
    return entry && entry->getType() == DatabaseEntryType::Money;
}

EquipedLocation ItemBase::getPairedEquipLocation(EquipedLocation location)
{
    switch (location) {
    case EquipedLocation::Ring1: return EquipedLocation::Ring2;
    case EquipedLocation::Jewelry1: return EquipedLocation::Jewelry2;
    case EquipedLocation::HandPrimary: return EquipedLocation::HandSecondary;
    default: return EquipedLocation::None;
    }
}

float ItemBase::getTimeOnGround() const
{
    if (timeOnGround != 0.0f)
        return timeOnGround;
    const GameRules* rules = GameRules::instance();
    return rules ? rules->BaseItemTimeOnGround * rules->getItemRarityTimeOnGroundMult(rarity) : 0.0f;
}

String ItemBase::getBasicTypeName() const
{
    static const char* const names[] = {
        "BasicTypeClothArmor", "BasicTypeLeatherArmor", "BasicTypeMailArmor",   "BasicTypePlateArmor",
        "BasicTypeDagger",     "BasicTypeAxe",          "BasicTypeAxeTwoHanded", "BasicTypeSword",
        "BasicTypeSwordTwoHanded", "BasicTypeMace",     "BasicTypeMaceTwoHanded", "BasicTypeStaff",
        "BasicTypeBow",        "BasicTypeShield",       "BasicTypeCape",
    };
    const int index = int(itemRequirement) - int(ItemRequirementType::ArmorCloth);
    if (index < 0 || index >= int(sizeof(names) / sizeof(names[0])))
        return String();
    return "$$" + String(names[index]) + "$$";
}

DatabaseEntry* ItemBase::getRarityBaseEntry(DatabaseEntry* entry, ItemRarity rarity)
{
    int steps = 0;
    switch (rarity) {
    case ItemRarity::Set:
    case ItemRarity::Unique: steps = 1; break;
    case ItemRarity::Artifact: steps = 2; break;
    case ItemRarity::Legendary: steps = 3; break;
    default: break;
    }
    for (int i = 0; i < steps && entry && entry->getBase(); ++i)
        entry = entry->getBase();
    return entry;
}

int ItemBase::getSetBonusCount(const StatusEffectBase* effect) const
{
    if (!effect)
        return 0;
    const DatabaseEntry* entry = effect->getEntry();
    if (partialBonusEffect && entry == partialBonusEffect->getEntry())
        return partialBonusCount;
    if (partialBonusEffect2 && entry == partialBonusEffect2->getEntry())
        return partialBonusCount2;
    if (fullBonusEffect && entry == fullBonusEffect->getEntry())
        return setItemCount;
    return 0;
}

int ItemBase::getModifierLevel(const DatabaseEntry* base) const
{
    for (const ItemModifier& modifier : modifiers)
        if (modifier.entry && (modifier.entry == base || modifier.entry->inheritsFrom(base)))
            return modifier.entry->getInt("ItemLevel");
    return -1;
}

void ItemBase::setLinkedEntry(DatabaseEntry* entry)
{
    linkedEntry = entry;
    linkedArchetype = nullptr;
    const GameRules* rules = GameRules::instance();
    if (entry && rules && entry->getType() == DatabaseEntryType::MonsterType)
        linkedArchetype = rules->findMonsterArchetype(entry->getString("Archetype"));
}

int ItemBase::getLinkedLevel() const
{
    const int level = linkedEntry ? linkedEntry->getInt("Level") : 0;
    const GameRules* rules = GameRules::instance();
    const WorldDifficultyLevel difficulty = WorldDifficultyLevel(getWorldDifficulty());
    const int start = rules ? rules->getDifficultyMonsterLevelStart(difficulty) : 0;
    return int(std::clamp<int64_t>(int64_t(level) + start, INT32_MIN, INT32_MAX));
}

String ItemBase::getDisplayName(bool decorated) const
{
    if (!decorated)
        return name;
    const GameRules* rules = GameRules::instance();
    String text = rules ? rules->getItemNameColor(rarity, itemType, getEntry()) : String();
    const bool affixed = rarity == ItemRarity::Common || rarity == ItemRarity::Uncommon;
    if (affixed && !prefixName.empty())
        text += prefixName + " ";
    if (rarity == ItemRarity::Normal && !qualityName.empty())
        text += "$$" + qualityName + "$$ ";
    text += name;
    if (affixed && !suffixName.empty())
        text += " " + suffixName;
    text += ColorSystem::getColorCode(ColorType::Pop);
    if (cursed)
        text += " $$ItemCursed$$";
    if (ego)
        text += " $$ItemEgo$$";
    return text;
}
