/*
 * Checks where gates take a player, what they teach and announce, what they write to streams, and
 * how chests open passages to secret levels. Most tests build gates through the passage fixture,
 * link or name them, stand the player beside one and call use(), then compare positions. The
 * fixture's passages object is shared state: it supplies the gated and secret levels and records
 * the difficulties that get set. Whether a player already knows a level gate decides between
 * travelling and merely learning it, so activateGate must come before use where travel is
 * expected. The client test goes through command lines instead of use().
 */
#include "entities/Chest.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class GateTest : public PassageFixture {
protected:
    // An OpenTime of 0 lets the secret level test find the chest open straight after use().
    std::string extraEntries() const override { return "GateTestChest { Base ChestBase ItemChance 0 OpenTime 0 }\n"; }
    Player* traveller()
    {
        // Joining can fail, so callers check the result for null. The list of gated levels is
        // replaced only after a successful join.
        Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
        if (player)
            passages.gated = {1, 3, 5};
        return player;
    }
    // Uses the gate from beside it.
    void useFromBeside(Player* player, Gate* g)
    {
        Position beside = g->position + Vector2(1.0f, 0.0f);
        // The position and the grid position are separate values, so both are moved; setPosition
        // alone would leave the grid position at the old place. This also puts the player on the
        // gate's level, whatever level the previous step ended on.
        player->setPosition(beside);
        player->setGridPosition(beside);
        g->use(player);
    }
    static bool near(const Position& a, const Position& b, float within)
    {
        // The level is compared separately, so equal coordinates on another level do not pass. A
        // limit of 0 demands the exact spot.
        return a.level == b.level && a.getDistanceTo(b) <= within;
    }
};

TEST_F(GateTest, EachKindLeadsToItsDestination)
{
    Player* player = traveller();
    ASSERT_NE(player, nullptr);
    const Position town = passages.getDefaultTownPosition();
    Gate* levelGate1 = gate(GateKind::LevelGate, 1, 100, 100);
    Gate* levelGate5 = gate(GateKind::LevelGate, 5, 60, 60);
    Gate* pairA = gate(GateKind::PlayerPair, 1, 30, 30);
    Gate* pairB = gate(GateKind::PlayerPair, 2, 70, 70);
    Gate* linkA = gate(GateKind::ConnectingPair, 1, 40, 30);
    Gate* linkB = gate(GateKind::ConnectingPair, 3, 90, 90);
    Gate* named = gate(GateKind::NamedGate, 1, 50, 30);
    Gate* millHere = gate(GateKind::NamedDestination, 1, 200, 200);
    // This destination lies almost on top of the named gate's coordinates but on level 2, while
    // the one on level 1 is far off at 200, 200. The gate must still choose its own level over the
    // nearer coordinates.
    Gate* millThere = gate(GateKind::NamedDestination, 2, 51, 31);
    // Two units from the named gate and on its level, so it would win if the name were not
    // compared.
    Gate* wrongName = gate(GateKind::NamedDestination, 1, 52, 30);
    ASSERT_TRUE(levelGate1 && levelGate5 && pairA && pairB && linkA && linkB && named && millHere && millThere &&
                wrongName);
    pairA->setLinkedGate(pairB);
    pairB->setLinkedGate(pairA);
    linkA->setLinkedGate(linkB);
    linkB->setLinkedGate(linkA);
    named->gateName = "Mill";
    // The different capitals show that names are matched without regard to case.
    millHere->gateName = "MILL";
    millThere->gateName = "Mill";
    wrongName->gateName = "Weir";
    // Without this the level 1 gate would only be learnt at its first use and the player would
    // stay beside it.
    player->activateGate(1);

    struct Case {
        const char* what;
        Gate* from;
        Position expected;
        float within;
    };
    Gate* returning = gate(GateKind::ReturnGate, 2, 30, 30, "ObjectTownGate");
    Gate* down = gate(GateKind::GateDown, 2, 34, 30);
    Gate* offsetBack = gate(GateKind::LevelOffset, 1, 38, 30);
    Gate* offsetOn = gate(GateKind::LevelOffset, 2, 42, 30);
    ASSERT_TRUE(returning && down && offsetBack && offsetOn);
    down->gateName = "Well";
    // From level 1 an offset of -3 gives -2, which is held at level 1. Below, level 2 plus 10
    // gives 12, which is held at 5, the last gated level.
    offsetBack->teleportLevelOffset = -3;
    offsetOn->teleportLevelOffset = 10;
    // Only the player pair has a tolerance, because it sets the player down somewhere around the
    // twin; the other kinds must hit their spot exactly.
    const Case cases[] = {
        {"a known level gate returns to town", levelGate1, town, 0.0f},
        {"a return gate goes to town", returning, town, 0.0f},
        {"a pair gate arrives near its twin", pairA, pairB->position, 4.5f},
        {"a connecting gate arrives on its twin", linkA, linkB->position, 0.0f},
        {"a gate down goes to the named place below", down, Position(3, Vector2(20.5f, 24.5f)), 0.0f},
        {"a named gate prefers its own level", named, millHere->position, 0.0f},
        {"an offset below the first level stops at level 1", offsetBack, levelGate1->position, 0.0f},
        {"an offset past the last level stops at the last", offsetOn, levelGate5->position, 0.0f},
    };
    for (const Case& c : cases) {
        // The rows share one player, and each starts by moving them beside its own gate, so where
        // the last row ended does not matter.
        SCOPED_TRACE(c.what);
        useFromBeside(player, c.from);
        EXPECT_TRUE(near(player->position, c.expected, c.within))
            << player->position.level << " " << player->position.x << " " << player->position.y;
    }
}

TEST_F(GateTest, UnknownLevelGateIsLearntAndThePlayerStays)
{
    Player* player = traveller();
    ASSERT_NE(player, nullptr);
    Gate* g = gate(GateKind::LevelGate, 1, 100, 100);
    ASSERT_NE(g, nullptr);
    useFromBeside(player, g);
    // Taken after the use, this is the place beside the gate. It is kept to show that the later
    // use really moves the player.
    const Position stood = player->position;
    EXPECT_TRUE(player->hasActivatedGate(1));
    EXPECT_EQ(player->position.level, 1);
    ASSERT_EQ(messagesTo(player).count(), 1);
    // The text goes out with its $$ token still unexpanded.
    EXPECT_EQ(messagesTo(player)[0], String("msg 2 \"Level1 $$GateActivated$$\" 1"));

    // The outbox is emptied so that the next check sees only what a second activation would send.
    outbox.sent.clear();
    player->activateGate(1);
    EXPECT_TRUE(messagesTo(player).empty()) << "a known gate is not announced again";
    // The gate is known by now, so the same call that only taught it before takes the player to
    // town, level 0.
    g->use(player);
    EXPECT_EQ(player->position.level, 0);
    EXPECT_NE(player->position.getDistanceTo(stood), 0.0f);
}

TEST_F(GateTest, GatesWithoutATargetLeaveThePlayerWhereTheyAre)
{
    Player* player = traveller();
    ASSERT_NE(player, nullptr);
    Gate* lonelyPair = gate(GateKind::PlayerPair, 1, 30, 30);
    Gate* namedNowhere = gate(GateKind::NamedGate, 1, 34, 30);
    // A named destination is only a place to arrive at, so using it leads nowhere.
    Gate* destination = gate(GateKind::NamedDestination, 1, 38, 30);
    Gate* offsetNoGate = gate(GateKind::LevelOffset, 1, 42, 30);
    ASSERT_TRUE(lonelyPair && namedNowhere && destination && offsetNoGate);
    namedNowhere->gateName = "Nowhere";
    // The offset gives level 1 + 1 = 2, and this test places no level gate for it to arrive at.
    offsetNoGate->teleportLevelOffset = 1;
    for (Gate* g : {lonelyPair, namedNowhere, destination, offsetNoGate}) {
        SCOPED_TRACE(g->gateKind);
        useFromBeside(player, g);
        // The expected place is the one where useFromBeside stood the player.
        EXPECT_FLOAT_EQ(player->position.getDistanceTo(g->position + Vector2(1.0f, 0.0f)), 0.0f);
    }
}

TEST_F(GateTest, SecretPassageIsMarkedUsedOnBothEndsAtFirstUse)
{
    Player* player = traveller();
    ASSERT_NE(player, nullptr);
    const int made = Gate::createPair(Position(1, Vector2(30.5f, 30.5f)), Position(4, Vector2(60.5f, 60.5f)),
                                      GateKind::SecretPassage);
    ASSERT_GT(made, 0);
    // createPair returns the second gate's entity number plus one, which leaves 0 free to mean
    // failure. That gate is the end on level 4, as the trip below confirms.
    Gate* far = Gate::cast(game->getEntityTable().get(made - 1));
    ASSERT_NE(far, nullptr);
    Gate* nearEnd = far->getLinkedGate();
    ASSERT_NE(nearEnd, nullptr);
    EXPECT_EQ(nearEnd->getLinkedGate(), far);
    EXPECT_FALSE(nearEnd->used || far->used);
    useFromBeside(player, nearEnd);
    EXPECT_EQ(player->position.level, 4);
    // One use from the near end marks the far end as well, although nobody has used that one yet.
    EXPECT_TRUE(nearEnd->used && far->used);
}

TEST_F(GateTest, LevelGateIsTheFirstGateOfKindZero)
{
    // The gate down is placed first and alone on level 2, so a lookup that took any gate as the
    // level's own would return it here.
    Gate* passage = gate(GateKind::GateDown, 2, 30, 30);
    ASSERT_NE(passage, nullptr);
    EXPECT_EQ(game->getSpatial().getLevelGate(2), nullptr) << "a gate down is not the level's gate";
    Gate* own = gate(GateKind::LevelGate, 2, 60, 60);
    EXPECT_EQ(game->getSpatial().getLevelGate(2), own);
    EXPECT_EQ(game->getSpatial().getLevelEntryPosition(2).getDistanceTo(own->position), 0.0f);
}

TEST_F(GateTest, WorldDataKeepsOnlyTheGatesThatAreNotPlacedAgain)
{
    Gate* g = gate(GateKind::LevelGate, 1, 30, 30);
    ASSERT_NE(g, nullptr);
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        // One gate is given each kind in turn, so only the kind can change the answer.
        g->gateKind = kind;
        // Kinds 0, 2 and 4 are put into the world again when it is set up, so saving them would
        // double them. Their data is still written and read back here, as the round trip must hold
        // for all nine kinds.
        const bool placedAgain = kind == 0 || kind == 2 || kind == 4;
        EXPECT_EQ(g->shouldSave(), !placedAgain);
        PackedData stream;
        g->writeWorldData(stream);
        stream.rewind();
        Gate copy;
        copy.readWorldData(60, stream);
        EXPECT_EQ(copy.gateKind, kind);
    }
}

TEST_F(GateTest, KindDataCarriesTheLinkedGatesPlace)
{
    Gate* a = gate(GateKind::PlayerPair, 1, 30, 30);
    Gate* b = gate(GateKind::PlayerPair, 2, 70, 70);
    ASSERT_TRUE(a && b);
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        a->setLinkedGate(linked ? b : nullptr);
        PackedData stream;
        a->writeKindData(stream, nullptr);
        stream.rewind();
        // An unlinked gate sends -1, 0, 0 in place of level, x and y, so the reader takes the same
        // three values either way.
        EXPECT_EQ(stream.readInt(), linked ? 2 : -1);
        EXPECT_FLOAT_EQ(stream.readFloat(), linked ? b->position.x : 0.0f);
        EXPECT_FLOAT_EQ(stream.readFloat(), linked ? b->position.y : 0.0f);
    }
}

// The same fixture with one game system key added, so that learnt gates are shared between
// players.
class SharedGateTest : public GateTest {
protected:
    std::string extraGameSystem() const override { return "    ShouldShareGates 1\n"; }
};

TEST_F(SharedGateTest, ALearntGateIsLearntByEveryPlayer)
{
    Player* finder = traveller();
    // This player joins well away from the gate and never uses it, so the level can only be learnt
    // through the finder.
    Player* friendly = joinPlayer("ClassWarden", 60.5f, 60.5f);
    ASSERT_TRUE(finder && friendly);
    Gate* g = gate(GateKind::LevelGate, 1, 100, 100);
    ASSERT_NE(g, nullptr);
    useFromBeside(finder, g);
    EXPECT_TRUE(finder->hasActivatedGate(1));
    EXPECT_TRUE(friendly->hasActivatedGate(1));
}

// Travel commands from a client: only from the gate mode, with a gate in
// reach, and only to gates the player has activated.
TEST_F(GateTest, ClientTravelNeedsTheGateModeAGateInReachAndAKnownEntry)
{
    Player* player = traveller();
    ASSERT_NE(player, nullptr);
    // One unit from where the traveller joins, at 20.5, 20.5, and so in reach; the next gate, at
    // 120, 120, is on the same level but far out of reach.
    Gate* here = gate(GateKind::LevelGate, 1, 21.5f, 20.5f);
    Gate* farAway = gate(GateKind::LevelGate, 1, 120, 120);
    Gate* onThree = gate(GateKind::LevelGate, 3, 80, 80);
    ASSERT_TRUE(here && farAway && onThree);
    const Position start = player->position;
    auto reset = [&] {
        player->setPosition(start);
        player->setGridPosition(start);
    };
    struct Case {
        const char* what;
        int mode;
        Gate* selected;
        bool knowsLevel3;
        const char* line;
        int expectedLevel;
    };
    // The world's gated levels are 1, 3 and 5: entry 1 is level 3's gate.
    const Case cases[] = {
        {"not in the gate mode", ActionMode::Use, here, true, "gate 1", 1},
        {"the gate out of reach", ActionMode::Gate, farAway, true, "gate 1", 1},
        {"an entry the player does not know", ActionMode::Gate, here, false, "gate 1", 1},
        {"an entry past the list", ActionMode::Gate, here, true, "gate 7", 1},
        {"a known entry", ActionMode::Gate, here, true, "gate 1", 3},
        {"a town gate outside the mode", ActionMode::Use, here, true, "gateTown 1", 1},
        {"a town gate that does not exist", ActionMode::Gate, here, true, "gateTown 2", 1},
        {"a town gate", ActionMode::Gate, here, true, "gateTown 1", 0},
        {"a covenant that does not exist", ActionMode::Gate, here, true, "gateToCovenant 0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // Gates learnt in an earlier row would make a later refusal pass for the wrong reason, so
        // every row starts knowing none.
        player->knownGates.clear();
        if (c.knowsLevel3)
            player->activateGate(3);
        player->actionMode = c.mode;
        player->selectedEntity = c.selected;
        fromClient(player, c.line);
        EXPECT_EQ(player->position.level, c.expectedLevel);
    }
    // The table compares levels only; these two trips check the exact arrival spot. reset()
    // restores just the place, so the mode and the selected gate set here also serve the town
    // command.
    reset();
    player->activateGate(3);
    player->actionMode = ActionMode::Gate;
    player->selectedEntity = here;
    fromClient(player, "gate 1");
    EXPECT_EQ(player->position.getDistanceTo(onThree->position), 0.0f);
    reset();
    fromClient(player, "gateTown 1");
    EXPECT_EQ(player->position.getDistanceTo(passages.getTownGatePosition(1)), 0.0f);
}

TEST_F(GateTest, PairsNeedRoomForBothGates)
{
    // A table with one free slot takes the first gate and then gives it back.
    Array<Entity*> fillers;
    while (game->getEntityTable().count() < Game::maxEntities - 1) {
        auto* filler = new Entity;
        filler->setPosition(Position(2, Vector2(5.0f, 5.0f)));
        // A refused filler would not raise the count, so without the break the loop would never
        // end.
        if (game->addEntity(filler, false, false) == -1) {
            delete filler;
            break;
        }
        fillers.push_back(filler);
    }
    const int before = game->getEntityTable().count();
    EXPECT_EQ(Gate::createPair(Position(1, Vector2(30.5f, 30.5f)), Position(4, Vector2(60.5f, 60.5f)),
                               GateKind::SecretPassage),
              0);
    // The first gate may leave the table only when the game next ticks, so the count is compared
    // after that.
    tick();
    EXPECT_EQ(game->getEntityTable().count(), before);
}

TEST_F(GateTest, ChestsLeadToEachSecretLevelInTurnButNeverToTheTreasureLevel)
{
    passages.secretLevels = {3, 4, 5};
    // Level 4 is also in the secret list, so it has to be skipped on purpose: the chests lead to
    // 3, then 5, then nowhere.
    passages.superSecret = 4;
    Player* opener = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(opener, nullptr);
    // Counts the gates on each level over the whole entity table. The cast gives null for slots
    // without a gate, and those are passed over.
    auto gateLevels = [this]() {
        std::multiset<int> levels;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Gate* g = Gate::cast(game->getEntityTable().get(i)))
                levels.insert(g->position.level);
        return levels;
    };
    const int expected[] = {3, 5, -1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Chest* chest = Chest::create(Database::instance()->getEntry("GateTestChest"),
                                     Position(1, Vector2(24.5f + 4.0f * float(i), 20.5f)), 1, false);
        ASSERT_NE(chest, nullptr);
        chest->leadsToSecretLevel = true;
        const auto before = gateLevels();
        chest->use(opener);
        EXPECT_FALSE(chest->isClosed()) << "the chest opens with or without a passage";
        const auto after = gateLevels();
        // The third chest finds no level left, so it must open without adding a gate anywhere.
        if (expected[i] < 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        // A passage is a pair: one new gate on the chest's level and exactly one on the secret
        // level, whose difficulty is set one above that of level 1.
        EXPECT_EQ(after.count(1), before.count(1) + 1);
        EXPECT_EQ(after.count(expected[i]), 1u);
        EXPECT_EQ(passages.setDifficulties[expected[i]], passages.getLevelDifficulty(1) + 1);
    }
}

}  // namespace
}  // namespace quellmoor_test
