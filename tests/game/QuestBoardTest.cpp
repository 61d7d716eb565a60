// The world's quests as the quests' own code reaches them, through the
// server context: the board there is the running game's list (a slot freed
// through one is free through the other, and is reused), its world-file
// block keeps empty slots where they stood and refuses a damaged count, and
// the host empties a town roster slot without shrinking the roster.

#include <gtest/gtest.h>

#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "tests/quests/QuestWorld.h"

namespace quellmoor_test {
namespace {

constexpr const char* boardEntries = R"(
QuestBoardHunt
{
    Type Quest
    QuestType KillMonsters
    Count 2
    DefaultMonster MonsterMireShambler
    HasWorldLevel 1
    DuplicatesAllowed 1
    NpcReward None
    NeedNpcType None
    ReturnNpcType None
    QuestSolvedBit -1
    QuestSolvedBitExact -1
}
)";

class QuestBoardTest : public QuestWorldTest {
protected:
    void SetUp() override
    {
        startWorld(99u, boardEntries, 40);
        server = ServerContext::running();
        ASSERT_NE(server, nullptr);
    }

    Quest* make() { return server->questBoard.createQuest(entry("QuestBoardHunt"), nullptr, 1, true, false); }

    ServerContext* server = nullptr;
};

TEST_F(QuestBoardTest, TheContextsBoardIsTheGamesListAndReusesFreedSlots)
{
    Quest* first = make();
    Quest* second = make();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(game->questBoard.getQuest(first->id), first);
    EXPECT_EQ(game->questBoard.getQuest(second->id), second);

    const int freed = first->id;
    game->questBoard.removeQuest(freed);
    EXPECT_EQ(server->questBoard.getQuest(freed), nullptr);
    Quest* third = make();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->id, freed) << "the first free slot is taken again";
    EXPECT_EQ(game->questBoard.getQuestSlotCount(), server->questBoard.getQuestSlotCount());
}

// With a player about, a new quest's level is drawn, and its seed is the next
// draw, whatever order the compiler works out a call's arguments in: a
// release build made other quests than the test build from one world.
TEST_F(QuestBoardTest, AQuestsLevelIsDrawnBeforeItsSeed)
{
    ASSERT_NE(joinInWild(), nullptr);
    Random::seed(0, 2024u);
    Random::next(0);
    const uint32_t secondDraw = Random::next(0);
    Random::seed(0, 2024u);
    Quest* quest = server->questBoard.createQuest(entry("QuestBoardHunt"), nullptr, -1, false, false);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->seed, secondDraw);
}

TEST_F(QuestBoardTest, TheWorldFileBlockKeepsEmptySlotsAndRefusesADamagedCount)
{
    Quest* first = make();
    Quest* second = make();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int emptied = first->id;
    const int kept = second->id;
    const int slots = server->questBoard.getQuestSlotCount();
    game->questBoard.removeQuest(emptied);

    PackedData stream;
    server->questBoard.writeQuests(stream);
    server->questBoard.deleteQuests();
    ASSERT_EQ(server->questBoard.getQuestSlotCount(), 0);
    stream.rewind();
    ASSERT_TRUE(server->questBoard.readQuests(QuestBase::recordVersion, stream));
    EXPECT_EQ(server->questBoard.getQuestSlotCount(), slots);
    EXPECT_EQ(server->questBoard.getQuest(emptied), nullptr) << "the emptied slot stays empty";
    ASSERT_NE(server->questBoard.getQuest(kept), nullptr);
    EXPECT_EQ(server->questBoard.getQuest(kept)->id, kept) << "a quest keeps its slot, and so its id";

    PackedData damaged;
    damaged.writeUInt(5000);
    damaged.rewind();
    EXPECT_FALSE(server->questBoard.readQuests(QuestBase::recordVersion, damaged));
    EXPECT_EQ(server->questBoard.getQuestSlotCount(), 0) << "nothing of a refused block is kept";
}

TEST_F(QuestBoardTest, TheHostEmptiesOnlyARosterSlotThatExists)
{
    const int count = game->getContext().town.slotCount();
    int held = -1;
    for (int slot = 0; slot < count && held == -1; ++slot)
        if (game->getContext().town.npc(slot))
            held = slot;
    ASSERT_NE(held, -1) << "the starter town has people";

    for (const int outside : {-1, count})
        server->questHost.vacateTownNpcSlot(outside);
    EXPECT_EQ(game->getContext().town.slotCount(), count);
    EXPECT_NE(game->getContext().town.npc(held), nullptr);

    server->questHost.vacateTownNpcSlot(held);
    EXPECT_EQ(game->getContext().town.npc(held), nullptr);
    EXPECT_EQ(game->getContext().town.slotCount(), count) << "the slot stays, empty";
}

}  // namespace
}  // namespace quellmoor_test
