// The game rules object: its life, the name tables, the version check, the
// item variants and the loading of every definition list.

#include "rules/GameRules.h"

#include <cstdlib>

#include "ai/Activity.h"
#include "ai/Crime.h"
#include "ai/Personality.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "platform/PlatformSystem.h"
#include "quests/QuestDefinition.h"
#include "rules/Attachment.h"
#include "rules/CharacterClass.h"
#include "rules/CovenantDefinition.h"
#include "rules/CovenantTrait.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterBaseInfo.h"
#include "rules/MonsterType.h"
#include "rules/NpcChat.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillTree.h"

// Builds the one shared rules object and fills its lists from the database. create stores the
// object and then runs loadDefinitions, which checks the version, adds item variants to the
// database and turns entries into records, one list after another. The order matters: item
// variants come before the record loaders, and monster data comes after the classes because it is
// sized by them. Records sit in database order, so an entry's place there decides its index. The
// lists own their records, which the destructor frees, and the loaders append without clearing, so
// loading is meant to run once per object.
GameRules* GameRules::instance_ = nullptr;
// Used in two ways by checkVersion: as text against the database's "Version", and as a number
// against each "ExpansionMinVersion". A new value has to suit both comparisons.
const char* const GameRules::programVersion = "1.025";

namespace {

// clang-format off
const String itemValueTypeNames[itemValueTypeCount] = {
    "BagSlot", "Dps", "Armor", "Defense", "HealthGain",
    "PowerGain", "Attribute", "Resistance", "Attack", "Power",
    "MaxPower", "MaxHealth", "HealthRegen", "PowerRegen", "Movement",
    "HealthChangeOverTime", "PowerChangeOverTime", "TwoHanded", "Influence", "Taxes",
    "Lifestone", "Diplomacy", "TemporaryAttribute", "TemporaryResistance", "TemporaryMagicChance",
    "Training", "GuardLevel", "GuardLevelTax", "ExtraMoney", "ItemsChance",
    "MagicChance", "LightIntensity", "DurabilityMult", "RequirementsMult", "Perception",
    "Enemy", "Friend", "ArmorPiercing", "CriticalHit", "CrushingBlow",
    "StunningBlow", "DeepWounds", "CastTime", "DisarmTrap", "AttributeBuyBack",
    "MaxStamina",
};

// clang-format on
// Fills one table: value i gets names[i].
template <typename T, size_t N>
void fillNames(EnumNames<T>& table, const char* label, T unknown, const char* const (&names)[N])
{
    // The table size comes from the length of the array, so a name that is left out shortens the
    // table instead of leaving a visible gap.
    table.setup(label, int(N), unknown);
    for (size_t i = 0; i < N; ++i)
        table.set(T(int(i)), names[i]);
}

// Every record of one entry type, in database order, through setEntry.
template <typename R>
void loadRecords(DatabaseEntryType type, Array<R*>& out)
{
    // Without a database the list stays as it was, and the caller sees no error.
    Database* database = Database::instance();
    if (!database)
        return;
    for (DatabaseEntry* entry = database->getFirstEntryOfType(type); entry;
         entry = database->getNextEntryOfType(entry)) {
        // The list takes ownership; the pointer is freed later by deleteMembers in the destructor.
        // Nothing here sets an index, which is why classes, covenant traits and monster types have
        // loops of their own.
        R* record = new R();
        record->setEntry(entry);
        out.push_back(record);
    }
}

}  // namespace

const String& itemValueTypeName(ItemValueType value)
{
    // Static because a reference is returned; a local String would be gone by the time the caller
    // read it.
    static const String none;
    const int index = int(value);
    // The cast can carry any int, so both ends are tested. 45 gives "MaxStamina", the last name,
    // while 46 and -1 give the empty text.
    if (index < 0 || index >= itemValueTypeCount)
        return none;
    return itemValueTypeNames[index];
}

// Each table is a static inside its function, so it is built on the first call and does not depend
// on the initialization order of other source files. It holds no names until setupEnumNames has
// run, and it outlives the rules object.
#define NAME_TABLE(Type, function)                                                                                     \
    EnumNames<Type>& function()                                                                                        \
    {                                                                                                                  \
        static EnumNames<Type> table;                                                                                  \
        return table;                                                                                                  \
    }
NAME_TABLE(ItemTimer, itemTimerNames)
NAME_TABLE(QuestType, questTypeNames)
NAME_TABLE(CovenantTreaty, covenantTreatyNames)
NAME_TABLE(TradeRoute, tradeRouteNames)
NAME_TABLE(CovenantResponse, covenantResponseNames)
NAME_TABLE(AttackSoundType, attackSoundTypeNames)
NAME_TABLE(CovenantMultiplierType, covenantMultiplierTypeNames)
NAME_TABLE(FontType, fontTypeNames)
NAME_TABLE(InWayAlphaType, inWayAlphaTypeNames)
NAME_TABLE(ObjectType, objectTypeNames)
NAME_TABLE(NpcType, npcTypeNames)
NAME_TABLE(SimpleDirection, simpleDirectionNames)
NAME_TABLE(SolidType, solidTypeNames)
NAME_TABLE(CovenantPower, covenantPowerNames)
NAME_TABLE(RumorPlanning, rumorPlanningNames)
NAME_TABLE(CompareFunction, compareFunctionNames)
NAME_TABLE(MoraleSourceType, moraleSourceTypeNames)
#undef NAME_TABLE

void GameRules::setupEnumNames()
{
    // clang-format off
    static const char* const itemTimer[] = {"None", "HealthPotion", "ManaPotion", "Food", "Drink"};
    // The position in the list is the enum value: "Escort" stands at place 25, as
    // QuestType::Escort does. A name added, dropped or moved here needs the same change in the
    // enum, or all later names shift to the wrong value.
    static const char* const questType[] = {
        "None", "Boss", "KillMonsters", "UniqueMonsterSpotted", "Assassin", "MonsterQuestItem",
        "LevelQuestItem", "Traps", "Recruit", "KillMonsterGroup", "RescueNpc", "ClearLevel", "ScoutLocation",
        "Delivery", "CrystalGain", "CrystalLoss", "InfluenceGain", "InfluenceLoss", "Uprising", "Renegade",
        "RenegadeAttack", "GhostRevenge", "Revenge", "War", "Truce", "Escort", "TreasureMap", "MonsterQuest",
        "PoisonedSupply", "DeadlyPoison", "Petrify", "Plague", "NewNpc", "TownAttack", "GuardBreaksFree",
        "TutorialEquipWeapon", "TutorialUseSlot", "TutorialInvestigateHouse", "TutorialTalkToQuestGivers",
        "TutorialTalkToVendors", "TutorialCovenantTrade", "Thief", "Kidnapping", "Siege", "WanderingVendor",
        "MonsterScout", "MonsterHunter", "WarAgainstBarbarians", "Meeting", "TutorialGetQuest", "Trigger",
        "Ambush", "Shell", "UseSkill", "Illness", "SpawnSomething", "Debt", "Evidence", "Infestation"};
    static const char* const covenantTreaty[] = {
        "None", "Peace", "War", "Raid", "NonAggressionPact", "MutualProtectionPact", "Alliance", "GiveBribe",
        "DemandBribe", "BreakTreaty", "BreakTradeRoute"};
    static const char* const tradeRoute[] = {"None", "Tiny", "Small", "Medium", "Large", "Huge"};
    static const char* const covenantResponse[] = {
        "None", "OfferBlank", "OfferGood", "OfferClose", "OfferBad", "Trade", "Gift", "Demand",
        "TradeAccepted", "TradeRejected", "DemandAccepted", "DemandRejected", "TradeAcceptedConfirmation",
        "TradeRejectedConfirmation", "DemandAcceptedConfirmation", "DemandRejectedConfirmation",
        "OfferExpired", "NoTradePossible", "CantAfford", "DontWant", "GiftAccepted"};
    static const char* const attackSoundType[] = {
        "DeadlyHit", "CriticalHit", "CrushingBlow", "DeepWounds", "NormalHit", "Block", "Parry", "NormalMiss"};
    static const char* const covenantMultiplier[] = {
        "None", "Influence", "Taxes", "Adventure", "LifeStone", "DiplomacyNegative", "DiplomacyPositive",
        "Recruiting", "StartWar", "StartRaid", "Honor", "Gifts", "Demands", "Trading"};
    static const char* const fontType[] = {
        "None", "Default", "SmallDefault", "LargeDefault", "VeryLargeDefault", "CriticalHit", "XP", "Item",
        "VeryLargeDefault2", "VeryLargeDefault3", "VeryLargeDefault4"};
    static const char* const inWayAlphaType[] = {"Never", "Normal", "South", "East", "Below"};
    static const char* const objectType[] = {
        "Normal", "Door", "Torch", "Secret", "Item", "Monster", "Chest", "Trap", "Gate", "Trigger",
        "SimpleAnimating"};
    static const char* const npcType[] = {
        "None", "Warmaster", "Apothecary", "Steward", "Recruit", "OneShot", "VendorBasic", "VendorWeapon",
        "VendorArmor", "VendorGuard", "Gambler", "Tutor", "VendorWandering", "Normal", "Avatar"};
    static const char* const simpleDirection[] = {
        "North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West", "NorthWest"};
    static const char* const solidType[] = {"Normal", "Gate", "Transparent", "Liquid", "Web", "Pet"};
    static const char* const covenantPower[] = {"House", "Influence", "People", "Items", "Lifestone"};
    static const char* const rumorPlanning[] = {"Quick", "Planned", "WellCrafted"};
    static const char* const compareFunction[] = {">", ">=", "=", "<", "<="};
    static const char* const moraleSourceType[] = {"None", "Faction", "Hazard"};
    // clang-format on

    fillNames(itemTimerNames(), "ItemTimer", ItemTimer::None, itemTimer);
    fillNames(questTypeNames(), "QuestType", QuestType::None, questType);
    fillNames(covenantTreatyNames(), "CovenantTreaty", CovenantTreaty::None, covenantTreaty);
    fillNames(tradeRouteNames(), "TradeRoute", TradeRoute::None, tradeRoute);
    fillNames(covenantResponseNames(), "CovenantResponse", CovenantResponse::None, covenantResponse);
    fillNames(attackSoundTypeNames(), "AttackSoundType", AttackSoundType::DeadlyHit, attackSoundType);
    fillNames(covenantMultiplierTypeNames(), "CovenantMultiplier", CovenantMultiplierType::None, covenantMultiplier);
    fillNames(fontTypeNames(), "FontType", FontType::None, fontType);
    fillNames(inWayAlphaTypeNames(), "InWayAlphaType", InWayAlphaType::Never, inWayAlphaType);
    // ObjectType has no None, so the fallback is a real value: an unknown name cannot be told
    // apart from "Normal". The same holds for the other tables here whose fallback is an ordinary
    // value.
    fillNames(objectTypeNames(), "ObjectType", ObjectType::Normal, objectType);
    fillNames(npcTypeNames(), "NpcType", NpcType::None, npcType);
    fillNames(simpleDirectionNames(), "Direction", SimpleDirection::North, simpleDirection);
    fillNames(solidTypeNames(), "SolidType", SolidType::Normal, solidType);
    fillNames(covenantPowerNames(), "CovenantPower", CovenantPower::House, covenantPower);
    fillNames(rumorPlanningNames(), "RumorPlanning", RumorPlanning::Quick, rumorPlanning);
    // Count is 5, one past the five names, so a caller can tell an unknown operator from ">" at
    // value 0.
    fillNames(compareFunctionNames(), "CompareFunction", CompareFunction::Count, compareFunction);
    fillNames(moraleSourceTypeNames(), "MoraleSourceType", MoraleSourceType::None, moraleSourceType);
}

void GameRules::create()
{
    // A second call keeps the existing object and reloads nothing; fresh definitions need destroy
    // first.
    if (instance_)
        return;
    // Stored before loading: the loaders look definitions up through it.
    key_table::forgetHeldKeyReports();
    // Loading is a separate step because instance_ is only assigned once the constructor has
    // returned. The constructor has filled the name tables by then, so the loaders can use them.
    instance_ = new GameRules();
    instance_->loadDefinitions();
}

void GameRules::destroy()
{
    // Deleting null does nothing, so destroy may run without create or twice in a row. The pointer
    // is cleared after the delete, so instance() still returns the object while its destructor
    // runs.
    delete instance_;
    instance_ = nullptr;
    key_table::forgetHeldKeyReports();
}

GameRules::GameRules()
{
    setupEnumNames();
    itemVariantsGenerated = false;
}

GameRules::~GameRules()
{
    // Every list that owns records needs a line here, so a new one must be added too. The database
    // entries behind the records are not freed here.
    skills.deleteMembers();
    skillTrees.deleteMembers();
    classes.deleteMembers();
    covenantTraits.deleteMembers();
    covenantDefinitions.deleteMembers();
    monsterArchetypes.deleteMembers();
    monsterBaseInfos.deleteMembers();
    monsterTypes.deleteMembers();
    attachments.deleteMembers();
    npcChats.deleteMembers();
    questDefinitions.deleteMembers();
    personalities.deleteMembers();
    activities.deleteMembers();
    crimes.deleteMembers();
}

void GameRules::loadDefinitions()
{
    // This comes first so that a database of another version stops the program before any variant
    // is added or any record is built.
    if (!checkVersion())
        PlatformSystem::instance()->fatalError(
            "Version mismatch! Please apply the latest patch (even if you have applied it before). "
            "Note: some mods can also cause this issue.");
    // Runs before the record loaders, so an item looked up by name during their work can already
    // be a variant.
    generateItemVariants();
    loadSkills();
    loadSkillTrees();
    loadClasses();
    loadCovenantDefinitions();
    loadCovenantTraits();
    loadAttachments();
    loadNpcChats();
    loadGameSystem();
    // Needs the finished class list, since it makes one base info per class.
    buildMonsterData();
}

bool GameRules::checkVersion()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("GameSystem") : nullptr;
    if (!entry)
        return false;
    // Stored before the comparison, so the member holds the database's text even when the check
    // fails.
    Version = entry->getString("Version");
    // Compared as text: "1.0250" is another version.
    if (Version.compareNoCase(programVersion) != 0)
        return false;
    // From here on versions are compared as decimal numbers, not as text. With program 1.025, a
    // minimum of "1.025" passes because only a greater one fails, and "1.03" or "1.1" is refused.
    const double program = std::strtod(programVersion, nullptr);
    // Keys are numbered from 1 and the first empty one ends the search with success. A gap hides
    // what follows: with 1 and 3 set but not 2, the third is not read.
    for (int n = 1;; ++n) {
        const String& minimum = entry->getString(formatString("ExpansionMinVersion%d", n));
        if (minimum.empty())
            return true;
        if (std::strtod(minimum.c_str(), nullptr) > program)
            return false;
    }
}

void GameRules::generateItemVariants()
{
    // The flag limits this object to one pass, since each pass adds entries to the database.
    if (itemVariantsGenerated)
        return;
    Database* database = Database::instance();
    if (!database)
        return;
    // The walk also reaches the variants it appends; being made at run time
    // keeps them from getting variants of their own.
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::Item); entry;
         entry = database->getNextEntryOfType(entry)) {
        if (entry->isMadeAtRunTime())
            continue;
        // An artifact gets a legendary variant and no quality variants. Unique, legendary and set
        // items get neither.
        if (entry->getBool("Artifact")) {
            addLegendaryVariant(entry);
        } else if (!entry->getBool("Unique") && !entry->getBool("Legendary") && entry->getString("Set").empty()) {
            // The second argument is a key of the item, not the quality's name; an item that
            // leaves the key empty gets no variant for that step.
            addQualityVariant(entry, "QualityTerrible", -2);
            addQualityVariant(entry, "QualityPoor", -1);
            addQualityVariant(entry, "QualityGood", 1);
            addQualityVariant(entry, "QualityExcellent", 2);
        }
    }
    // Set only after a full walk. The early return without a database leaves it false, so a later
    // call can still do the work.
    itemVariantsGenerated = true;
}

void GameRules::addLegendaryVariant(DatabaseEntry* item)
{
    if (!item)
        return;
    // The database is used without a null test: generateItemVariants has already checked it, and
    // any other caller must do the same.
    DatabaseEntry* variant = Database::instance()->addEntry(item->getName() + "-Legendary", item);
    if (!variant)
        return;
    variant->setEntryValue("Base", item->getName());
    // With these two values the variant counts as legendary and no longer as an artifact, so code
    // that tests the flags treats it differently from its base.
    variant->setEntryValue("Artifact", "0");
    variant->setEntryValue("Legendary", "1");
}

void GameRules::addQualityVariant(DatabaseEntry* item, const String& qualityKey, int levelChange)
{
    if (!item)
        return;
    // The text serves both as name suffix and as "QualityName": an item "Sword" whose
    // "QualityPoor" is "Rusty" gives the entry "Sword-Rusty".
    const String quality = item->getString(qualityKey);
    if (quality.empty())
        return;
    DatabaseEntry* variant = Database::instance()->addEntry(item->getName() + "-" + quality, item);
    if (!variant)
        return;
    // Levels stop at 1. A level 10 item gives 8, 9, 11 and 12 over the four steps; a level 2 item
    // gives 1, 1, 3 and 4, its lowest step being raised from 0.
    int level = item->getInt("ItemLevel") + levelChange;
    if (level < 1)
        level = 1;
    variant->setEntryValue("Base", item->getName());
    variant->setEntryValue("QualityName", quality);
    variant->setEntryValue("ItemLevel", formatString("%d", level));
}

void GameRules::loadSkills()
{
    loadRecords(DatabaseEntryType::Skill, skills);
    // A second pass, so that a skill can link to one that comes after it in database order.
    for (SkillDefinition* skill : skills)
        skill->linkSkills();
}

void GameRules::loadSkillTrees()
{
    loadRecords(DatabaseEntryType::SkillTree, skillTrees);
}

void GameRules::loadClasses()
{
    Database* database = Database::instance();
    if (!database)
        return;
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::Class); entry;
         entry = database->getNextEntryOfType(entry)) {
        CharacterClass* record = new CharacterClass();
        record->setEntry(entry);
        // Taken before the push, when the count equals the place the record is about to get: 0 for
        // the first class. Taken after it, each index would be one too high.
        record->index = classes.count();
        classes.push_back(record);
    }
}

void GameRules::loadCovenantDefinitions()
{
    loadRecords(DatabaseEntryType::Covenant, covenantDefinitions);
}

void GameRules::loadCovenantTraits()
{
    Database* database = Database::instance();
    if (!database)
        return;
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::CovenantTrait); entry;
         entry = database->getNextEntryOfType(entry)) {
        CovenantTrait* record = new CovenantTrait();
        record->setEntry(entry);
        // Set before the push for the same reason as in loadClasses.
        record->index = covenantTraits.count();
        covenantTraits.push_back(record);
    }
}

void GameRules::loadAttachments()
{
    loadRecords(DatabaseEntryType::Attachment, attachments);
}

void GameRules::loadNpcChats()
{
    loadRecords(DatabaseEntryType::NpcChat, npcChats);
}

void GameRules::loadQuestDefinitions()
{
    loadRecords(DatabaseEntryType::Quest, questDefinitions);
    // The totals start from zero and are summed over the whole list. They are plain sums, not
    // scaled to 1: chances of 2, 3 and 5 give 10. One quest can add to both totals.
    totalRandomQuestChance = 0.0f;
    totalRandomEventChance = 0.0f;
    for (const QuestDefinition* quest : questDefinitions) {
        totalRandomQuestChance += quest->RandomQuestChance;
        totalRandomEventChance += quest->RandomEventChance;
    }
}

void GameRules::loadPersonalities()
{
    totalPersonalitySpawnChance = 0.0f;
    loadRecords(DatabaseEntryType::Personality, personalities);
    for (const Personality* personality : personalities)
        totalPersonalitySpawnChance += personality->SpawnChance;
}

void GameRules::loadActivities()
{
    loadRecords(DatabaseEntryType::Activity, activities);
}

void GameRules::loadCrimes()
{
    loadRecords(DatabaseEntryType::Crime, crimes);
}

void GameRules::buildMonsterData()
{
    Database* database = Database::instance();
    // One null slot per class, so the list can be indexed by class index from the start.
    monsterBaseInfos.assign(size_t(classes.count()), nullptr);
    for (int i = 0; i < classes.count(); ++i) {
        MonsterBaseInfo* info = new MonsterBaseInfo();
        // Stored before load runs, so the info can already be reached through its class index
        // while it loads.
        monsterBaseInfos[size_t(i)] = info;
        info->load(getClassKey(i));
    }
    // Tested only here because loadClasses needs the database as well: without one it adds no
    // classes, and the loop above has nothing to do.
    if (!database)
        return;
    // All archetypes are in their list before the first monster type is loaded.
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::MonsterArchetype); entry;
         entry = database->getNextEntryOfType(entry)) {
        MonsterArchetype* archetype = new MonsterArchetype();
        archetype->load(entry);
        monsterArchetypes.push_back(archetype);
    }
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::MonsterType); entry;
         entry = database->getNextEntryOfType(entry)) {
        MonsterType* type = new MonsterType();
        type->load(entry);
        type->index = monsterTypes.count();
        monsterTypes.push_back(type);
    }
    // Links are resolved in a pass of their own, once every monster type is listed and has its
    // index, so the order of types in the database does not matter.
    for (MonsterType* type : monsterTypes)
        type->resolveLinks();
}

String GameRules::getClassKey(int classIndex) const
{
    const CharacterClass* record = getClass(classIndex);
    // An index outside the list, or a class without an entry, gives an empty key rather than an
    // error.
    if (!record || !record->getEntry())
        return String();
    String key = record->getEntryName();
    // Removes the word wherever it occurs, not just at the end: "WarriorClass" and "ClassWarrior"
    // would both become "Warrior" and share a key.
    key.replaceAll("Class", "");
    return key;
}

void GameRules::sizeWorldGrid() const
{
    // Const because only the shared grid changes. Call it after loading, as the level sizes are 0
    // until then, and again if another rules object takes over, since the grid keeps its own
    // copies.
    worldGrid().setCell(GridSize, GridSize, GridOffset);
    worldGrid().levelWidth = levelWidth;
    worldGrid().levelHeight = levelHeight;
}
