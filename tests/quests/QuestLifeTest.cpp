// Server quests in a starter world: creation and its tries, the start
// conditions and pickers, set-up cancellations, spawning of groups, failure
// and deadlines with their messages and standing, kills that complete a
// quest, and the quest in the world file with its version steps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Every definition gives its NPC keys: absent they name no NPC type.
const std::string questEntries = "\nQuestTestHunt\n{\n" + huntKeys(2) + R"(    XpMinRewardPerMonster 1
    XpMaxRewardPerMonster 2
    HasWorldLevel 1
    MinTime 60
    MaxTime 60
    LateText QuestTestLate
    TitleText QuestTestTitle
    ReputationChangeFail -10
    DuplicatesAllowed 1
)" + unclaimedKeys() + R"(}
QuestTestNeedsVictims
{
    Base QuestTestHunt
    FailIfNoVictims 1
}
QuestTestOptional
{
    Base QuestTestHunt
    Optional 1
}
QuestTestChild
{
    Base QuestTestHunt
    SuccessForParent 5
}
QuestTestEvent
{
    Base QuestTestHunt
    EventOnly 1
}
QuestTestElite
{
    Base QuestTestHunt
    RequiredDifficulty Elite
}
QuestTestHound
{
    Base QuestTestHunt
    DefaultMonster MonsterFenHound
}
QuestTestRenegade
{
    Base QuestTestHunt
    QuestType RenegadeAttack
}
QuestTestSpotted
{
    Base QuestTestHunt
    QuestType UniqueMonsterSpotted
    DefaultMonster ""
}
QuestTestChain
{
    Base QuestTestHunt
    GetMinLevelFrom TestLevelSource
}
TestLevelSource
{
    Type QuestItem
    MinLevel 12
}
QuestTestNoTries
{
    Base QuestTestHunt
    MaxSyncTries 0
}
QuestTestGroup
{
    Base QuestTestHunt
    QuestType KillMonsterGroup
    Count 0
    MinCount 2
    MaxCount 2
    MinLevelChange -20
    MaxLevelChange 20
}
QuestTestRecruit
{
    Base QuestTestHunt
    QuestType Recruit
}
QuestTestPlague
{
    Base QuestTestHunt
    QuestType Plague
}
QuestTestIfNormal
{
    Base QuestTestHunt
    RequiredDifficulty Normal
}
QuestTestIfElite
{
    Base QuestTestHunt
    RequiredDifficulty Elite
}
QuestTestIfLongWait
{
    Base QuestTestHunt
    MinGameTime 100000
}
QuestTestIfShortWait
{
    Base QuestTestHunt
    MinGameTime 1
}
QuestTestIfReputation
{
    Base QuestTestHunt
    MinReputationLevel 5
}
QuestTestIfHigher
{
    Base QuestTestHunt
    AlwaysHigherLevel 1
}
QuestTestIfNeedTutor
{
    Base QuestTestHunt
    NeedNpcType Tutor
}
QuestTestIfRewardTutor
{
    Base QuestTestHunt
    NpcReward Tutor
}
QuestTestIllness
{
    Base QuestTestHunt
    QuestType Illness
    StatusEffect StatusEffectBasicPoison
}
QuestTestAuto
{
    Base QuestTestHunt
    AutoGiveToPlayer 1
    MinTime 900
    MaxTime 900
}
QuestTestAutoHard
{
    Base QuestTestAuto
    Count 1000
    MinTime 600
    MaxTime 600
}
MonsterTestUniqueA
{
    Base MonsterMireShambler
    Rarity Unique
    MinLevel 1
    MaxLevel 30
}
MonsterTestUniqueB
{
    Base MonsterTestUniqueA
}
MonsterTestUniqueC
{
    Base MonsterTestUniqueA
}
MonsterTestUniqueD
{
    Base MonsterTestUniqueA
}
)";

// GoogleTest builds a new fixture for each TEST_F and calls SetUp before its body, so each test
// below starts from its own startWorld call with the definitions above added. Ids, slot counts and
// clock jumps in one test are therefore reckoned from that fresh start, not from what another test
// left.
class QuestLifeTest : public QuestWorldTest {
protected:
    void SetUp() override
    {
        bareSeed = 1234u;
        // questEntries lives at namespace level, so the pointer from c_str() stays valid for the
        // whole test. A temporary string built here would be gone once this call returned.
        startWorld(99u, questEntries.c_str(), 40);
    }
};

// Refusals come first and have to leave the board empty, because the ids checked afterwards count
// up from slot 0. The second half removes slot 0 and creates again, which shows that ids are slot
// numbers and that the lowest hole is filled before the board grows.
TEST_F(QuestLifeTest, CreationDropsEventsAndRefusedQuestsAndReusesFreedSlots)
{
    EXPECT_EQ(create("QuestTestEvent"), nullptr) << "an event-only definition never stays a quest";
    EXPECT_EQ(create("QuestTestElite"), nullptr) << "every try refused on a Normal world";
    EXPECT_EQ(create("QuestTestHound"), nullptr) << "a target that cannot be a quest goal cancels";
    // Three refused creations and still no slot: a cancelled quest must not leave an empty place
    // behind, or the next two quests would not get ids 0 and 1.
    EXPECT_EQ(game->questBoard.getQuestSlotCount(), 0);

    Quest* first = create("QuestTestHunt");
    Quest* second = create("QuestTestHunt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(second->id, 1);
    EXPECT_EQ(first->monsterType, GameRules::instance()->findMonsterType("MonsterMireShambler"));
    // The 2 comes from huntKeys(2) in the base definition. Other tests lean on it too: two
    // matching kills complete a QuestTestHunt.
    EXPECT_EQ(first->targetCount, 2);
    // The pointer first is not read again after this call; the slot is asked instead.
    game->questBoard.removeQuest(0);
    EXPECT_EQ(game->questBoard.getQuest(0), nullptr);
    Quest* third = create("QuestTestHunt");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->id, 0) << "the freed slot is taken again";
    // Two quests, one removed, one created: the new one went into slot 0, so the count stays at 2
    // rather than rising to 3.
    EXPECT_EQ(game->questBoard.getQuestSlotCount(), 2);
}

// The parent's success rises by the child's SuccessForParent when the child is created, not when
// it ends. It is 5 before end is called and still 5 after the child fails, so the failure neither
// takes the value back nor adds it a second time.
TEST_F(QuestLifeTest, AChildRaisesItsParentsSuccessEvenWhenItFails)
{
    Quest* parent = create("QuestTestHunt");
    ASSERT_NE(parent, nullptr);
    Quest* child = create("QuestTestChild", parent);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->hasParent);
    EXPECT_EQ(parent->success, 5);
    child->end(false);
    // After end the child is compared by address and not read. If slot 1 still held it, the lookup
    // would return the child and differ from the parent; with the child gone the lookup falls to
    // slot 0, where the parent must still be.
    EXPECT_EQ(game->questBoard.getQuest(child == game->questBoard.getQuest(1) ? 1 : 0), parent)
        << "the failed child is gone";
    EXPECT_EQ(parent->success, 5);
}

TEST_F(QuestLifeTest, SetUpRulesThatCannotBeMetCancelQuietly)
{
    // Lines sent while the world was set up would spoil the count at the end, so the outbox is
    // emptied before the first attempt.
    outbox.sent.clear();
    // Taken before both attempts, so that an entity spawned by a set-up that is then cancelled
    // would show up as a difference.
    const int before = game->getEntityTable().count();
    EXPECT_EQ(create("QuestTestRenegade"), nullptr) << "a renegade attack needs its parent's renegade";
    // A subject that is no actor gives no unique target.
    Entity* notAnActor = game->getContext().passages.mainGate();
    ASSERT_NE(notAnActor, nullptr);
    EXPECT_EQ(game->questBoard.createQuestAbout(entry("QuestTestSpotted"), notAnActor, nullptr), nullptr);
    EXPECT_EQ(game->questBoard.getQuestSlotCount(), 0);
    EXPECT_EQ(game->getEntityTable().count(), before);
    EXPECT_EQ(countLines("msg"), 0) << "no message tells of a cancelled quest";
}

// The argument of end chooses between a plain failure (false) and an obsolete quest (true). The
// table crosses that choice with an ordinary and an optional definition, and gives for each pair
// the change of reputation points and whether the news line is sent.
TEST_F(QuestLifeTest, FailureCostsStandingByTheObsoleteAndOptionalRules)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    const int level = player->getStat(CharacterStat::Level);
    const struct {
        const char* name;
        bool obsolete;
        int change;
        bool message;
    } cases[] = {
        {"QuestTestHunt", false, -10, true},    // the full change and the news
        {"QuestTestHunt", true, -5, false},     // ceil(-10 x 0.5), silently
        {"QuestTestOptional", false, 0, true},  // no standing, still the news
        {"QuestTestOptional", true, 0, false},
    };
    for (const auto& c : cases) {
        // Standing is put back to 1000 for each case so that the changes do not add up: the four
        // results are 990, 995, 1000 and 1000.
        player->stats.setStat(int(CharacterStat::ReputationPoints), 1000);
        outbox.sent.clear();
        Quest* quest = game->questBoard.createQuest(entry(c.name), nullptr, level, false, false);
        ASSERT_NE(quest, nullptr) << c.name;
        // Set after creation, whatever level the set-up arrived at, so that quest and player stand
        // at the same level in all four cases.
        quest->level = level;
        quest->end(c.obsolete);
        EXPECT_EQ(player->getStat(CharacterStat::ReputationPoints), 1000 + c.change) << c.name << c.obsolete;
        EXPECT_EQ(countLines("QuestXFailed"), c.message ? 1 : 0) << c.name << c.obsolete;
        // Slot 0 is asked for only when the board has a slot at all. A board with no slots and a
        // board with an empty slot 0 both count as dropped.
        EXPECT_EQ(game->questBoard.getQuestSlotCount() > 0 ? game->questBoard.getQuest(0) : nullptr, nullptr)
            << "an unheld quest is dropped";
    }
}

// Both quests share one definition with MinTime and MaxTime 60, so they fall due together and
// differ only in whether a player holds them. Creation order gives loose id 0 and held id 1, and
// after the deadline the slots are looked up by those numbers because loose may not be read any
// more.
TEST_F(QuestLifeTest, AnOverdueQuestGivesUpAndStaysOnlyWhileHeld)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    Quest* loose = create("QuestTestHunt");
    Quest* held = create("QuestTestHunt");
    ASSERT_NE(loose, nullptr);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, held));
    // A first short tick well inside the 60 seconds shows that updating alone does not fail a
    // quest.
    game->update(0.05f);
    EXPECT_FALSE(held->failed) << "not before its deadline";

    Time late = game->clock.time;
    // Moving the clock by 61 seconds passes the 60-second limit in one step, so a single update
    // afterwards is enough to see the failure.
    late.addSeconds(61.0f);
    game->clock.time = late;
    game->update(0.05f);
    EXPECT_EQ(game->questBoard.getQuest(0), nullptr) << "the unheld quest is dropped";
    ASSERT_EQ(game->questBoard.getQuest(1), held) << "the held one stays, failed, until its holder drops it";
    EXPECT_TRUE(held->failed);
    EXPECT_EQ(held->failReason, int(QuestFailReason::NpcGaveUp));
    // One line for each of the two quests: the late text is sent for the dropped quest as well as
    // for the held one.
    EXPECT_EQ(countLines("QuestTestLate"), 2);
    // The player's list holds records of its own, separate from the quest on the board, so a
    // failure has to be carried over to them as well.
    EXPECT_TRUE(player->quests[0].failed) << "the holder's copy learns the failure";
    EXPECT_EQ(player->quests[0].failReason, int(QuestFailReason::NpcGaveUp));
    EXPECT_EQ(game->victory.questsFailed, 2);
}

// Kills reach the quest through onActorKilled, which must match the monster type and find a player
// as killer before it counts. Two kills that break one of these rules come first, then two that
// meet both, taking the count from 0 to 1 to 2, where the target of 2 completes the quest.
TEST_F(QuestLifeTest, APlayersKillsCompleteTheQuestAndItsCopy)
{
    const int wild = wildLevel();
    Player* player = join(World::instance()->getRandomOpenPosition(wild));
    ASSERT_NE(player, nullptr);
    Quest* quest = create("QuestTestHunt");
    ASSERT_NE(quest, nullptr);
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, quest));
    MonsterType* shambler = GameRules::instance()->findMonsterType("MonsterMireShambler");
    MonsterType* hound = GameRules::instance()->findMonsterType("MonsterFenHound");
    // This reports the death directly and leaves out damage and health. The ASSERT inside returns
    // from the lambda alone, not from the test, and needs the lambda to return nothing.
    auto kill = [&](MonsterType* type, Entity* killer) {
        Actor* actor = Actor::create(type, 1, false);
        ASSERT_TRUE(actor->placeInWorld(World::instance()->getRandomOpenPosition(wild), false));
        game->kills.onActorKilled(actor, killer);
    };
    kill(hound, player);
    kill(shambler, nullptr);
    EXPECT_EQ(quest->count, 0) << "another kind, or a kill of no player, does not count";
    kill(shambler, player);
    // One of two kills: the holder's copy already shows the progress while the quest is still
    // open.
    EXPECT_EQ(player->quests[0].count, 1);
    EXPECT_FALSE(quest->isComplete());
    kill(shambler, player);
    EXPECT_TRUE(quest->isComplete());
    EXPECT_EQ(player->quests[0].count, 2);
    // Goals reached: the deadline no longer fails it.
    Time late = game->clock.time;
    // Twice the 60-second limit, so an incomplete quest would certainly be overdue here, as in the
    // deadline test above.
    late.addSeconds(120.0f);
    game->clock.time = late;
    game->update(0.05f);
    EXPECT_FALSE(quest->failed);
}

// Each definition adds a single condition to the same base hunt, so a wrong answer points at that
// condition. canStart is asked on quests from bare, which are not put on the board here and so do
// not influence one another.
TEST_F(QuestLifeTest, StartConditionsInOrder)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    const struct {
        const char* name;
        bool starts;
    } cases[] = {
        {"QuestTestIfNormal", true},      {"QuestTestIfElite", false},
        {"QuestTestIfLongWait", false},   {"QuestTestIfShortWait", true},
        {"QuestTestIfReputation", false}, {"QuestTestIfHigher", false},  // the player is at least level 1
        {"QuestTestIfNeedTutor", false},                                 // no tutor lives in the starter town
        {"QuestTestIfRewardTutor", true},                                // so its slot is vacant for a reward
    };
    Time now;
    // Ten seconds lies between the two waits in the table: a MinGameTime of 1 has passed, one of
    // 100000 has not.
    now.addSeconds(10.0f);
    game->clock.time = now;
    for (const auto& c : cases) {
        Quest* quest = bare(c.name);
        EXPECT_EQ(quest->canStart(), c.starts) << c.name;
        // The quest was not handed to the board, so the test still owns it and must delete it.
        delete quest;
    }
}

// The quest names another entry through GetMinLevelFrom, and that entry's MinLevel 12 becomes the
// quest's lowest level. Level 11 is the first value below it, so canStart must refuse.
TEST_F(QuestLifeTest, LowestLevelFollowsTheEntryChain)
{
    Quest* quest = bare("QuestTestChain", 20);
    EXPECT_EQ(quest->getLowestAllowedLevel(), 12);
    quest->level = 11;
    EXPECT_FALSE(quest->canStart());
    delete quest;
}

// The table generator's state is compared before and after a call: an equal state means that no
// random number was taken from it. This matters because an extra draw would shift the results of
// whatever draws from the same table next.
TEST_F(QuestLifeTest, PickersDrawOnlyWhenTheyMust)
{
    // Without tries a level cannot be matched, and nothing is drawn.
    Quest* quest = bare("QuestTestNoTries");
    const uint32_t before = Random::getState(Random::table(), 0);
    EXPECT_FALSE(quest->placeOnLevel(1));
    EXPECT_EQ(Random::getState(Random::table(), 0), before);

    // The candidates: the unique and legend types no open quest targets.
    Array<MonsterType*> all;
    const World* world = World::instance();
    // Gathered before the loops below, while no open quest targets these types, so the list holds
    // the full set the picker can choose from.
    game->questBoard.collectMonsterTypes(7, world->getMinLevelDifficulty(), world->getMaxLevelDifficulty(), all);
    // The rule for the last candidate applies from two upwards, and the loop that fills all but
    // one also needs a second entry. The four MonsterTestUnique definitions are there to supply
    // candidates.
    ASSERT_GE(all.count(), 2);
    for (int i = 0; i < 30; ++i) {
        // Cleared before each pick, so that a pick that chose nothing would show as null instead
        // of keeping the previous type.
        quest->monsterType = nullptr;
        quest->pickLevelMonsterType();
        EXPECT_NE(quest->monsterType, all.back()) << "with two or more the last is never drawn";
        EXPECT_NE(quest->monsterType, nullptr);
    }
    // Open quests target all but one: that one is taken without a draw.
    for (int i = 1; i < all.count(); ++i) {
        Quest* holder = bare("QuestTestHunt");
        holder->setMonsterType(all[size_t(i)]);
        // The holders go to the board and are not deleted here, unlike quest, which stays with the
        // test. The loop starts at 1, which leaves all[0] as the one type without an open quest.
        game->questBoard.addQuest(holder, nullptr);
    }
    quest->monsterType = nullptr;
    // A new snapshot is needed because the thirty picks above may have moved the generator on.
    const uint32_t beforeOne = Random::getState(Random::table(), 0);
    quest->pickLevelMonsterType();
    EXPECT_EQ(quest->monsterType, all[0]);
    EXPECT_EQ(Random::getState(Random::table(), 0), beforeOne);
    delete quest;
}

// The picker stores its choice as the quest's main actor, and the chosen person must count as
// available in town and not be the apothecary. When nobody qualifies it has to stop after a fixed
// number of tries instead of searching on.
TEST_F(QuestLifeTest, IllnessTakesAnAvailableTownPersonOrNoneAfterTenTries)
{
    Quest* quest = bare("QuestTestIllness");
    ASSERT_TRUE(quest->pickIllnessSubject());
    const Actor* npc = quest->getMainActor();
    ASSERT_NE(npc, nullptr);
    EXPECT_NE(npc->getNpcType(), NpcType::Apothecary);
    EXPECT_TRUE(game->getContext().town.isAvailable(npc));

    // Nobody left to strike: ten tries, each with a new seed, then none.
    for (int i = 0; i < game->getContext().town.slotCount(); ++i)
        if (Actor* person = game->getContext().town.npc(i))
            person->health = 0;
    // The seed changes with the tries, so a different value afterwards shows that the picker
    // really tried again before giving up.
    const uint32_t seed = quest->seed;
    EXPECT_FALSE(quest->pickIllnessSubject());
    EXPECT_NE(quest->seed, seed);
    delete quest;
}

// Covers a group quest from spawning to restoring. The saved record is read twice into separate
// quests: once with one goal reached and the other's monster alive, once with that monster gone as
// well. Only an open goal without a living monster may spawn, otherwise loading a world would
// duplicate monsters or bring back beaten ones.
TEST_F(QuestLifeTest, AGroupSharesOneBlockAndARestoredOneSpawnsOnlyOpenGoals)
{
    Player* player = joinInWild();
    ASSERT_NE(player, nullptr);
    World::instance()->finishLevelLoads();
    Quest* quest = create("QuestTestGroup");
    ASSERT_NE(quest, nullptr);
    // MinCount and MaxCount are both 2, so the number of goals is fixed and the two-element arrays
    // below fit.
    ASSERT_EQ(quest->goals.count(), 2);
    // The members are found through the entry of each goal's monster type. This relies on the two
    // goals having different types, since the same entry would give the same actor twice.
    Actor* members[2] = {Actor::cast(game->getEntityTable().findOfEntry(quest->goals[0].monsterType->getEntry())),
                         Actor::cast(game->getEntityTable().findOfEntry(quest->goals[1].monsterType->getEntry()))};
    ASSERT_NE(members[0], nullptr);
    ASSERT_NE(members[1], nullptr);
    EXPECT_EQ(quest->mainActor.get(), members[0]) << "goal 0's monster leads";
    int levels[2] = {}, blocks[2] = {};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(members[i]->isQuestMonster());
        World::getBlockIndex(members[i]->position, levels[i], blocks[i]);
    }
    EXPECT_EQ(levels[0], levels[1]);
    EXPECT_EQ(blocks[0], blocks[1]) << "the group shares its block";

    // Goal 0 reached and its monster gone; goal 1's survivor stays.
    quest->goals[0].count = 1;
    // Removal follows the count, so the record saved next shows goal 0 as reached and no longer
    // has a monster for it. The pointer members[0] is not used after this.
    game->removeEntity(members[0], true);
    PackedData saved;
    quest->writeWorldData(saved);
    saved.rewind();
    // Measured after the removal and before the read, so the equality below means that reading the
    // record added no entity.
    const int before = game->getEntityTable().count();
    Quest restored;
    ASSERT_TRUE(restored.readWorldData(QuestBase::recordVersion, saved));
    EXPECT_EQ(game->getEntityTable().count(), before) << "the survivor is marked again, the reached goal not respawned";
    EXPECT_EQ(game->getEntityTable().findOfEntry(quest->goals[0].monsterType->getEntry()), nullptr);
    // With the survivor gone too, the open goal spawns again.
    game->removeEntity(members[1], true);
    // The same bytes are read a second time; what differs is the world, where the survivor is now
    // missing.
    saved.rewind();
    Quest again;
    ASSERT_TRUE(again.readWorldData(QuestBase::recordVersion, saved));
    Entity* respawned = game->getEntityTable().findOfEntry(quest->goals[1].monsterType->getEntry());
    ASSERT_NE(respawned, nullptr);
    EXPECT_TRUE(Actor::cast(respawned)->isQuestMonster());
}

// A quest record in a file's form of the version, then the server fields of that version.
void writeOldWorldRecord(PackedData& out, int version, int mainNumber, int spawnedNumber)
{
    out.writeInt(1);       // level
    out.writeUInt(1234u);  // seed
    out.writeInt(0);       // count
    // Records above version 57 name their entry as text, older ones store its database number. The
    // versions 53 to 55 used below all take the number.
    if (version > 57)
        out.writeString("QuestTestHunt");
    else
        out.writeInt(Database::instance()->getEntry("QuestTestHunt")->getId());
    Time().writePackedData(out);
    out.writeInt(0);       // id
    out.writeBool(false);  // failed
    if (version > 56)
        out.writeUInt(7u);
    out.writeBool(true);
    out.writeString("MonsterMireShambler");
    out.beginSubObject(0);
    out.endSubObjectWrite();
    out.writeInt(3);       // success
    out.writeFloat(1.0f);  // supply
    out.writeBool(true);   // has parent
    // From version 54 on one more flag follows the parent flag. A version 53 record ends before
    // it.
    if (version >= 54)
        out.writeBool(false);
    // Version 55 adds a pair, true and 2, which the test expects back as questionAsked and
    // answerIndex.
    if (version >= 55) {
        out.writeBool(true);
        out.writeInt(2);
    }
    // The references sit behind the question fields although they came in one version earlier, so
    // the order in the record is not the order of the versions. Both numbers are those of saved
    // entities, and the remaining places hold -1.
    if (version >= 54) {
        out.writeInt(mainNumber);
        out.writeInt(-1);
        out.writeInt(-1);
        out.writeInt(spawnedNumber);
        out.writeInt(-1);
    }
}

// The three versions lie around the two steps at 54 and 55. A reader has to take exactly the
// fields its version wrote and leave the others at their defaults, for example no main actor at 53
// and answer 0 at 54.
TEST_F(QuestLifeTest, OldWorldRecordsLackTheirLaterFields)
{
    Actor* actor = Actor::create(GameRules::instance()->findMonsterType("MonsterMireShambler"), 1, false);
    ASSERT_TRUE(actor->placeInWorld(World::instance()->getRandomOpenPosition(wildLevel()), false));
    // As a loaded entity: it keeps the number it was saved under.
    actor->savedNumber = actor->entityNumber;
    const struct {
        int version;
        bool refs, question;
    } cases[] = {{53, false, false}, {54, true, false}, {55, true, true}};
    for (const auto& c : cases) {
        PackedData stream;
        writeOldWorldRecord(stream, c.version, actor->savedNumber, actor->savedNumber);
        // A marker right behind the record. If the reader took one field too many or too few for
        // the version, the next readInt would not give 12345.
        stream.writeInt(12345);
        stream.rewind();
        Quest quest;
        ASSERT_TRUE(quest.readWorldData(c.version, stream)) << c.version;
        EXPECT_EQ(stream.readInt(), 12345) << c.version;
        EXPECT_EQ(quest.success, 3);
        EXPECT_TRUE(quest.hasParent);
        // One actor serves as both main actor and spawned entity, so from version 54 on it is
        // expected in both places.
        EXPECT_EQ(quest.mainActor.get(), c.refs ? actor : nullptr) << c.version;
        EXPECT_EQ(quest.countSpawnedAlive(true), c.refs ? 1 : 0) << c.version;
        EXPECT_EQ(quest.questionAsked, c.question) << c.version;
        EXPECT_EQ(quest.answerIndex, c.question ? 2 : 0) << c.version;
    }
}

// Checks two things about a saved quest: references to entities that no longer exist are left out,
// and a record that is read and written again gives the same bytes. Equal bytes also cover fields
// that are not compared one by one.
TEST_F(QuestLifeTest, WorldRecordsWriteWhatIsLeftAndReadBackTheSame)
{
    const int wild = wildLevel();
    Quest* quest = create("QuestTestHunt");
    ASSERT_NE(quest, nullptr);
    MonsterType* shambler = GameRules::instance()->findMonsterType("MonsterMireShambler");
    Actor* kept = Actor::create(shambler, 1, false);
    Actor* gone = Actor::create(shambler, 1, false);
    ASSERT_TRUE(kept->placeInWorld(World::instance()->getRandomOpenPosition(wild), false));
    ASSERT_TRUE(gone->placeInWorld(World::instance()->getRandomOpenPosition(wild), false));
    // Read back in the same run, each entity answers to its own number as a loaded one would.
    kept->savedNumber = kept->entityNumber;
    gone->savedNumber = gone->entityNumber;
    quest->mainActor = kept;
    // The entity that will vanish is added before the one that stays, so the writer has to skip an
    // earlier element and still keep the later one.
    quest->addSpawnedEntity(gone);
    quest->addSpawnedEntity(kept);
    quest->hidden = true;
    quest->wavesLeft = 2;
    quest->waveTimeLeft = 30.5f;
    game->removeEntity(gone, true);

    PackedData first;
    quest->writeWorldData(first);
    first.rewind();
    Quest back;
    ASSERT_TRUE(back.readWorldData(QuestBase::recordVersion, first));
    EXPECT_EQ(back.mainActor.get(), kept);
    EXPECT_EQ(back.countSpawnedAlive(true), 1) << "the gone entity was not written";
    EXPECT_TRUE(back.hidden);
    EXPECT_EQ(back.wavesLeft, 2);
    PackedData second;
    back.writeWorldData(second);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.getData(), second.getData(), first.size()));

    // A plague's victims: one still there and one gone, so one is written.
    Quest* plague = bare("QuestTestPlague");
    plague->victims.resize(2);
    // A town slot may have nobody in it, so the search goes on to the first one that is filled.
    Actor* townsperson = nullptr;
    for (int i = 0; i < game->getContext().town.slotCount() && !townsperson; ++i)
        townsperson = game->getContext().town.npc(i);
    ASSERT_NE(townsperson, nullptr);
    plague->victims[0].victim = townsperson;
    plague->victims[0].memberIndex = 0;
    // The second victim gets an index but no actor, which stands for a person who is gone. Two
    // elements go in, and the leading number of the written list must be 1.
    plague->victims[1].memberIndex = 1;
    PackedData victims;
    plague->writeVictims(victims);
    victims.rewind();
    EXPECT_EQ(victims.readInt(), 1);
    delete plague;
}

// A recruit quest keeps its recruit in its own record: read back, the rest of
// the record is in step, and the recruit stands at the town's recruit place
// again, left out of the world's entity records; with no such place it is let go.
TEST_F(QuestLifeTest, ARecruitQuestKeepsItsRecruitAndPlacesItInTownAgain)
{
    Quest* quest = bare("QuestTestRecruit");
    game->questBoard.addQuest(quest, nullptr);
    Actor* recruit = placeMonster("MonsterMireShambler", 2, wildLevel());
    ASSERT_NE(recruit, nullptr);
    recruit->setNameSeed(77u);
    quest->mainActor = recruit;
    quest->success = 5;
    quest->hidden = true;
    PackedData record;
    quest->writeWorldData(record);

    // Rewinding inside the helper lets the same record be read twice, once for a town without a
    // recruit place and once for a town with it.
    auto readBack = [&](Quest& back) {
        record.rewind();
        return back.readWorldData(QuestBase::recordVersion, record);
    };
    int slot = -1;
    for (int i = 0; i < game->getContext().town.slotCount() && i < game->getTuning().npcTypes.count() && slot == -1;
         ++i)
        if (game->getTuning().npcTypes[size_t(i)] == "Recruit" && World::instance()->hasNpcPosition(i))
            slot = i;
    ASSERT_NE(slot, -1) << "the starter town has no recruit place";
    // Renaming the slot's type takes away the recruit place for the first read. It has to be set
    // back to Recruit before the second one, which looks for the place by that type.
    game->getTuning().npcTypes[size_t(slot)] = "Normal";
    {
        Quest back;
        ASSERT_TRUE(readBack(back));
        EXPECT_EQ(back.success, 5) << "the fields after the recruit are read in step";
        EXPECT_TRUE(back.hidden);
        EXPECT_EQ(back.mainActor.get(), nullptr) << "a town without a recruit place lets the recruit go";
    }

    game->getTuning().npcTypes[size_t(slot)] = "Recruit";
    Quest back;
    ASSERT_TRUE(readBack(back));
    Actor* again = back.getMainActor();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, recruit) << "a new actor made from the record";
    EXPECT_NE(again->entityNumber, -1) << "in the world";
    EXPECT_EQ(again->getMonsterType(), recruit->getMonsterType());
    EXPECT_EQ(again->getLevel(), recruit->getLevel());
    EXPECT_EQ(again->position.level, 0);
    // The distance is given some room instead of asking for the exact spot, so the recruit may
    // stand a little beside the place.
    EXPECT_LE(again->position.getDistanceTo(World::instance()->getNpcPosition(slot)), 5.0f);
    EXPECT_FALSE(again->shouldSave()) << "the quest's record brings it back, not the world's";
}

// The starter's recruit quest: its would-be recruit waits at the town's
// recruit place and offers the quest to a player, who can take it.
TEST_F(QuestLifeTest, TheStarterTownOffersARecruitQuest)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    Quest* quest = create("QuestRecruit", nullptr, 2);
    ASSERT_NE(quest, nullptr) << "the starter's recruit quest cannot be made";
    EXPECT_EQ(quest->getType(), QuestType::Recruit);
    EXPECT_TRUE(game->clock.time < quest->deadline) << "the recruit waits without end";
    Actor* recruit = quest->getMainActor();
    ASSERT_NE(recruit, nullptr) << "no would-be recruit came to town";
    EXPECT_NE(recruit->entityNumber, -1) << "the recruit is not in the world";

    int slot = -1;
    for (int i = 0; i < game->getTuning().npcTypes.count() && slot == -1; ++i)
        if (game->getTuning().npcTypes[size_t(i)] == "Recruit")
            slot = i;
    ASSERT_NE(slot, -1);
    EXPECT_EQ(recruit->position.level, 0);
    EXPECT_LE(recruit->position.getDistanceTo(World::instance()->getNpcPosition(slot)), 5.0f)
        << "the recruit does not wait at the recruit place";
    EXPECT_TRUE(recruit->hasStatusEffect("EnhancementRecruitBasic"));
    // The archetype pointer is tested first, so a recruit without one fails the check instead of
    // crashing the test.
    EXPECT_TRUE(recruit->archetype && recruit->archetype->GivesQuests) << "the recruit cannot offer its quest";

    Array<int> offered;
    // The list is filled with board slot numbers, so its first element can go straight to
    // getQuest.
    game->quests.targeting(recruit, player, offered);
    ASSERT_EQ(offered.count(), 1) << "the recruit offers no quest";
    EXPECT_EQ(game->questBoard.getQuest(offered[0]), quest);
    EXPECT_TRUE(game->questBoard.giveQuestToPlayer(player, quest)) << "the player cannot take the recruit's quest";
}

TEST_F(QuestLifeTest, TheWorldFileKeepsItsQuestsToTheByte)
{
    Quest* quest = create("QuestTestHunt");
    ASSERT_NE(quest, nullptr);
    quest->count = 1;
    ASSERT_NE(create("QuestTestHunt"), nullptr);
    // Leaves a board of two slots with the first one empty. The file has to keep that gap, or the
    // remaining quest would come back as id 0 and references by id would miss it.
    game->questBoard.removeQuest(0);  // an empty slot before a used one
    PackedData first;
    first.setBitPacked(false);
    ASSERT_TRUE(game->worldFile.writeWorld(first));
    first.rewind();
    // Clears the running game, so whatever is found afterwards came from the file. Pointers to
    // quests from before this call must not be used again.
    game->reset();
    ASSERT_TRUE(game->worldFile.readWorld(first, "quests"));
    ASSERT_EQ(game->questBoard.getQuestSlotCount(), 2);
    EXPECT_EQ(game->questBoard.getQuest(0), nullptr);
    ASSERT_NE(game->questBoard.getQuest(1), nullptr);
    EXPECT_EQ(game->questBoard.getQuest(1)->id, 1);
    EXPECT_EQ(game->questBoard.getQuest(1)->getEntry(), entry("QuestTestHunt"));
    PackedData second;
    second.setBitPacked(false);
    ASSERT_TRUE(game->worldFile.writeWorld(second));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.getData(), second.getData(), first.size()));
}

// Runs 3600 ticks of one second with a player who kills one shambler a minute. The easy quest
// needs 2 kills within 900 seconds and is done after about 90; the hard one needs 1000 within 600
// seconds, while the whole hour brings 60 at most, so it must fail. Both outcomes are then checked
// on the board, in the player's copies and after a save and load.
TEST_F(QuestLifeTest, AnHourOfAHeadlessWorldRunsItsQuestsAndSavesThem)
{
    // As a new world: the first tick with a player makes the initial quests.
    game->questBoard.schedule.initialQuestsPending = true;
    Player* player = joinInWild();
    ASSERT_NE(player, nullptr);
    player->maxHealth = player->health = 1000000;
    player->stats.setStat(int(CharacterStat::ReputationPoints), 100000);
    World::instance()->finishLevelLoads();
    game->update(1.0f);
    int made = 0;
    for (int i = 0; i < game->questBoard.getQuestSlotCount(); ++i)
        made += game->questBoard.getQuest(i) ? 1 : 0;
    EXPECT_GE(made, 1) << "the world made its initial quests";

    Quest* easy = create("QuestTestAuto");
    Quest* hard = create("QuestTestAutoHard");
    ASSERT_NE(easy, nullptr);
    ASSERT_NE(hard, nullptr);
    // The numbers are kept because they remain usable after the reset below, when the two pointers
    // no longer are.
    const int easySlot = easy->id, hardSlot = hard->id;
    EXPECT_TRUE(game->questBoard.isQuestHeld(easySlot)) << "given to the player as it was made";
    EXPECT_TRUE(game->questBoard.isQuestHeld(hardSlot));

    MonsterType* shambler = GameRules::instance()->findMonsterType("MonsterMireShambler");
    int kills = 0;
    for (int second = 0; second < 3600; ++second) {
        if (second % 60 == 30 && player->isAlive()) {
            // A shambler falls to the player once a minute, through the death of any monster.
            Actor* prey = Actor::create(shambler, 1, false);
            Position spot(player->position.level, Vector2(player->position.x + 2.0f, player->position.y));
            if (prey && prey->placeInWorld(spot, false)) {
                // Unlike the shorter kill test, this goes through the actor's own death handling,
                // with its health at zero first, so the path from a death to the quest count is
                // covered too.
                prey->health = 0;
                prey->onKilled(player, player, true, nullptr);
                ++kills;
            } else {
                // An actor that could not be placed still belongs to the test. If creation gave
                // null, deleting it does nothing.
                delete prey;
            }
        }
        // Health is refilled before each tick, so that an hour among monsters does not end the
        // player and with it the kills.
        player->health = player->maxHealth;
        game->update(1.0f);
    }
    ASSERT_GE(kills, 2);
    ASSERT_EQ(game->questBoard.getQuest(easySlot), easy);
    EXPECT_TRUE(easy->isComplete()) << "completed by the player's kills";
    EXPECT_FALSE(easy->failed);
    ASSERT_EQ(game->questBoard.getQuest(hardSlot), hard) << "held, so it stays after failing";
    EXPECT_TRUE(hard->failed) << "its deadline passed";
    EXPECT_EQ(hard->failReason, int(QuestFailReason::NpcGaveUp));
    EXPECT_GE(countLines("QuestTestLate"), 1);
    EXPECT_GE(countLines("QuestXFailed"), 1);
    bool copyFailed = false, copyComplete = false;
    // The player may hold other quests, such as initial ones, so the two copies are found by id
    // rather than by position.
    for (const QuestRecord& record : player->quests) {
        copyFailed = copyFailed || (record.id == hardSlot && record.failed);
        copyComplete = copyComplete || (record.id == easySlot && record.count == easy->targetCount);
    }
    EXPECT_TRUE(copyFailed);
    EXPECT_TRUE(copyComplete);

    // The world file keeps the quests: the same bytes on a second save.
    PackedData first;
    ASSERT_TRUE(game->worldFile.writeWorld(first));
    first.rewind();
    game->reset();
    ASSERT_TRUE(game->worldFile.readWorld(first, "hour"));
    ASSERT_NE(game->questBoard.getQuest(easySlot), nullptr);
    EXPECT_TRUE(game->questBoard.getQuest(easySlot)->isComplete());
    ASSERT_NE(game->questBoard.getQuest(hardSlot), nullptr);
    EXPECT_TRUE(game->questBoard.getQuest(hardSlot)->failed);
    PackedData second;
    ASSERT_TRUE(game->worldFile.writeWorld(second));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.getData(), second.getData(), first.size()));
}

// With FailIfNoVictims a quest ends when no victim is alive, and an empty list counts as that. The
// relink flag holds the check back, because right after loading the victims are not linked yet and
// a sound quest would otherwise end on its first update.
TEST_F(QuestLifeTest, AQuestThatNeedsVictimsEndsOnceLinkedWithNoneAliveEvenWithNoneAtAll)
{
    Quest* quest = create("QuestTestNeedsVictims");
    ASSERT_NE(quest, nullptr);
    // Kept apart because the second update removes the quest, after which its id may not be read
    // through the pointer.
    const int slot = quest->id;
    // Read back from a save with no victim left: nothing ends before they are linked.
    quest->victimsNeedRelink = true;
    quest->update(0.05f, nullptr);
    ASSERT_EQ(game->questBoard.getQuest(slot), quest);
    EXPECT_FALSE(quest->failed);
    quest->victimsNeedRelink = false;
    quest->update(0.05f, nullptr);
    EXPECT_EQ(game->questBoard.getQuest(slot), nullptr) << "no victim lives, so the quest is over";
}

// The quest gains a goal after the player has taken it. The copy was made with one goal, so
// refreshing must lengthen its list as well as update counts; copying counts alone would lose the
// new member.
TEST_F(QuestLifeTest, AHoldersCopyTakesTheGoalsItsGroupGainedWithTheirCounts)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    Quest* quest = create("QuestTestHunt");
    ASSERT_NE(quest, nullptr);
    // The plain hunt is given a single goal by hand, which makes the starting length of the copy
    // known without going through group spawning.
    quest->goals.resize(1);
    quest->goals[0].monsterType = type("MonsterMireShambler");
    quest->goals[0].targetCount = 1;
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, quest));
    QuestGoal gained;
    gained.monsterType = type("MonsterFenHound");
    gained.targetCount = 1;
    // The new goal arrives with progress already made, so the refresh has to bring its count along
    // and not start it at 0.
    gained.count = 1;
    quest->goals.push_back(gained);
    quest->goals[0].count = 1;
    game->questBoard.refreshPlayerQuests(quest->id);
    const QuestRecord* held = nullptr;
    for (const QuestRecord& record : player->quests)
        if (record.isValid() && record.id == quest->id)
            held = &record;
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->goals.count(), 2) << "the new member's goal reached the copy";
    // The copy stores the type's index where the quest's goal holds a pointer, so the comparison
    // goes through index.
    EXPECT_EQ(held->goals[1].monsterType, type("MonsterFenHound")->index);
    EXPECT_EQ(held->goals[1].count, 1);
    EXPECT_EQ(held->goals[0].count, 1) << "and the old goal's progress with it";
}

}  // namespace
}  // namespace quellmoor_test
