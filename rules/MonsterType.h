#pragma once
// One spawnable kind of monster or non-player character: a named, levelled,
// rarity-graded variant of an archetype with its own model, skills,
// resistances, light, trigger and chat settings, and links to related types
// (unique and legend versions, the version outside quests, parent, child and
// base type). Loaded once, linked once all types exist, then only read. A
// member read from one key carries the key's name; derived and resolved
// members are lower case.

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"
#include "rules/KeyTable.h"

class Attachment;
class DatabaseEntry;
class MonsterArchetype;
class NpcChat;

class MonsterType : public SimpleData {
public:
    MonsterType() = default;

    // Reads the keys of entry and offers the type to its archetype. A missing
    // archetype ends the program ("Missing monster archetype %s!"). Called
    // directly or through setEntry; either way the keys are read once.
    void load(DatabaseEntry* entry) override;
    // Resolves the named links once every type exists.
    void resolveLinks();

    // MinLevel, moved by the world difficulty's start level minus one when
    // applyDifficulty is set and the world is not of Normal difficulty.
    int getMinLevel(bool applyDifficulty) const;
    int getMinLevel(bool applyDifficulty, WorldDifficultyLevel difficulty) const;
    // MaxLevel, always moved by the world difficulty.
    int getMaxLevel() const;
    int getMaxLevel(WorldDifficultyLevel difficulty) const;
    // The running world's difficulty: Normal while no world exists.
    static WorldDifficultyLevel getWorldDifficulty();

    bool isUnique() const { return Rarity == MonsterRarity::Unique; }
    bool isLegend() const { return Rarity == MonsterRarity::Legend; }
    float getInitChance() const;
    // The own SpawnChance when above 0, else the archetype's.
    float getSpawnChance() const;
    float getXpMult() const;
    bool hasPersonalities() const { return MaxPersonalities > 0; }
    bool hasQuestItemName() const;
    // The own FactionName when set, else the archetype's.
    const String& getFactionName() const;
    // A uniformly drawn unique version; null when there is none.
    MonsterType* getRandomUniqueVersion() const;
    // For a Unique or Legend type with a base entry, the type of that entry
    // (null when it is no monster type); otherwise the type itself.
    MonsterType* getNormalVersion();

    static const Array<KeyRow<MonsterType>>& keyRows();

    MonsterArchetype* archetype = nullptr;
    String Name;
    String PluralName;
    String baseName;  // the base entry's Name, for Unique, Legend and Boss types
    Array<String> Skill;
    Array<String> Enhancement;
    DamageTypeInts BaseResistance{};
    DamageTypeFloats DamagePercent{};
    String DeathSkill;
    String ModelName;
    Array<String> RandomModelName;
    Array<Attachment*> attachments;
    float LightIntensity = 0.0f;
    Color LightColor;
    Array<int> HideSurface;
    Array<String> precache;
    String TriggerName;
    String TriggerOnDeath;
    String IntroText;
    Array<NpcChat*> npcChats;
    Array<String> UniqueVersion;
    Array<MonsterType*> uniqueVersions;
    String LegendVersion;
    MonsterType* legendVersion = nullptr;
    String NonQuestVersion;
    MonsterType* nonQuestVersion = nullptr;
    MonsterRarity Rarity = MonsterRarity::Normal;
    MonsterType* parentType = nullptr;
    String ParentMonsterType;
    MonsterType* childType = nullptr;
    String ChildMonsterType;
    MonsterType* baseType = nullptr;
    String BaseMonsterType;
    float Scale = 0.0f;
    int MinLevel = 0;
    int MaxLevel = 0;
    int MinReputationLevel = 0;
    int MaxReputationLevel = 0;
    int DifficultyLevel = 0;
    int index = -1;  // place in the game rules' list, set by the loader
    String FactionName;
    bool Vendor = false;
    bool SecretMonster = false;
    String TextFile;
    DatabaseEntry* music = nullptr;
    bool CountAsKill = false;
    float MoraleBase = 0.0f;
    float SpawnChance = 0.0f;
    String NpcTitle;
    Array<String> PersonalityName;
    int MinPersonalities = 0;  // 0 or less defers to the archetype
    int MaxPersonalities = 0;
};
