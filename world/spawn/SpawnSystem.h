#pragma once
// The server's factory of random content: weighted spawn lists read once
// from the database, the settings of the "SpawnSystem" entry, monster
// rarities and enhancements, and random items, their levels, rarities,
// magic modifiers, counts and money.
//
// What it needs of the running world (difficulties, night, players, world
// modifiers, the ground, a monster's body) it asks through SpawnContext, so
// the rules can be exercised without a world; the default answers come from
// the World and Game singletons.
//
// The operations live in SpawnSystem.cpp (the lists, the settings, monster
// rarities and enhancements), SpawnSystemBlocks.cpp (populating a block near
// players), SpawnSystemObjects.cpp (objects from entries and block markers)
// and SpawnSystemItems.cpp (random items, money and drops).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "game/ModifiedNumbers.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

class Actor;
class DatabaseEntry;
class Entity;
class Item;
class ModelResource;
class MonsterType;

struct SpawnInfo {
    DatabaseEntry* entry = nullptr;
    float spawnChance = 0.0f;
    int32_t minLevel = 0;
    int32_t maxLevel = 0;
};

// A weighted list with the total chance of the entries available at each level.
class SpawnList {
public:
    static constexpr int maxLevel = 105;

    SpawnList() = default;
    ~SpawnList() { clear(); }
    SpawnList(const SpawnList&) = delete;
    SpawnList& operator=(const SpawnList&) = delete;

    void add(DatabaseEntry* entry, float chance, int minLevel, int highestLevel);
    // The entry picked at the level (clamped into [1, 105]); null when none.
    SpawnInfo* pick(int level) const;
    float getTotal(int level) const;
    void clear();
    int count() const { return entries.count(); }
    const SpawnInfo* get(int index) const { return entries[size_t(index)]; }

private:
    Array<SpawnInfo*> entries;
    float totals[maxLevel + 1] = {};
};

// A monster the spawn system finishes: rarity, self status effects and level.
// The character a real monster is made of implements it.
class SpawnedMonster {
public:
    virtual ~SpawnedMonster() = default;
    virtual bool isNpc() const = 0;
    virtual int getLevel() const = 0;
    virtual void setMonsterRarity(MonsterRarity rarity) = 0;
    // False when the effect is refused.
    virtual bool addSelfStatusEffect(DatabaseEntry* effect, int level) = 0;
    virtual void removeStatusEffect(DatabaseEntry* effect) = 0;
    virtual MonsterRarity getMonsterRarity() const = 0;
    // The rarity's effect model at the "origin" tag.
    virtual void attachModel(const String& model, bool attach) = 0;
    virtual void recalculateStats() = 0;
    // The actor this monster is, for the server code that goes on with it once
    // it is made; nullptr for a stand-in that is none.
    virtual Actor* asActor() { return nullptr; }
    const Actor* asActor() const { return const_cast<SpawnedMonster*>(this)->asActor(); }
    // The same for a spawn call's result, which is nullptr when nothing was made or placed.
    static Actor* actorOf(SpawnedMonster* monster) { return monster ? monster->asActor() : nullptr; }
    static const Actor* actorOf(const SpawnedMonster* monster) { return monster ? monster->asActor() : nullptr; }
};

// What the spawn system asks of the running world.
class SpawnContext {
public:
    virtual ~SpawnContext() = default;
    virtual int getLevelDifficulty(int level) const;
    virtual float getMonsterChance(int level, MonsterRarity rarity, bool night) const;
    virtual bool isNight() const;
    virtual int getNumPlayers() const;
    virtual float getModifiedNumber(ModifiedNumberType type, float value) const;
    // The running quests' rarity multiplier of the type on the level, and
    // whether a quest already uses the type (true for none).
    virtual float getQuestRarityMult(int level, const MonsterType* type) const;
    virtual bool isMonsterTypeInQuest(const MonsterType* type) const;
    // A unique or legend the rarity roll made, just placed: the game removes
    // it when a quest already uses its type, else tries a quest about it.
    virtual void handleSpawnedMonster(SpawnedMonster* monster, MonsterType* requested);
    virtual int getMinLevelDifficulty() const;
    virtual int getMaxLevelDifficulty() const;
    // Makes the body of a monster of the type at the level, set up from the
    // type; null while there is no actor to make.
    virtual SpawnedMonster* createActor(MonsterType* type, int level, bool keepModel, bool fromSave);
    // Puts an item on the ground near the position; false (the caller keeps
    // the item) when it cannot be placed.
    virtual bool dropOnGround(Item* item, const Position& position, bool expires, bool searchWidely);
    // Puts an item into the holder's loot; false (the caller keeps the item)
    // when there is no room.
    virtual bool addToLoot(Entity* holder, Item* item);
    // A sound at the ground entity of an item that was just dropped.
    virtual void playSoundAtItem(Item* item, const String& sound, float range);

    // ---- Blocks of a level ----
    virtual bool isLevelLoaded(int level) const;
    virtual bool isBlockInUsedArea(int level, int column, int row) const;
    virtual bool isBlockEmpty(int level, int column, int row) const;
    virtual bool isBlockReachable(int level, int column, int row) const;
    virtual bool isSpecialRoomBlock(int level, int block) const;
    virtual int rollMonsterCount(int level, int block, bool forced, float multiplier) const;
    virtual int rollChestCount(int level, int block, float multiplier) const;
    virtual int rollTrapCount(int level, float multiplier) const;
    virtual int rollObjectCount(int level, float multiplier) const;
    virtual bool isGateNear(const Position& centre, float radius) const;
    // No entity slot is free: a populate loop stops, as every spawn would fail.
    virtual bool isEntityTableFull() const;
    // The game's record of the blocks that hold a special room.
    virtual void markSpecialRoomBlock(int level, int block);
    // A monster type of the level's draw and the level's difficulty; null when none.
    virtual MonsterType* getRandomMonsterType(int level, int& difficulty) const;
    virtual float getNpcSpawnChance(int level) const;
    // Puts a made monster into the world at a free spot near the position
    // (searched as far as a level row of cells, twice over); false when
    // there is none or the entity table is full.
    virtual bool placeMonster(SpawnedMonster* monster, const Position& position, MonsterType* requested, bool fromSave);
    // False when a living monster of the same archetype stands within the
    // archetype's MinDistanceFromSameType of the position (a distance below
    // a tile keeps nothing away).
    virtual bool hasRoomFromSameArchetype(const SpawnedMonster* monster, const Position& position) const;
    // Chests and traps are entities of their own kinds; none is made until
    // those exist. The made entity (in the game) or null.
    virtual Entity* spawnChestAt(const Position& position);
    virtual Entity* spawnTrap(const Position& position, int level);
    // A random entry of the level's object list near the position.
    virtual Entity* spawnRandomObject(const Position& position);
    // The object markers of the level's tiles inside the block, columns
    // outer, rows inner; what cannot respawn is removed again on a respawn.
    // The doors of a special room (null for none) lock and lead into it.
    virtual void spawnTileObjects(int level, int column, int row, bool respawn, DatabaseEntry* specialRoom);
    virtual Position getRandomOpenPosition(int level) const;
    // An object entity of the named entry near the position; null when none was made.
    virtual Entity* spawnObject(const String& entryName, const Position& position, bool findFreeSpot);
    // A quest of the entry at the level; false when none was made.
    virtual bool createQuest(const String& entryName, int level);
};

// The values of a chest that its drops use; the chest fills them in.
struct ChestContents {
    Entity* chest = nullptr;
    Position position;
    int32_t level = 1;
    float itemChance = 0.0f;  // already 0 for a trapped chest that drops nothing then
    int32_t minItems = 0, maxItems = 0, increasedMagicChance = 0;
    ItemRarity atLeastOneOrAboveRarity = ItemRarity::Normal;
};

class SpawnSystem {
public:
    static void create();
    static void destroy();
    static SpawnSystem* instance() { return instance_; }

    SpawnSystem();
    ~SpawnSystem();
    SpawnSystem(const SpawnSystem&) = delete;
    SpawnSystem& operator=(const SpawnSystem&) = delete;

    // Reads the settings and fills the lists; false without the entry.
    bool load();
    void registerCommands();
    // The context is the caller's; null restores the default one.
    void setContext(SpawnContext* context);
    SpawnContext& getContext() const { return *context; }

    // ---- Lists ----
    DatabaseEntry* pickTrapEntry(int level) const;
    void addWorldModifierEnhancement(DatabaseEntry* entry, float factor);
    void clearWorldModifierEnhancements();

    // ---- Monsters ----
    MonsterRarity rollMonsterRarity(int level, const MonsterType* type, MonsterRarity lowest,
                                    MonsterRarity highest) const;
    int getSpawnLevel(const MonsterType* type, int level) const;
    // The enhancements a monster of the rarity draws.
    static int getEnhancementCount(MonsterRarity rarity, bool npc);
    // Resolves Legend and Unique to a free type; rarity and type may change.
    void resolveRarityType(MonsterType*& type, MonsterRarity& rarity) const;
    SpawnedMonster* createMonster(MonsterType* type, MonsterRarity rarity, int level, bool keepModel,
                                  bool noEnhancements, bool fromSave);
    SpawnedMonster* createMonsterOfType(MonsterType* type, int level, int levelIndex, bool keepModel,
                                        MonsterRarity lowest, MonsterRarity highest);
    // Applies the rarity effect and up to 2n tries of n enhancements.
    void enhanceMonster(SpawnedMonster& monster, MonsterRarity rarity, int count);
    DatabaseEntry* pickEnhancement(MonsterRarity rarity, const SpawnedMonster* monster, int level) const;
    // Made for the position's level and placed; null (deleted) when it cannot be.
    SpawnedMonster* spawnMonster(const Position& position, MonsterType* type, int level, MonsterRarity lowest,
                                 MonsterRarity highest);
    SpawnedMonster* spawnMonsterOfType(const Position& position, DatabaseEntry* typeEntry, int level,
                                       MonsterRarity lowest, MonsterRarity highest);
    SpawnedMonster* spawnMonsterOfArchetype(const Position& position, const String& archetype, int level,
                                            MonsterRarity lowest, MonsterRarity highest);
    // Swaps the rarity's mark and model; random enhancements stay.
    void changeMonsterRarity(SpawnedMonster& monster, MonsterRarity rarity);
    MonsterType* pickGuardType(int lowestLevel, int highestLevel) const;
    // The archetypes a covenant's starting members are made from.
    static constexpr const char* recruitArchetype = "ArchetypeCovenantRecruit";
    static constexpr const char* heroArchetype = "ArchetypeCovenantHero";
    // A template of a covenant member at the level: an actor of a type of the
    // hero archetype (for a hero, when it has one for the level) or else of
    // the recruit archetype, without enhancements and not in the world. The
    // caller copies it and deletes it; null when the content has no type.
    SpawnedMonster* createRecruitEntity(int level, bool hero);
    SpawnedMonster* createLevelMonster(int level, float factor, bool keepModel, MonsterRarity lowest,
                                       MonsterRarity highest);
    // Made and placed, or null (the monster deleted); none comes too close
    // to another of its archetype.
    SpawnedMonster* spawnLevelMonster(const Position& position, MonsterRarity lowest, MonsterRarity highest);
    // Into the world through the context, then a monster that is not an NPC
    // wears its rarity's effect model; false (the caller deletes it) when it
    // could not be placed.
    bool placeMonster(SpawnedMonster* monster, const Position& position, MonsterType* requested, bool fromSave);

    // ---- Objects ----
    // The entity the entry (or, with no name, the model's object entry) makes
    // at the position; a ground item, a monster or another object. Null when
    // nothing was made (also when the entity table was full, unless restored
    // from a save).
    Entity* spawnObjectFromModel(const Position& position, const ModelResource* model, int facing,
                                 const String& entryName, bool fromSave, bool findFreeSpot);
    // At a tile of the level: its grid spot (tile size times the index plus one grid cell).
    Entity* spawnObjectAtTile(int level, int column, int row, const ModelResource* model, int facing,
                              const String& entryName, bool fromSave, bool findFreeSpot);
    // Loads the model file for the spawn; null when it is not a model.
    Entity* spawnObjectWithModel(const Position& position, int facing, const String& modelFile, const String& entryName,
                                 bool fromSave, bool findFreeSpot);
    // The entry's own model, a random facing; null for an unknown entry.
    Entity* spawnObject(const String& entryName, const Position& position, bool findFreeSpot);
    Entity* spawnRandomObject(const Position& position);
    // Copies near the entity while a draw stays below its AddAdditionalChance.
    void addAdditionalObjects(Entity* entity);
    // The tile objects of one block of a loaded level.
    void spawnTileObjects(int level, int column, int row, bool respawn, DatabaseEntry* specialRoom);

    // Factories of the object kinds that their own systems build: each makes
    // its entity, adds it to the game and returns it. Until a kind exists
    // its factory makes nothing (null).
    struct ObjectRequest {
        DatabaseEntry* entry = nullptr;
        Position position;
        String modelFile;
        int facing = 0;
        bool fromSave = false;
        bool findFreeSpot = false;
    };
    Entity* createObjectOfType(ObjectType type, const ObjectRequest& request);
    Entity* placeNewObject(Entity* object, const ObjectRequest& request);
    Entity* createDoorObject(const ObjectRequest& request);
    Entity* createTorchObject(const ObjectRequest& request);
    Entity* createSecretObject(const ObjectRequest& request);
    Entity* createChestObject(const ObjectRequest& request);
    Entity* createTrapObject(const ObjectRequest& request);
    Entity* createGateObject(const ObjectRequest& request);
    Entity* createTriggerObject(const ObjectRequest& request);
    // A chest within reach takes an item object instead of the ground.
    bool putItemIntoNearbyChest(Item* item, const Position& position);
    // The place and finish every object kind shares: a free spot when asked,
    // facing, fixed in place, adapted to its level and added to the game.
    // False (the entity the caller's) when the game has no room.
    bool placeObject(Entity* entity, const ObjectRequest& request);

    // ---- Blocks ----
    // True when the block counts as done; false to try again later (no
    // players, a level not loaded, a block outside the used area).
    bool populateBlock(int level, int block, bool forceMonsters, bool respawn);
    Position getRandomPositionInBlock(const Position& corner, bool inset) const;
    // The objects, money, monsters and quests a special room or a quest's entry asks for.
    void spawnFromEntry(DatabaseEntry* entry, const Position& corner, int level);
    // A random open spot of the level, away from gates when asked (10 draws at most).
    Position getSpawnPosition(int level, bool awayFromGates) const;
    bool isBlockAwayFromGates(int level, int block) const;

    // ---- Items ----
    ItemRarity rollItemRarity(int bonus, ItemRarity lowest, ItemRarity highest) const;
    // The upgrade chance to each rarity with the bonus carried upward.
    void getItemRarityChances(int bonus, float chances[itemRarityCount]) const;
    int rollItemLevel(int level, int minSpread, int maxSpread, ItemRarity rarity, float aboveChance, int aboveBonus,
                      bool forModifier) const;
    // The most items one drop may hold, whatever a definition asks.
    static constexpr int maxItemsPerDrop = 100;
    int rollItemCount(int minimum, int maximum, int bonus) const;
    DatabaseEntry* pickMagicModifier(const Item* item, int level, ItemRarity rarity) const;
    bool addMagicModifiers(Item* item, ItemRarity rarity, int level) const;
    Item* generateItem(int level, bool allowMoney, int moneyBonus, int rarityBonus, int minDropSpread,
                       int maxDropSpread, float aboveChance, int aboveBonus, DatabaseEntry* base,
                       ItemRarity lowest) const;
    // Random modifiers for the rarity at the level, applied, then the item
    // validated; false (the caller deletes the item) when that fails.
    bool finishItem(Item* item, ItemRarity rarity, int level) const;
    Item* createItemOfBaseType(int level, DatabaseEntry* base, ItemRarity rarity) const;
    Item* createMoney(int level, int bonus) const;
    Item* createItemAt(DatabaseEntry* entry, const Position& position, DatabaseEntry* linked, bool searchWidely);
    bool dropMoney(int level, int bonus, const Position& position);
    bool dropMoneyAmount(int amount, const Position& position);
    // The item placed on the ground, or null (also when it went to the holder).
    Item* dropRandomItem(int level, const Position& position, Entity* holder, int moneyBonus, int rarityBonus,
                         bool fromKill, ItemRarity lowest);
    void dropItems(float itemChance, int minimum, int maximum, int level, int moneyBonus, int countBonus,
                   int rarityBonus, float groundChance, const Position& position, Entity* holder, bool fromKill,
                   Array<Item*>* groundItems);
    // What an opened chest drops, from the chest's own values; a break
    // chance can spoil one item or all of them. The items land on the ground.
    void dropChestItems(const ChestContents& chest, int moneyBonus, int countBonus, int rarityBonus, float breakChance);
    // Drops of a monster of the rarity and level that died at the position.
    void dropMonsterLoot(MonsterRarity rarity, int level, const Position& position, Entity* holder, float groundChance,
                         int moneyBonus, int countBonus, int rarityBonus);
    // Up to 100 draws until the item is food, armour or a weapon; false when none came.
    bool dropFoodItem(int level, const Position& position);
    bool dropArmorItem(int level, int rarityBonus, const Position& position);
    bool dropWeaponItem(int level, int rarityBonus, const Position& position);
    // The sound of a rare drop (Set or better) at its ground entity.
    static constexpr const char* rareDropSound = "Sounds/Items/uniqueSpawn.ogg";
    static constexpr float rareDropSoundRange = 150.0f;

    // ---- Settings ----
    struct MonsterDrops {
        float itemChance = 0.0f;
        int32_t minItems = 0, maxItems = 0, increasedMagicChance = 0;
    };
    int32_t ItemRarityChance[itemRarityCount] = {};
    int32_t MonsterEnchantmentNormalChance = 0;
    int32_t MonsterEnchantmentMajorChance = 0;
    DatabaseEntry* moneyEntry = nullptr;
    MonsterDrops monsterDrops[monsterRarityCount];
    float ItemLevelSpreadMult[itemRarityCount] = {};
    int32_t MinLevelSpread = 0, MaxLevelSpread = 0, MinSetItemLevelSpread = 0, MaxSetItemLevelSpread = 0;
    int32_t MinItemDropLevelSpread = 0, MaxItemDropLevelSpread = 0, MaxItemDropLevelAboveBase = 0;
    float ItemDropAboveBaseLevel = 0.0f, NormalItemAboveLevelChance = 0.0f;
    int32_t NormalItemAboveLevelBonus = 0;
    float CommonModifierAboveLevelChance = 0.0f;
    int32_t CommonModifierAboveLevelBonus = 0, MinModifierLevelSpread = 0, MaxModifierLevelSpread = 0;
    int32_t MaxNormalItemLevel = 1;
    float ExtraSetItemChance = 0.0f;
    int32_t MonsterLevelIncrease[monsterRarityCount] = {};
    String MonsterEffectModel[monsterRarityCount];
    int32_t MonsterRarityMinLevel[monsterRarityCount] = {};
    float MinSpawnDistFromGates = 0.0f;
    int32_t SecretMinLevel = 0;

    SpawnList normalItems, setItems, uniqueItems, artifactItems, legendaryItems;
    SpawnList prefixes, suffixes;
    SpawnList minorEnhancements, enhancements, majorEnhancements, npcEnhancements;
    SpawnList worldMinorEnhancements, worldEnhancements, worldMajorEnhancements;
    SpawnList traps, specialRooms;

private:
    void readSettings(const DatabaseEntry* settings);
    void loadSpawnLists();
    int levelSpread(int level, int low, int high) const;
    const SpawnList& itemListOf(ItemRarity rarity) const;
    void dropExtraSetItems(const Item* item, const Position& position);
    bool dropItemOfKind(int level, int rarityBonus, const Position& position, bool (*isKind)(const Item&));
    Position getBlockCentre(int level, int block) const;
    Item* dropItemOfEntry(DatabaseEntry* entry, const Position& position);

    SpawnContext defaultContext;
    SpawnContext* context = &defaultContext;

    static SpawnSystem* instance_;
};

// Percent roll: an integer in [0, 100) of stream 0.
int rollPercent();

// Level arithmetic on whatever the definitions say: sums are made in 64 bits
// and held to this bound, far above any level or bonus, before they become an
// int again; a float that is not finite counts as 0.
namespace spawnLevels {
constexpr int64_t bound = 1000000;
int bounded(int64_t value);
int floorBounded(float value);
}  // namespace spawnLevels
