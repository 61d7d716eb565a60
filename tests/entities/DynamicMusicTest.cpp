/*
 * Checks how music records are built from database entries, how their intensities decay, which
 * record becomes the current one and what volume follows from it. The tests take a record pointer
 * from getDataForEntry, write its intensity directly and call update, which first lowers the
 * intensities by the elapsed time and then chooses the current record. An update of zero seconds
 * therefore runs the choice alone. The expected numbers rest on the keys that the two entry
 * builders put into each entry.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "entities/DynamicMusic.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"

namespace {

// A Music entry with the given keys (values as the database would hold them).
std::unique_ptr<DatabaseEntry> musicEntry(const std::map<std::string, std::string>& keys, const char* type = "Music")
{
    auto entry = std::make_unique<DatabaseEntry>();
    entry->setName("MusicTest");
    entry->setEntryValue("Type", type);
    for (const auto& [key, value] : keys)
        entry->setEntryValue(key.c_str(), value.c_str());
    return entry;
}

// With a multiplier of 1 the event values stay as written. Intensity falls by 1 per second, volume
// runs from 0 at intensity 10 to full at 30, and by default a rival must lead by more than 10 to
// take over.
std::unique_ptr<DatabaseEntry> calmMusic(const char* diffToChange = "10")
{
    return musicEntry({{"IntensityMult", "1"},
                       {"HitIntensity", "5"},
                       {"IntensityDecreasePerSecond", "1"},
                       {"IntensityDiffToChange", diffToChange},
                       {"MaxIntensity", "100"},
                       {"MinVolumeIntensity", "10"},
                       {"MaxVolumeIntensity", "30"}});
}

// The entry type names come with the database.
class DynamicMusicTest : public ::testing::Test {
protected:
    void SetUp() override { Database::create(); }
    // Runs after the test body has returned, so the entries and the DynamicMusic declared there
    // are gone before the database is.
    void TearDown() override { Database::destroy(); }
};

TEST_F(DynamicMusicTest, AnEntryIsReadWithItsEventValuesMultiplied)
{
    auto entry = musicEntry({{"IntensityMult", "2"},
                             {"MissedIntensity", "1"},
                             {"PainIntensity", "2"},
                             {"MissIntensity", "3"},
                             {"HitIntensity", "4"},
                             {"KillIntensity", "5"},
                             {"KilledIntensity", "6"},
                             {"EnemySkillUseIntensity", "7"},
                             {"IntensityDecreasePerSecond", "8"},
                             {"MaxIntensity", "9"}});
    DynamicMusic music;
    DynamicMusicData* d = music.getDataForEntry(entry.get());
    ASSERT_NE(d, nullptr);
    // MissedIntensity 1 times the multiplier 2; the skill value below is 7 times 2.
    EXPECT_FLOAT_EQ(d->missedIntensity, 2.0f);
    EXPECT_FLOAT_EQ(d->enemySkillUseIntensity, 14.0f);
    EXPECT_FLOAT_EQ(d->decreasePerSecond, 8.0f);  // not multiplied
    EXPECT_FLOAT_EQ(d->maxIntensity, 9.0f);
    EXPECT_EQ(d->intensity, 0.0f);
    // One record per entry, however often asked.
    EXPECT_EQ(music.getDataForEntry(entry.get()), d);
    EXPECT_EQ(music.getRecordCount(), 1);

    // An absent IntensityMult counts as zero, so the hit value becomes 4 times 0. An entry needs
    // the key for its events to raise anything.
    auto noMult = musicEntry({{"HitIntensity", "4"}});
    EXPECT_EQ(music.getDataForEntry(noMult.get())->hitIntensity, 0.0f);
}

TEST_F(DynamicMusicTest, OnlyMusicEntriesMakeRecords)
{
    DynamicMusic music;
    auto other = musicEntry({{"IntensityMult", "1"}}, "Item");
    EXPECT_EQ(music.getDataForEntry(other.get()), nullptr);
    EXPECT_EQ(music.getDataForEntry(nullptr), nullptr);
    EXPECT_EQ(music.getData(nullptr), nullptr);
    // A hit without an entry must neither fail nor leave a record behind, and the update after it
    // has to cope with an empty list.
    music.addHitIntensity(5, nullptr, false);
    music.update(0.05f);
    EXPECT_EQ(music.getRecordCount(), 0);
    EXPECT_EQ(music.getCurrentMusic(), nullptr);
    EXPECT_EQ(music.getVolume(), 0.0f);
}

TEST_F(DynamicMusicTest, TheLouderRecordTakesOverOnlyPastTheDifference)
{
    auto a = calmMusic();
    auto b = calmMusic();
    DynamicMusic music;
    DynamicMusicData* first = music.getDataForEntry(a.get());
    DynamicMusicData* second = music.getDataForEntry(b.get());
    first->intensity = 20.0f;
    second->intensity = 20.0f;
    music.update(0.0f);
    EXPECT_EQ(music.getCurrentIndex(), 0);  // a tie goes to the earlier record
    // A lead of 9 is within the difference of 10, so the first record stays; the 31 below leads by
    // 11 and takes over.
    second->intensity = 29.0f;
    music.update(0.0f);
    EXPECT_EQ(music.getCurrentIndex(), 0);
    second->intensity = 31.0f;
    music.update(0.0f);
    EXPECT_EQ(music.getCurrentIndex(), 1);
    EXPECT_EQ(music.getCurrentMusic(), b.get());
}

TEST_F(DynamicMusicTest, AQuietCurrentRecordGivesWayToAnyCandidate)
{
    // With a maximum intensity of 100, no rival could ever lead this record by 1000. A change away
    // from it can only come from the rule for quiet records.
    auto a = calmMusic("1000");
    auto b = calmMusic();
    DynamicMusic music;
    DynamicMusicData* first = music.getDataForEntry(a.get());
    DynamicMusicData* second = music.getDataForEntry(b.get());
    first->intensity = 12.0f;
    music.update(0.0f);
    ASSERT_EQ(music.getCurrentIndex(), 0);
    second->intensity = 1.5f;
    music.update(3.0f);  // 12 -> 9, below its minimum volume intensity; 1.5 -> 0 is no candidate
    EXPECT_EQ(music.getCurrentIndex(), 0);
    // The index still names the first record, but below its minimum volume intensity no music is
    // reported. Callers must not treat a valid index as music playing.
    EXPECT_EQ(music.getCurrentMusic(), nullptr);
    // Louder than the quiet current one, though far less than its difference to change.
    second->intensity = 10.0f;
    music.update(0.5f);  // 9 -> 8.5 and 10 -> 9.5
    EXPECT_EQ(music.getCurrentIndex(), 1);
    // Decayed to nothing, the index stays where it was.
    music.update(100.0f);
    EXPECT_EQ(music.getCurrentIndex(), 1);
    EXPECT_EQ(first->intensity, 0.0f);
}

TEST_F(DynamicMusicTest, VolumeFollowsTheIntensityBetweenItsBounds)
{
    // Between the bounds the volume is (intensity - 10) / (30 - 10), so 15 gives 0.25; outside
    // them it is held at 0 or 1.
    auto entry = calmMusic();
    DynamicMusic music;
    DynamicMusicData* d = music.getDataForEntry(entry.get());
    const struct {
        float intensity;
        float volume;
    } cases[] = {{20.0f, 0.5f}, {10.0f, 0.0f}, {5.0f, 0.0f}, {30.0f, 1.0f}, {50.0f, 1.0f}, {15.0f, 0.25f}};
    for (const auto& c : cases) {
        d->intensity = c.intensity;
        music.update(0.0f);
        EXPECT_FLOAT_EQ(music.getVolume(), c.volume) << c.intensity;
    }
    // Equal bounds leave a range of zero, which the fraction cannot divide by. There is no update
    // before the check, so getVolume has to work from the record's present values.
    d->maxVolumeIntensity = d->minVolumeIntensity;  // no range: full volume above it
    d->intensity = 11.0f;
    EXPECT_FLOAT_EQ(music.getVolume(), 1.0f);
    music.clear();
    EXPECT_EQ(music.getRecordCount(), 0);
    EXPECT_EQ(music.getCurrentIndex(), -1);
    EXPECT_EQ(music.getVolume(), 0.0f);
}

}  // namespace
