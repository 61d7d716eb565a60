// The server command table and the checks a client's line passes.

#include <set>

#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"

namespace quellmoor_test {

// Sends command lines the way a joined player's client does and looks at what they change. A true
// result from fromClient does not mean that the command had an effect: a line with a missing word
// or a target out of range gives true as well. The tests therefore check the player, the inventory
// or the log after each line. Those that need players join them themselves, as the fixture adds
// nothing to ActorFixture.
class GameCommandsTest : public ActorFixture {};

// Pins the table by its length, by the place of three rows and by the full contents of a sample.
// Row 72 is the last of 73, so a row put in anywhere before it shifts it and fails that check too.
TEST_F(GameCommandsTest, TheTableHoldsTheCommandsInOrderWithTheirHelpTexts)
{
    int count = 0;
    const GameCommandRow* rows = getGameCommandTable(count);
    ASSERT_EQ(count, 73);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
        names.insert(rows[i].name);
    EXPECT_EQ(names.size(), 73u) << "no name twice";
    EXPECT_STREQ(rows[0].name, "offer");
    EXPECT_STREQ(rows[16].name, "useSkill");
    EXPECT_STREQ(rows[72].name, "npcFight");

    struct Case {
        const char* name;
        const char* types;
        const char* argNames;
        uint32_t flags;
        const char* help;
    };
    using namespace GameCommandFlags;
    // The type string has one letter for each word in the argument names. For useSkill, "ddddff"
    // stands beside six names, the last two being mouseX and mouseY; for WarpConfirm, "dff" stands
    // beside level, x and y.
    const Case cases[] = {
        {"offer", "", "", PlayerRequired | Restricted | Unchecked, "Trade offer from the player to a covenant"},
        {"alliedVictoryReject", "", "", PlayerRequired | Restricted, "Accepts the allied victory"},
        {"RepairAll", "", "", PlayerRequired | Restricted, "Repairds all of the players items"},
        {"useSkill", "ddddff", "skillTreeIndex skillIndex targetEntnum mouseLevel mouseX mouseY",
         PlayerRequired | Restricted, "Uses the specifiec skill"},
        {"switchPlaces", "", "", PlayerRequired | Restricted, "Switches places with the current friendlt target"},
        {"WarpConfirm", "dff", "level x y", PlayerRequired | Restricted, "Confirms the warp"},
        {"entityInfo", "d", "entityNum", 0, "Prints out info about the specified entity"},
        {"Raid", "iIIIIIIIIII", "covenantIndex npc1 npc2 npc3 npc4 npc5 npc6 npc7 npc8 npc9 npc10",
         PlayerRequired | Restricted, "Starts a raid on the specified covenant"},
        {"chat", "s", "chatMessage", 0, "Sends a chat message to everyone"},
        {"ThrowObject", "ddddd", "group item level x y", PlayerRequired, "Throws the specified object"},
        {"delivery", "d", "entnum", PlayerRequired | Restricted, "Tries to delivery a package to the specified entity"},
        {"npcFight", "", "", PlayerRequired, "Stats a fight with the current npc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Found by name, so the cases above need not follow the table's order.
        const GameCommandRow* row = nullptr;
        for (int i = 0; i < count; ++i)
            if (std::string(rows[i].name) == c.name)
                row = &rows[i];
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->argTypes, c.types);
        EXPECT_STREQ(row->argNames, c.argNames);
        EXPECT_EQ(row->flags, c.flags);
        EXPECT_STREQ(row->help, c.help);
        // The command system holds it as registered.
        const CommandInfo* info = CommandSystem::instance()->findCommand(c.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->description, c.help);
        // Each flag of the row has its counterpart in the registered command. A row with flags 0,
        // such as entityInfo, must show none of the three.
        EXPECT_EQ(info->needsPlayer, (c.flags & PlayerRequired) != 0);
        EXPECT_EQ(info->internal, (c.flags & Restricted) != 0);
        EXPECT_EQ((info->flags & CommandSystem::FlagNoArgumentCheck) != 0, (c.flags & Unchecked) != 0);
    }
}

// Compares the allow list with the whole table, so a command added to the table but left off the
// list fails here under its own name.
TEST_F(GameCommandsTest, AClientMaySendEveryCommandButUseEntity)
{
    int count = 0;
    const GameCommandRow* rows = getGameCommandTable(count);
    const CommandAllowList& allowed = getClientCommandAllowList();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(allowed.isAllowed(rows[i].name), std::string(rows[i].name) != "useEntity") << rows[i].name;
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // These lines are refused outright and give false, unlike an allowed command with bad
    // arguments, which gives true and does nothing.
    EXPECT_FALSE(fromClient(player, "useEntity 0"));
    EXPECT_FALSE(fromClient(player, "quit"));
    EXPECT_FALSE(fromClient(player, "noSuchCommand 1 2"));
}

// Tries the same command by both ways in, with the TutorialFinished flag as the witness. The typed
// try has to come first, because the flag stays set once the client's line has worked.
TEST_F(GameCommandsTest, RestrictedCommandsRunFromAClientButNotFromItsTypedConsole)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->getPlayerFlag(PlayerFlag::TutorialFinished));
    CommandSystem::instance()->executeServerCommand("SkipTutorial", nullptr, player, CommandOrigin::Typed);
    EXPECT_FALSE(player->getPlayerFlag(PlayerFlag::TutorialFinished));
    EXPECT_TRUE(fromClient(player, "SkipTutorial"));
    EXPECT_TRUE(player->getPlayerFlag(PlayerFlag::TutorialFinished));
    // Without a player a player command does nothing.
    EXPECT_TRUE(runClientCommand("RestartTutorial", nullptr, nullptr));
    EXPECT_TRUE(player->getPlayerFlag(PlayerFlag::TutorialFinished));
}

TEST_F(GameCommandsTest, ArgumentsAreCheckedAndNumbersReadPlainly)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 2, 11, 10);
    ASSERT_TRUE(player && hound);
    // A missing or extra word stops the line; a word that is no number reads 0.
    EXPECT_EQ(readCommandNumber("abc"), 0);
    EXPECT_EQ(readCommandNumber("-7"), -7);
    // The stance starts as true, so either of the next two lines would show if it got through.
    // "petStance 0 1" would turn it off if the extra word were merely ignored.
    player->petStance = true;
    EXPECT_TRUE(fromClient(player, "petStance"));
    EXPECT_TRUE(player->petStance);
    EXPECT_TRUE(fromClient(player, "petStance 0 1"));
    EXPECT_TRUE(player->petStance);
    EXPECT_TRUE(fromClient(player, "petStance abc"));
    // The word abc reads as 0 and turns the stance off, so here a word that is no number does not
    // stop the line.
    EXPECT_FALSE(player->petStance);
    // WarpConfirm wants real numbers for its place.
    player->warpTo(Position(1, Vector2(12.0f, 10.0f)));
    // Here, unlike with petStance, a word that is no number does stop the line and the warp goes
    // on waiting. The next line is accepted with 12.2 for a warp to 12.0, so the place need not
    // match exactly.
    EXPECT_TRUE(fromClient(player, "WarpConfirm 1 x 10"));
    EXPECT_TRUE(player->isAwaitingWarpConfirm());
    EXPECT_TRUE(fromClient(player, "WarpConfirm 1 12.2 10"));
    EXPECT_FALSE(player->isAwaitingWarpConfirm());
    // useSkill with a target number outside the table uses the skill without one.
    for (const char* target : {"-1", "1500"}) {
        // Clears the target before each line, so an enemy found afterwards could only come from
        // that line.
        player->setTarget(-1);
        EXPECT_TRUE(fromClient(player, formatString("useSkill 0 0 %s 1 11 10", target)));
        EXPECT_EQ(player->getEnemy(), nullptr) << target;
    }
    // The same line with a real entity number does set the enemy, which shows that the null
    // results above come from the number.
    EXPECT_TRUE(fromClient(player, formatString("useSkill 0 0 %d 1 11 10", hound->entityNumber)));
    EXPECT_EQ(player->getEnemy(), hound);
}

// The command answers in the log, so captured lines are the witness. The guest must go first: the
// log is not cleared between the two lines and has to be empty after the guest's.
TEST_F(GameCommandsTest, EntityInfoComesOnlyFromTheHost)
{
    Player* host = joinPlayer("ClassWarden", 10, 10);
    Player* guest = joinPlayer("ClassSeer", 12, 10);
    ASSERT_TRUE(host && guest);
    // The host is the player at index 0, here the one who joined first.
    ASSERT_EQ(game->getPlayers().get(0), host);
    EXPECT_TRUE(isHostSender(nullptr, host));
    EXPECT_FALSE(isHostSender(nullptr, guest));
    // Set up after the joins, so that anything logged while joining is not counted.
    CapturedLog log;
    EXPECT_TRUE(fromClient(guest, formatString("entityInfo %d", host->entityNumber)));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(fromClient(host, formatString("entityInfo %d", guest->entityNumber)));
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(GameCommandsTest, ReachIsAShortEdgeDistanceOnTheSameLevel)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // About 0.8 units from the player, against 20 for the far one.
    Actor* near = spawnActor("MonsterTownsfolk", 2, 10.8f, 10, 1);
    Actor* far = spawnActor("MonsterTownsfolk", 2, 30, 10, 1);
    ASSERT_TRUE(near && far);
    EXPECT_TRUE(player->isWithinReach(near));
    EXPECT_FALSE(player->isWithinReach(far));
    // Stands at the player's own x and y, so only the level can put it out of reach.
    Actor* elsewhere = spawnActor("MonsterTownsfolk", 2, 10, 10, 2);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_FALSE(player->isWithinReach(elsewhere)) << "another level is never within reach";
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(GameCommandsTest, PickingUpWorksOnlyWithinReach)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(SpawnSystem::instance()->dropMoneyAmount(25, Position(1, Vector2(20, 10))));
    Array<ItemGround*> piles = groundItemsNear(Position(1, Vector2(20, 10)), 3.0f);
    ASSERT_EQ(piles.count(), 1);
    const int number = piles[0]->entityNumber;
    // The starting sum is noted, so the test holds whatever money the class joins with.
    const int purse = player->getStat(CharacterStat::Money);
    EXPECT_TRUE(fromClient(player, formatString("pickupEntity %d", number)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), purse) << "too far to reach";
    EXPECT_NE(game->getEntityTable().get(number), nullptr);
    // Uses the pile's own position, because the drop may come to rest a little away from (20, 10).
    // The player ends up 0.6 units from it.
    player->setPosition(Position(1, Vector2(piles[0]->position.x - 0.6f, piles[0]->position.y)));
    EXPECT_TRUE(fromClient(player, formatString("pickupEntity %d", number)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), purse + 25);
    // Counts the 25 picked up and leaves out the money the player already had.
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GoldFound), 25);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// Three things must survive each line: the same stack in its place, its count of 3 and the
// player's health.
TEST_F(GameCommandsTest, ItemCommandsNamingNoPlaceOrNoOneChangeNothing)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    ASSERT_NE(inventory->getItem(int(InventoryGroupIndex::Main), 0), nullptr) << "the starting satchel";
    Item* potions = Item::createFromEntry(Database::instance()->getEntry("PotionHealing1"));
    ASSERT_NE(potions, nullptr);
    potions->count = 3;
    // The kit's own draughts stand in that place: taken out, not set over.
    inventory->deleteItem(int(InventoryGroupIndex::Bag1), 0);
    inventory->setItem(int(InventoryGroupIndex::Bag1), 0, potions);
    // Health is set this low so that a healing draught used by mistake would show.
    player->health = 1;
    // Covers groups and places above and below the range, entity numbers such as -1 and 1500, and
    // a word read as 0, which makes "useItem abc 0" name group 0, place 0. 2147483647 is the
    // largest int, so a range check that adds to it first would overflow.
    const char* lines[] = {
        "useItem 36 0",           "useItem -1 0",        "useItem 2 99",       "useItem 2 -1",
        "useItem abc 0",          "useItem 15 0",        "dropItem 36 0",      "dropItem 2 -5",
        "splitItem 2 2147483647", "splitItem 15 0",      "repairItem 2 0",     "forceUse 1500 2 0",
        "forceUse -1 2 0",        "forceFood 1499",      "forcePotion -3",     "ThrowObject 2 0 9 5 5",
        "ThrowObject 2 0 -1 5 5", "FillObject 2 0 1500", "FillObject 99 99 0",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(fromClient(player, line));
        // One update per line, so an effect that waits for the next tick is caught too.
        tick();
        // Compares pointers, so an equal stack put in its place would fail as well.
        EXPECT_EQ(inventory->getItem(int(InventoryGroupIndex::Bag1), 0), potions);
        EXPECT_EQ(potions->count, 3);
        EXPECT_EQ(player->health, 1);
    }
}

}  // namespace quellmoor_test
