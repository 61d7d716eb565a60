// The player's covenant as its client sees it: the server's packed state
// read into the replica (recruit slots, lying counts), the lifestone
// warnings and the alarm, offers from covenants the player ignores, the
// world history and its ".his" file, and the covenant replica of the game
// state.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "client/CovenantClient.h"
#include "client/ItemClient.h"
#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "foundation/FileSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Sets a player covenant's replica in a made-up environment. The callbacks feed it a covenant
// count, the other replicas and a clock, and they collect its sounds, texts and help topics in
// lists. A test changes the fields or sends server state, then compares the replica and the lists.
class CovenantClientTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        // The callbacks read the fixture's fields when they are called, so a test that changes
        // count or now doesn't have to set the environment again.
        env.covenantCount = [this] { return count; };
        // Looks up without creating: an index below count still gives null until a test has called
        // other() for it.
        env.getCovenant = [this](int i) -> CovenantClient* {
            auto found = others.find(i);
            return found == others.end() ? nullptr : found->second.get();
        };
        env.localPlayerEntnum = [] { return 3; };
        // Keeps the address and not a copy, so a test can tell which sound played by comparing it
        // with a member such as alarmSound.
        env.playSound = [this](const ResourceHandle& sound) { sounds.push_back(&sound); };
        env.showTextEvent = [this](const String& text) { texts.push_back(text.c_str()); };
        // Both kinds of help topic go into one list, so the tests check that a topic was asked
        // for, not by which call.
        env.showGameHelpTopic = [this](const String& topic) { topics.push_back(topic.c_str()); };
        env.showPlayerHelpTopic = [this](const String& topic) { topics.push_back(topic.c_str()); };
        env.gameTime = [this] { return now; };
        env.firstUpdateDone = [] { return true; };
        env.getEntity = [](int) -> EntityClient* { return nullptr; };
        mine = std::make_unique<PlayerCovenantClient>();
        mine->setEnvironment(env);
    }

    void TearDown() override
    {
        // The replicas go first, while the game behind the base fixture still stands.
        mine.reset();
        others.clear();
        ActorFixture::TearDown();
    }

    // Creates the replica on first use and returns the same one afterwards. The map holds
    // pointers, so a returned reference stays valid when further covenants are added.
    CovenantClient& other(int i)
    {
        auto& slot = others[i];
        if (!slot) {
            slot = std::make_unique<CovenantClient>();
            slot->setEnvironment(env);
            slot->index = i;
        }
        return *slot;
    }

    // The server covenant's state as its client receives it.
    bool send(PlayerCovenant& server)
    {
        // The state passes through real bytes, so the server's writer and the client's reader are
        // checked against each other. The rewind is needed because reading must start where
        // writing began.
        PackedData stream;
        server.writePackedData(stream);
        stream.rewind();
        return mine->readPackedData(stream);
    }

    // The caller takes over the new record. A type name without a database entry gives the type -1
    // instead of failing.
    static Recruit* recruitOf(const char* typeName, int level)
    {
        auto* record = new Recruit;
        DatabaseEntry* entry = Database::instance()->getEntry(typeName);
        record->monsterType = entry ? entry->getId() : -1;
        record->stats.setStat(int(CharacterStat::Level), level);
        return record;
    }

    // Copies the whole content, whatever the read position, so that two streams can be compared
    // with ==.
    static std::vector<uint8_t> bytes(const PackedData& stream)
    {
        return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.size());
    }

    CovenantClientEnvironment env;
    std::unique_ptr<PlayerCovenantClient> mine;
    std::map<int, std::unique_ptr<CovenantClient>> others;
    // Also the number of relation rows that the hand-built replica state writes, so it must match
    // the count given to readState.
    int count = 3;
    Time now;
    std::vector<const ResourceHandle*> sounds;
    std::vector<std::string> texts;
    std::vector<std::string> topics;
};

// ---------------------------------------------------------------- recruit slots

TEST_F(CovenantClientTest, AnUpdateKeepsExactlyTheRecruitSlotsItNames)
{
    PlayerCovenant server;
    // The loop below writes slots 0 to 2 without a check of its own, so the test must stop here if
    // there are fewer.
    ASSERT_GE(server.recruits.count(), 3);
    for (int slot = 0; slot < 3; ++slot)
        server.recruits[size_t(slot)] = recruitOf("MonsterFenHound", 2 + slot);

    ASSERT_TRUE(send(server));
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_NE(mine->getRecruit(slot), nullptr) << slot;
    // Slot 2 was given level 2 + 2 = 4, so this also shows that the records didn't change places
    // on the way.
    EXPECT_EQ(mine->getRecruit(2)->stats.getStat(int(CharacterStat::Level)), 4);
    EXPECT_EQ(topics, std::vector<std::string>{"YourRecruits"});
    // Kept to compare addresses later: equal pointers mean the record was updated and not
    // replaced.
    RecruitClient* kept = mine->getRecruit(2);

    // Slot 1 leaves; the others are the same records, updated in place.
    delete server.recruits[1];
    // The slot must be cleared after the delete, or the next send would pack a record that no
    // longer exists.
    server.recruits[1] = nullptr;
    ASSERT_TRUE(send(server));
    EXPECT_NE(mine->getRecruit(0), nullptr);
    EXPECT_EQ(mine->getRecruit(1), nullptr);
    EXPECT_EQ(mine->getRecruit(2), kept);
    // Counts the filled slots, 0 and 2, and not the position of the last one.
    EXPECT_EQ(mine->recruitCount, 2);

    // The same count again asks for no help topic.
    topics.clear();
    ASSERT_TRUE(send(server));
    EXPECT_TRUE(topics.empty());

    // Count 0 empties every slot and shows nothing.
    for (Recruit*& record : server.recruits) {
        // Slot 1 is already null here, and deleting null does nothing.
        delete record;
        record = nullptr;
    }
    ASSERT_TRUE(send(server));
    for (int slot = 0; slot < mine->getRecruitSlotCount(); ++slot)
        EXPECT_EQ(mine->getRecruit(slot), nullptr) << slot;
    EXPECT_TRUE(topics.empty());
}

TEST_F(CovenantClientTest, ALyingCountRefusesTheRecord)
{
    struct Case {
        const char* what;
        int recruitCount;
        int slot;
        int enhancementCount;
    };
    const Case cases[] = {
        {"negative recruit count", -1, 0, 0},
        {"more recruits than slots", 1000, 0, 0},
        {"a slot past the list", 1, 99, 0},
        {"a negative slot", 1, -2, 0},
        {"an enhancement count past the bytes", 1, 0, 5000},
        {"a negative enhancement count", 1, 0, -7},
    };
    for (const Case& c : cases) {
        // The record is written field by field, because a real server covenant would not produce
        // these counts. The fields must stay in the order in which readPackedData takes them, or a
        // case would fail for another reason than the one it names.
        PackedData stream;
        stream.writeString("Oakhold");
        Position(0, Vector2(10, 10)).write(stream);
        stream.writeInt(1);
        InventoryClient empty;
        empty.write(stream, false);
        stream.writeInt(c.recruitCount);
        stream.writeInt(c.slot);
        stream.writeInt(-1);
        Stats values;
        // The record must carry as many stats as the client reads, or the fields after it would be
        // read from the wrong place.
        values.setCount(RecruitClient::statCount);
        values.writePackedData(stream);
        empty.write(stream, false);
        stream.writeInt(-1);
        stream.writeInt(c.enhancementCount);
        // Twenty zero ints leave 80 bytes after the count, far fewer than 5000 enhancements would
        // need.
        for (int i = 0; i < 20; ++i)
            stream.writeInt(0);
        stream.rewind();
        EXPECT_FALSE(mine->readPackedData(stream)) << c.what;
        // The refusal must also mark the stream, so that a caller looking only at the stream
        // learns of it.
        EXPECT_TRUE(stream.hasReadError()) << c.what;
    }
}

TEST_F(CovenantClientTest, WorldStatisticsFollowEveryChangeIntoTheTotals)
{
    PlayerCovenant server;
    server.covenantStats.setStat(1, 3);
    ASSERT_TRUE(send(server));
    // The value falls from 3 to 2, so the total must fall with it. A total of 5 would mean that
    // the new value was added on top of the old one.
    server.covenantStats.setStat(1, 2);
    ASSERT_TRUE(send(server));
    EXPECT_EQ(mine->worldFunStats.getStat(1), 2);
    EXPECT_EQ(mine->funStatTotals.getStat(1), 2);
}

// ---------------------------------------------------------------- lifestone and alarm

TEST_F(CovenantClientTest, LifestoneWarningsReachTheClientOncePerThreshold)
{
    PlayerCovenant server;
    auto* stone = new Entity;
    stone->setPosition(Position(1, Vector2(300, 300)));
    stone->setGridPosition(stone->position);
    ASSERT_NE(game->addEntity(stone, false, false), -1);
    server.setLifestone(stone);
    // With a maximum of 100 the healths below read as percentages: 80 is a ratio of 0.8.
    stone->maxHealth = 100;

    struct Step {
        int health;
        const char* shown;
    };
    // One running sequence and not separate cases: each step is judged against the ratio left by
    // the step before, so the rows can't be reordered. From full health 80 stays silent and 70
    // warns, which puts the first threshold between them.
    const Step steps[] = {
        {100, ""},
        {80, ""},
        {5, "$$LifestoneAlmostDestroyed$$"},  // 0.8 to 0.05: only the worst
        {30, ""},                             // rising
        {20, "$$LifestoneInDanger$$"},
        {100, ""},
        {70, "$$LifestoneIsDamaged$$"},  // above the threshold and below again
        {45, "$$LifestoneIsThreatened$$"},
    };
    for (const Step& step : steps) {
        stone->health = step.health;
        texts.clear();
        ASSERT_TRUE(send(server));
        EXPECT_EQ(mine->getHealth(), step.health);
        EXPECT_EQ(mine->checkLifestoneWarnings(0.05f), String(step.shown)) << step.health;
        // The warning must be both returned and shown, and a step with an empty text must show
        // nothing at all.
        EXPECT_EQ(texts, step.shown[0] ? std::vector<std::string>{step.shown} : std::vector<std::string>())
            << step.health;
    }

    // A maximum of 0 counts as whole health.
    stone->maxHealth = 0;
    stone->health = 0;
    ASSERT_TRUE(send(server));
    EXPECT_EQ(mine->checkLifestoneWarnings(0.05f), String());
    // The last step left a ratio of 0.45, so a stored 1.0 shows that the zero maximum was taken in
    // and not skipped.
    EXPECT_FLOAT_EQ(mine->lastLifestoneRatio, 1.0f);
}

TEST_F(CovenantClientTest, TheAlarmSoundsAtOnceThenEveryFiveSeconds)
{
    // A full second without an attack must pass in silence.
    mine->checkLifestoneWarnings(1.0f);
    EXPECT_TRUE(sounds.empty());
    mine->underAttack = true;
    mine->checkLifestoneWarnings(0.1f);
    EXPECT_EQ(sounds.size(), 1u);
    // 48 calls of 0.1 make 4.8 seconds, still inside the pause. The 0.3 that follows brings it to
    // 5.1, clear of any rounding at exactly five.
    for (int i = 0; i < 48; ++i)
        mine->checkLifestoneWarnings(0.1f);
    EXPECT_EQ(sounds.size(), 1u);
    mine->checkLifestoneWarnings(0.3f);
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds.back(), &mine->alarmSound);
    mine->underAttack = false;
    // Ten seconds would be enough for two more alarms, but the attack is over.
    mine->checkLifestoneWarnings(10.0f);
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(CovenantClientTest, TreatiesFollowWhatTheOtherCovenantsHold)
{
    // The treaties are set on covenants 0 and 1 towards index 2, so the replica needs that index
    // before it can find its own entry in them.
    mine->index = 2;
    other(0).setTreaty(2, CovenantTreaty::War);
    other(1).setTreaty(2, CovenantTreaty::Alliance);
    mine->checkLifestoneWarnings(0.05f);
    EXPECT_EQ(mine->getTreaty(0), CovenantTreaty::War);
    EXPECT_EQ(mine->getTreaty(1), CovenantTreaty::Alliance);
    // Set after the last update call, so hasAllyBeingRaided has to look at the ally itself.
    // Covenant 1 is the ally, while covenant 0 is at war.
    other(1).underRaid = true;
    EXPECT_TRUE(mine->hasAllyBeingRaided());
}

// ---------------------------------------------------------------- offers

TEST_F(CovenantClientTest, AnIgnoredCovenantsOffersAreStoredButNeverPending)
{
    ClientCovenantOffer offer;
    offer.items = {{0, 6, 100}, {1, 7, 5}};
    mine->setIncomingOffer(1, offer);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(mine->findPendingOffer(), 1);

    // Ignoring also withdraws the offer that is already waiting, not just later ones.
    mine->ignoreOffer(1);
    EXPECT_FALSE(mine->hasPendingOffer());
    ClientCovenantOffer later;
    later.kind = 2;
    later.items = {{0, 6, 250}};
    // One item and kind 2 show that the earlier two-item offer was replaced, though nothing
    // becomes pending.
    mine->setIncomingOffer(1, later);
    EXPECT_EQ(mine->getIncomingOffer(1).items.count(), 1);
    EXPECT_EQ(mine->getIncomingOffer(1).kind, 2);
    EXPECT_FALSE(mine->hasPendingOffer());

    // An offer without items plays nothing but still replaces the stored one.
    sounds.clear();
    // The first offer sounds and the empty one that follows does not, which leaves a single sound
    // for the pair.
    mine->setIncomingOffer(2, offer);
    mine->setIncomingOffer(2, ClientCovenantOffer());
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(mine->getIncomingOffer(2).items.empty());

    // A new world empties the offers but keeps the ignore mark.
    mine->reset();
    EXPECT_TRUE(mine->isOfferIgnored(1));
    EXPECT_TRUE(mine->getIncomingOffer(1).items.empty());
    // An index outside the list changes nothing.
    mine->setIncomingOffer(7, offer);
    // Index 7 lies outside the three covenants, and the reset emptied the rest, so nothing is
    // pending.
    EXPECT_EQ(mine->findPendingOffer(), -1);
}

// ---------------------------------------------------------------- world history

class CovenantHistoryTest : public CovenantClientTest {
protected:
    // Three minutes of a world whose covenant list grows from two to three.
    void playHistory()
    {
        count = 2;
        other(0).setPower(CovenantPower::People, 40);
        other(1).setInfluenceComponent(CovenantInfluenceComponent::World, -12);
        // Ten seconds in, only the snapshot of minute 0 is due. The next update comes at 3:05 and
        // has to make up for minutes 1, 2 and 3 at once.
        now = Time(0, 0, 0, 10.0f);
        mine->updateHistory();
        count = 3;
        other(2).setPower(CovenantPower::House, 900);
        now = Time(0, 0, 3, 5.0f);
        mine->updateHistory();
    }

    // Destroys the file system only if this fixture installed it. The folder is removed with an
    // error code, so a failed removal can't throw during teardown.
    void TearDown() override
    {
        if (FileSystem::instance() && ownFileSystem)
            FileSystem::destroy();
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        CovenantClientTest::TearDown();
    }

    void useUserFolder()
    {
        if (!FileSystem::instance()) {
            FileSystem::install(new LinuxFileSystem(), "Assets");
            ownFileSystem = true;
        }
        // mkdtemp writes the final name over the X's, so this must be an array that can be changed
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quellmoor-his-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // History files lie in "chars" under the user folder, so it must be there before a test
        // writes one directly.
        std::filesystem::create_directories(folder / "chars");
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
    }

    std::filesystem::path folder;
    bool ownFileSystem = false;
};

TEST_F(CovenantHistoryTest, SnapshotsGrowWithTheCovenantListAndGapsStayZero)
{
    playHistory();
    // Minutes 0, 1, 2 and 3 make four snapshots, and the next is due at 4:00.
    ASSERT_EQ(mine->getNumHistorySnapshots(), 4);
    EXPECT_EQ(mine->getHistorySnapshot(0)->count(), 2);
    EXPECT_EQ((*mine->getHistorySnapshot(3))[2].power[int(CovenantPower::House)], 900);
    // Covenant 0 held 40 people all along, yet minute 1 was passed over between the two updates
    // and stays at zero instead of being filled in afterwards.
    EXPECT_EQ((*mine->getHistorySnapshot(1))[0].power[int(CovenantPower::People)], 0);
    EXPECT_EQ(mine->powerMax[int(CovenantPower::House)], 900);
    EXPECT_EQ(mine->influenceMin[int(CovenantInfluenceComponent::World)], -12);
    EXPECT_TRUE(mine->nextSnapshotTime == Time(0, 0, 4, 0.0f));
}

TEST_F(CovenantHistoryTest, TheHistoryFileReadsBackToTheSameBytes)
{
    playHistory();
    PackedData first;
    // An entry is nine values of four bytes, 36 in all. Four snapshots of three entries take 432
    // bytes, which with the 100 bytes ahead of them makes 532.
    mine->writeHistory(first);
    // Every snapshot was grown to three entries so that one count fits them all.
    EXPECT_EQ(first.size(), 100 + 4 * 3 * 36);

    useUserFolder();
    ASSERT_TRUE(mine->saveHistory("Tamsin"));
    // A fresh replica, so that whatever it writes back can only have come from the file.
    PlayerCovenantClient read;
    read.setEnvironment(env);
    ASSERT_TRUE(read.loadHistory("Tamsin"));
    PackedData second;
    read.writeHistory(second);
    EXPECT_EQ(bytes(first), bytes(second));
    EXPECT_EQ(read.powerMax[int(CovenantPower::People)], 40);
}

TEST_F(CovenantHistoryTest, ADamagedOrNewerHistoryIsRefusedAndNeverWrittenOver)
{
    playHistory();
    PackedData good;
    mine->writeHistory(good);
    const std::vector<uint8_t> whole = bytes(good);
    // Returns a copy with one 32-bit word replaced, lowest byte first, so each case damages a
    // single field. The cast to unsigned makes -1 come out as four bytes of 255.
    auto withWord = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> copy = whole;
        for (int b = 0; b < 4; ++b)
            copy[offset + size_t(b)] = uint8_t(uint32_t(value) >> (8 * b));
        return copy;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // The version stands at offset 0, the snapshot count at 92 and the entries per snapshot at 96.
    // The size must fit the counts exactly: four bytes too few are refused, and so is one extra
    // entry of 36 zero bytes.
    const Case cases[] = {
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 4)},
        {"a longer table than the count",
         [&] {
             std::vector<uint8_t> copy = whole;
             copy.insert(copy.end(), 36, 0);
             return copy;
         }()},
        {"one snapshot too many", withWord(92, 5)},
        {"a negative snapshot count", withWord(92, -1)},
        {"more entries than covenants", withWord(96, 40)},
        {"a newer version", withWord(0, 3)},
        {"version 0", withWord(0, 0)},
        {"only the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
    };
    for (const Case& c : cases) {
        PackedData stream;
        stream.writeBytes(c.data.data(), int(c.data.size()));
        stream.rewind();
        PlayerCovenantClient read;
        read.setEnvironment(env);
        EXPECT_FALSE(read.readHistory(stream)) << c.what;
        // A refused history must leave nothing behind, not even the snapshots that were readable
        // before the damage.
        EXPECT_EQ(read.getNumHistorySnapshots(), 0) << c.what;
    }

    // Through the file: the refused file stays as it was.
    useUserFolder();
    const std::filesystem::path path = folder / "chars" / "Tamsin.his";
    {
        // Written directly, since saveHistory would not produce version 3. The block closes the
        // file, so its bytes are on disk before loadHistory opens it.
        std::ofstream out(path, std::ios::binary);
        const std::vector<uint8_t> newer = withWord(0, 3);
        out.write(reinterpret_cast<const char*>(newer.data()), std::streamsize(newer.size()));
    }
    PlayerCovenantClient read;
    read.setEnvironment(env);
    EXPECT_FALSE(read.loadHistory("Tamsin"));
    EXPECT_TRUE(read.isHistoryRefused());
    // The refusal is remembered from the load. Without that, this save would put an empty history
    // over a file that a newer program can still read.
    EXPECT_FALSE(read.saveHistory("Tamsin"));
    EXPECT_EQ(std::filesystem::file_size(path), whole.size());
}

TEST_F(CovenantHistoryTest, AVersionOneFileLeavesTheMinimumsAtZero)
{
    PackedData stream;
    stream.writeInt(1);
    Time(0, 0, 1, 0.0f).writePackedData(stream);
    // Version 1 has the nine maximums but no minimums, so the counts follow directly. The first
    // five values belong to power and the last four to influence, which makes influenceMax[3] the
    // ninth: 100 + 8 = 108.
    for (int k = 0; k < 9; ++k)
        stream.writeInt(100 + k);
    stream.writeInt(1);
    stream.writeInt(1);
    for (int v = 0; v < 9; ++v)
        stream.writeInt(-v);
    stream.rewind();
    ASSERT_TRUE(mine->readHistory(stream));
    EXPECT_EQ(mine->powerMin[0], 0);
    EXPECT_EQ(mine->powerMax[0], 100);
    EXPECT_EQ(mine->influenceMax[3], 108);
    EXPECT_EQ((*mine->getHistorySnapshot(0))[0].influence[3], -8);
}

// ---------------------------------------------------------------- covenant replica

TEST_F(CovenantClientTest, TheEliminatedSoundAndLowRelationFollowTheStateNotTheFirstRead)
{
    // Builds a replica's state by hand, so that only the destroyed mark and the relation to the
    // last covenant differ between two reads.
    auto state = [&](bool destroyed, float relationToLast) {
        PackedData stream;
        stream.writeInt(-1);
        stream.writeString("Fenhold");
        Position(0, Vector2()).write(stream);
        stream.writeBool(destroyed);
        // Thirteen ints in a row, of which only the first is set. It is the 5 that getInfluence
        // returns below.
        for (int i = 0; i < 4 + 6 + 3; ++i)
            stream.writeInt(i == 0 ? 5 : 0);
        // One row for each covenant. The others stay at 50, so only the last can cause the low
        // relation topic.
        for (int i = 0; i < count; ++i) {
            stream.writeFloat(i == count - 1 ? relationToLast : 50.0f);
            stream.writeInt(0);
            stream.writeInt(0);
            Time().writePackedData(stream);
        }
        stream.writeInt(-1);
        stream.writeInt(0);
        stream.writeInt(0);
        stream.writeBool(false);
        stream.writeInt(-1);
        stream.writeInt(0);
        stream.rewind();
        return stream;
    };
    CovenantClient& replica = other(0);
    PackedData first = state(true, 45.5f);
    ASSERT_TRUE(replica.readState(first, count));
    EXPECT_TRUE(sounds.empty());  // already destroyed when first seen
    EXPECT_EQ(replica.getInfluence(), 5);

    // The step from 45.5 to 45.0 asks for the topic, so 45.0 already counts as low. The further
    // fall to 40 starts from a low relation and asks for nothing.
    PackedData falls = state(true, 45.0f);
    ASSERT_TRUE(replica.readState(falls, count));
    EXPECT_EQ(topics, std::vector<std::string>{"LowRelation"});
    PackedData further = state(true, 40.0f);
    ASSERT_TRUE(replica.readState(further, count));
    EXPECT_EQ(topics.size(), 1u);

    // This replica first sees its covenant alive, so the change to destroyed is news and sounds
    // once.
    CovenantClient& fresh = other(1);
    PackedData alive = state(false, 50.0f);
    ASSERT_TRUE(fresh.readState(alive, count));
    PackedData ends = state(true, 50.0f);
    ASSERT_TRUE(fresh.readState(ends, count));
    EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(CovenantClientTest, TheServersStateRecordReadsWholeIntoTheReplica)
{
    auto* first = new PlayerCovenant;
    auto* second = new PlayerCovenant;
    // Both covenants join the game's list before the treaty is made, because the treaty is set by
    // their indexes.
    game->getCovenants().add(first);
    game->getCovenants().add(second);
    first->name = "Oakhold";
    first->setStat(CovenantStat::People, 12);
    first->enemyKills = 9;
    first->influence.add(CovenantInfluenceComponent::World, 7);
    game->getDiplomacy().setTreaty(first->index, second->index, CovenantTreaty::Alliance, true);

    PackedData stream;
    first->writeState(stream);
    stream.writeInt(12345);  // what follows in the update
    stream.rewind();
    CovenantClient& replica = other(0);
    // Takes the game's own covenant count and not the fixture's, since the server wrote its rows
    // for that list.
    ASSERT_TRUE(replica.readState(stream, game->getCovenants().count()));
    // Reading the marker back proves that the reader took exactly what the writer put in. One
    // field too many or too few would give another number here.
    EXPECT_EQ(stream.readInt(), 12345);
    EXPECT_EQ(replica.name, String("Oakhold"));
    EXPECT_EQ(replica.getStat(CovenantStat::People), 12);
    EXPECT_EQ(replica.getInfluence(), 7);
    EXPECT_EQ(replica.getTreaty(second->index), CovenantTreaty::Alliance);
    EXPECT_EQ(replica.enemyKills, 9);
}

}  // namespace
}  // namespace quellmoor_test
