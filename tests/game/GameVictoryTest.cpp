// How a starter world ends, played headless: a world whose quests are all
// solved is won and says so to every player; a town whose main people are
// dead is lost; a confirmed win waits for every player or the timer. Beside
// them the town's purse: the lottery, donations that dress the town's
// people best first, a monster that grows by killing, and when the
// scheduler draws the lottery and how many quests a world starts with.

#include <gtest/gtest.h>

#include "covenants/CovenantMind.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/Money.h"
#include "quests/Quest.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "world/Area.h"
#include "world/Level.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// The outbox of a game played on this machine: the first joined player is the local one.
class LocalOutbox : public SimOutbox {
public:
    int getLocalPlayerIndex() const override { return localIndex; }
    // Stays -1 until SetUp has a joined player, then holds that player's entity number.
    int localIndex = -1;

    // Counts every recorded line, whoever it was meant for. Use linesFor to look at one player's
    // lines.
    int countStartingWith(const char* prefix) const
    {
        int n = 0;
        for (const Sent& s : sent)
            if (s.line.starts_with(prefix))
                ++n;
        return n;
    }
    int countContaining(const char* part) const
    {
        int n = 0;
        for (const Sent& s : sent)
            if (s.line.find(part) != -1)
                ++n;
        return n;
    }
};

// Starts a starter world from a fixed seed, joins one player and catches what the game sends in
// the outbox. Tests move time with tick and read the result from the game's victory, quest and
// lottery parts.
class WorldEndTest : public ::testing::Test {
protected:
    // SetUp calls these two after the object is fully built, so overrides in derived fixtures take
    // effect. The rules land inside a GameSystem override and the entries stand after it as blocks
    // of their own.
    virtual std::string extraRules() const { return ""; }
    virtual std::string extraEntries() const { return ""; }

    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 8080u;
        setup.extraText = "GameSystemTest overrides GameSystem\n{\n" + extraRules() + "}\n" + extraEntries();
        startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();
        // Set before the adventure starts, so that lines sent while the world is being made are
        // caught too.
        game->setOutbox(&outbox);
        game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        // The levels must be loaded before a random open position can be asked for in town, which
        // is level 0.
        World::instance()->finishLevelLoads();
        ASSERT_TRUE(game->isWorldCreated());
        town = World::instance()->getRandomOpenPosition(0);
        player = join("Tamsin");
        ASSERT_NE(player, nullptr);
        outbox.localIndex = player->entityNumber;
        // The player's entity is registered as a viewer of the town, and the loads this may set
        // off are finished before any test runs.
        World::instance()->addViewer(player->entityNumber, 0);
        World::instance()->finishLevelLoads();
    }

    void TearDown() override
    {
        // These actors were never placed in the world, so the fixture frees them itself, while the
        // services they were made with are still running.
        for (Actor* npc : outOfWorld)
            delete npc;
        stopStarterWorldServices();
    }

    // Writes a join record as a new client would, with bit packing switched on before anything is
    // written. Returns null when the join fails, in which case the game is not told of a player.
    Player* join(const char* name)
    {
        PackedData record;
        record.setBitPacked(true);
        writeNewJoin(record, name, rules->getClassIndex("ClassWarden"));
        Player* joined = addJoinedPlayer(record, town);
        if (joined)
            game->addPlayer(joined);
        return joined;
    }

    // Each step is 0.05 seconds, so 20 ticks make one second. The timed tests count on this.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            game->update(0.05f);
    }

    // Every open quest of the world solved by the player, follow-ups included.
    int solveEveryQuest()
    {
        // Solving a quest can open a follow-up in a slot the inner loop has already passed, so the
        // board is walked again. Twenty rounds bound the walk, so an endless chain of quests can't
        // hang the test.
        int solved = 0;
        for (int round = 0; round < 20; ++round)
            for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
                if (game->questBoard.getQuest(slot)) {
                    game->questBoard.solveQuest(player, slot);
                    ++solved;
                }
        return solved;
    }

    // A town person in the roster's last slot, out of the world (it neither
    // thinks nor dies), alive or dead as a test needs.
    Actor* addRosterNpc(const char* npcType)
    {
        // The body is a hound whatever npcType says. It fills the post only because its slot in
        // townNpcs matches the name's place in npcTypes.
        Actor* npc = Actor::create(rules->findMonsterType("MonsterFenHound"), 3, false);
        if (!npc)
            return nullptr;
        // Dead to begin with, but with a full health value a test can bring it back to.
        npc->maxHealth = 10;
        npc->health = 0;
        // Both lists share one index and must grow together. With five types the new name takes
        // index 5, the list of people grows to six and the actor goes to index 5.
        game->getTuning().npcTypes.push_back(npcType);
        game->townNpcs.resize(size_t(game->getTuning().npcTypes.count()));
        game->townNpcs[size_t(game->getTuning().npcTypes.count() - 1)] = npc;
        outOfWorld.push_back(npc);
        return npc;
    }

    // The starter town has none of the three main people: townsfolk take their posts.
    void fillMainPosts()
    {
        MonsterType* townsfolk = rules->findMonsterType("MonsterTownsfolk");
        for (int slot = 0; slot < game->getTuning().npcTypes.count(); ++slot) {
            // Goes by the post each roster name stands for, not by its position, and leaves a post
            // alone when someone already holds it.
            const NpcType post = npcTypeNames().nameToNum(game->getTuning().npcTypes[size_t(slot)], true);
            const bool main = post == NpcType::Warmaster || post == NpcType::Apothecary || post == NpcType::Steward;
            if (main && !game->getContext().town.npc(slot))
                game->getWorldCreation().createTownNpc(slot, townsfolk);
        }
    }

    // The fixture owns what is in this list. An actor that has been placed in the world must not
    // be added, or it would be freed twice.
    Array<Actor*> outOfWorld;

    GameRules* rules = nullptr;
    Game* game = nullptr;
    LocalOutbox outbox;
    Player* player = nullptr;
    Position town;
};

class WonWorldTest : public WorldEndTest {
protected:
    // With ConfirmWin off, the tick that finds every quest solved also ends the game, with no wait
    // in between.
    std::string extraRules() const override { return "    WinConditionAllWorldQuestsSolved 1\n    ConfirmWin 0\n"; }
};

TEST_F(WonWorldTest, AWorldIsWonWhenEveryQuestIsSolvedAndTellsEveryPlayer)
{
    // The first tick makes the world's first quests; while they are open the world is not won.
    tick();
    ASSERT_FALSE(game->questBoard.schedule.initialQuestsPending);
    EXPECT_FALSE(game->victory.checkWinConditions(false));
    tick();
    ASSERT_FALSE(game->victory.adventureOver);

    // The seven places are filled in this order: the name of level 0, the hardest quest, the
    // toughest kill, then the quests solved, failed, given up and lost.
    rules->WonGameText = {"Won in %s (%s, %s): %d solved, %d failed, %d given up, %d lost"};
    // With covenants in use a player without one misses its chest and news, never the end of the game.
    rules->UsingCovenants = true;
    const int solved = solveEveryQuest();
    // Without this check an empty board would also count as solved and the test would prove
    // nothing.
    ASSERT_GT(solved, 0) << "the starter world starts with quests";
    // Cleared after solving, so the counts below cover only the tick that wins.
    outbox.sent.clear();
    tick();
    EXPECT_TRUE(game->victory.adventureOver);
    EXPECT_TRUE(game->victory.adventureWon);
    EXPECT_FALSE(game->victory.adventureLost);
    EXPECT_EQ(game->victory.questsSolved, solved);
    const String text = formatString("Won in %s (%s, %s): %d solved, 0 failed, 0 given up, 0 lost",
                                     game->getWorld()->getLevelName(0).c_str(), game->victory.hardestQuestTitle.c_str(),
                                     game->victory.toughestKillName.c_str(), solved);
    EXPECT_EQ(outbox.countStartingWith("wonGameText"), 1);
    const Array<String> told = outbox.linesFor(player);
    // The text travels inside quotes, so it has to be compared in its quoted form.
    EXPECT_NE(told.find(formatString("wonGameText \"%s\"", ServerMessages::quoteText(text).c_str())), -1)
        << "the victory text goes to the player";
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesWon), 1);
    // A win through quests brings only the victory text. The news of a conquered world belongs to
    // another way of winning.
    EXPECT_EQ(outbox.countContaining("$$YouHaveConqueredThisWorld$$"), 0);

    // Over is over: no second win and no loss.
    tick(3);
    EXPECT_EQ(outbox.countStartingWith("wonGameText"), 1);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesWon), 1);
}

TEST_F(WonWorldTest, PendingFirstQuestsAndHeldUnfinishedQuestsKeepAWorldOpen)
{
    // Nothing is won while the first quests wait to be made, unless asked to look past them.
    game->questBoard.schedule.initialQuestsPending = true;
    EXPECT_FALSE(game->victory.checkWinConditions(false));
    // Passing true skips the wait for the first quests. An empty board then has nothing unsolved,
    // so the world counts as won.
    EXPECT_TRUE(game->victory.checkWinConditions(true)) << "no quest exists yet";

    // With only the player's quests counting, a player holding none has not won.
    tick();
    // From here only quests held by players count. Holding none must not pass as having solved
    // all.
    rules->WinConditionAllWorldQuestsSolved = false;
    rules->WinConditionAllPlayerQuestsSolved = true;
    EXPECT_FALSE(game->victory.checkWinConditions(false));
    Quest* quest = nullptr;
    for (int slot = 0; slot < game->questBoard.getQuestSlotCount() && !quest; ++slot)
        quest = game->questBoard.getQuest(slot);
    ASSERT_NE(quest, nullptr);
    ASSERT_TRUE(game->questBoard.giveQuestToPlayer(player, quest));
    // The quest found first can be of any kind and might already be complete when given, so the
    // answer is compared with its own state.
    EXPECT_EQ(game->victory.checkWinConditions(false), quest->isComplete());
}

class ConfirmedWinTest : public WorldEndTest {
protected:
    std::string extraRules() const override
    {
        // Two seconds of confirmation time are 40 ticks, and the tick counts in the test rest on
        // that.
        return "    WinConditionAllWorldQuestsSolved 1\n    ConfirmWin 1\n    WinConfirmTime 2\n";
    }
};

TEST_F(ConfirmedWinTest, AWinWaitsForEveryPlayerOrTheTimer)
{
    Player* second = join("Bram");
    ASSERT_NE(second, nullptr);
    tick();
    solveEveryQuest();
    outbox.sent.clear();
    tick();
    ASSERT_TRUE(game->victory.winPending);
    EXPECT_FALSE(game->victory.adventureOver) << "the win waits to be confirmed";
    // Meanwhile the town is saved, once: its reward chest is news.
    EXPECT_TRUE(game->victory.townSavedGiven);
    // A second call made directly, followed by another tick. The news of the chest must still have
    // been sent just once, which townSavedGiven keeps track of.
    game->victory.townSaved();
    tick();
    int chestNews = 0;
    for (const String& line : outbox.linesFor(player))
        chestNews += line.find("$$RewardChestAvailable~<") != -1 ? 1 : 0;
    EXPECT_EQ(chestNews, 1);

    outbox.sent.clear();
    // With two players joined, one confirmation starts the timer but doesn't end the game.
    game->victory.handleConfirmWin(player);
    EXPECT_FALSE(game->victory.adventureOver) << "one of two players confirmed";
    EXPECT_EQ(outbox.countContaining("$$WinConfirmTimerStarted~<Tamsin@@2@@>~$$"), 1);
    // Ten ticks are half a second of the two. The 35 that follow bring the total to 45 ticks, or
    // 2.25 seconds, just past the limit.
    tick(10);
    EXPECT_FALSE(game->victory.adventureOver);

    // The timer runs out: the win stands for both.
    tick(35);
    EXPECT_TRUE(game->victory.adventureWon);
    EXPECT_FALSE(game->victory.winPending);
    // The second player never confirmed, yet the timer's end gives it the win as well. Its later
    // confirmation must not count it again.
    EXPECT_EQ(second->getFunStat(CharacterFunStat::GamesWon), 1);

    // Confirming after the end changes nothing.
    game->victory.handleConfirmWin(second);
    EXPECT_EQ(second->getFunStat(CharacterFunStat::GamesWon), 1);
}

class LostTownTest : public WorldEndTest {
protected:
    std::string extraRules() const override
    {
        return "    WinConditionAllWorldQuestsSolved 1\n    LoseConditionMainNpcsDead 1\n";
    }
};

TEST_F(LostTownTest, ATownWhoseMainPeopleAreDeadIsLost)
{
    // The posts have to be filled before the first tick, so that the loss check finds three living
    // people.
    fillMainPosts();
    tick();
    ASSERT_FALSE(game->victory.checkLossConditions());
    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    Actor* apothecary = game->getContext().town.npcOfType(NpcType::Apothecary);
    Actor* steward = game->getContext().town.npcOfType(NpcType::Steward);
    ASSERT_TRUE(warmaster && apothecary && steward);

    // Two of three down: the town still stands.
    warmaster->health = 0;
    apothecary->health = 0;
    // Deaths set by hand are noticed on the next tick, when the loss conditions are checked. Two
    // dead of three must not be enough.
    tick();
    EXPECT_FALSE(game->victory.adventureOver);

    steward->health = 0;
    tick();
    EXPECT_TRUE(game->victory.adventureOver);
    EXPECT_TRUE(game->victory.adventureLost);
    EXPECT_FALSE(game->victory.adventureWon);
    EXPECT_TRUE(game->victory.isGameLost());
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesLost), 1);

    // A lost game is never won afterwards, even with every quest solved.
    solveEveryQuest();
    // With every quest solved the win condition holds too, so only the earlier loss keeps the
    // world from being won.
    tick(2);
    EXPECT_FALSE(game->victory.adventureWon);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesLost), 1);
}

TEST_F(LostTownTest, TheOnlyHopeFallingTakesTheMainPeopleWithIt)
{
    fillMainPosts();
    tick();
    ASSERT_FALSE(game->victory.adventureLost);
    // This call kills the three people but doesn't end the game itself. The loss comes from the
    // ordinary check on the next tick.
    game->victory.onlyHopeLost(player);
    for (NpcType type : {NpcType::Warmaster, NpcType::Apothecary, NpcType::Steward})
        EXPECT_FALSE(game->getContext().town.npcOfType(type)->isAlive());
    tick();
    EXPECT_TRUE(game->victory.adventureLost);
}

TEST_F(WorldEndTest, TheToughestKillIsKeptUntilOneAsToughOrTougherComes)
{
    Actor* hound = Actor::create(rules->findMonsterType("MonsterFenHound"), 3, false);
    ASSERT_NE(hound, nullptr);
    outOfWorld.push_back(hound);
    const int score = hound->getMonsterRating(1);
    struct Case {
        int recorded;
        bool replaced;
    };
    // The recorded score is set one above, equal to and one below the hound's. A tie goes to the
    // newer kill.
    const Case cases[] = {{score + 1, false}, {score, true}, {score - 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded - score);
        game->victory.toughestKillScore = c.recorded;
        game->victory.toughestKillName = "Older";
        game->victory.recordKill(hound);
        EXPECT_EQ(game->victory.toughestKillName, c.replaced ? hound->getMonsterType()->Name : String("Older"));
        EXPECT_EQ(game->victory.toughestKillScore, c.replaced ? score : c.recorded);
    }

    // A town person's death is never a kill to boast of; it is a loss only
    // when it costs standing, which this one's does not.
    Actor* townsfolk = Actor::create(rules->findMonsterType("MonsterTownsfolk"), 3, false);
    ASSERT_NE(townsfolk, nullptr);
    outOfWorld.push_back(townsfolk);
    ASSERT_TRUE(townsfolk->isNpc());
    // The town loss count below depends on this: a person whose death cost standing would be
    // counted.
    ASSERT_EQ(townsfolk->getReputationChangeForKill(), 0);
    // A score of -1 would lose to nearly anything, so if townsfolk counted as kills the name would
    // change. It still holds the hound from the last case above.
    game->victory.toughestKillScore = -1;
    game->victory.recordKill(townsfolk);
    EXPECT_EQ(game->victory.townNpcsLost, 0);
    EXPECT_EQ(game->victory.toughestKillName, hound->getMonsterType()->Name);
}

TEST_F(WorldEndTest, ALevelIsClearedOnlyWithNoMonsterLeftAndNoQuestOpenOnIt)
{
    tick();
    EXPECT_FALSE(game->victory.isLevelClearedNow(0)) << "the town is never cleared";
    EXPECT_FALSE(game->victory.isLevelClearedNow(-1));
    // The record count is one past the last valid level, so this tests the upper end as -1 tests
    // the lower.
    EXPECT_FALSE(game->victory.isLevelClearedNow(game->getLevelRecordCount()));

    // A level an open quest takes place on, every block spawned and no monster left.
    int slot = -1, level = -1;
    // Stops at the first open quest that takes place outside the town. Level 0 is passed over
    // because the town can never be cleared.
    for (int i = 0; i < game->questBoard.getQuestSlotCount() && level <= 0; ++i)
        if (Quest* quest = game->questBoard.getQuest(i);
            quest && quest->getLevelId() > 0 && quest->isOnLevel(quest->getLevelId()))
            slot = i, level = quest->getLevelId();
    ASSERT_GT(level, 0) << "some first quest takes place out of town";
    GameLevelData* record = game->getLevelData(level);
    ASSERT_NE(record, nullptr);
    // The record is set up first so that its list of blocks has its size. Marking each block as
    // spawned tells the check that no monsters are still to come.
    record->initialise();
    for (int block = 0; block < record->spawnedBlocks.size(); ++block)
        game->markBlockSpawned(*record, block);
    // Removes only what the clear check itself counts, so after this the open quest is the one
    // thing left in the way.
    for (int i = 0; i < Game::maxEntities; ++i)
        if (Entity* e = game->getEntityTable().get(i);
            e && e->position.level == level && game->victory.countsForLevelClear(e))
            game->removeEntity(e, true);
    EXPECT_FALSE(game->victory.isLevelClearedNow(level)) << "the quest is still open there";

    // Every quest there goes, the one found first and any other on the same level.
    game->questBoard.removeQuest(slot);
    // Other quests may share the level, and a single one left open would keep it from being
    // cleared.
    for (int i = 0; i < game->questBoard.getQuestSlotCount(); ++i)
        if (Quest* quest = game->questBoard.getQuest(i); quest && quest->isOnLevel(level))
            game->questBoard.removeQuest(i);
    EXPECT_TRUE(game->victory.isLevelClearedNow(level));
    // A monster walks in from town.
    Actor* hound = Actor::create(rules->findMonsterType("MonsterFenHound"), 3, false);
    ASSERT_NE(hound, nullptr);
    // A hound that finds no place stays out of the world, so it joins the list the fixture frees.
    // Once placed it belongs to the world and must stay off that list.
    if (!hound->placeInWorld(town, false)) {
        outOfWorld.push_back(hound);
        FAIL() << "no place for a monster in town";
    }
    hound->warpTo(World::instance()->getRandomOpenPosition(level));
    ASSERT_EQ(hound->position.level, level);
    EXPECT_FALSE(game->victory.isLevelClearedNow(level)) << "a monster is left";
    // The dead hound is still on the level, but a body without health doesn't count as a monster
    // left.
    hound->health = 0;
    EXPECT_TRUE(game->victory.isLevelClearedNow(level));
}

// ---------------------------------------------------------------- the town's purse

class TownPurseTest : public WorldEndTest {
protected:
    // Adds to the base setup a full set of main people and an Avatar, then empties every purse.
    // Any money a test finds afterwards came from the pot.
    void SetUp() override
    {
        WorldEndTest::SetUp();
        fillMainPosts();
        // The starter town has no Avatar: one joins the roster to hold the
        // pot. Dead, it holds the pot still and is never drawn itself.
        avatar = addRosterNpc("Avatar");
        ASSERT_NE(avatar, nullptr);
        ASSERT_EQ(game->getContext().town.npcOfType(NpcType::Avatar), avatar);
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot))
                npc->setStat(CharacterStat::Money, 0);
    }

    // Identified and given a fixed value, so that pieces made from the same entry can be ranked by
    // value. Returns null when the entry can't be made into an item.
    Item* makeItem(const char* entryName, int value)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(entryName));
        if (item) {
            item->identified = true;
            item->value = value;
        }
        return item;
    }

    // Adds up the purses of the town's people except the one given, passing over empty posts. With
    // the avatar left out, this is what a draw has paid.
    int townMoneyBut(const Actor* left) const
    {
        int sum = 0;
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (const Actor* npc = game->getContext().town.npc(slot); npc && npc != left)
                sum += npc->getStat(CharacterStat::Money);
        return sum;
    }

    Actor* avatar = nullptr;
};

TEST_F(TownPurseTest, TheLotteryPaysThePotToALivingTownPersonOtherThanTheAvatar)
{
    struct Case {
        const char* what;
        float chance;
        int pot;
        bool othersDead;
        bool paid;
    };
    const Case cases[] = {
        {"a certain draw pays", 1.0f, 500, false, true},
        {"no chance, no draw", 0.0f, 500, false, false},
        {"an empty pot is not drawn", 1.0f, 0, false, false},
        {"the Avatar never wins its own pot", 1.0f, 500, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rules->LotteryChance = c.chance;
        avatar->setStat(CharacterStat::Money, c.pot);
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot); npc && npc != avatar) {
                // Clears the winnings of the case before, which would otherwise be added to this
                // one's sum.
                npc->setStat(CharacterStat::Money, 0);
                // In the last case everyone but the avatar is dead, so a certain draw with 500 in
                // the pot finds no winner and the pot stays full.
                npc->health = c.othersDead ? 0 : npc->maxHealth;
            }
        avatar->health = c.othersDead ? avatar->maxHealth : 0;
        outbox.sent.clear();
        game->lottery.drawLottery();
        EXPECT_EQ(avatar->getStat(CharacterStat::Money), c.paid ? 0 : c.pot);
        EXPECT_EQ(townMoneyBut(avatar), c.paid ? c.pot : 0);
        EXPECT_EQ(outbox.countContaining("$$LotteryWinner~<"), c.paid ? 1 : 0);
        if (c.paid) {
            // The news also names the sum, written the way the game formats money.
            EXPECT_EQ(outbox.countContaining(("@@" + formatMoney(c.pot, false) + "@@>~$$").c_str()), 1);
        }
    }
}

TEST_F(TownPurseTest, AnItemForTheLotteryFillsThePotByItsSellPrice)
{
    Item* sword = makeItem("Sword1-Crude", 80);
    ASSERT_NE(sword, nullptr);
    // Read before the item is given away, as it may not exist afterwards.
    const int price = sword->getSellPrice();
    ASSERT_GT(price, 0);
    outbox.sent.clear();
    game->lottery.donateItem(sword, false);  // a sword dresses nobody
    EXPECT_EQ(avatar->getStat(CharacterStat::Money), price);
    EXPECT_EQ(outbox.countContaining("$$LotteryIncreased~<"), 1);

    // Silent, the pot grows without news.
    outbox.sent.clear();
    Item* second = makeItem("Sword1-Crude", 80);
    const int secondPrice = second->getSellPrice();
    // Goes straight to the pot without trying to dress anyone. The true asks for silence, so the
    // money grows and no news is sent.
    game->lottery.addToLottery(second, true);
    EXPECT_EQ(avatar->getStat(CharacterStat::Money), price + secondPrice);
    EXPECT_EQ(outbox.countContaining("$$LotteryIncreased~<"), 0);
}

TEST_F(TownPurseTest, ADonatedPieceDressesTheBestFirstAndPassesTheOldOnesDown)
{
    const int chest = int(EquipedLocation::Chest);
    const int equipment = int(InventoryGroupIndex::Equipment);
    // The test depends on who wears what, so each chest slot starts empty and only the pieces
    // given below count.
    for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
        if (Actor* npc = game->getContext().town.npc(slot); npc && npc->getInventory())
            npc->getInventory()->deleteItem(equipment, chest);
    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    Actor* steward = game->getContext().town.npcOfType(NpcType::Steward);
    Actor* apothecary = game->getContext().town.npcOfType(NpcType::Apothecary);
    ASSERT_TRUE(warmaster && steward && apothecary);
    // A piece no one can wear ends the walk at once: it goes to the lottery.
    Item* refused = makeItem("Breastplate1-Iron", 50);
    const int refusedPrice = refused->getSellPrice();
    outbox.sent.clear();
    game->lottery.donateItem(refused, false);
    EXPECT_EQ(avatar->getStat(CharacterStat::Money), refusedPrice);
    EXPECT_EQ(outbox.countContaining("$$ItemDonatedTo~<"), 0);
    EXPECT_EQ(outbox.countContaining("$$LotteryIncreased~<"), 1);
    // Empties the pot again, so that the zero checked further down proves no piece fell through to
    // the lottery.
    avatar->setStat(CharacterStat::Money, 0);

    // Of the starter's town only the warmaster wears leather: the town's people here may.
    for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
        if (Actor* npc = game->getContext().town.npc(slot))
            npc->itemRequirements.push_back(ItemRequirementType::ArmorLeather);
    Item* worn30 = makeItem("Jerkin1-Leather", 30);
    Item* worn20 = makeItem("Jerkin1-Leather", 20);
    ASSERT_TRUE(warmaster->getInventory()->canPlaceItem(worn30, equipment, chest))
        << "a town person can wear a leather jerkin";
    // The warmaster wears a piece worth 30, the steward one worth 20 and the apothecary none.
    warmaster->getInventory()->setItem(equipment, chest, worn30);
    steward->getInventory()->setItem(equipment, chest, worn20);

    outbox.sent.clear();
    Item* gift = makeItem("Jerkin1-Leather", 50);
    // The gift worth 50 beats the warmaster's 30 and takes its place. The 30 then beats the
    // steward's 20, and the 20 goes to the apothecary's empty slot. The chain ends there, with
    // nothing left over.
    game->lottery.donateItem(gift, false);
    EXPECT_EQ(warmaster->getInventory()->getItem(equipment, chest), gift);
    EXPECT_EQ(steward->getInventory()->getItem(equipment, chest), worn30);
    EXPECT_EQ(apothecary->getInventory()->getItem(equipment, chest), worn20);
    EXPECT_EQ(outbox.countContaining("$$ItemDonatedTo~<"), 1) << "only the first placement is news";
    EXPECT_EQ(avatar->getStat(CharacterStat::Money), 0) << "nothing fell through to the lottery";

    // A piece worth no more than what everyone wears goes to the lottery.
    Item* plain = makeItem("Jerkin1-Leather", 10);
    const int price = plain->getSellPrice();
    // A bare chest would take any piece, so everyone living without one gets a jerkin worth 40.
    // The plain one worth 10 then beats nobody's.
    for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
        if (Actor* npc = game->getContext().town.npc(slot);
            npc && npc->isAlive() && npc->getInventory() && !npc->getInventory()->getItem(equipment, chest))
            npc->getInventory()->setItem(equipment, chest, makeItem("Jerkin1-Leather", 40));
    game->lottery.donateItem(plain, true);
    EXPECT_EQ(avatar->getStat(CharacterStat::Money), std::max(price, 0));
    EXPECT_EQ(warmaster->getInventory()->getItem(equipment, chest), gift);
}

TEST_F(TownPurseTest, AMonsterThatKillsMayRiseAsAStrongerOneOfItsKind)
{
    // A chance of 1 makes the rise certain, so the test needs no luck.
    rules->MonsterKillPlayerUpgradeChance = 1.0f;
    MonsterType* type = rules->findMonsterType("MonsterFenHound");
    Actor* killer = Actor::create(type, 3, false);
    ASSERT_NE(killer, nullptr);
    Position wild = town;
    wild += Vector2(6.0f, 0.0f);
    ASSERT_TRUE(killer->placeInWorld(wild, false));
    ASSERT_EQ(killer->getRarity(), MonsterRarity::Normal);
    outbox.sent.clear();
    game->kills.onMonsterKill(killer, player);
    // The old killer stays in the entity table until its queued event is handled, which is why the
    // search below has to leave it out.
    EXPECT_TRUE(killer->hasQueuedEvent(Entity::deleteEvent)) << "the old killer leaves through the queue";
    Actor* upgraded = nullptr;
    // The stronger monster is a new actor, recognised by having the same type and standing on the
    // killer's spot.
    for (int i = 0; i < Game::maxEntities; ++i)
        if (Actor* a = Actor::cast(game->getEntityTable().get(i));
            a && a != killer && a->getMonsterType() == type && a->position.getDistanceTo(killer->position) < 0.01f)
            upgraded = a;
    ASSERT_NE(upgraded, nullptr);
    // The new rarity may be either of the two steps above Normal, so a range is checked.
    EXPECT_GE(upgraded->getRarity(), MonsterRarity::Common);
    EXPECT_LE(upgraded->getRarity(), MonsterRarity::Uncommon);
    EXPECT_EQ(outbox.countContaining("$$NormalMonsterUpgrade~<"), 1);

    // Without the victim's chance nothing grows.
    rules->MonsterKillPlayerUpgradeChance = 0.0f;
    outbox.sent.clear();
    game->kills.onMonsterKill(upgraded, player);
    // The shorter text matches the news whatever rarity it begins with, so no kind of upgrade can
    // slip through.
    EXPECT_EQ(outbox.countContaining("MonsterUpgrade~<"), 0);
    EXPECT_FALSE(upgraded->hasQueuedEvent(Entity::deleteEvent));
}

// ---------------------------------------------------------------- a world of covenants

class WonCovenantWorldTest : public WorldEndTest {
protected:
    std::string extraRules() const override
    {
        return "    UsingCovenants 1\n    WinConditionCovenantsEliminated 1\n    ConfirmWin 0\n";
    }

    // The player's own town, not run by the computer.
    struct PlayersTown : Covenant {
        Sentient* getLeader() override { return leader; }
        bool playerControlled() const override { return true; }
        Sentient* leader = nullptr;
    };

    // The player's town joins the list inside the first numAiCovenants slots.
    PlayersTown* givePlayerATown()
    {
        auto* own = new PlayersTown;
        own->leader = player;
        // The index is read only after the town has joined the list, because its place there is
        // what ties the player to it.
        game->getCovenants().add(own);
        player->covenantId = own->index;
        // Widens the range of slots counted as computer-run so that it takes in the player's town.
        // A check that goes by slot number alone would then mistake it for a rival.
        ++game->getWorldCreation().numAiCovenants;
        return own;
    }

    // Picks the computer-run towns by their class, not by their slot, so the player's town is left
    // out even though it lies within the counted range.
    Array<Covenant*> computerTowns() const
    {
        Array<Covenant*> found;
        for (Covenant* covenant : game->getCovenants().all())
            if (dynamic_cast<ActorCovenant*>(covenant))
                found.push_back(covenant);
        return found;
    }
};

TEST_F(WonCovenantWorldTest, OnlyTheComputerRunTownsStandBetweenThePlayersAndTheWin)
{
    const Array<Covenant*> towns = computerTowns();
    ASSERT_GE(towns.count(), 2);
    PlayersTown* own = givePlayerATown();
    // No tick has run, so the first quests are still pending. Passing true lets the check look
    // past them to the covenants.
    EXPECT_FALSE(game->victory.checkWinConditions(true));
    towns[0]->destroy(nullptr, false, false);
    EXPECT_FALSE(game->victory.checkWinConditions(true)) << "one computer-run town still stands";
    for (Covenant* town : towns)
        town->destroy(nullptr, false, false);
    EXPECT_FALSE(own->destroyed);
    EXPECT_TRUE(game->victory.checkWinConditions(true)) << "the player's own town is counted as an enemy";
}

TEST_F(WonCovenantWorldTest, TheWinTakesEveryComputerRunTownQuietlyAndRewardsThePlayer)
{
    PlayersTown* own = givePlayerATown();
    const Array<Covenant*> towns = computerTowns();
    ASSERT_GE(towns.count(), 2);
    outbox.sent.clear();
    // Called directly, without meeting the win condition first: the win itself has to bring down
    // the towns that still stand.
    game->victory.winGame(true);
    for (Covenant* town : towns)
        EXPECT_TRUE(town->destroyed) << town->index;
    EXPECT_FALSE(own->destroyed);
    EXPECT_EQ(outbox.countContaining("$$YouHaveConqueredThisWorld$$"), 1);
    EXPECT_EQ(outbox.countContaining("XDestroyedByMonsters"), 0) << "a conquest is no fall to monsters";
    EXPECT_TRUE(game->victory.adventureWon);
}

TEST_F(WonCovenantWorldTest, AnAllianceWinsOnlyWithEveryRivalAlliedOrConquered)
{
    PlayersTown* own = givePlayerATown();
    const Array<Covenant*> towns = computerTowns();
    ASSERT_GE(towns.count(), 2);
    // Makes sure no alliance exists from the start, so the first refusal below has a clear cause.
    for (Covenant* town : towns)
        ASSERT_NE(town->getTreaty(own->index), CovenantTreaty::Alliance);
    EXPECT_FALSE(game->victory.checkAlliedVictory());
    game->getDiplomacy().setTreaty(towns[0]->index, own->index, CovenantTreaty::Alliance, false);
    EXPECT_FALSE(game->victory.checkAlliedVictory()) << "one rival is not allied";
    // Destroys the allied town along with the rest, leaving no rival standing. They remain in the
    // list, which sets this apart from a world that never had any.
    for (Covenant* town : towns)
        town->destroy(nullptr, false, false);
    EXPECT_TRUE(game->victory.checkAlliedVictory()) << "rivals destroyed keep their places and count as beaten";
}

// A resumed world: its file keeps no computer-run covenant, so the list holds the player's town alone.
class ResumedWorldTest : public WonCovenantWorldTest {
protected:
    // With covenants off the starter world makes no computer-run towns. ConfirmWin is on, so a win
    // found by mistake would show up as winPending.
    std::string extraRules() const override { return "    UsingCovenants 0\n    ConfirmWin 1\n"; }
};

TEST_F(ResumedWorldTest, AWorldWithNoRivalIsNotWonByAlliance)
{
    ASSERT_EQ(game->getCovenants().count(), 0);
    givePlayerATown();
    // With no rivals, a test that every rival is allied or beaten would pass by having nothing to
    // check. An empty field must not count as a victory.
    EXPECT_FALSE(game->victory.checkAlliedVictory());
    outbox.sent.clear();
    // The same must hold when the game checks for itself, and neither a pending win nor a reward
    // chest may come of it.
    tick(3);
    EXPECT_FALSE(game->victory.winPending);
    EXPECT_FALSE(game->victory.townSavedGiven);
    EXPECT_EQ(outbox.countContaining("$$RewardChestAvailable~<"), 0) << "the town's reward chest on resuming";
}

// ---------------------------------------------------------------- ambient creatures

class AmbientTownTest : public WorldEndTest {
protected:
    std::string extraEntries() const override
    {
        // Overrides the town's area with a chance of 1, so that a single call in the test is sure
        // to make the creature.
        return "AreaQuellmoorTownTest overrides AreaQuellmoorTown\n{\n    AmbientCreatureChance 1\n"
               "    AmbientCreature ProjectileWispSpark\n}\n";
    }
};

TEST_F(AmbientTownTest, ACreatureFliesPastAPlayerFromOutOfSight)
{
    auto creatures = [this] {
        Array<Entity*> found;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == "ProjectileWispSpark")
                found.push_back(e);
        return found;
    };
    // Shows that the creature found afterwards comes from the one call below.
    ASSERT_TRUE(creatures().empty());
    game->spawnAmbientCreature();
    const Array<Entity*> made = creatures();
    ASSERT_EQ(made.count(), 1);
    // It starts half a thousand units out, moved by at most a hundred.
    const float distance = made[0]->position.getDistanceTo(player->position);
    // Half a thousand less or more a hundred gives 400 to 600, whatever the direction.
    EXPECT_GE(distance, 400.0f);
    EXPECT_LE(distance, 600.0f);
}

// The starter fens have their own creatures: a player standing there sees
// marsh lights drift past, harmless, as the tick draws them.
TEST_F(WorldEndTest, AmbientMarshLightsDriftPastAPlayerInTheFens)
{
    World* world = World::instance();
    int fen = -1;
    // Begins at 1 to leave out the town and stops at the first level whose area has marsh lights
    // with a chance above zero. Levels without a record or an area are passed over.
    for (int level = 1; level < world->getLevelCount() && fen == -1; ++level) {
        const Level* record = world->getLevel(level);
        const DatabaseEntry* area = record && record->area ? record->area->getEntry() : nullptr;
        if (area && area->getString("AmbientCreature") == "ProjectileMarshLight" &&
            area->getFloat("AmbientCreatureChance") > 0.0f)
            fen = level;
    }
    ASSERT_NE(fen, -1) << "no starter level with marsh lights";
    // The level has to be loaded before a position on it can be picked and the player sent there.
    world->addViewer(player->entityNumber, fen);
    world->finishLevelLoads();
    player->warpTo(world->getRandomOpenPosition(fen));
    ASSERT_EQ(player->position.level, fen);
    const int health = player->health;

    auto light = [this]() -> Entity* {
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == "ProjectileMarshLight")
                return e;
        return nullptr;
    };
    // About one in six hundred draws makes one.
    for (int draw = 0; draw < 6000 && !light(); ++draw)
        game->spawnAmbientCreature();
    // At one in six hundred, 6000 draws bring about ten lights on average, and the odds of none at
    // all are below one in ten thousand.
    Entity* made = light();
    ASSERT_NE(made, nullptr);
    const Position start = made->position;
    EXPECT_GE(start.getDistanceTo(player->position), 400.0f);
    // Twenty ticks are one second, long enough to see the light move and to show that it lasts.
    tick(20);
    // Compares the entity itself, so a light that vanished and was followed by another would not
    // pass.
    ASSERT_EQ(light(), made) << "the light did not last a second";
    EXPECT_GT(made->position.getDistanceTo(start), 10.0f) << "the light does not move";
    EXPECT_EQ(player->health, health);
}

// ---------------------------------------------------------------- the scheduler

TEST_F(WorldEndTest, FirstQuestCountsFollowTheLevelLimits)
{
    struct Case {
        int level, min, max;
    };
    // Each limit is the highest level its row covers, and the three lists are read by the same
    // index.
    game->questBoard.schedule.initialQuestsMaxLevels = {5, 15, 40};
    game->questBoard.schedule.minInitialQuestsByLevel = {2, 4, 6};
    game->questBoard.schedule.maxInitialQuestsByLevel = {3, 6, 9};
    game->questBoard.schedule.minInitialQuests = 1;
    game->questBoard.schedule.maxInitialQuests = 2;
    // Level 5 still falls in the first row and 6 starts the second. Level 40 is the last one
    // covered, so 41 gets the single values, 1 and 2.
    const Case cases[] = {{1, 2, 3}, {5, 2, 3}, {6, 4, 6}, {40, 6, 9}, {41, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(game->questBoard.getMinInitialQuests(c.level), c.min);
        EXPECT_EQ(game->questBoard.getMaxInitialQuests(c.level), c.max);
    }
    // Lists of unequal length: the single values stand.
    game->questBoard.schedule.maxInitialQuestsByLevel = {3, 6};
    // The three limits still match three minimums, so level 6 keeps its 4. Only two maximums are
    // left, so the single value 2 stands in for that side alone.
    EXPECT_EQ(game->questBoard.getMinInitialQuests(6), 4);
    EXPECT_EQ(game->questBoard.getMaxInitialQuests(6), 2);
}

TEST_F(WorldEndTest, TheLotteryIsDrawnOnlyWhenTheEventTimerRunsOut)
{
    Actor* avatar = addRosterNpc("Avatar");  // dead: never drawn itself
    ASSERT_NE(avatar, nullptr);
    rules->LotteryChance = 1.0f;
    // With no chance of an event, the timer running out brings only the lottery draw.
    game->questBoard.schedule.eventChance = 0.0f;
    // Equal bounds fix the duration at 4 seconds. Stopping the timer makes the next tick start it
    // afresh with these bounds instead of the old ones.
    game->questBoard.schedule.newEventTimer.setMinMax(4.0f, 4.0f);
    game->questBoard.schedule.newEventTimer.stop();
    tick();  // the first quests; every timer starts
    ASSERT_TRUE(game->questBoard.schedule.newEventTimer.isActive());
    EXPECT_FLOAT_EQ(game->questBoard.schedule.newEventTimer.getDuration(), 4.0f);

    struct Step {
        int ticks;
        bool drawn;
    };
    // 0.05 s a tick: the timer runs out about 80 ticks after each start.
    const Step steps[] = {{70, false}, {20, true}, {60, false}, {20, true}};
    // After 70 ticks, 3.5 seconds, nothing is drawn. The next 20 pass tick 80 and the pot is paid.
    // The timer starts again there, so 60 more reach only tick 150, and the last 20 pass the
    // second end near 160.
    for (const Step& step : steps) {
        // Refilled before each step, so an emptied pot can only mean a draw within that step.
        avatar->setStat(CharacterStat::Money, 300);
        tick(step.ticks);
        EXPECT_EQ(avatar->getStat(CharacterStat::Money), step.drawn ? 0 : 300) << step.ticks;
    }
}

}  // namespace
}  // namespace quellmoor_test
