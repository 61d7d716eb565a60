// The starter town with its people: the roster fills the town's roles and
// its houses, the townsfolk run their activities through their behaviour
// stacks for half an hour of game time, talk to a player (an introduction
// first, then their chats and the town's remarks), and a caught thief is
// fined.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ai/Activity.h"
#include "ai/BehaviorActivity.h"
#include "ai/Crime.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Money.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// One update of the game in seconds, which makes 20 updates a second.
constexpr float tick = 0.05f;

// A crime whose fine takes twice the expected money of the criminal's level.
const char* const extraDefinitions = R"(
CrimeDoubleFine
{
    Type Crime
    Text CrimeTheft
    VictimReputationChange -20
    TownReputationChange -5
    CaughtHappinessChange -10
    FineMult -2
}
)";

// Each test gets a whole generated town with a player joined at its centre. What the game sends
// goes into an outbox, and most tests judge the town by the lines found there.
class TownLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        // The seed is fixed because the limits in the tests, such as the number of visits that
        // arrive, were set for the town it generates.
        setup.seed = 5150u;
        setup.extraText = extraDefinitions;
        startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();
        // The outbox is in place before the adventure starts, so the lines sent while the world is
        // created are kept as well.
        game->setOutbox(&outbox);
        game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        // The loads are completed at once, because the created world and its town centre are
        // needed right below.
        World::instance()->finishLevelLoads();
        ASSERT_TRUE(game->isWorldCreated());

        PackedData join;
        join.setBitPacked(true);
        writeNewJoin(join, "Tamsin", rules->getClassIndex("ClassWarden"));
        const Position centre = World::instance()->townCenterPosition;
        player = addJoinedPlayer(join, centre);
        ASSERT_NE(player, nullptr);
        // The player's view can ask for more of the level, so the loads are finished a second time
        // after the viewer is added.
        World::instance()->addViewer(player->entityNumber, centre.level);
        World::instance()->finishLevelLoads();
    }

    void TearDown() override
    {
        // The outbox is a member of this fixture and the game is given only its address, so it is
        // taken out while the game still exists.
        game->setOutbox(nullptr);
        stopStarterWorldServices();
    }

    // Empty slots give null and are skipped. The people come in slot order, so [0] and [1] are two
    // different persons and stay the same from call to call while nobody joins or leaves.
    Array<Actor*> townsfolk(NpcType type) const
    {
        Array<Actor*> out;
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot); npc && npc->getNpcType() == type)
                out.push_back(npc);
        return out;
    }

    // Gives the first activity behaviour in the actor's stack, or null when it has none.
    static BehaviorActivity* activityOf(Actor* actor)
    {
        for (BehaviorBase* behavior : actor->getBehaviors())
            if (auto* found = dynamic_cast<BehaviorActivity*>(behavior))
                return found;
        return nullptr;
    }

    // Counts the lines that contain the text, not how often it occurs in them; find gives -1 when
    // it is absent. Everything sent since the list was last cleared is counted, so a test that
    // wants only its own lines clears outbox.sent first.
    int countSent(const char* text) const
    {
        int n = 0;
        for (const SimOutbox::Sent& sent : outbox.sent)
            n += sent.line.find(text) >= 0 ? 1 : 0;
        return n;
    }

    SimOutbox outbox;
    GameRules* rules = nullptr;
    Game* game = nullptr;
    Player* player = nullptr;
};

TEST_F(TownLifeTest, TheTownHasItsRolesAndItsPeopleLiveInHouses)
{
    World* layout = World::instance();
    for (NpcType role : {NpcType::Warmaster, NpcType::Steward, NpcType::Apothecary, NpcType::VendorBasic}) {
        Actor* npc = game->getContext().town.npcOfType(role);
        ASSERT_NE(npc, nullptr) << npcTypeNames().numToName(role).c_str();
        EXPECT_TRUE(npc->isInTown());
    }
    const Array<Actor*> people = townsfolk(NpcType::Normal);
    ASSERT_GE(people.count(), 3);
    for (Actor* npc : people) {
        // The same slot number leads to the person's house in the world's layout, so -1 has to be
        // ruled out before it is used there.
        const int slot = game->getContext().town.slotOf(npc);
        ASSERT_NE(slot, -1);
        EXPECT_TRUE(layout->hasHouseAt(layout->getNpcPosition(slot))) << npc->getName().c_str();
        EXPECT_EQ(npc->getHomePosition().level, 0);
        EXPECT_FALSE(npc->getPersonalities().empty()) << npc->getName().c_str();
        EXPECT_NE(activityOf(npc), nullptr);
    }
    // Men and women, by their archetype: without both nobody can marry.
    int men = 0;
    for (Actor* npc : people)
        men += npc->isMale() ? 1 : 0;
    // Counting the men is enough: more than none and fewer than all means that there are women
    // too.
    EXPECT_GT(men, 0);
    EXPECT_LT(men, people.count());
}

TEST_F(TownLifeTest, AnHourAndAHalfOfTownLife)
{
    const Array<Actor*> people = townsfolk(NpcType::Normal);
    ASSERT_GE(people.count(), 3);
    std::map<Actor*, float> walked;
    std::map<Actor*, int> standingInApproach;
    // standingInApproach holds the length of the present standstill and this the longest one so
    // far, so a person who was stuck early and walked on later is still found.
    std::map<Actor*, int> longestStandingInApproach;
    std::map<Actor*, Position> last;
    // Each person starts from where it stands; from an empty position the first tick would count
    // as a long walk.
    for (Actor* npc : people)
        last[npc] = npc->position;

    // An hour and a half of game time at the world's pace.
    const int ticks = int(90.0f * 60.0f / rules->RealToWorldTimeFactor / tick);
    // The 5,400 seconds of game time are divided by the world's time factor to get real seconds,
    // and each of those takes 20 ticks.
    for (int t = 0; t < ticks; ++t) {
        game->update(tick);
        for (Actor* npc : people) {
            // The people are held as plain pointers, so the test stops as soon as one is being
            // removed, before its pointer could be used after the actor is gone.
            ASSERT_FALSE(npc->isBeingRemoved()) << npc->getName().c_str() << " left the town";
            ASSERT_EQ(npc->position.level, 0) << npc->getName().c_str() << " left the town level";
            walked[npc] += npc->position.getDistanceTo(last[npc]);
            BehaviorActivity* behavior = activityOf(npc);
            const bool doing = npc->getCurrentBehavior() == behavior && !behavior->isFinished();
            // Standing still is expected while an activity is carried out or none is running. Only
            // an approach that moves less than 0.01 in a tick, under 0.2 a second, counts as
            // stuck.
            const bool stuck = doing && behavior->getPhase() == BehaviorActivity::Phase::Approach &&
                               npc->position.getDistanceTo(last[npc]) < 0.01f;
            // One tick of movement, or a change of phase, sets the count back to 0, so only
            // unbroken standstills add up.
            standingInApproach[npc] = stuck ? standingInApproach[npc] + 1 : 0;
            longestStandingInApproach[npc] = std::max(longestStandingInApproach[npc], standingInApproach[npc]);
            // This comes last because both the distance walked and the standstill are measured
            // from the place of the tick before.
            last[npc] = npc->position;
        }
    }
    // Each outcome of an activity shows its text above the person.
    EXPECT_GT(countSent("^c000$$Activity"), 0) << "no activity ran to its outcome";
    int walkers = 0;
    for (Actor* npc : people) {
        walkers += walked[npc] > 4.0f ? 1 : 0;
        // The limit is 10 seconds, which is 200 ticks in a row. Shorter stops on the way are
        // allowed.
        EXPECT_LT(longestStandingInApproach[npc], int(10.0f / tick)) << npc->getName().c_str() << " got stuck";
    }
    EXPECT_GE(walkers, 2) << "the townsfolk did not walk between their activities";
    // What they say floats above them for the player in the square.
    EXPECT_GT(countSent("dmg "), 0);
    EXPECT_GT(countSent("$$ActivityGossip$$"), 0) << "nobody talked to a neighbour";
    // The houses stand further apart than the reach of home: a visit must
    // still arrive (with going home first, one in this time; with the errand first, sixteen).
    EXPECT_GE(countSent("$$ActivityVisitNeighbour$$"), 4) << "the visits did not arrive";
}

TEST_F(TownLifeTest, AnNpcBelowEveryHappyLevelOrAtAZeroChanceNeverStartsOne)
{
    Actor* npc = townsfolk(NpcType::Normal)[0];
    struct Case {
        int happiness;
        Array<int> levels;
        Array<float> chances;
        bool starts;
    };
    // Levels are tried in their order, and the chance at the same index applies. Happiness 10
    // reaches neither 60 nor 25, so no chance applies at all. Happiness 70 reaches 50 at once and
    // never looks at the second chance; 30 misses 50, reaches 0 and takes the second.
    const Case cases[] = {
        {10, {60, 25}, {1.0f, 1.0f}, false},
        // The first level it reaches decides, even with a chance of 0.
        {70, {50, 0}, {0.0f, 1.0f}, false},
        {70, {50, 0}, {1.0f, 0.0f}, true},
        {30, {50, 0}, {0.0f, 1.0f}, true},
    };
    for (const Case& c : cases) {
        // A new behaviour outside the actor's stack is asked by hand, so nothing is left over from
        // the case before and the person's other behaviours have no say.
        BehaviorActivity behavior;
        behavior.setActor(npc);
        behavior.activityTime = 1.0f;
        behavior.minHappyLevels = c.levels;
        behavior.happyActivityChances = c.chances;
        npc->setHappiness(c.happiness);
        // Seeded again for each case, so all of them see the same draws and differ only in
        // happiness, levels and chances.
        Random::seed(0, 99u);
        bool started = false;
        // The 400 ticks make 20 seconds, long against an activityTime of 1, so that a case without
        // a start means never and not merely not yet.
        for (int t = 0; t < 400 && !started; ++t) {
            behavior.updateTimers(tick);
            started = behavior.shouldRun();
        }
        EXPECT_EQ(started, c.starts) << "happiness " << c.happiness;
    }
}

TEST_F(TownLifeTest, ACaughtThiefIsFinedAndTheNewsTellsTheAmount)
{
    Actor* thief = townsfolk(NpcType::Normal)[0];
    Actor* victim = townsfolk(NpcType::Normal)[1];
    // The fine is reckoned from the money expected at the criminal's level, so the level is fixed
    // first. The money is set after it, so that levelling cannot alter the 1000.
    thief->levelUpTo(10);
    ASSERT_EQ(thief->getStat(CharacterStat::Level), 10);
    thief->setStat(CharacterStat::Money, 1000);
    thief->setHappiness(50);
    // The product is negative and rounding up takes it toward 0: an expected 60.3 would give
    // -120.6 and a fine of -120. The check below makes sure that there is a fine to see at all.
    const int fine = int(std::ceil(-2.0f * rules->getExpectedMoneyDrop(10)));
    ASSERT_LT(fine, 0);
    // The first argument is the one who holds the opinion, so this is what the victim thinks of
    // the thief.
    const float opinionBefore = FactionSystem::instance()->getNpcReputation(victim, thief);

    game->getContext().town.reportCrime(Database::instance()->getEntry("CrimeDoubleFine"), thief, victim);
    EXPECT_EQ(thief->getStat(CharacterStat::Money), 1000 + fine);
    EXPECT_LT(thief->getHappiness(), 50);
    EXPECT_LT(FactionSystem::instance()->getNpcReputation(victim, thief), opinionBefore);
    const String thiefName = ServerMessages::displayName(thief);
    // The key is built as the news should carry it, criminal first and victim second, so exchanged
    // names would not be found.
    EXPECT_GT(countSent(LocSystem::buildKey("CrimeTheft", "%s %s", thiefName.c_str(),
                                            ServerMessages::displayName(victim).c_str())
                            .c_str()),
              0);
    // The fine is a negative change of money, while the news gives the amount as a positive
    // number.
    EXPECT_GT(
        countSent(
            LocSystem::buildKey("CriminalFine", "%s %s", thiefName.c_str(), formatMoney(-fine, true).c_str()).c_str()),
        0);

    // Without a victim the news names the criminal alone; an entry that is no crime does nothing.
    outbox.sent.clear();
    // The outbox was emptied just before, so the line found here cannot be the one about the first
    // crime.
    game->getContext().town.reportCrime(Database::instance()->getEntry("CrimeDoubleFine"), thief, nullptr);
    EXPECT_GT(countSent(LocSystem::buildKey("CrimeTheft", "%s", thiefName.c_str()).c_str()), 0);
    const int money = thief->getStat(CharacterStat::Money);
    game->getContext().town.reportCrime(Database::instance()->getEntry("ActivityDayWork"), thief, victim);
    EXPECT_EQ(thief->getStat(CharacterStat::Money), money);
}

TEST_F(TownLifeTest, ATownspersonIntroducesItselfOnceThenChats)
{
    Actor* npc = game->getContext().town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(npc, nullptr);
    game->townChats.sendNpcChat(player, npc);
    ASSERT_FALSE(outbox.sent.empty());
    EXPECT_NE(outbox.sent.back().line.find("$$WarmasterIntro"), -1) << outbox.sent.back().line.c_str();
    // The introduction addresses the player by name, so the name has to be in the line itself.
    EXPECT_NE(outbox.sent.back().line.find(player->name), -1);
    EXPECT_TRUE(player->hasHeardNpcIntroduction(npc));

    for (int i = 0; i < 5; ++i) {
        // Copied before the call, because sendNpcChat puts the new line in its place. Each of the
        // five chats is compared with the one right before it, so a line may come back later but
        // not at once.
        const String before = player->getLastNpcChat();
        game->townChats.sendNpcChat(player, npc);
        EXPECT_EQ(outbox.sent.back().line.find("$$WarmasterIntro"), -1);
        // The position 0 demands that the line begins with the npcChat command, not merely that it
        // contains it.
        EXPECT_EQ(outbox.sent.back().line.find("npcChat \""), 0);
        EXPECT_FALSE(player->getLastNpcChat().empty());
        EXPECT_NE(player->getLastNpcChat().compareNoCase(before), 0) << "the same line twice in a row";
    }
    // The intro is heard again after a reset.
    player->forgetNpcIntroduction(npc);
    game->townChats.sendNpcChat(player, npc);
    EXPECT_NE(outbox.sent.back().line.find("$$WarmasterIntro"), -1);
}

TEST_F(TownLifeTest, QueuedRemarksGoToTheirListenerAndNeverNameTheSpeaker)
{
    Actor* npc = townsfolk(NpcType::Normal)[0];
    const String name = ServerMessages::displayName(npc);
    // Another listener: any entity will do.
    Actor* other = townsfolk(NpcType::Normal)[1];
    // This remark is for the player alone and for speakers of the normal type; the three checks
    // below change the listener and the speaker's type one at a time.
    game->townChats.addDynamicChat(NpcType::Normal, "$$AboutSomeoneElse$$", 30.0f, player);
    EXPECT_TRUE(game->townChats.hasDynamicChat(player, NpcType::Normal, name));
    EXPECT_FALSE(game->townChats.hasDynamicChat(other, NpcType::Normal, name));
    EXPECT_FALSE(game->townChats.hasDynamicChat(player, NpcType::Warmaster, name));

    // A null listener means that anyone may hear the remark. Its 90 seconds are the longest of the
    // three, so it would be taken first if it did not name the speaker.
    game->townChats.addDynamicChat(NpcType::Normal, "$$Mentions " + name + "$$", 90.0f, nullptr);
    game->townChats.addDynamicChat(NpcType::Normal, "$$Longer$$", 60.0f, nullptr);
    String text;
    // The remark naming the speaker is skipped; of the rest the most time left goes first.
    ASSERT_TRUE(game->townChats.takeDynamicChat(player, NpcType::Normal, true, name, text));
    EXPECT_EQ(text, "$$Longer$$");
    // Taking a remark uses it up: the one of 60 seconds went first, so now the one of 30 is left.
    ASSERT_TRUE(game->townChats.takeDynamicChat(player, NpcType::Normal, true, name, text));
    EXPECT_EQ(text, "$$AboutSomeoneElse$$");
    // The remark that names the speaker is still waiting, but this speaker can never say it.
    EXPECT_FALSE(game->townChats.takeDynamicChat(player, NpcType::Normal, true, name, text));
    // Time runs the last one out; its slot is reused.
    game->townChats.updateDynamicChats(100.0f);
    // The speaker is now one whom the remaining remark does not name, so only its time can have
    // ended it: 90 seconds are over after a step of 100.
    EXPECT_FALSE(game->townChats.hasDynamicChat(other, NpcType::Normal, "Nobody"));
    // The count takes in used-up slots as well, which is why it stays the same when a new remark
    // goes into one of them.
    const int slots = game->townChats.getDynamicChatCount();
    game->townChats.addDynamicChat(NpcType::Normal, "$$Again$$", 5.0f, nullptr);
    EXPECT_EQ(game->townChats.getDynamicChatCount(), slots);
}

TEST_F(TownLifeTest, TheTownBanishesWhenTheShareAgainstReachesTheVotePercent)
{
    // Everyone in the town has a vote, whatever their type, and the accused is among them.
    Array<Actor*> voters;
    for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
        if (Actor* npc = game->getContext().town.npc(slot))
            voters.push_back(npc);
    ASSERT_GE(voters.count(), 5);
    Actor* accused = townsfolk(NpcType::Normal)[0];
    // The least number against whose share reaches the percentage.
    const int needed = int(std::ceil(rules->BanishVotePercent * float(voters.count()) - 0.0001f));
    // With more than one vote needed, the first round below still has at least one person against
    // the accused and fails only for want of one more.
    ASSERT_GT(needed, 1);
    // Holds one vote with the given number against. It sets every voter's opinion anew, 0 for
    // those against and 50 for the rest, and the accused's happiness too, so nothing carries over
    // from the round before. The outbox is emptied first, so the result and the checks after it
    // concern this vote alone.
    auto vote = [&](int against) {
        outbox.sent.clear();
        for (int i = 0; i < voters.count(); ++i)
            FactionSystem::instance()->findNpcRelationship(voters[size_t(i)], accused, true)->reputation = i < against
                                                                                                               ? 0.0f
                                                                                                               : 50.0f;
        accused->setHappiness(50);
        game->townChats.banishNpc(accused, true);
        return countSent("$$NpcBanished") > 0;
    };
    // One vote short, the town keeps the accused, and the next line checks that no departure was
    // announced in that same round.
    EXPECT_FALSE(vote(needed - 1));
    EXPECT_EQ(countSent("$$NpcLeftTown"), 0);
    EXPECT_TRUE(vote(needed));
    EXPECT_GT(countSent("$$NpcLeftTownBanished") + countSent("$$NpcLeftTown"), 0);
    // It fades for a while before it is gone.
    const int number = accused->entityNumber;
    // Right after the vote the accused still holds its number in the table; being banished does
    // not remove it at once.
    EXPECT_EQ(game->getEntityTable().get(number), accused);
    for (int t = 0; t < int(6.0f / tick); ++t)
        game->update(tick);
    // After 120 ticks the accused may already be deleted, so its address is only compared and
    // nothing is read through it. The number was noted earlier for the same reason.
    EXPECT_NE(game->getEntityTable().get(number), accused);
}

}  // namespace
}  // namespace quellmoor_test
