/*
 * Turns the events of a fight into a choice of music and a volume. An event finds the enemy's
 * music entry, takes or makes the record for it, and raises that record's intensity. The tick's
 * update lowers the intensities and then decides whether the loudest record replaces the current
 * one, which the music and volume getters read. Records are only appended until clear, so the
 * current index stays good between ticks.
 */
#include "entities/DynamicMusic.h"

#include <algorithm>

#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

namespace {

const Array<KeyRow<DynamicMusicData>>& musicKeys()
{
    using D = DynamicMusicData;
    static const Array<KeyRow<D>> rows = {
        {"MissedIntensity", &D::missedIntensity},
        {"PainIntensity", &D::painIntensity},
        {"MissIntensity", &D::missIntensity},
        {"HitIntensity", &D::hitIntensity},
        {"KillIntensity", &D::killIntensity},
        {"KilledIntensity", &D::killedIntensity},
        {"EnemySkillUseIntensity", &D::enemySkillUseIntensity},
        {"IntensityMult", &D::intensityMult},
        {"IntensityDecreasePerSecond", &D::decreasePerSecond},
        {"IntensityDiffToChange", &D::diffToChange},
        {"MaxIntensity", &D::maxIntensity},
        {"MinVolumeIntensity", &D::minVolumeIntensity},
        {"MaxVolumeIntensity", &D::maxVolumeIntensity},
    };
    return rows;
}

}  // namespace

void DynamicMusicData::read(DatabaseEntry& entry)
{
    readKeyTable(*this, entry, musicKeys());
    // The scaling has to follow the table read, which supplies both the values and the factor: a
    // HitIntensity of 4 with an IntensityMult of 1.5 is stored as 6.
    for (float DynamicMusicData::*value :
         {&DynamicMusicData::missedIntensity, &DynamicMusicData::painIntensity, &DynamicMusicData::missIntensity,
          &DynamicMusicData::hitIntensity, &DynamicMusicData::killIntensity, &DynamicMusicData::killedIntensity,
          &DynamicMusicData::enemySkillUseIntensity})
        this->*value *= intensityMult;
    musicEntry = &entry;
    intensity = 0.0f;
}

DatabaseEntry* DynamicMusic::musicEntryOf(Entity* entity)
{
    const Actor* actor = Actor::cast(entity);
    if (!actor)
        return nullptr;
    if (const MonsterType* type = actor->getMonsterType(); type && type->music)
        return type->music;
    const MonsterArchetype* archetype = actor->getArchetype();
    return archetype ? archetype->music : nullptr;
}

DynamicMusicData* DynamicMusic::getData(Entity* entity)
{
    return entity ? getDataForEntry(musicEntryOf(entity)) : nullptr;
}

DynamicMusicData* DynamicMusic::getDataForEntry(DatabaseEntry* entry)
{
    if (!entry || entry->getType() != DatabaseEntryType::Music)
        return nullptr;
    // Entries are matched by address, so enemies that name the same entry share one record.
    for (const auto& record : records_)
        if (record->musicEntry == entry)
            return record.get();
    // Each record has its own allocation, so pointers handed out earlier survive the array's
    // growth, until clear.
    auto record = std::make_unique<DynamicMusicData>();
    record->read(*entry);
    records_.push_back(std::move(record));
    return records_.back().get();
}

void DynamicMusic::add(Entity* entity, float DynamicMusicData::*value)
{
    DynamicMusicData* record = getData(entity);
    if (!record)
        return;
    record->intensity += record->*value;
    // With a maxIntensity of 50, a record at 48 that gains 6 stops at 50.
    if (record->intensity > record->maxIntensity)
        record->intensity = record->maxIntensity;
}

void DynamicMusic::addMissedIntensity(Entity* entity)
{
    add(entity, &DynamicMusicData::missedIntensity);
}

void DynamicMusic::addMissIntensity(Entity* entity)
{
    add(entity, &DynamicMusicData::missIntensity);
}

void DynamicMusic::addEnemySkillUseIntensity(Entity* entity)
{
    add(entity, &DynamicMusicData::enemySkillUseIntensity);
}

void DynamicMusic::addHitIntensity(int, Entity* entity, bool noCriticalFlag)
{
    if (!noCriticalFlag)
        add(entity, &DynamicMusicData::hitIntensity);
}

void DynamicMusic::addPainIntensity(int, Entity* entity, bool overTime, bool silent)
{
    if (!overTime && !silent)
        add(entity, &DynamicMusicData::painIntensity);
}

void DynamicMusic::addKillIntensity(Entity* entity)
{
    add(entity, &DynamicMusicData::killIntensity);
}

void DynamicMusic::addKilledIntensity(Entity* entity)
{
    add(entity, &DynamicMusicData::killedIntensity);
}

void DynamicMusic::update(float seconds)
{
    int winner = -1;
    for (size_t i = 0; i < records_.size(); ++i) {
        DynamicMusicData& record = *records_[i];
        if (!(record.intensity > 0.0f))
            continue;
        // Decay comes before the comparison, and the winner so far has already decayed, so both
        // sides hold this tick's values.
        record.intensity -= seconds * record.decreasePerSecond;
        if (record.intensity < 0.0f) {
            record.intensity = 0.0f;
            continue;
        }
        if (winner < 0 || record.intensity > records_[size_t(winner)]->intensity)
            winner = int(i);
    }
    // Without a current record the winner needs no margin; it is still -1 when no record has any
    // intensity.
    if (current_ < 0) {
        current_ = winner;
        return;
    }
    if (winner < 0 || winner == current_)
        return;
    const DynamicMusicData& now = *records_[size_t(current_)];
    const DynamicMusicData& best = *records_[size_t(winner)];
    // The margin keeps two nearly equal records from swapping the music back and forth: from a
    // current 40 with a diffToChange of 10, the rival needs more than 50. A current record below
    // its own minimum gives way without it.
    if (best.intensity > now.intensity + now.diffToChange || now.intensity < now.minVolumeIntensity)
        current_ = winner;
}

DatabaseEntry* DynamicMusic::getCurrentMusic() const
{
    if (current_ < 0)
        return nullptr;
    const DynamicMusicData& record = *records_[size_t(current_)];
    return record.intensity < record.minVolumeIntensity ? nullptr : record.musicEntry;
}

float DynamicMusic::getVolume() const
{
    if (current_ < 0)
        return 0.0f;
    const DynamicMusicData& record = *records_[size_t(current_)];
    const float i = record.intensity;
    const float lo = record.minVolumeIntensity;
    const float hi = record.maxVolumeIntensity;
    if (i <= lo)
        return 0.0f;
    // A range that is empty or reversed cannot be divided by, so such a record plays at full
    // volume above lo.
    if (i >= hi || hi <= lo)
        return 1.0f;
    // With lo 20 and hi 60, an intensity of 30 gives 0.25.
    return (i - lo) / (hi - lo);
}

void DynamicMusic::clear()
{
    records_.clear();
    // The index points into the list just emptied, so the two are reset together.
    current_ = -1;
}
