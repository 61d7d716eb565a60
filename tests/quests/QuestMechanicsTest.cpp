// The quests' own world mechanics and their news in a starter world: the
// announcement line by type and when it is held back, gates a quest keeps
// shut, a townsperson paying a debt, a group that grows or will not split,
// a thief vanishing, siege engines firing, and the supply cap.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "entities/Actor.h"
#include "entities/Projectile.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// The entries share QuestMechBase through their Base key and change only what a test needs.
// QuestMechSilent still inherits the text and the sound, so a forced announcement has something to
// send, while QuestMechNoText keeps Announce on but has no key. QuestMechDebt puts its whole
// gather weight on nothing, so a visit that pays no debt has no random outcome. ProjSiege is found
// again by its name when the shots are counted.
const std::string mechanicsEntries = "\n" + huntEntry("QuestMechBase", 2, "None", R"(    Announce 1
    AnnounceText "TestAnnounce"
    AnnounceSound "Sounds/testAnnounce.ogg"
)") + R"(
QuestMechSilent
{
    Base QuestMechBase
    Announce 0
}
QuestMechNoText
{
    Base QuestMechBase
    AnnounceText ""
}
QuestMechSiege
{
    Base QuestMechBase
    QuestType Siege
    DamageMult 2
}
QuestMechThief
{
    Base QuestMechBase
    QuestType Thief
    MinItemsStolen 2
    MaxItemsStolen 2
    SpecificHappinessChange -3
}
QuestMechDebt
{
    Base QuestMechBase
    QuestType Debt
    SolveConditionFood 1
    NpcGatherSuccessChance 0
    NpcGatherFailureChance 0
    NpcGatherNothingChance 1
}
QuestMechMeeting
{
    Base QuestMechBase
    QuestType Meeting
}
QuestMechGroup
{
    Base QuestMechBase
    QuestType KillMonsterGroup
    MaxCount 3
}
QuestMechGate
{
    Base QuestMechBase
    BlocksGate 1
}
QuestMechUprisingGate
{
    Base QuestMechGate
    QuestType Uprising
}
QuestMechSupply
{
    Base QuestMechBase
    QuestType PoisonedSupply
    MaxMult 2.5
}
ProjSiege
{
    Type Projectile
    ModelName Projectiles/bolt.mdl
    ProjectileType Normal
    Speed 18
    Life 2
}
)";

// Quests come in two kinds here, and their ownership differs. One made with bare() stays with the
// test, which deletes it at the end, while one made with listed() is handed to the quest board and
// must not be deleted by the test.
class QuestMechanicsTest : public QuestWorldTest {
protected:
    void SetUp() override { startWorld(43u, mechanicsEntries.c_str(), 43); }

    // A bare quest of the definition placed in the game's list.
    Quest* listed(const char* name)
    {
        Quest* quest = bare(name);
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    int countOf(const char* text) const { return countLines(text); }
};

TEST_F(QuestMechanicsTest, TheAnnouncementTakesTheArgumentsOfItsType)
{
    Actor* shambler = placeMonster("MonsterMireShambler", 1, wildLevel());
    ASSERT_NE(shambler, nullptr);
    // The expected text is a function rather than a string because it is built from the same quest
    // after prepare has run. Names and level text are then read from the quest's own goals and not
    // written into the table.
    struct Case {
        const char* definition;
        std::function<void(Quest&)> prepare;
        std::function<String(Quest&)> expected;
    };
    const Case cases[] = {
        {"QuestMechSiege",
         [](Quest& q) {
             // The 4 in the goal's second field is the number the siege line must carry as its
             // single %d argument.
             q.goals = {QuestGoal{0, 4, nullptr, 0}};
         },
         [](Quest&) { return LocSystem::buildKey("TestAnnounce", "%d", 4); }},
        // A type that shows only its parent reads as the bare key without one.
        {"QuestMechThief", [](Quest&) {}, [](Quest&) { return LocSystem::buildKey("TestAnnounce", "%s", ""); }},
        {"QuestMechDebt", [&](Quest& q) { q.mainActor = shambler; },
         [&](Quest&) {
             return LocSystem::buildKey("TestAnnounce", "%s", ServerMessages::displayName(shambler).c_str());
         }},
        {"QuestMechMeeting",
         [&](Quest& q) {
             // A meeting has two parties, so two goals with different monster types are set up.
             // The line takes the name of goal 0, the name of goal 1 and then the level text, in
             // that order.
             q.goals = {QuestGoal{0, 1, type("MonsterMireShambler"), 0}, QuestGoal{0, 1, type("MonsterFenHound"), 0}};
         },
         [&](Quest& q) {
             return LocSystem::buildKey("TestAnnounce", "%s %s %s", q.getMonsterName(true, false, 0, false, 1).c_str(),
                                        q.getMonsterName(true, false, 1, false, 1).c_str(),
                                        q.getLevelText(false, false).c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        Quest* quest = bare(c.definition);
        c.prepare(*quest);
        // With a null parent the text can draw on nothing but the quest itself, which is why the
        // thief row expects an empty argument. The parent's part is tested after the loop.
        const String got = quest->buildAnnouncement(nullptr);
        EXPECT_EQ(std::string(got.c_str()), std::string(c.expected(*quest).c_str()));
        delete quest;
    }
    // A parent without a main actor is named by its monster.
    Quest* parent = bare("QuestMechBase");
    parent->setMonsterType(type("MonsterMireShambler"));
    parent->goals = {QuestGoal{0, 1, type("MonsterMireShambler"), 0}};
    // The name is taken with goal index 0 and count 1, the same arguments the meeting row uses for
    // its first party. It must not be empty, or the check below could not be told from the thief
    // row without a parent.
    const String parentName = parent->getMonsterName(true, false, 0, false, 1);
    EXPECT_FALSE(parentName.empty());
    Quest* thief = bare("QuestMechThief");
    EXPECT_EQ(std::string(thief->buildAnnouncement(parent).c_str()),
              std::string(LocSystem::buildKey("TestAnnounce", "%s", parentName.c_str()).c_str()));
    delete thief;
    delete parent;
    // The meeting's second party's name differs from the first's: the goal index counts.
    Quest* meeting = bare("QuestMechMeeting");
    meeting->goals = {QuestGoal{0, 1, type("MonsterMireShambler"), 0}, QuestGoal{0, 1, type("MonsterFenHound"), 0}};
    EXPECT_NE(meeting->getMonsterName(true, false, 0, false, 1), meeting->getMonsterName(true, false, 1, false, 1));
    delete meeting;
}

TEST_F(QuestMechanicsTest, OnlyAnAnnouncedVisibleQuestWithATextReachesThePlayersWithItsSound)
{
    // A player has to be in the world first, since the test counts lines and sounds that were sent
    // out to players.
    ASSERT_NE(joinInWild(), nullptr);
    struct Case {
        const char* definition;
        bool hidden;
        bool force;
        int lines;
    };
    // Force overrides the Announce 0 of QuestMechSilent, turning 0 lines into 1, but it overrides
    // neither the hidden flag nor a missing text. The expected number of lines serves for the
    // sounds as well: a line and its sound go out together or not at all.
    const Case cases[] = {
        {"QuestMechBase", false, false, 1},   {"QuestMechBase", true, true, 0},  // hidden: not even when forced
        {"QuestMechSilent", false, false, 0}, {"QuestMechSilent", false, true, 1},
        {"QuestMechNoText", false, true, 0},  // no key: no line, no sound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + (c.hidden ? " hidden" : "") + (c.force ? " forced" : ""));
        // Both lists are emptied before each case because the checks compare totals, not
        // differences. A line left from the first row would make the hidden row, which expects 0,
        // fail.
        outbox.sent.clear();
        outbox.sounds.clear();
        Quest* quest = bare(c.definition);
        quest->hidden = c.hidden;
        quest->announce(nullptr, c.force);
        EXPECT_EQ(countOf("TestAnnounce"), c.lines);
        EXPECT_EQ(outbox.sounds.count(), c.lines);
        if (c.lines == 1) {
            EXPECT_EQ(std::string(outbox.sounds[0].c_str()), "Sounds/testAnnounce.ogg");
        }
        delete quest;
    }
}

TEST_F(QuestMechanicsTest, AQuestAddedToTheWorldIsAnnounced)
{
    // The test makes no call to announce() itself, so the line counted below can only come from
    // adding the quest to the board.
    ASSERT_NE(joinInWild(), nullptr);
    Quest* quest = bare("QuestMechBase");
    game->questBoard.addQuest(quest, nullptr);
    EXPECT_EQ(countOf("TestAnnounce"), 1);
}

TEST_F(QuestMechanicsTest, ABlockingQuestKeepsGatesShutOnAndAcrossItsLevel)
{
    Quest* quest = bare("QuestMechGate");
    quest->levelId = 5;
    struct Case {
        int from, to;
        bool passes;
    };
    // With the quest on level 5, a passage is refused when 5 lies between its two ends, the ends
    // included and in either direction. So 3 to 7 and 7 to 3 cross it, 5 to 6 leaves it and 4 to 5
    // enters it, while 6 to 7 and 0 to 4 stay on one side and pass.
    const Case cases[] = {{3, 7, false}, {7, 3, false}, {6, 7, true}, {1, 2, true},
                          {5, 6, false}, {4, 5, false}, {0, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // The message starts with a text of its own to show what a pass does to it: an open
        // blocking quest empties it when it lets the passage through. The finished quest further
        // down returns before touching it, so there the old text survives.
        String message = "old";
        EXPECT_EQ(quest->canPassGate(c.from, c.to, &message), c.passes);
        EXPECT_EQ(std::string(message.c_str()), c.passes ? "" : "$$GateIsBlocked$$");
    }
    // A finished quest holds nothing shut and leaves the message alone.
    quest->complete();
    String message = "old";
    EXPECT_TRUE(quest->canPassGate(3, 7, &message));
    EXPECT_EQ(std::string(message.c_str()), "old");
    delete quest;

    Quest* uprising = bare("QuestMechUprisingGate");
    uprising->levelId = 5;
    uprising->goals = {QuestGoal{0, 1, type("MonsterMireShambler"), 0}};
    String why;
    // Going from 4 to 6 crosses level 5. An uprising refuses under the same rule but with its own
    // key, which takes the name of the monster in goal 0, so the goal has to be set beforehand.
    EXPECT_FALSE(uprising->canPassGate(4, 6, &why));
    EXPECT_EQ(std::string(why.c_str()),
              std::string(LocSystem::buildKey("GateIsBlockedUprising", "%s",
                                              uprising->getMonsterName(true, false, 0, false, 1).c_str())
                              .c_str()));
    delete uprising;
}

TEST_F(QuestMechanicsTest, TheGameRefusesAGateWhileAListedQuestBlocksIt)
{
    Quest* quest = listed("QuestMechGate");
    // The level is set after the quest was listed, and the passage below starts on level 0 and
    // ends on this level, so the quest blocks it at its far end.
    quest->levelId = wildLevel();
    Actor* gate = placeMonster("MonsterMireShambler", 1, 0);
    ASSERT_NE(gate, nullptr);
    String refusal;
    EXPECT_FALSE(game->quests.canPassGate(gate, Position(wildLevel(), Vector2(1.0f, 1.0f)), refusal));
    EXPECT_EQ(std::string(refusal.c_str()), "$$GateIsBlocked$$");
    // Failing the quest is enough to open the gate. It is still in the list at this point, so the
    // game has to look at the quest's state and not merely at its presence.
    quest->failed = true;
    EXPECT_TRUE(game->quests.canPassGate(gate, Position(wildLevel(), Vector2(1.0f, 1.0f)), refusal));
}

TEST_F(QuestMechanicsTest, ATownspersonPaysTheSmallerOfDebtAndFoodPriceOnlyWhenItHasMore)
{
    Actor* npc = game->getContext().town.randomAvailable(NpcType::Normal);
    ASSERT_NE(npc, nullptr);
    Actor* debtor = placeMonster("MonsterMireShambler", 1, wildLevel());
    ASSERT_NE(debtor, nullptr);
    const int price = game->getContext().town.foodPrice(debtor->getLevel());
    ASSERT_GT(price, 0);
    // Money is moved by the difference to the present amount, so the result is the wanted sum
    // whatever the actor had before. With 30 in hand and 12 wanted, the change is -18.
    auto setMoney = [](Actor* a, int amount) { a->changeMoney(amount - a->getStat(CharacterStat::Money)); };

    // Exactly the amount: not more, so the weights decide, and they say nothing.
    Quest* quest = listed("QuestMechDebt");
    quest->mainActor = debtor;
    // The debt is ten more than the food price, which makes the price the smaller of the two
    // amounts and leaves a remainder of ten to check after the payment.
    setMoney(debtor, -(price + 10));
    setMoney(npc, price);
    quest->tryGather(npc, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(npc->getStat(CharacterStat::Money), price);
    EXPECT_EQ(debtor->getStat(CharacterStat::Money), -(price + 10));
    EXPECT_EQ(game->questBoard.getQuest(quest->id), quest);

    // One more and the townsperson pays the price, the smaller amount, and the quest ends solved by it.
    setMoney(npc, price + 1);
    // The index and the reward are copied before the visit because the paid quest is dropped from
    // the board during it, and its pointer must not be read afterwards.
    const int slot = quest->id;
    const int reward = quest->moneyReward;
    quest->tryGather(npc, 1.0f, 1.0f, 1.0f);
    // The townsperson had price + 1 and paid price, which leaves 1, and then received the quest's
    // reward for solving it. The debtor goes from -(price + 10) to -10.
    EXPECT_EQ(npc->getStat(CharacterStat::Money), 1 + reward);
    EXPECT_EQ(debtor->getStat(CharacterStat::Money), -10);
    EXPECT_EQ(game->questBoard.getQuest(slot), nullptr) << "ended and, unheld, dropped";
}

TEST_F(QuestMechanicsTest, AGroupAtItsLimitTakesNoOneAndASingleUnkilledMemberDoesNotSplit)
{
    Quest* group = listed("QuestMechGroup");
    // Three goals meet the MaxCount 3 of the definition, so there is no room for a fourth member
    // and no news of one.
    group->goals = {QuestGoal{0, 1, type("MonsterMireShambler"), 5}, QuestGoal{0, 1, type("MonsterFenHound"), 5},
                    QuestGoal{0, 1, type("MonsterMireShambler"), 5}};
    outbox.sent.clear();
    group->addGroupMember();
    EXPECT_EQ(group->goals.count(), 3);
    EXPECT_EQ(countOf("QuestEventGroupAddedTo"), 0);

    // Only one member left unkilled: no split, the group stays open.
    group->goals[0].count = 1;
    // Goals 0 and 2 now have their single kill, which leaves goal 1 as the one open member. A
    // split needs more than that, so the call returns false and the quest stays listed and
    // unfailed.
    group->goals[2].count = 1;
    const int slot = group->id;
    EXPECT_FALSE(group->splitGroup());
    EXPECT_EQ(game->questBoard.getQuest(slot), group);
    EXPECT_FALSE(group->failed);
    EXPECT_EQ(countOf("QuestEventGroupSplit"), 0);
}

TEST_F(QuestMechanicsTest, AThiefWithoutAVendorStealsNothingAndVanishesOffEveryLevel)
{
    ASSERT_NE(joinInWild(), nullptr);
    Actor* thief = placeMonster("MonsterMireShambler", 1, 0);
    ASSERT_NE(thief, nullptr);
    Quest* quest = bare("QuestMechThief");
    quest->mainActor = thief;
    // An index of -1 stands for no vendor. The definition asks for exactly 2 stolen items, so the
    // success of 0 below comes from the missing vendor and not from a low roll.
    quest->subjectIndex = -1;
    quest->stealItems();
    EXPECT_EQ(quest->success, 0);
    EXPECT_EQ(countOf("QuestThiefItemsStolen"), 0);

    quest->thiefDisappears();
    // Level -1 belongs to no level of the world. The thief's actor is moved there rather than
    // deleted, and actorsAway records that the quest has put its people away.
    EXPECT_EQ(thief->position.level, -1);
    EXPECT_TRUE(quest->actorsAway);
    EXPECT_EQ(countOf("QuestThiefDisappeared"), 1);
    delete quest;
}

TEST_F(QuestMechanicsTest, EverySiegeEngineFiresOneShotAtTheTown)
{
    Quest* quest = bare("QuestMechSiege");
    Actor* engines[] = {placeMonster("MonsterMireShambler", 1, 0), placeMonster("MonsterMireShambler", 1, 0)};
    for (Actor* engine : engines) {
        ASSERT_NE(engine, nullptr);
        quest->addSpawnedEntity(engine);
    }
    // Shots are found by walking the entity table and comparing the entry's name. The cast and the
    // entry are both checked for null first, since a slot may be empty or hold something other
    // than a projectile.
    auto countShots = [&] {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (const Projectile* p = Projectile::cast(game->getEntityTable().get(i));
                p && p->getEntry() && p->getEntry()->getName() == String("ProjSiege"))
                ++n;
        return n;
    };
    // The shots are compared with a count taken beforehand, so the two engines must add exactly
    // two, one apiece.
    const int before = countShots();
    quest->fireSiegeProjectiles();
    EXPECT_EQ(countShots(), before + 2);
    delete quest;
}

TEST_F(QuestMechanicsTest, APoisonedSupplyNeverRisesAboveItsCap)
{
    Quest* quest = bare("QuestMechSupply");
    // The second argument is the new multiplier, not a factor on the first. Here 4.0 is cut to the
    // MaxMult of 2.5. The next call goes from 2.5 to 1.5, which is below the cap and is taken as
    // it is, so the supply can also fall again.
    quest->changeSupply(1.0f, 4.0f);
    EXPECT_FLOAT_EQ(quest->supplyMult, 2.5f);
    quest->changeSupply(quest->supplyMult, 1.5f);
    EXPECT_FLOAT_EQ(quest->supplyMult, 1.5f);
    delete quest;
}

}  // namespace
}  // namespace quellmoor_test
