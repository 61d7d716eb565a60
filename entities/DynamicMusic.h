#pragma once
// A player's combat music on the server: one intensity record per Music
// entry that the player's enemies name. Fighting raises the enemy's record,
// time lowers every record, and the loudest record takes the music when it
// is clearly louder than the current one. The player's state message carries
// the current entry's id and the volume; the client chooses and fades the
// music from them. Server tick only.

#include <memory>

#include "foundation/Containers.h"

class DatabaseEntry;
class Entity;

// One Music entry's values and its current intensity.
struct DynamicMusicData {
    float missedIntensity = 0.0f;
    float painIntensity = 0.0f;
    float missIntensity = 0.0f;
    float hitIntensity = 0.0f;
    float killIntensity = 0.0f;
    float killedIntensity = 0.0f;
    float enemySkillUseIntensity = 0.0f;
    float intensityMult = 0.0f;
    float decreasePerSecond = 0.0f;
    float diffToChange = 0.0f;
    float maxIntensity = 0.0f;
    float minVolumeIntensity = 0.0f;
    float maxVolumeIntensity = 0.0f;
    DatabaseEntry* musicEntry = nullptr;
    float intensity = 0.0f;

    // Reads the keys; the seven event values are multiplied by IntensityMult.
    void read(DatabaseEntry& entry);
};

class DynamicMusic {
public:
    // The record of the entity's music entry, made on first use; null without
    // an entity, without a music entry or when the entry is not a Music one.
    DynamicMusicData* getData(Entity* entity);
    // The same for an entry already found (the tests and getData).
    DynamicMusicData* getDataForEntry(DatabaseEntry* entry);

    // ---- Combat events; entity is the other party (the enemy)
    void addMissedIntensity(Entity* entity);
    void addMissIntensity(Entity* entity);
    void addEnemySkillUseIntensity(Entity* entity);
    // Nothing when noCriticalFlag (the hit's last flag) is set.
    void addHitIntensity(int damage, Entity* entity, bool noCriticalFlag);
    // Nothing for damage over time or a silent report.
    void addPainIntensity(int damage, Entity* entity, bool overTime, bool silent);
    void addKillIntensity(Entity* entity);
    void addKilledIntensity(Entity* entity);

    // ---- Each server tick
    void update(float seconds);
    DatabaseEntry* getCurrentMusic() const;
    float getVolume() const;
    void clear();

    int getRecordCount() const { return int(records_.size()); }
    int getCurrentIndex() const { return current_; }

    // The entity's Music entry: its monster type's, else its archetype's.
    static DatabaseEntry* musicEntryOf(Entity* entity);

private:
    void add(Entity* entity, float DynamicMusicData::*value);

    Array<std::unique_ptr<DynamicMusicData>> records_;
    int current_ = -1;
};
