// The world's quests as the client sees them: the game state's quest list
// read into replicas whose titles and descriptions match the server's, the
// quests a townsperson offers the local player, the player's own slots, the
// covenant leading in kills named under a recruit quest, and quest lists
// whose counts lie refused.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestPlayerActions.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "tests/client/LocalSessionTest.h"

namespace quellmoor_test {
namespace {

class QuestReplicaTest : public LocalSessionTest {
protected:
    void startGame()
    {
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        serverPlayer = joinedPlayer();
        ASSERT_NE(serverPlayer, nullptr);
        // Only the test's own quests: the world's first ones go.
        Game* game = Game::instance();
        game->questBoard.schedule.initialQuestsPending = false;
        // A won world starts no quest; this one is never won by its quests.
        GameRules::instance()->WinConditionAllPlayerQuestsSolved = true;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            game->questBoard.removeQuest(slot);
    }

    // The starter kill quest set up by hand about the shamblers and put in the game's list.
    static Quest* makeQuest()
    {
        Game* game = Game::instance();
        auto* quest = new Quest;
        quest->set(1, 4321u, Database::instance()->getEntry("QuestKillMonsters"), game->clock.time, 0);
        quest->initialise(false);
        quest->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
        quest->computeGoals();
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame(0.05f, false);
    }

    // The server's warmaster stood beside the player, in its view.
    void bringWarmaster()
    {
        Actor* warmaster = ServerContext::running()->town.npcOfType(NpcType::Warmaster);
        ASSERT_NE(warmaster, nullptr);
        warmaster->warpTo(serverPlayer->position + Vector2(2.0f, 0.0f));
    }

    // The client's replica of the server's warmaster.
    EntityClient* warmasterReplica() const
    {
        const Actor* warmaster = ServerContext::running()->town.npcOfType(NpcType::Warmaster);
        return warmaster ? GameClient::instance()->getEntity(warmaster->entityNumber) : nullptr;
    }

    Player* serverPlayer = nullptr;
};

TEST_F(QuestReplicaTest, AQuestReachesTheClientWithTheServersTitleAndIsOfferedUntilTaken)
{
    startGame();
    Quest* quest = makeQuest();
    ASSERT_NE(quest, nullptr);
    const int id = quest->id;
    bringWarmaster();
    frames(4);

    GameClient* game = GameClient::instance();
    QuestClient* replica = game->getQuest(id);
    ASSERT_NE(replica, nullptr);
    EXPECT_EQ(replica->getDefinitionId(), quest->getDefinitionId());
    EXPECT_EQ(replica->targetCount, quest->targetCount) << "drawn again from the same seed";
    int none = -1;
    const String serverTitle = quest->getTitle(false, none, false, false);
    ASSERT_FALSE(serverTitle.empty());
    EXPECT_EQ(game->getQuestText(id, false), serverTitle);
    const String description = game->getQuestStatusText(id);
    EXPECT_EQ(description.find(serverTitle.c_str()), 0u) << description.c_str();
    EXPECT_NE(description.find("$$Reward$$: "), std::string::npos) << description.c_str();
    EXPECT_EQ(game->getQuestText(game->getQuestSlotCount(), false), String()) << "one past the list";
    EXPECT_EQ(game->getQuestText(-1, false), String());

    // The warmaster offers it; selected, it is listed by its index.
    EntityClient* warmaster = warmasterReplica();
    ASSERT_NE(warmaster, nullptr);
    EXPECT_TRUE(warmaster->hasQuestId(id));
    EXPECT_TRUE(warmaster->hasQuestForPlayer());
    PlayerClient* player = localPlayer();
    ASSERT_NE(player, nullptr);
    player->selectedTarget = warmaster;
    Array<Info> offered;
    GameClient::getAvailableQuestsList(offered);
    ASSERT_EQ(offered.count(), 1);
    EXPECT_EQ(offered[0].value, formatString("%d", id));

    // Taken, it sits in the player's slot and is offered no more.
    ASSERT_NE(QuestPlayerActions::acceptQuest(serverPlayer, id), nullptr);
    frames(4);
    const int slot = player->findQuestSlot(id);
    ASSERT_NE(slot, -1);
    EXPECT_EQ(player->getQuestSlotText(slot, false), serverTitle);
    EXPECT_EQ(player->getQuestSlotStatusText(slot), game->getQuestStatusText(id));
    EXPECT_EQ(player->getQuestSlotText(PlayerClient::questSlotCount, false), String());
    GameClient::getAvailableQuestsList(offered);
    EXPECT_EQ(offered.count(), 0) << "the only offer is held already";
    EXPECT_FALSE(warmaster->hasQuestForPlayer());

    // Removed on the server, the slot empties on the client.
    Game::instance()->questBoard.removeQuest(id);
    frames(4);
    EXPECT_EQ(game->getQuest(id), nullptr);
}

// The game state up to its quest list, as the client reads it.
void writeStateUpToQuests(PackedData& packet)
{
    for (int i = 0; i < 3; ++i)
        packet.writeInt(0);
    packet.writeFloat(0.0f);
    packet.writeInt(1);
    packet.writeBool(false);
    packet.writeBool(false);
    packet.writeInt(0);  // covenants
    packet.writeFloat(12.0f);
    packet.writeInt(0);
    packet.beginSubObject(0);  // NPCs
    packet.endSubObjectWrite();
}

void writeRestOfState(PackedData& packet)
{
    for (int i = 0; i < 6; ++i)
        packet.writeFloat(1.0f);
    packet.beginSubObject(0);  // world modifiers
    packet.endSubObjectWrite();
    packet.writeBool(false);
    packet.writeBool(false);
    packet.writeFloat(1.0f);
    packet.writeFloat(1.0f);
}

// A quest record with the identity of a real quest and the goal count given.
void writeQuestWithGoalCount(PackedData& packet, const Quest& quest, int goalCount)
{
    packet.writeInt(quest.level);
    packet.writeUInt(quest.seed);
    packet.writeInt(0);
    packet.writeInt(quest.getDefinitionId());
    quest.startTime.writePackedData(packet);
    packet.writeInt(0);
    packet.writeBool(false);
    packet.writeInt(0);
    packet.writeBool(false);
    for (int k = 0; k < 2; ++k) {
        packet.writeUInt(0);
        packet.writeBool(false);
    }
    for (int k = 0; k < 3; ++k)
        packet.writeInt(-1);
    packet.beginSubObject(goalCount);
    packet.endSubObjectWrite();
    packet.writeBool(false);
}

// A covenant of the world with no leader, members or lifestone: only its kill count matters here.
struct KillCountingCovenant : Covenant {
    Sentient* getLeader() override { return nullptr; }
};

TEST_F(QuestReplicaTest, ARecruitQuestNamesTheCovenantLeadingInKills)
{
    startGame();
    Game* server = Game::instance();
    auto* first = new KillCountingCovenant;
    auto* second = new KillCountingCovenant;
    server->getCovenants().add(first);
    server->getCovenants().add(second);
    first->name = "Oakhold";
    second->name = "Fenmarch";
    Quest* quest = makeQuest();
    ASSERT_NE(quest, nullptr);
    const int id = quest->id;
    frames(4);

    GameClient* game = GameClient::instance();
    ASSERT_NE(game->getQuest(id), nullptr);
    // A language that adds plural endings, as English does.
    const bool ownLanguage = !LocSystem::instance();
    if (ownLanguage)
        LocSystem::create();
    ASSERT_TRUE(LocSystem::instance()->getAddPluralEnding());
    // The journal asks the text of the quest as it reads it, here as a recruit
    // quest; an update may replace the replica.
    auto statusAfter = [&](int firstKills, int secondKills) {
        first->enemyKills = firstKills;
        second->enemyKills = secondKills;
        frames(4);
        QuestClient* replica = game->getQuest(id);
        if (!replica)
            return std::string("(no replica)");
        replica->type = int(QuestType::Recruit);
        return std::string(game->getQuestStatusText(id).c_str());
    };
    auto nameOf = [&](const Covenant* covenant) {
        return std::string(
            GameRules::instance()->getCovenantNameText(game->getCovenant(covenant->index, false)).c_str());
    };
    ASSERT_NE(game->getCovenant(second->index, false), nullptr) << "the replicas came with the state";

    const std::string plain = statusAfter(0, 0);
    EXPECT_EQ(plain.find("Leading enemy covenant"), std::string::npos) << "no covenant has killed yet";
    struct Case {
        int firstKills, secondKills;
        const Covenant* leader;
        const char* ending;
    };
    const Case cases[] = {
        {0, 1, second, "1 kill\n"},
        {3, 3, first, "3 kills\n"},  // the earlier of equals
        {2, 5, second, "5 kills\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusAfter(c.firstKills, c.secondKills),
                  plain + "Leading enemy covenant: " + nameOf(c.leader) + " with " + c.ending)
            << c.firstKills << " and " << c.secondKills;
    }

    // Any other kind of quest never names a covenant.
    ASSERT_NE(game->getQuest(id), nullptr);
    game->getQuest(id)->type = int(QuestType::KillMonsters);
    EXPECT_EQ(std::string(game->getQuestStatusText(id).c_str()).find("Leading enemy covenant"), std::string::npos);
    if (ownLanguage)
        LocSystem::destroy();
}

// The client reads each update's quests into the replicas the last update
// let go of: one that held another quest must read as a new replica would.
TEST_F(QuestReplicaTest, AReplicaReadAgainHoldsNothingOfItsLastQuest)
{
    startGame();
    Game* game = Game::instance();
    auto made = [&](const char* entry, uint32_t seed) {
        auto quest = std::make_unique<Quest>();
        quest->set(1, seed, Database::instance()->getEntry(entry), game->clock.time, 0);
        quest->initialise(false);
        quest->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
        quest->computeGoals();
        return quest;
    };
    auto read = [](const Quest& quest, GameStateRecord& record) {
        PackedData packet;
        writeStateUpToQuests(packet);
        packet.beginSubObject(1);
        packet.beginOptionalSubObject(true);
        quest.write(packet, false);
        packet.endOptionalSubObjectWrite();
        packet.endSubObjectWrite();
        writeRestOfState(packet);
        packet.rewind();
        GameClient::readGameStateRecord(packet, record, GameClient::QuestReading::Afresh);
        EXPECT_FALSE(packet.hasReadError());
    };
    const std::unique_ptr<Quest> recruit = made("QuestRecruit", 77u);
    const std::unique_ptr<Quest> kill = made("QuestKillMonsters", 4321u);
    ASSERT_FALSE(recruit->deadline == Time()) << "the first quest has a time limit to leave behind";

    GameStateRecord kept;
    read(*recruit, kept);
    ASSERT_EQ(kept.quests.count(), 1);
    ASSERT_NE(kept.quests[0], nullptr);
    const QuestClient* replica = kept.quests[0].get();
    ASSERT_NE(replica->recruitLevel, 0);
    kept.quests[0]->announced = true;
    read(*kill, kept);
    GameStateRecord fresh;
    read(*kill, fresh);
    ASSERT_NE(kept.quests[0], nullptr);
    ASSERT_NE(fresh.quests[0], nullptr);
    EXPECT_EQ(kept.quests[0].get(), replica) << "read in place";
    const QuestClient& again = *kept.quests[0];
    const QuestClient& anew = *fresh.quests[0];
    EXPECT_EQ(again.type, anew.type);
    EXPECT_TRUE(again.deadline == anew.deadline);
    EXPECT_TRUE(again.startTime == anew.startTime);
    EXPECT_EQ(again.recruitLevel, anew.recruitLevel);
    EXPECT_EQ(again.targetCount, anew.targetCount);
    EXPECT_EQ(again.xpReward, anew.xpReward);
    EXPECT_EQ(again.moneyReward, anew.moneyReward);
    EXPECT_EQ(again.cost, anew.cost);
    EXPECT_EQ(again.textIndex, anew.textIndex);
    EXPECT_EQ(again.announced, anew.announced);
    EXPECT_EQ(again.lastProgress, anew.lastProgress);
    int none = -1;
    EXPECT_EQ(kept.quests[0]->getTitle(false, none, false, false),
              fresh.quests[0]->getTitle(false, none, false, false));
}

TEST_F(QuestReplicaTest, AQuestListWhoseCountsLieIsRefused)
{
    startGame();
    Quest* quest = makeQuest();
    ASSERT_NE(quest, nullptr);

    struct Case {
        const char* name;
        int questCount;  // the list's count as sent
        int written;     // quest records that follow
        int goalCount;   // -1: the quest's own record
        bool refused;
    };
    const Case cases[] = {
        {"a sound list", 2, 2, -1, false},
        {"a negative count", -1, 0, -1, true},
        {"a count past any world", GameClient::maxQuests + 1, 0, -1, true},
        {"a count past the bytes sent", 1000, 2, -1, true},
        {"a quest with too many goals", 1, 1, QuestBase::maxGoals + 1, true},
        {"a quest with a negative goal count", 1, 1, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedData packet;
        writeStateUpToQuests(packet);
        packet.beginSubObject(c.questCount);
        for (int i = 0; i < c.written; ++i) {
            packet.beginOptionalSubObject(true);
            if (c.goalCount == -1)
                quest->write(packet, false);
            else
                writeQuestWithGoalCount(packet, *quest, c.goalCount);
            packet.endOptionalSubObjectWrite();
        }
        packet.endSubObjectWrite();
        writeRestOfState(packet);
        packet.rewind();

        GameStateRecord record;
        GameClient::readGameStateRecord(packet, record, GameClient::QuestReading::Afresh);
        EXPECT_EQ(packet.hasReadError(), c.refused);
        if (!c.refused) {
            ASSERT_EQ(record.quests.count(), 2);
            ASSERT_NE(record.quests[0], nullptr);
            ASSERT_NE(record.quests[1], nullptr);
            EXPECT_EQ(record.quests[0]->id, 0) << "each replica takes its slot";
            EXPECT_EQ(record.quests[1]->id, 1);
            EXPECT_EQ(record.quests[1]->targetCount, quest->targetCount);
        }
    }
}

}  // namespace
}  // namespace quellmoor_test
