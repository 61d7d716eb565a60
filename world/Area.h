#pragma once
// The definition of one kind of region (a forest, a cave system, a crypt),
// read once from an Area entry and then shared by every level built from it:
// level sizes, the block file, per-block spawn densities, the monster
// archetypes and their level offsets, rarity chances by day and night, sun
// colours, gate names and the flags levels read through it.

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "world/BlockLayout.h"

class DatabaseEntry;
class Level;
class MonsterArchetype;
class MonsterType;
class Section;

constexpr int randomLevelGeneratorCount = 3;

constexpr int areaMonsterRarityCount = 8;

class Area {
public:
    Area() = default;
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    void load(DatabaseEntry* entry);

    // Drawn on the world layout stream: width first, then height.
    void getRandomLevelSize(int& width, int& height) const;
    String getRandomLevelName(uint32_t seed) const;
    // Varied by the level layout stream, so a level's colours follow from its seed.
    Color getDaySunColor() const;
    Color getNightSunColor() const;
    float getMonsterChance(int rarity, bool night) const;
    bool hasMonsters() const { return MonsterChancePerBlock > 0.0f; }
    int rollMonstersPerBlock(bool forced, float multiplier) const;
    int rollChestsPerBlock(bool forced, float multiplier) const;
    int rollTrapsPerBlock(float multiplier) const;
    int rollObjectsPerBlock(float multiplier) const;
    int getMinMonsterLevel(int difficulty) const;
    int getMaxMonsterLevel(int difficulty) const;
    void collectMonsterTypes(int difficulty, Array<MonsterType*>& out) const;
    bool isDesiredArchetype(const MonsterArchetype* archetype) const;
    bool isDesiredMonsterType(const MonsterType* type) const;
    DatabaseEntry* getRandomQuestItem() const;
    String getGateName(int targetLevel, bool down) const;
    void placeGate();
    Level* getGateLevel() const;
    int getGateLevelId() const;
    bool hasGate() const { return getGateLevel() != nullptr; }
    void addLinkedArea(Area* other) { linkedAreas.push_back(other); }
    bool isLinkedTo(const Area* other) const;
    bool canConnectTo(const Area* other) const;
    Vector2 getStartPosition(const String& name) const;
    DatabaseEntry* getEntry() const { return entry; }

    String Name;
    String RandomNameFile;
    String RandomNamePrefixFile;
    String RandomNameSuffixFile;
    String AreaFileName;
    String SoundFileName;
    int32_t MinWidth = 0;
    int32_t MaxWidth = 0;
    int32_t MinHeight = 0;
    int32_t MaxHeight = 0;
    bool used = false;
    Array<Level*> levels;
    Array<Area*> linkedAreas;
    bool isSectionEnd = false;
    float MonsterChancePerBlock = 0.0f;
    int32_t MinMonstersPerBlock = 0;
    int32_t MaxMonstersPerBlock = 0;
    int32_t MinChestsPerBlock = 0;
    int32_t MaxChestsPerBlock = 0;
    float ChestChancePerBlock = 0.0f;
    int32_t MinTrapsPerBlock = 0;
    int32_t MaxTrapsPerBlock = 0;
    float TrapChancePerBlock = 0.0f;
    float ObjectChancePerBlock = 0.0f;
    int32_t MinObjectsPerBlock = 0;
    int32_t MaxObjectsPerBlock = 0;
    float AdditionalObjectPerBlockChance = 0.0f;
    int32_t MaxQuestItemsPerBlock = 0;
    float QuestItemChancePerBlock = 0.0f;
    DatabaseEntry* questItem = nullptr;
    Section* section = nullptr;
    Array<MonsterArchetype*> monsterSpawn;
    Array<MonsterArchetype*> desiredMonsterSpawn;
    float NpcSpawnChance = 0.0f;
    int32_t NumMonsterTypesToUse = 0;
    int32_t MinMonsterLevelOffset = 0;
    int32_t MaxMonsterLevelOffset = 0;
    int32_t MinDesiredMonsterLevelOffset = 0;
    int32_t MaxDesiredMonsterLevelOffset = 0;
    float DungeonChance = 0.0f;
    Color daySunColor;
    Color nightSunColor;
    Color colorVariation;
    float ColorIntensityVariation = 0.0f;
    float ColorTransitionTime = 0.0f;
    bool DayAndNightSameColor = false;
    bool SpawnGate = false;
    DatabaseEntry* entry = nullptr;
    int32_t MinDepth = 1;
    int32_t MaxDepth = 1;
    int32_t MaxBlockWidth = 0;
    int32_t MaxBlockHeight = 0;
    int32_t MinBlocks = 0;
    float SpawnChance = 0.0f;
    float DesiredChanceMult = 0.0f;
    float monsterNightChances[areaMonsterRarityCount] = {};
    float monsterChances[areaMonsterRarityCount] = {};
    RandomLevelGenerator randomLevelGenerator = RandomLevelGenerator::Normal;
    // Shader names; the ground shader source (GroundTiles.h) gives the level their handles.
    String DefaultShader;
    String DefaultMapShader;
    String EntranceGateName;
    String DownGateName;
    String UpGateName;
    String TreasureMapChestName;
    float WeatherIntensityMult = 0.0f;
    int32_t MaxBlockFailures = 0;
    int32_t MaxLevelFailures = 0;
    bool PlayerCanCreateGate = false;
    bool UniqueMonstersAllowed = false;
    bool SecretLevel = false;
    String TextFile;
    Vector2 StartPosition;
    Vector2 DownPosition;
    Vector2 UpPosition;
    String AreaDown;
    String AreaNorth;
    String AreaSouth;
    String AreaWest;
    String AreaEast;
    bool CanBePurged = false;
    bool AutoMap = false;
    bool TrapsAllowed = false;
    String MusicName;
    Array<DatabaseEntry*> questItems;

private:
    Color varySunColor(const Color& base) const;
    int applyLevelOffset(int difficulty, int offset) const;
};

// Two numbers of a text value read as a vector; (0, 0) when absent.
Vector2 parseVector2(const String& text);
