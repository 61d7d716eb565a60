#pragma once
// The rules of the game: the tuning constants of the "GameSystem" entry and
// every definition list read once from the database, shared read-only by the
// server and the client of one process. Start-up creates it right after the
// database loads (ending the program when the database belongs to another
// version); shut-down destroys it. A list position is the record's index,
// which messages and saves carry.
//
// The operations live in GameRules.cpp (object and loading),
// GameRulesTuning.cpp (the "GameSystem" entry), GameRulesLookups.cpp
// (lookups by index and name, monster choice, weighted draws, fill rules),
// GameRulesFormulas.cpp (experience, money, trade, items, kill records,
// positions and texts), GameRulesSharedFormulas.cpp (the formulas shared
// with GameBase) and SaveRules.cpp (save versions and definition references).

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/ColorSystem.h"
#include "foundation/Containers.h"
#include "foundation/EnumNames.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "rules/GameEnums.h"

class Activity;
class Attachment;
class CharacterClass;
class CovenantBase;
class CovenantDefinition;
class CovenantTrait;
class Crime;
class DatabaseEntry;
class InventoryBase;
class ItemBase;
class MonsterArchetype;
class MonsterBaseInfo;
class MonsterType;
class NpcChat;
class PackedData;
class Personality;
class QuestDefinition;
class SkillDefinition;
class SkillTree;
class Stats;
class Time;

// The enumerations named through the game rules' name tables (AttackSoundType,
// NpcType and MoraleSourceType are in rules/GameEnums.h).

// clang-format off
enum class ItemTimer : int {
    None, HealthPotion, ManaPotion, Food, Drink,
};
inline constexpr int itemTimerCount = 5;

enum class QuestType : int {
    None, Boss, KillMonsters, UniqueMonsterSpotted, Assassin,
    MonsterQuestItem = 5, LevelQuestItem, Traps, Recruit, KillMonsterGroup,
    RescueNpc = 10, ClearLevel, ScoutLocation, Delivery, CrystalGain,
    CrystalLoss = 15, InfluenceGain, InfluenceLoss, Uprising, Renegade,
    RenegadeAttack = 20, GhostRevenge, Revenge, War, Truce,
    Escort = 25, TreasureMap, MonsterQuest, PoisonedSupply, DeadlyPoison,
    Petrify = 30, Plague, NewNpc, TownAttack, GuardBreaksFree,
    TutorialEquipWeapon = 35, TutorialUseSlot, TutorialInvestigateHouse, TutorialTalkToQuestGivers,
    TutorialTalkToVendors = 39, TutorialCovenantTrade, Thief, Kidnapping, Siege,
    WanderingVendor = 44, MonsterScout, MonsterHunter, WarAgainstBarbarians, Meeting,
    TutorialGetQuest = 49, Trigger, Ambush, Shell, UseSkill,
    Illness = 54, SpawnSomething, Debt, Evidence, Infestation,
};
inline constexpr int questTypeCount = 59;

enum class CovenantTreaty : int {
    None, Peace, War, Raid, NonAggressionPact,
    MutualProtectionPact = 5, Alliance, GiveBribe, DemandBribe, BreakTreaty,
    BreakTradeRoute = 10,
};
inline constexpr int covenantTreatyCount = 11;

enum class TradeRoute : int {
    None, Tiny, Small, Medium, Large, Huge,
};
inline constexpr int tradeRouteCount = 6;

enum class CovenantResponse : int {
    None, OfferBlank, OfferGood, OfferClose, OfferBad,
    Trade = 5, Gift, Demand, TradeAccepted, TradeRejected,
    DemandAccepted = 10, DemandRejected, TradeAcceptedConfirmation, TradeRejectedConfirmation,
    DemandAcceptedConfirmation = 14, DemandRejectedConfirmation, OfferExpired, NoTradePossible,
    CantAfford = 18, DontWant, GiftAccepted,
};
inline constexpr int covenantResponseCount = 21;

enum class CovenantMultiplierType : int {
    None, Influence, Taxes, Adventure, LifeStone,
    DiplomacyNegative = 5, DiplomacyPositive, Recruiting, StartWar, StartRaid,
    Honor = 10, Gifts, Demands, Trading,
};
inline constexpr int covenantMultiplierTypeCount = 14;

enum class FontType : int {
    None, Default, SmallDefault, LargeDefault, VeryLargeDefault,
    CriticalHit = 5, XP, Item, VeryLargeDefault2, VeryLargeDefault3,
    VeryLargeDefault4 = 10,
};
inline constexpr int fontTypeCount = 11;

enum class InWayAlphaType : int {
    Never, Normal, South, East, Below,
};
inline constexpr int inWayAlphaTypeCount = 5;

enum class ObjectType : int {
    Normal, Door, Torch, Secret, Item,
    Monster = 5, Chest, Trap, Gate, Trigger,
    SimpleAnimating = 10,
};
inline constexpr int objectTypeCount = 11;

enum class SimpleDirection : int {
    North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest,
};
inline constexpr int simpleDirectionCount = 8;

enum class SolidType : int {
    Normal, Gate, Transparent, Liquid, Web, Pet,
};
inline constexpr int solidTypeCount = 6;

enum class CovenantPower : int {
    House, Influence, People, Items, Lifestone,
};
inline constexpr int covenantPowerCount = 5;

enum class RumorPlanning : int {
    Quick, Planned, WellCrafted,
};
inline constexpr int rumorPlanningCount = 3;

// Names ">", ">=", "=", "<", "<="; an unknown name gives Count.
enum class CompareFunction : int {
    Greater, GreaterOrEqual, Equal, Less, LessOrEqual, Count,
};
inline constexpr int compareFunctionCount = 5;

// The value categories of items that complete the "ValueEachPoint" keys.
enum class ItemValueType : int {
    BagSlot, Dps, Armor, Defense, HealthGain,
    PowerGain = 5, Attribute, Resistance, Attack, Power,
    MaxPower = 10, MaxHealth, HealthRegen, PowerRegen, Movement,
    HealthChangeOverTime = 15, PowerChangeOverTime, TwoHanded, Influence, Taxes,
    Lifestone = 20, Diplomacy, TemporaryAttribute, TemporaryResistance, TemporaryMagicChance,
    Training = 25, GuardLevel, GuardLevelTax, ExtraMoney, ItemsChance,
    MagicChance = 30, LightIntensity, DurabilityMult, RequirementsMult, Perception,
    Enemy = 35, Friend, ArmorPiercing, CriticalHit, CrushingBlow,
    StunningBlow = 40, DeepWounds, CastTime, DisarmTrap, AttributeBuyBack,
    MaxStamina = 45,
};
// clang-format on
inline constexpr int itemValueTypeCount = 46;
// The name of a category; the empty text outside the table.
const String& itemValueTypeName(ItemValueType value);

// The name tables, filled by GameRules::setupEnumNames (the constructor runs it).
EnumNames<ItemTimer>& itemTimerNames();
EnumNames<QuestType>& questTypeNames();
EnumNames<CovenantTreaty>& covenantTreatyNames();
EnumNames<TradeRoute>& tradeRouteNames();
EnumNames<CovenantResponse>& covenantResponseNames();
EnumNames<AttackSoundType>& attackSoundTypeNames();
EnumNames<CovenantMultiplierType>& covenantMultiplierTypeNames();
EnumNames<FontType>& fontTypeNames();
EnumNames<InWayAlphaType>& inWayAlphaTypeNames();
EnumNames<ObjectType>& objectTypeNames();
EnumNames<NpcType>& npcTypeNames();
EnumNames<SimpleDirection>& simpleDirectionNames();
EnumNames<SolidType>& solidTypeNames();
EnumNames<CovenantPower>& covenantPowerNames();
EnumNames<RumorPlanning>& rumorPlanningNames();
EnumNames<CompareFunction>& compareFunctionNames();
EnumNames<MoraleSourceType>& moraleSourceTypeNames();

// The member types of the plain key kinds.
using GameSystemInt = int;
using GameSystemFloat = float;
using GameSystemBool = bool;
using GameSystemText = String;
using GameSystemTextList = Array<String>;
using GameSystemIntList = Array<int>;
using GameSystemFloatList = Array<float>;
using GameSystemEntryList = Array<DatabaseEntry*>;
using GameSystemVector2 = Vector2;
using GameSystemVector2List = Array<Vector2>;
using GameSystemColor = Color;

// One size of trade route: "TradeRoute" + size + "Start", "MaxPercent", "IncreasePerHour".
struct TradeRouteInfo {
    float Start = 0.0f;
    float MaxPercent = 0.0f;
    float IncreasePerHour = 0.0f;
};

class GameRules {
public:
    // The database must carry this "Version".
    static const char* const programVersion;
    // Save files begin with their format version; newer ones are refused.
    static constexpr int saveFormatVersion = 101;
    // From this save format version on, definitions are named, not numbered.
    static constexpr int firstNamedReferenceVersion = 38;
    // The largest values of the "GameSystem" numbers that size tables and
    // loops (MaxLevel, MaxReputationLevel and MaxXpLevelDiff; the level and
    // block sizes in tiles; grid cells along a tile). Larger values are
    // clamped to them with a warning.
    static constexpr int maxLevelCap = 1000;
    static constexpr int maxReputationLevelCap = 1000;
    static constexpr int maxXpLevelDiffCap = 1000;
    static constexpr int maxTilesAlongLevel = 4096;
    static constexpr int maxGridCellsPerTile = 64;

    static void create();
    static void destroy();
    static GameRules* instance() { return instance_; }
    // Fills the 17 name tables; the constructor runs it, tests may too.
    static void setupEnumNames();

    GameRules();
    ~GameRules();
    GameRules(const GameRules&) = delete;
    GameRules& operator=(const GameRules&) = delete;

    // Loading, in the order loadDefinitions runs them.
    void loadDefinitions();
    bool checkVersion();
    void generateItemVariants();
    void addLegendaryVariant(DatabaseEntry* item);
    void addQualityVariant(DatabaseEntry* item, const String& qualityKey, int levelChange);
    void loadSkills();
    void loadSkillTrees();
    void loadClasses();
    void loadCovenantDefinitions();
    void loadCovenantTraits();
    void loadAttachments();
    void loadNpcChats();
    void loadGameSystem();
    void loadLevelGeometry(const DatabaseEntry* entry);
    void buildMonsterData();
    // The class's entry name without "Class"; names its monster base info.
    String getClassKey(int classIndex) const;

    // Lookups by index: null (or the stated value) outside the list.
    SkillDefinition* getSkill(int index) const;
    SkillTree* getSkillTree(int index) const;
    CharacterClass* getClass(int index) const;
    CovenantDefinition* getCovenantDefinition(int index) const;
    CovenantTrait* getCovenantTrait(int index) const;
    MonsterArchetype* getMonsterArchetype(int index) const;
    MonsterType* getMonsterType(int index) const;
    MonsterBaseInfo* getMonsterBaseInfo(int classIndex) const;
    float getCovenantPowerMult(CovenantPower power) const;      // 0 outside
    const String& getFontName(FontType font) const;             // FontType None's outside
    float getDeathScoreMult(int index) const;                   // 1.0 outside
    const String& getCombatEffect(AttackSoundType type) const;  // "" outside
    const String& getAttackSound(AttackSoundType type) const;   // "" outside
    int getNumClasses() const { return classes.count(); }
    int getNumMonsterArchetypes() const { return monsterArchetypes.count(); }
    int getNumCovenantDefinitions() const { return covenantDefinitions.count(); }
    int getNumCovenantTraits() const { return covenantTraits.count(); }

    // Gives the shared world grid these rules' cell size, offset and level size.
    void sizeWorldGrid() const;

    // Lookups by name: the first match in list order.
    int getSkillIndex(const String& name) const;  // ignoring case; -1
    SkillDefinition* findSkill(const String& name) const;
    SkillDefinition* findSkillByEntry(const DatabaseEntry* entry) const;
    SkillTree* findSkillTree(const String& name) const;   // exact
    int getSkillTreeIndex(const String& name) const;      // exact; -1
    CharacterClass* findClass(const String& name) const;  // ignoring case
    int getClassIndex(const String& name) const;          // 0 when none
    CharacterClass* findClassByDisplayName(const String& name) const;
    int getClassIndexByDisplayName(const String& name) const;  // 0 when none
    int getGenericMonsterClassIndex() const;
    int getCovenantDefinitionIndex(const String& name) const;    // exact; -1
    CovenantTrait* findCovenantTrait(const String& name) const;  // exact
    Attachment* findAttachment(const String& name) const;        // exact
    NpcChat* findNpcChat(const String& name) const;              // exact
    Personality* findPersonality(const String& name) const;      // ignoring case
    Crime* findCrime(const DatabaseEntry* entry) const;          // by its entry
    MonsterType* findMonsterType(const String& name) const;      // ignoring case
    MonsterType* getMonsterTypeByEntryId(int entryId) const;
    MonsterArchetype* findMonsterArchetype(const String& name) const;  // exact
    MonsterArchetype* findMonsterArchetypeByArchetypeName(const String& name) const;
    QuestDefinition* findQuestDefinitionByType(QuestType type) const;
    QuestDefinition* getQuestDefinitionOfEntry(const DatabaseEntry* entry) const;
    DatabaseEntry* getArchetypeEntryOfMonsterType(int entryId) const;

    // The text of any key of the "GameSystem" entry; "" without the entry.
    String getString(const String& key) const;

    // Formulas.
    float getPointsValueInt(ItemValueType category, int amount) const;
    int getXpForLevel(int level) const;
    int getReputationForLevel(int level) const;
    int getTotalSkillPointsForLevel(int level) const;
    int getTaxesForInfluence(int influence) const;
    int getRumorCost(RumorPlanning planning, int level) const;
    int getDonation(int level) const;
    float getNpcStartingMoney(int level) const;
    int getRandomMoneyDrop(int level) const;
    int getTradeRouteValue(int baseTaxes, TradeRoute size, const Time& age) const;
    int getTradeRouteRampTotal(TradeRoute size) const;
    int getIdentifyCost(const ItemBase* item) const;
    int getIdentifyAllCost(const InventoryBase* inventory) const;
    int getInitialDurability(int maximum) const;
    static float applyBonus(float value, float bonus);

    // Kill records: two consecutive statistics per monster.
    void recordMonster(const MonsterType* type, int first, int second, int third, Stats& stats, int index) const;
    int getRecordedMonsterRating(const Stats& stats, int index, bool useThirdLevel) const;
    int getMonsterRating(int level, int monsterLevel, int bonusLevels, const MonsterType* type) const;

    // Monster choice. Kinds: 0 neither Unique nor Legend, 5 Unique, 6 Legend, other any.
    int countMonsterTypesAtLevel(int level, int kind) const;
    MonsterType* getNthMonsterTypeAtLevel(int level, int n, int kind) const;
    // Flags: 2 guard, 4 Unique, 8 Legend, 16 Unique or Legend, 32 boss.
    void selectMonsterTypes(int flags, Array<MonsterType*>& out, int lowestLevel, int highestLevel) const;
    MonsterType* pickMonsterTypeOfArchetype(const String& archetypeName, int level) const;

    // Weighted draws.
    DatabaseEntry* pickRandomQuestEntry(const Array<DatabaseEntry*>& extras, const Array<float>& weights,
                                        float weightSum) const;
    DatabaseEntry* pickRandomEventEntry(const Array<DatabaseEntry*>& extras, const Array<float>& weights,
                                        float weightSum) const;
    DatabaseEntry* pickQuestVariant(const DatabaseEntry* entry) const;
    Personality* pickPersonality(const Array<Personality*>& present) const;
    String pickEarthquakeWeaknessHazard(int level) const;
    String getRandomStartGameText() const;
    String getRandomWonGameText() const;
    String getRandomLostGameText() const;

    // Fill rules: the rule of that source whose target level is nearest.
    DatabaseEntry* getFillTarget(const DatabaseEntry* source, int level, float& removeChance) const;
    bool hasFillTarget(const DatabaseEntry* source) const;

    // Positions and texts.
    Position getStartPosition() const;
    String getClassDisplayName(int classIndex, bool stripMarkers) const;
    String getItemNameColor(ItemRarity rarity, ItemType type, const DatabaseEntry* itemEntry) const;
    String getTreatyText(CovenantTreaty treaty) const;
    String getTreatyDescription(CovenantTreaty treaty) const;
    String getTradeRouteText(TradeRoute size) const;
    String getTradeRouteDescription(TradeRoute size) const;
    String getCovenantNameText(const CovenantBase* covenant) const;
    String getCovenantShortNameText(const CovenantBase* covenant) const;

    // Formulas shared by the server and the client game objects.
    float getLevelDifferenceMult(int level, int otherLevel) const;
    float getLevelDifferencePercent(int level, int otherLevel) const;
    int getMaxAttribute(int attribute) const;
    float getPointsValue(ItemValueType category, float amount) const;
    float getPriceIncreaseMult(float value) const;
    float getArmorValueMult(ItemRequirementType type) const;
    static float getHitChance(int attack, int defense);
    const String& getItemRarityColor(ItemRarity rarity) const;
    ColorType getItemRarityColorType(ItemRarity rarity) const;
    const String& getMonsterRarityColor(MonsterRarity rarity) const;
    float getExpectedMoneyDrop(int level) const;
    static AttackSoundType getAttackSoundType(bool hit, bool critical, bool crushing, bool deepWounds,
                                              MissType missType);
    bool isNightHour(float hour) const;
    Color getDayNightColor(float hour, const Color& day, const Color& night) const;
    void getStartTile(int& column, int& row) const;
    static float getDamagePerSecond(const Stats* stats);
    float getItemRarityTimeOnGroundMult(ItemRarity rarity) const;
    float getBalanceBase(ItemRequirementType type) const;
    float getBalancePerLevel(ItemRequirementType type) const;
    float getArmorPiecePercent(ItemType type) const;
    float getInfluenceMult(int source) const;
    float getDifficultyTimeMult(CovenantDifficultyLevel level) const;
    float getSellPercent(int price) const;
    float getRepairCostPercent(int price) const;
    const String& getCombatElementalEffect(DamageType type) const;
    static float getDisarmTrapChance(int trapLevel, int disarm);
    int getDifficultyMonsterLevelStart(WorldDifficultyLevel level) const;
    int getDifficultyMonsterLevelEnd(WorldDifficultyLevel level) const;
    static float bonusToMult(float bonus, bool changeOnly);
    int rollRumorFailure() const;
    int getSkillPointsForLevel(int level) const;
    static EquipedLocation getEquipLocationForItemType(ItemType type);
    static int applyOffset(int base, int offset);
    int getItemRarityRandomMagicModifiers(ItemRarity rarity) const;
    float getPerceptionChance(int level, int perception) const;
    int randomizeLevel(int level) const;
    float getLockPickChance(int lockLevel, int lockPicking) const;
    float getItemRarityDamageMult(ItemRarity rarity) const;
    float getItemRarityArmorMult(ItemRarity rarity) const;
    int getMaxReputationLevel() const { return MaxReputationLevel; }
    float getRandomSpouseReputation() const;
    int getRandomStartHappiness() const;
    float getArmorReduction(int armor, int level) const;
    float getResistanceReduction(int resistance, int level) const;

    // Save files and definition references (files by name, messages by number).
    // False, with an error line, for a format newer than this program's: the
    // caller stops reading that file.
    bool checkSaveVersion(int version, const String& fileName) const;
    void writeEntryRef(int entryId, bool toFile, PackedData& stream) const;
    DatabaseEntry* readEntryRef(PackedData& stream, bool fromFile, int fileVersion) const;
    void writeMonsterTypeRef(const MonsterType* type, bool toFile, PackedData& stream) const;
    MonsterType* readMonsterTypeRef(PackedData& stream, bool fromFile, int fileVersion) const;

    // ---- Data. Lists own their records; read-only once loaded. ----
    DatabaseEntry* gameSystemEntry = nullptr;

    Array<SkillDefinition*> skills;
    Array<SkillTree*> skillTrees;
    Array<CharacterClass*> classes;
    Array<CovenantDefinition*> covenantDefinitions;
    Array<CovenantTrait*> covenantTraits;
    Array<Attachment*> attachments;
    Array<NpcChat*> npcChats;
    // One path per FontType: "Font" + name, in the folder Fonts with the extension fnt.
    Array<String> fontNames;

    Array<MonsterBaseInfo*> monsterBaseInfos;  // by class index
    Array<MonsterType*> monsterTypes;
    Array<MonsterArchetype*> monsterArchetypes;
    Array<QuestDefinition*> questDefinitions;
    Array<Personality*> personalities;
    Array<Activity*> activities;
    Array<Crime*> crimes;

    bool itemVariantsGenerated = false;
    float totalRandomQuestChance = 0.0f;
    float totalRandomEventChance = 0.0f;
    float totalPersonalitySpawnChance = 0.0f;

    // Plain keys, each a member of the key's name.
#define GAME_SYSTEM_KEY(group, kind, name) GameSystem##kind name{};
#include "rules/GameSystemKeys.inc"
#undef GAME_SYSTEM_KEY

    // Key families: prefix + enum value name (+ suffix).
    int MaxAttribute[5] = {};  // "Max" + BaseStrength .. BaseSpirit
    float ValueEachPoint[itemValueTypeCount] = {};
    float XpMultMonster[monsterRarityCount] = {};
    float ScoreMultMonster[monsterRarityCount] = {};
    String ItemColor[itemRarityCount];  // text colour codes
    ColorType ItemColorType[itemRarityCount] = {};
    float ItemTimeOnGroundMult[itemRarityCount] = {};
    int ItemRandomMagicModifiers[itemRarityCount] = {};
    float ItemDamageMult[itemRarityCount] = {};
    float ItemArmorMult[itemRarityCount] = {};
    String MonsterColor[monsterRarityCount];  // text colour codes
    String AttackSound[attackSoundTypeCount];
    float DirectDamagePercent[damageTypeCount] = {};
    float DamageOverTimePercent[damageTypeCount] = {};
    float BalanceBase[itemRequirementTypeCount] = {};      // "Balance" + name + "Base"
    float BalancePerLevel[itemRequirementTypeCount] = {};  // "Balance" + name + "PerLevel"
    float BalanceArmorPiecePercent[itemTypeCount] = {};    // stored as fractions; types 0..18 read
    TradeRouteInfo TradeRoutes[tradeRouteCount];
    ColorType TreatyColor[covenantTreatyCount] = {};
    ColorType TradeRouteColor[tradeRouteCount] = {};
    float DifficultyTimeMult[covenantDifficultyLevelCount] = {};
    String CombatEffect[attackSoundTypeCount];
    String CombatElementalEffect[damageTypeCount];
    Array<float> CovenantPowerMult;  // one per CovenantPower
    int DifficultyMonsterLevelStart[worldDifficultyLevelCount] = {};
    int DifficultyMonsterLevelEnd[worldDifficultyLevelCount] = {};
    int DifficultyLivesChange[worldDifficultyLevelCount] = {};
    float DifficultyArmorMult[worldDifficultyLevelCount] = {};
    float DifficultyDefenseMult[worldDifficultyLevelCount] = {};
    float DifficultyAttackMult[worldDifficultyLevelCount] = {};
    float DifficultyHealthMult[worldDifficultyLevelCount] = {};
    float DifficultyDamageMult[worldDifficultyLevelCount] = {};
    float DifficultyResistanceMult[worldDifficultyLevelCount] = {};
    float DifficultyMoveSpeedMult[worldDifficultyLevelCount] = {};
    float RumorCostPerLevel[rumorPlanningCount] = {};
    float RumorChance[rumorPlanningCount] = {};
    // Entry k is level k's multiplier ("XpMultEachLevel%d"); entry 0 is 1.0;
    // a missing or 0 value repeats the level below.
    Array<float> XpMultEachLevel;
    Array<float> ReputationMultEachLevel;

    // Derived level geometry (world units unless said otherwise).
    float tileWidth = 0.0f;
    float tileHeight = 0.0f;
    float gridCellWidth = 0.0f;
    float gridCellHeight = 0.0f;
    float gridCellsPerUnit = 0.0f;
    float halfGridCellWidth = 0.0f;
    float halfGridCellHeight = 0.0f;
    float gridOffsetX = 0.0f;
    float gridOffsetY = 0.0f;
    int levelGridWidth = 0;  // grid cells
    int levelGridHeight = 0;
    int blockGridWidth = 0;
    int blockGridHeight = 0;
    int blocksPerLevelX = 0;
    int blocksPerLevelY = 0;
    float levelWidth = 0.0f;
    float levelHeight = 0.0f;
    float blockWidth = 0.0f;
    float blockHeight = 0.0f;
    float halfLevelWidth = 0.0f;
    float halfLevelHeight = 0.0f;
    int gridCellsPerTile = 0;

    // The tile of StartPosition: floor of the fractions times the level's tiles.
    int startTileX = 0;
    int startTileY = 0;

    // The item level of each fill target; 0 where the name named no entry.
    Array<int> fillTargetItemLevels;

private:
    enum class KeyGroup { Early, Middle, Late, Geometry, OnDemand };
    void readPlainKeys(const DatabaseEntry& entry, KeyGroup group);
    void readFamilies(const DatabaseEntry& entry, KeyGroup group);
    void readLevelMultipliers(const DatabaseEntry& entry, const char* keyFormat, int maxLevel, Array<float>& out);
    void readFonts(const DatabaseEntry& entry);
    void buildFillTable();
    void loadQuestDefinitions();
    void loadPersonalities();
    void loadActivities();
    void loadCrimes();
    DatabaseEntry* pickWeightedQuestEntry(const Array<DatabaseEntry*>& extras, const Array<float>& weights,
                                          float weightSum, float total, bool events) const;
    bool keepsMonsterType(const MonsterType* type, int level, int kind) const;
    String colouredKeyText(ColorType color, const String& keyName) const;

    static GameRules* instance_;
};
