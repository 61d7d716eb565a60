#include "skills/SkillDefinition.h"

#include <cstdint>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// The entries the key's values name, in key order; names not found are left
// out, or kept as null slots with keepMissing.
void readEntryList(const DatabaseEntry& entry, const char* key, Array<DatabaseEntry*>& out, bool keepMissing)
{
    out.clear();
    Array<String> names;
    entry.getValues(key, names);
    Database* database = Database::instance();
    for (const String& name : names) {
        DatabaseEntry* found = database ? database->getEntry(name) : nullptr;
        if (found || keepMissing)
            out.push_back(found);
    }
}

uint32_t readStateMask(const DatabaseEntry& entry, const char* key)
{
    Array<String> names;
    entry.getValues(key, names);
    uint32_t mask = 0;
    for (const String& name : names)
        mask |= 1u << unsigned(entityStateFromName(name));
    return mask;
}

}  // namespace

SkillDefinition::SkillDefinition()
{
    StatChange.setCount(int(CharacterStat::Num));
    StatMult.setCount(int(CharacterStat::Num));
}

SkillDefinition::~SkillDefinition() { deleteStatusEffects(); }

void SkillDefinition::load(DatabaseEntry* entry)
{
    deleteStatusEffects();
    static_cast<SkillKeys&>(*this) = SkillKeys();
    StatChange.setCount(int(CharacterStat::Num));
    StatMult.setCount(int(CharacterStat::Num));
    perLevel = nullptr;
    enhancedSkills.clear();
    if (!entry)
        return;
    const DatabaseEntry& e = *entry;
    auto str = [&e](const char* key) { return e.getString(key); };
    auto flag = [&e](const char* key) { return e.getInt(key, 0) != 0; };
    auto whole = [&e](const char* key) { return e.getInt(key, 0); };
    auto num = [&e](const char* key) { return e.getFloat(key, 0.0f); };
    GameRules* rules = GameRules::instance();
    Database* database = Database::instance();

    Name = str("Name");
    Desc = str("Desc");
    BaseName = str("BaseName");
    TextureName = str("TextureName");
    SoundName = str("SoundName");
    SoundOnlyOnSuccess = flag("SoundOnlyOnSuccess");
    // Only a definition read earlier can be found: the per-level entry comes first.
    perLevel = rules ? rules->findSkill(str("PerLevel")) : nullptr;
    Power = num("Power");
    Stamina = whole("Stamina");
    PowerAdded = whole("PowerAdded");
    PowerAddedOnKill = flag("PowerAddedOnKill");
    NeedsEnemy = flag("NeedsEnemy");
    NeedsDeadBody = flag("NeedsDeadBody");
    NeedsFriend = flag("NeedsFriend");
    NeedsLockAbleObject = flag("NeedsLockAbleObject");
    Animation = str("Animation");
    CastingAnimation = str("CastingAnimation");
    Attack = flag("Attack");
    BasicAttack = flag("BasicAttack");
    MagicAttack = flag("MagicAttack");
    RequiredEnemyStatus = statusTypeFromName(str("RequiredEnemyStatus"));
    EnemyEvent = simpleEventFromName(str("EnemyEvent"));
    Projectile = str("Projectile");
    ProjectileExtra = str("ProjectileExtra");
    ProjMinDamage = num("ProjMinDamage");
    ProjMaxDamage = num("ProjMaxDamage");
    ProjDamageInflation = num("ProjDamageInflation");
    ProjRadiusMinDamage = num("ProjRadiusMinDamage");
    ProjRadiusMaxDamage = num("ProjRadiusMaxDamage");
    ProjRadiusDamageInflation = num("ProjRadiusDamageInflation");
    ProjDamageType = damageTypeFromName(str("ProjDamageType"));
    ProjRadius = num("ProjRadius");
    ProjNormalAttack = flag("ProjNormalAttack");
    ProjMagicAttack = flag("ProjMagicAttack");
    ProjPhysicalAttack = flag("ProjPhysicalAttack");
    ProjStatusEffect = flag("ProjStatusEffect");
    ProjStatusEffectChance = num("ProjStatusEffectChance");
    e.getIntValues("ProjAdditionalDir", ProjAdditionalDir);
    ProjExtras = num("ProjExtras");
    ProjEarthquake = num("ProjEarthquake");
    ProjectileOnKill = flag("ProjectileOnKill");
    TotalTime = num("TotalTime");
    Self = flag("Self");
    Heal = whole("Heal");
    HealPercent = num("HealPercent");
    Refresh = whole("Refresh");
    Explosion = flag("Explosion");
    if (Explosion) {
        ExplosionDamage = whole("ExplosionDamage");
        ExplosionRange = num("ExplosionRange");
        ExplosionDamageType = damageTypeFromName(str("ExplosionDamageType"));
    }
    Earthquake = num("Earthquake");
    SkillType_ = skillTypeFromName(str("SkillType"));
    BasePriority = num("BasePriority");
    SaveForToughEnemies = flag("SaveForToughEnemies");
    CombatOnly = flag("CombatOnly");
    MinRange = num("MinRange");
    MaxRange = num("MaxRange");
    LineOfSightDegrees = num("LineOfSightDegrees");
    MinMorale = num("MinMorale");
    MaxMorale = num("MaxMorale");
    MinHealthPercent = num("MinHealthPercent");
    MaxHealthPercent = num("MaxHealthPercent");
    readStatusEffect(str("StatusEffect"), statusEffect, statusEffectPerLevel);
    StatusEffectChance = num("StatusEffectChance");
    DamagePerExtraRage = num("DamagePerExtraRage");
    MinDamage = num("MinDamage");
    MaxDamage = num("MaxDamage");
    DamageInflation = num("DamageInflation");
    DamageType_ = damageTypeFromName(str("DamageType"));
    ExtraEnemies = whole("ExtraEnemies");
    AllEnemies = flag("AllEnemies");
    VictimMustMove = flag("VictimMustMove");
    AllAllies = flag("AllAllies");
    AllPets = flag("AllPets");
    AllObjects = flag("AllObjects");
    HateChange = num("HateChange");
    SilentHateChange = num("SilentHateChange");
    ReduceAllHate = num("ReduceAllHate");
    RandomHateVictim = flag("RandomHateVictim");
    UseAllRage = flag("UseAllRage");
    Interrupt = flag("Interrupt");
    AlwaysWorks = flag("AlwaysWorks");
    DontLookAtTarget = flag("DontLookAtTarget");
    RequiredEntityStateOne = readStateMask(e, "RequiredEntityState-One");
    RequiredEntityStateAll = readStateMask(e, "RequiredEntityState-All");
    ReuseTime = num("ReuseTime");
    UseCheckTime = num("UseCheckTime");
    UseCheckChance = num("UseCheckChance");
    DispelEffectName = str("DispelEffectName");
    DispelEffectStrength = whole("DispelEffectStrength");
    CureEffectName = str("CureEffectName");
    {
        Array<String> names;
        e.getValues("CureEffectDamageType", names);
        for (const String& name : names)
            CureEffectDamageType.push_back(damageTypeFromName(name));
    }
    CureEffectStrength = num("CureEffectStrength");
    AlertFaction = str("AlertFaction");
    AlertHateMult = num("AlertHateMult");
    MoraleChange = num("MoraleChange");
    MoraleFaction = str("MoraleFaction");
    MoraleEveryone = flag("MoraleEveryone");
    Blink = flag("Blink");
    BlinkMinDist = num("BlinkMinDist");
    BlinkMaxDist = num("BlinkMaxDist");
    Teleport = flag("Teleport");
    TeleportDown = flag("TeleportDown");
    TeleportDownMinLevels = whole("TeleportDownMinLevels");
    TeleportDownMaxLevels = whole("TeleportDownMaxLevels");
    TeleportRandom = flag("TeleportRandom");
    TargetEffect = str("TargetEffect");
    AreaEffect = str("AreaEffect");
    EffectTime = num("EffectTime");
    // A negative cost would pay the player for raising the skill.
    BaseCost = key_table::readIntInRange(e, "BaseCost", 0, definition_limits::maxSkillCost);
    CostIncreasePerLevel = key_table::readIntInRange(e, "CostIncreasePerLevel", 0, definition_limits::maxSkillCost);
    StopAttacking = flag("StopAttacking");
    using definition_limits::maxSummonsPerUse;
    MonstersToSpawn = key_table::readIntInRange(e, "MonstersToSpawn", 0, maxSummonsPerUse);
    MinMonstersToSpawn = key_table::readIntInRange(e, "MinMonstersToSpawn", 0, maxSummonsPerUse);
    MaxMonstersToSpawn = key_table::readIntInRange(e, "MaxMonstersToSpawn", 0, maxSummonsPerUse);
    // The monster choice matters only to a skill that summons.
    if (MonstersToSpawn > 0 || MaxMonstersToSpawn > 0) {
        readEntryList(e, "MonsterArchetype", MonsterArchetype, false);
        const String& typeName = str("MonsterType");
        if (!typeName.empty())
            MonsterType = database ? database->getEntry(typeName) : nullptr;
        const String& minRarity = str("MinMonsterRarity");
        MinMonsterRarity = minRarity.empty() ? MonsterRarity::Normal : monsterRarityFromName(minRarity);
        const String& maxRarity = str("MaxMonsterRarity");
        MaxMonsterRarity = maxRarity.empty() ? MonsterRarity::Legend : monsterRarityFromName(maxRarity);
    }
    MonsterStatusEffect = str("MonsterStatusEffect");
    readStatusEffect(MonsterStatusEffect, monsterStatusEffectData, monsterStatusEffectPerLevel);
    MonsterNoSave = flag("MonsterNoSave");
    MonsterAddAsFollower = flag("MonsterAddAsFollower");
    MonsterTimeLimit = num("MonsterTimeLimit");
    MonsterLevel = num("MonsterLevel");
    MonsterLevelPerUserLevel = num("MonsterLevelPerUserLevel");
    MonsterMaxCount = num("MonsterMaxCount");
    MonsterSpawnAtMouse = flag("MonsterSpawnAtMouse");
    MonsterResurrect = flag("MonsterResurrect");
    MarkAsPet = flag("MarkAsPet");
    readEntryList(e, "DespawnMonsterType", DespawnMonsterType, true);
    SpawnObject = str("SpawnObject");
    SpawnObjectTime = num("SpawnObjectTime");
    SpawnFromBaseItemType = str("SpawnFromBaseItemType");
    for (int t = 0; t < damageTypeCount; ++t)
        DamageMult[size_t(t)] = e.getFloat("DamageMult" + damageTypeName(DamageType(t)), 0.0f);
    DamageMultAll = num("DamageMultAll");
    {
        Array<String> names;
        e.getValues("ItemRequirement", names);
        for (const String& name : names)
            ItemRequirement.push_back(itemRequirementTypeFromName(name));
        e.getValues("WeaponType", names);
        for (const String& name : names)
            WeaponType.push_back(itemRequirementTypeFromName(name));
    }
    RequiresShield = flag("RequiresShield");
    StatReq = characterStatFromName(str("StatReq"));
    PointsReq = key_table::readIntInRange(e, "PointsReq", 0, INT32_MAX);
    MaxSkillLevel = whole("MaxSkillLevel");
    StartingSkillLevel = whole("StartingSkillLevel");
    Steal = whole("Steal");
    for (int s = 0; s < int(CharacterStat::Num); ++s) {
        const String name = characterStatToName(CharacterStat(s));
        const String change = "StatChange" + name;
        if (e.hasValue(change))
            StatChange.setStat(s, e.getInt(change, 0));
        const String mult = "StatMult" + name;
        if (e.hasValue(mult))
            StatMult.setStat(s, int(e.getFloat(mult, 0.0f) * 1000.0f));  // thousandths, toward zero
    }
    for (int d = 0; d < dynamicStatCount; ++d) {
        const String name = dynamicStatToName(DynamicStat(d));
        DynamicStatChange[size_t(d)] = e.getFloat("DynamicStatChange" + name, 0.0f);
        DynamicStatMult[size_t(d)] = e.getFloat("DynamicStatMult" + name, 0.0f);
        DefendingDynamicStatChange[size_t(d)] = e.getFloat("DefendingDynamicStatChange" + name, 0.0f);
        DefendingDynamicStatMult[size_t(d)] = e.getFloat("DefendingDynamicStatMult" + name, 0.0f);
    }
    StatChangePerAttributeChange = num("StatChangePerAttributeChange");
    StatChangePerAttributeStat = characterStatFromName(str("StatChangePerAttributeStat"));
    StatChangePerAttributeAttribute = characterStatFromName(str("StatChangePerAttributeAttribute"));
    Passive = flag("Passive");
    readEntryList(e, "EnhanceStatusEffect", EnhanceStatusEffect, false);
    ReverseProjectile = flag("ReverseProjectile");
    Linked = str("Linked");
    LinkedEnd = flag("LinkedEnd");
    HaltsPowerDrop = flag("HaltsPowerDrop");
    ProjectileDamage = flag("ProjectileDamage");
    RadiusDamage = flag("RadiusDamage");
    BasicSkill = flag("BasicSkill");
    HardCodedLocation = flag("HardCodedLocation");
    CanAutoAttack = flag("CanAutoAttack");
    WindDistance = num("WindDistance");
    WindPower = num("WindPower");
    ShutDoorDistance = num("ShutDoorDistance");
    LockDoorDistance = num("LockDoorDistance");
    Unhide = flag("Unhide");
    Hide = flag("Hide");
    IdentifyAll = flag("IdentifyAll");
    RepairAll = flag("RepairAll");
    Suicide = flag("Suicide");
    ShowAttackTime = flag("ShowAttackTime");
    ShowSkillHint = flag("ShowSkillHint");
    NoAttackers = flag("NoAttackers");
    NoiseRange = num("NoiseRange");
    ComparePointsMult = num("ComparePointsMult");
    TurnLeft = flag("TurnLeft");
    TurnRight = flag("TurnRight");
    StatusEffectOnSelf = flag("StatusEffectOnSelf");
    ChangePowerupTries = whole("ChangePowerupTries");
    UpgradeItemType = itemTypeFromName(str("UpgradeItemType"));
    {
        const String& itemName = str("AddItemInList");
        AddItemInList = database && !itemName.empty() ? database->getEntry(itemName) : nullptr;
    }
    ApplyStatsOnIncrease = flag("ApplyStatsOnIncrease");
    WaitForAnim = flag("WaitForAnim");
    LowPriority = flag("LowPriority");
    TryToDisappear = flag("TryToDisappear");
    PowerGainOnHit = num("PowerGainOnHit");
    PowerGainOnCriticalHit = num("PowerGainOnCriticalHit");
    PowerGainOnCrushingBlow = num("PowerGainOnCrushingBlow");
    PowerGainOnDeepWounds = num("PowerGainOnDeepWounds");
    PowerGainWhenHit = num("PowerGainWhenHit");
    PowerGainWhenBlock = num("PowerGainWhenBlock");
    PowerGainWhenParry = num("PowerGainWhenParry");
    PowerGainOnKill = num("PowerGainOnKill");
    DestroysBody = flag("DestroysBody");
    TargetMustBeEdible = flag("TargetMustBeEdible");
    SuccessChance = num("SuccessChance");
    EffectCancelEffect = str("EffectCancelEffect");
    Spell = flag("Spell");
    StandStillToCast = flag("StandStillToCast");
    UseMousePosition = flag("UseMousePosition");
    CheckMousePosition = flag("CheckMousePosition");
    ClearEnemies = flag("ClearEnemies");
    MinCharLevel = whole("MinCharLevel");
}

void SkillDefinition::linkSkills()
{
    enhancedSkills.clear();
    const DatabaseEntry* entry = getEntry();
    GameRules* rules = GameRules::instance();
    if (!entry || !rules)
        return;
    Array<String> names;
    entry->getValues("Skill", names);
    for (const String& name : names)
        if (SkillDefinition* skill = rules->findSkill(name))
            enhancedSkills.push_back(skill);
}

void SkillDefinition::readStatusEffect(const String& name, StatusEffectBase*& data, StatusEffectBase*& dataPerLevel)
{
    data = nullptr;
    dataPerLevel = nullptr;
    if (name.empty())
        return;
    Database* database = Database::instance();
    // Set up at level 1 with no source: these serve descriptions and tests.
    data = new StatusEffectBase();
    data->setup(database ? database->getEntry(name) : nullptr, 1);
    if (DatabaseEntry* perLevelEntry = data->getPerLevelEntry()) {
        dataPerLevel = new StatusEffectBase();
        dataPerLevel->setup(perLevelEntry, 1);
    }
}

void SkillDefinition::deleteStatusEffects()
{
    delete statusEffect;
    delete statusEffectPerLevel;
    delete monsterStatusEffectData;
    delete monsterStatusEffectPerLevel;
    statusEffect = nullptr;
    statusEffectPerLevel = nullptr;
    monsterStatusEffectData = nullptr;
    monsterStatusEffectPerLevel = nullptr;
}
