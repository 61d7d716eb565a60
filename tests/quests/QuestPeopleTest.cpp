// The quests' people in a starter world: a player rescuing, escorting or
// handing a package to a person within reach, requests a client forged for
// someone out of reach, not its own or not a person changing nothing; a
// no-death bet lost by its holder's death; a meeting's party met when a
// player strikes it; the NPC that takes a finished quest back; and the
// duplicate test the Game runs before a quest starts.

#include <gtest/gtest.h>

#include <string>

#include "entities/Actor.h"
#include "entities/EntityBase.h"
#include "entities/Player.h"
#include "game/Game.h"
#include "game/GameCommands.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestPlayerActions.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// The entries derive from QuestPeopleBase, whose finished quests go back to the Warmaster.
// QuestPeopleOther changes nothing but the name, which makes it another definition of the same
// type. The two Warmaster reward entries have different bases, so that the reward they share is
// what makes one a duplicate of the other.
const std::string peopleEntries = "\n" + huntEntry("QuestPeopleBase", 2, "Warmaster") + R"(
QuestPeopleOther
{
    Base QuestPeopleBase
}
QuestPeopleRescue
{
    Base QuestPeopleBase
    QuestType RescueNpc
    DefaultMonster ""
    SafeRange 0
}
QuestPeopleEscort
{
    Base QuestPeopleBase
    QuestType Escort
    DefaultMonster ""
}
QuestPeopleDelivery
{
    Base QuestPeopleBase
    QuestType Delivery
    DefaultMonster ""
    RemoveNpc 1
}
QuestPeopleMeeting
{
    Base QuestPeopleBase
    QuestType Meeting
}
QuestPeopleBet
{
    Base QuestPeopleBase
    BetNoDeath 1
}
QuestPeopleOneShot
{
    Base QuestPeopleBase
    ReturnNpcType OneShot
}
QuestPeopleWarmasterReward
{
    Base QuestPeopleBase
    NpcReward Warmaster
}
QuestPeopleWarmasterRewardToo
{
    Base QuestPeopleOther
    NpcReward Warmaster
}
QuestPeopleShards
{
    Base QuestPeopleBase
    QuestType LevelQuestItem
    DefaultMonster ""
}
)";

class QuestPeopleTest : public QuestWorldTest {
protected:
    void SetUp() override
    {
        // The world must be started before the hero can join it. A failed assertion in SetUp keeps
        // GoogleTest from running the test body, so the tests may use hero without checking it
        // again.
        startWorld(73u, peopleEntries.c_str(), 61);
        hero = joinInWild();
        ASSERT_NE(hero, nullptr);
    }

    Quest* listed(const char* name)
    {
        Quest* quest = bare(name);
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    // A townsperson stood right beside the entity, within its reach: each
    // call a step further round it.
    Actor* personBeside(const Entity* beside)
    {
        static const float offsets[][2] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
        // The counter picks one of four spots one unit away on either axis and moves on with every
        // call. The fifth call would return to the first spot, so a test should not need more than
        // four people round one entity.
        const float* offset = offsets[placed++ % 4];
        Actor* actor = Actor::create(type("MonsterTownsfolk"), 1, false);
        if (!actor)
            return nullptr;
        Position place = beside->position;
        place.x += offset[0];
        place.y += offset[1];
        actor->setPosition(place);
        actor->setGridPosition(place);
        // A result of -1 means that the world did not take the actor. It still belongs to this
        // function then and is deleted here, and the caller sees null. After success the world
        // holds it.
        if (game->addEntity(actor, false, false) == -1) {
            delete actor;
            return nullptr;
        }
        return actor;
    }

    int heldCount(const Player* player) const
    {
        int n = 0;
        // A cleared record stays in the player's array but is no longer valid, so the records are
        // tested one by one instead of taking the array's size.
        for (const QuestRecord& record : player->quests)
            n += record.isValid() ? 1 : 0;
        return n;
    }

    bool holds(const Player* player, const Quest* quest) const
    {
        return QuestPlayerActions::findHeldSlot(player, quest->id) != -1;
    }

    // The result tells that the command line was handled, not that the request was granted:
    // refused requests return true as well. Tests must therefore check the state of the quest and
    // the player.
    bool fromClient(Player* player, const std::string& line)
    {
        return runClientCommand(String(line.c_str()), nullptr, player);
    }

    // The command names its person by entity number, so entity 12 with "rescue" gives "rescue 12".
    static std::string on(const char* command, const Entity* entity)
    {
        return std::string(command) + " " + std::to_string(entity->entityNumber);
    }

    Player* hero = nullptr;
    int placed = 0;
};

TEST_F(QuestPeopleTest, ThePersonBesideTheSenderIsRescuedEscortedOrHandedThePackage)
{
    Actor* lost = personBeside(hero);
    Actor* traveller = personBeside(hero);
    Actor* receiver = personBeside(hero);
    ASSERT_TRUE(lost && traveller && receiver);
    for (const Actor* a : {lost, traveller, receiver})
        ASSERT_TRUE(hero->isWithinReach(a));
    Quest* rescue = listed("QuestPeopleRescue");
    rescue->mainActor = lost;
    Quest* escort = listed("QuestPeopleEscort");
    escort->mainActor = traveller;
    Quest* delivery = listed("QuestPeopleDelivery");
    delivery->secondActor = receiver;
    // The delivery is the one quest taken beforehand, because its package must be held by the
    // player who hands it over. The rescue is completed without the hero having taken it, and the
    // escort is taken by the request itself.
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, delivery->id), nullptr);

    EXPECT_TRUE(fromClient(hero, on("rescue", lost)));
    EXPECT_TRUE(rescue->isComplete());

    // The escort is taken along with its quest, which the hero did not hold yet.
    EXPECT_TRUE(fromClient(hero, on("escort", traveller)));
    EXPECT_TRUE(holds(hero, escort));
    EXPECT_EQ(traveller->getLeader(false), hero);
    // An escort leaves two marks on the person, the hero as its leader and the Escorted flag. The
    // quest itself is still open afterwards, since setting out is not arriving.
    EXPECT_NE(traveller->flags & EntityFlags::Escorted, 0u);
    EXPECT_FALSE(escort->isComplete());

    EXPECT_TRUE(fromClient(hero, on("delivery", receiver)));
    EXPECT_TRUE(delivery->isComplete());
    // The receiver has what it waited for and goes.
    EXPECT_EQ(delivery->secondActor.get(), nullptr);
    EXPECT_EQ(countLines("DontHavePackageForX"), 0);
}

TEST_F(QuestPeopleTest, ForgedRescueEscortAndDeliveryRequestsChangeNothing)
{
    Player* other = joinInWild();
    ASSERT_NE(other, nullptr);
    // A person of a rescue stands in town, out of the hero's reach.
    Actor* far = placeMonster("MonsterTownsfolk", 1, 0);
    // The stranger stands within reach but belongs to no quest, which separates that refusal from
    // the one for distance.
    Actor* stranger = personBeside(hero);
    Actor* receiver = personBeside(hero);
    Actor* traveller = personBeside(hero);
    ASSERT_TRUE(far && stranger && receiver && traveller);
    Quest* rescue = listed("QuestPeopleRescue");
    rescue->mainActor = far;
    // The package and the escort are the other player's.
    Quest* delivery = listed("QuestPeopleDelivery");
    delivery->secondActor = receiver;
    ASSERT_NE(QuestPlayerActions::acceptQuest(other, delivery->id), nullptr);
    Quest* escort = listed("QuestPeopleEscort");
    escort->mainActor = traveller;
    ASSERT_NE(QuestPlayerActions::acceptQuest(other, escort->id), nullptr);
    // The hero's journal is filled so that the escort request fails for want of a slot. Each pass
    // lists a new quest and takes it, and the assertion ends the test if one is refused, so the
    // loop cannot run on forever.
    while (heldCount(hero) < Player::questSlotCount)
        ASSERT_NE(QuestPlayerActions::acceptQuest(hero, listed("QuestPeopleBase")->id), nullptr);

    struct Case {
        std::string line;
        const char* message;  // what the hero is told, if anything
    };
    // Rows without a message are refused for a person who is out of reach, in no rescue, not found
    // or not a person at all. The two rows with a message get as far as the quest: the hero is in
    // reach of the right person but lacks the package or a free slot.
    const Case cases[] = {
        {on("rescue", far), nullptr},
        {on("rescue", stranger), nullptr},
        {"rescue -1", nullptr},
        {"rescue 1500", nullptr},
        {"escort 99999", nullptr},
        {on("delivery", far), nullptr},
        {on("delivery", receiver), "DontHavePackageForX"},
        {on("escort", traveller), "$$NoFreeQuestSlots$$"},
        {on("escort", other), nullptr},  // a player is nobody's escort
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The message is counted before and after, because the outbox is not cleared between the
        // cases. Exactly one new line must appear.
        const int before = c.message ? countLines(c.message) : 0;

        EXPECT_TRUE(fromClient(hero, c.line));

        if (c.message) {
            EXPECT_EQ(countLines(c.message) - before, 1);
        }
        // The whole state is checked after every request, not just the quest it names, so a
        // request that changes the wrong quest is caught under the line that caused it.
        EXPECT_FALSE(rescue->isComplete());
        EXPECT_FALSE(delivery->isComplete());
        EXPECT_EQ(delivery->secondActor.get(), receiver);
        EXPECT_EQ(traveller->getLeader(false), nullptr);
        EXPECT_EQ(traveller->flags & EntityFlags::Escorted, 0u);
        EXPECT_FALSE(holds(hero, escort));
        EXPECT_EQ(heldCount(hero), Player::questSlotCount);
    }
}

TEST_F(QuestPeopleTest, ADeathLosesOnlyTheBetsTheDeadPlayerHolds)
{
    Player* other = joinInWild();
    ASSERT_NE(other, nullptr);
    // Three quests separate the conditions: a bet the hero holds, a plain quest the hero holds and
    // a bet held by the other player. Just the first has both the BetNoDeath key and the dead
    // player as its holder.
    Quest* bet = listed("QuestPeopleBet");
    Quest* plain = listed("QuestPeopleBase");
    Quest* othersBet = listed("QuestPeopleBet");
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, bet->id), nullptr);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, plain->id), nullptr);
    ASSERT_NE(QuestPlayerActions::acceptQuest(other, othersBet->id), nullptr);

    hero->onKilled(nullptr, nullptr, false, nullptr);

    // Still held, so the lost bet stays in the list, failed.
    ASSERT_EQ(game->questBoard.getQuest(bet->id), bet);
    EXPECT_TRUE(bet->failed);
    // The bet is failed with the reason PlayerKilled but not marked obsolete, so the two states
    // have to be kept apart.
    EXPECT_FALSE(bet->obsolete);
    EXPECT_EQ(bet->failReason, int(QuestFailReason::PlayerKilled));
    EXPECT_FALSE(plain->failed);
    EXPECT_FALSE(othersBet->failed);
}

TEST_F(QuestPeopleTest, AMeetingsPartyIsMetOnlyWhenAPlayerStrikesIt)
{
    Actor* party = placeMonster("MonsterMireShambler", 1, wildLevel());
    Actor* outsider = placeMonster("MonsterTownsfolk", 1, wildLevel());
    Actor* hound = placeMonster("MonsterFenHound", 1, wildLevel());
    ASSERT_TRUE(party && outsider && hound);
    party->setQuestMonster(true);
    // The outsider is marked as a quest monster too. What sets it apart from the party is its
    // type, which is in neither of the meeting's goals.
    outsider->setQuestMonster(true);
    Quest* meeting = listed("QuestPeopleMeeting");
    meeting->goals.resize(2);
    meeting->goals[0].monsterType = type("MonsterMireShambler");
    meeting->goals[1].monsterType = type("MonsterFenHound");
    for (QuestGoal& goal : meeting->goals)
        goal.targetCount = 1;

    // The strikes that must not count come first, because playerMet would stay true after a real
    // meeting and hide them. The hound is of a party's type but is no player, and the outsider is
    // struck by a player but is of no party.
    party->handleBeingAttacked(hound);
    EXPECT_FALSE(meeting->playerMet);
    outsider->handleBeingAttacked(hero);
    EXPECT_FALSE(meeting->playerMet);
    party->handleBeingAttacked(hero);
    EXPECT_TRUE(meeting->playerMet);
}

TEST_F(QuestPeopleTest, AFinishedQuestGoesBackOnlyToItsReturnNpc)
{
    Player* other = joinInWild();
    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    Actor* giver = personBeside(hero);
    ASSERT_TRUE(other && warmaster && giver);
    struct Case {
        const char* name;
        const char* definition;
        bool hidden;
        bool failed;
        bool otherHolds;  // the other player holds it, the hero does not
        bool warmasterTakes;
        bool giverTakes;
    };
    // The Warmaster takes back a quest with the base's return type, unless it is hidden or failed.
    // A one-shot quest goes back to its own main actor instead. A bet held by another player is
    // refused to the hero, yet a bet nobody holds is accepted from him.
    const Case cases[] = {
        {"the return NPC type", "QuestPeopleBase", false, false, false, true, false},
        {"hidden", "QuestPeopleBase", true, false, false, false, false},
        {"failed", "QuestPeopleBase", false, true, false, false, false},
        {"a one-shot NPC: only the quest's own", "QuestPeopleOneShot", false, false, false, false, true},
        {"a bet held by someone else", "QuestPeopleBet", false, false, true, false, false},
        {"a bet nobody holds", "QuestPeopleBet", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quest* quest = listed(c.definition);
        // The giver is made the main actor in every case, so the rows where it is refused show
        // that being the quest's own person counts for the one-shot type alone.
        quest->mainActor = giver;
        if (c.otherHolds) {
            ASSERT_NE(QuestPlayerActions::acceptQuest(other, quest->id), nullptr);
        }
        // Unfinished, nobody takes it back.
        EXPECT_FALSE(quest->isReturnNpc(warmaster, hero));
        // The quest is completed before the hidden and failed flags are set, so those flags are
        // the reason for a refusal and not an unfinished quest.
        quest->complete();
        quest->hidden = c.hidden;
        quest->failed = c.failed;

        EXPECT_EQ(quest->isReturnNpc(warmaster, hero), c.warmasterTakes);
        EXPECT_EQ(quest->isReturnNpc(giver, hero), c.giverTakes);
        if (c.otherHolds) {
            // The same finished bet that the Warmaster refuses from the hero is accepted from its
            // holder, so the answer depends on the player who asks.
            EXPECT_TRUE(quest->isReturnNpc(warmaster, other));
        }
        // The next case's quest takes the slot: no copy may outlive this one.
        for (QuestRecord& record : other->quests)
            record.clear();
        game->questBoard.removeQuest(quest->id);
    }
}

TEST_F(QuestPeopleTest, TheGameRefusesAQuestThatDuplicatesAnOpenOne)
{
    struct Case {
        const char* name;
        const char* listedName;
        const char* newName;
        bool listedComplete;
        int listedLevelId;
        int newLevelId;
        bool duplicate;
    };
    // What counts as a duplicate depends on the quest: a kill quest is matched by its definition,
    // a reward NPC by its type even across definitions, and level items by definition and level
    // together. A completed quest no longer stands in the way.
    const Case cases[] = {
        {"a kill quest of the same definition", "QuestPeopleBase", "QuestPeopleBase", false, 1, 1, true},
        {"the same, once the open one is done", "QuestPeopleBase", "QuestPeopleBase", true, 1, 1, false},
        {"another definition of the type", "QuestPeopleOther", "QuestPeopleBase", false, 1, 1, false},
        {"the same NPC reward", "QuestPeopleWarmasterReward", "QuestPeopleWarmasterRewardToo", false, 1, 1, true},
        {"level items on another level", "QuestPeopleShards", "QuestPeopleShards", false, 1, 2, false},
        {"level items on the same level", "QuestPeopleShards", "QuestPeopleShards", false, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quest* open = listed(c.listedName);
        open->levelId = c.listedLevelId;
        if (c.listedComplete)
            open->complete();
        // The candidate is kept off the board, as it would be before a quest starts. The
        // comparison is then with the listed quest and not with itself.
        Quest* candidate = bare(c.newName);
        candidate->levelId = c.newLevelId;

        EXPECT_EQ(game->questBoard.isDuplicateQuest(candidate), c.duplicate);

        // The candidate was never listed, so the test deletes it, while the open quest is removed
        // through the board. If it stayed, it could make the next case's candidate a duplicate.
        delete candidate;
        game->questBoard.removeQuest(open->id);
    }
}

}  // namespace
}  // namespace quellmoor_test
