// The player's own gate pair and its raid gate pair, the recruits and the
// raids it leads by command, and the commands a player sends about another
// player's covenant, which change nothing.

#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "entities/PlayerJoinData.h"
#include "tests/entities/JoinRecord.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

// Levels 1 and 3 let a player open its gate; the others do not.
class GatePairWorld : public PassageWorld {
public:
    // The tests lean on this split: own pairs open on levels 1 and 3, while on level 2 an own pair
    // must be refused and a raid pair must still open.
    bool canPlayerCreateGate(int level) const override { return level == 1 || level == 3; }
    // The size id 7 and the seed 99 are repeated in the join record of the rejoin test. They have
    // to agree, or that record would describe another world.
    int getWorldSizeId() const override { return 7; }
    uint32_t getWorldSeed() const override { return 99u; }
};

// Runs the passage fixture on a world whose gate rule, size and seed are fixed here, and adds
// helpers that build a covenant leader, count gates and recruit a town person.
class PlayerGatePairTest : public PassageFixture {
protected:
    void SetUp() override
    {
        PassageFixture::SetUp();
        // Replaces the world the base fixture set up, so this has to follow its SetUp. The game
        // and the level layout are given the same object and so agree about the levels.
        game->setWorld(&pairWorld);
        LevelLayout::install(&pairWorld);
        game->getTuning().maxAdventureGroupSize = 4;
    }

    // A player leading a covenant whose own gate stands in town.
    Player* leader(float x, float y, float homeX)
    {
        // The player joins on level 1, while the covenant's place and gate stand on level 0. homeX
        // keeps several leaders' homes apart: 60.5 puts the gate at (60.5, 30.5), the spot the
        // first test measures the home end against.
        Player* player = joinPlayer("ClassWarden", x, y);
        if (!player)
            return nullptr;
        auto* covenant = new PlayerCovenant;
        game->getCovenants().add(covenant);
        // Taken after the add, so the count already includes this covenant and the index is the
        // last place. The Raid commands name a covenant by this number.
        covenant->index = game->getCovenants().count() - 1;
        covenant->position = Position(0, Vector2(homeX, 40.5f));
        covenant->gate = gate(GateKind::LevelGate, 0, homeX, 30.5f);
        // Joined last, once index, position and gate are filled in, so the player never holds a
        // half-built covenant.
        player->setCovenant(covenant);
        return player;
    }

    PlayerCovenant* covenantOf(Player* player) { return player->getPlayerCovenant(); }

    // Counts gates in the whole entity table by the name of their entry, whoever opened them. One
    // complete pair counts as 2, and gates their player has forgotten still count while they stay
    // in the table.
    int gatesOfKind(bool raid)
    {
        const String entry = raid ? "ObjectRaidGate" : "ObjectPlayerGate";
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Gate* g = Gate::cast(game->getEntityTable().get(i));
                g && g->getEntry() && g->getEntry()->getName() == entry)
                ++n;
        return n;
    }

    // A town person recruited into the player's party.
    Actor* recruitInto(Player* player, float x, float y)
    {
        // The actor is returned whether or not the recruiting worked, so a caller has to check the
        // covenant's record of it as well.
        Actor* person = spawnActor("MonsterTownsfolk", 1, x, y);
        if (person)
            player->recruit(person, true);
        return person;
    }

    // The game and the level layout are handed its address, so it is a member of the fixture and
    // not a local of SetUp.
    GatePairWorld pairWorld;
};

TEST_F(PlayerGatePairTest, APairLinksThePlaceWithHomeAndANewPairReplacesTheOld)
{
    Player* player = leader(40, 40, 60.5f);
    ASSERT_NE(player, nullptr);
    // The second argument chooses the kind of pair: false for the player's own, true for a raid.
    // getGate takes the same flag first, then the end: 0 stands at the chosen place, 1 at home.
    ASSERT_TRUE(player->createGate(player->position, false, false));
    Gate* out = player->getGate(false, 0);
    Gate* home = player->getGate(false, 1);
    ASSERT_TRUE(out && home);
    EXPECT_EQ(out->getLinkedGate(), home);
    EXPECT_EQ(home->getLinkedGate(), out);
    EXPECT_EQ(out->position.level, 1);
    // The gate need not stand exactly on the requested spot, so a distance is allowed here. The
    // remembered position further down must match the gate itself exactly.
    EXPECT_LT(out->position.getDistanceTo(player->position), 8.0f);
    EXPECT_EQ(home->position.level, 0);
    EXPECT_LT(home->position.getDistanceTo(Position(0, Vector2(60.5f, 30.5f))), 8.0f);
    EXPECT_EQ(player->playerGatePosition.level, 1);
    EXPECT_EQ(player->playerGatePosition.getDistanceTo(out->position), 0.0f);
    EXPECT_FALSE(out->shouldSave()) << "the pair comes back with the player, not with the world";

    // A second pair on another level: the first leaves the game.
    player->warpTo(Position(3, Vector2(50.5f, 50.5f)));
    ASSERT_TRUE(player->createGate(player->position, false, false));
    // Two and not four: opening the second pair took both ends of the first out of the entity
    // table.
    EXPECT_EQ(gatesOfKind(false), 2);
    EXPECT_EQ(player->getGate(false, 0)->position.level, 3);
    EXPECT_EQ(player->playerGatePosition.level, 3);
}

TEST_F(PlayerGatePairTest, NoPairWhereTheLevelForbidsItOrWithoutACovenant)
{
    Player* player = leader(40, 40, 60.5f);
    ASSERT_NE(player, nullptr);
    // Level 2 is one the world's rule refuses. The player has a covenant with a gate, so the level
    // is the only thing against the pair.
    player->warpTo(Position(2, Vector2(40.5f, 40.5f)));
    EXPECT_FALSE(player->createGate(player->position, false, false));
    EXPECT_EQ(gatesOfKind(false), 0);
    ASSERT_FALSE(messagesTo(player).empty());
    // find gives a position, so 0 or more means the text occurs in the line. The check for an
    // empty list comes first because back() needs an element.
    EXPECT_GE(messagesTo(player).back().find("$$CantCreateGateHere$$"), 0);
    // A raid pair goes wherever the raid leads.
    EXPECT_TRUE(player->createGate(player->position, true, false));
    EXPECT_EQ(gatesOfKind(true), 2);

    Player* loner = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(loner, nullptr);
    // The loner stands on level 1, where gates are allowed, so what it lacks is a covenant and
    // with it a home for the second end.
    EXPECT_FALSE(loner->createGate(loner->position, false, false));
    EXPECT_EQ(gatesOfKind(false), 0);
}

TEST_F(PlayerGatePairTest, AResetForgetsThePairsAndTheDepartureRemovesThem)
{
    Player* player = leader(40, 40, 60.5f);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->createGate(player->position, false, false));
    ASSERT_TRUE(player->createGate(player->position, true, false));
    // After a reset the gate pointers are null and both remembered positions have level -1, the
    // mark for no pair.
    player->reset();
    EXPECT_EQ(player->getGate(false, 0), nullptr);
    EXPECT_EQ(player->playerGatePosition.level, -1);
    EXPECT_EQ(player->raidGatePosition.level, -1);
    EXPECT_EQ(gatesOfKind(false), 2) << "forgotten, not removed: the world that held them goes";

    ASSERT_TRUE(player->createGate(player->position, false, false));
    ASSERT_TRUE(player->createGate(player->position, true, false));
    // Two forgotten gates plus the two of the new pair. The player knows only the new ones, so its
    // departure brings the count from 4 back to 2, and the same holds for the raid gates.
    EXPECT_EQ(gatesOfKind(false), 4);
    game->removeEntity(player, true);
    EXPECT_EQ(gatesOfKind(false), 2);
    EXPECT_EQ(gatesOfKind(true), 2);
}

TEST_F(PlayerGatePairTest, AJoinOfThisWorldPutsBothPairsBackWhereTheyStood)
{
    FullJoin record(rules->getClassIndex("ClassWarden"));
    // The size id and seed equal those of GatePairWorld, which is what makes this a record of the
    // present world.
    record.worldSizeId = 7;
    record.worldSeed = 99u;
    record.playerGate = Position(3, Vector2(50.5f, 50.5f));
    record.raidGate = Position(2, Vector2(60.5f, 60.5f));
    PackedData stream;
    // The packing mode is set before writing, and the same stream is rewound and read back, so
    // both directions use the same layout.
    stream.setBitPacked(true);
    record.write(stream);
    stream.rewind();
    PlayerJoinData checked;
    ASSERT_TRUE(Player::readJoinRecord(stream, checked));

    // Built by hand and not through joinPlayer, so that the covenant and its gate are in place
    // before the record is applied. Without a covenant a player's own pair is refused.
    auto* player = new Player;
    player->setPosition(Position(1, Vector2(10.5f, 10.5f)));
    player->setGridPosition(player->position);
    ASSERT_NE(game->addEntity(player, false, false), -1);
    auto* covenant = new PlayerCovenant;
    game->getCovenants().add(covenant);
    covenant->index = game->getCovenants().count() - 1;
    covenant->gate = gate(GateKind::LevelGate, 0, 60.5f, 30.5f);
    player->setCovenant(covenant);
    player->applyJoinRecord(checked);

    ASSERT_NE(player->getGate(false, 0), nullptr);
    EXPECT_LT(player->getGate(false, 0)->position.getDistanceTo(record.playerGate), 2.0f);
    EXPECT_EQ(player->getGate(false, 1)->position.level, 0);
    ASSERT_NE(player->getGate(true, 0), nullptr);
    EXPECT_LT(player->getGate(true, 0)->position.getDistanceTo(record.raidGate), 2.0f);
    EXPECT_EQ(player->playerGatePosition.level, 3);
}

TEST_F(PlayerGatePairTest, ARaidOpensItsPairAndItsEndClosesItAndCounts)
{
    Player* player = leader(40, 40, 60.5f);
    Player* other = leader(20, 20, 90.5f);
    ASSERT_TRUE(player && other);
    PlayerCovenant* own = covenantOf(player);
    PlayerCovenant* target = covenantOf(other);
    // Moves the target to level 3, away from the raider on level 1, so that the level alone shows
    // where the raid gate and the raider ended up.
    target->position = Position(3, Vector2(80.5f, 80.5f));

    // A true result does not mean that the command had an effect: refused raids return true as
    // well. What happened has to be read from the covenant, the gates and the player.
    EXPECT_TRUE(fromClient(player, formatString("Raid %d", target->index)));
    EXPECT_EQ(own->raidTarget, target->index);
    ASSERT_NE(player->getGate(true, 0), nullptr);
    EXPECT_EQ(player->getGate(true, 0)->position.level, 3);
    EXPECT_EQ(player->position.level, 3);
    // A second raid while one runs changes nothing.
    Gate* first = player->getGate(true, 0);
    EXPECT_TRUE(fromClient(player, formatString("Raid %d", target->index)));
    // The same pointer proves that the running raid's pair was kept, not closed and opened again.
    EXPECT_EQ(player->getGate(true, 0), first);

    // Standing before the target's lifestone, the raid begins with the next think.
    own->think(0.05f);
    EXPECT_TRUE(own->hasRaidStarted());
    // The treaty follows the raid itself and not the command: it reads Raid once the raid has
    // begun, and War after it is stopped.
    EXPECT_EQ(own->getTreaty(target->index), CovenantTreaty::Raid);

    EXPECT_TRUE(fromClient(other, "stopRaid"));
    EXPECT_EQ(own->raidTarget, target->index) << "only the raider's own player stops it";
    EXPECT_TRUE(fromClient(player, "stopRaid"));
    EXPECT_EQ(own->raidTarget, -1);
    EXPECT_EQ(own->getTreaty(target->index), CovenantTreaty::War);
    EXPECT_EQ(gatesOfKind(true), 0);
    EXPECT_EQ(player->raidGatePosition.level, -1);
    // A raid broken off by its own player adds to the total but not to the raids won.
    EXPECT_EQ(player->getFunStat(CharacterFunStat::RaidsOffensiveTotal), 1);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::RaidsOffensiveWon), 0);
    // No raid, nothing to stop: the count stays.
    EXPECT_TRUE(fromClient(player, "stopRaid"));
    EXPECT_EQ(player->getFunStat(CharacterFunStat::RaidsOffensiveTotal), 1);
}

TEST_F(PlayerGatePairTest, RaidsOnNoCovenantOrOnItsOwnAreRefused)
{
    Player* player = leader(40, 40, 60.5f);
    ASSERT_NE(player, nullptr);
    PlayerCovenant* own = covenantOf(player);
    // An index without a covenant, a negative one, one far too large and a missing number must all
    // leave raidTarget at -1. The covenant's own index is tried separately below.
    for (const char* line : {"Raid 31", "Raid -1", "Raid 99999", "Raid"}) {
        EXPECT_TRUE(fromClient(player, line)) << line;
        EXPECT_EQ(own->raidTarget, -1) << line;
    }
    EXPECT_TRUE(fromClient(player, formatString("Raid %d", own->index)));
    EXPECT_EQ(own->raidTarget, -1);
    EXPECT_EQ(gatesOfKind(true), 0);
}

TEST_F(PlayerGatePairTest, ARecruitJoinsTheCovenantAndTheParty)
{
    Player* player = leader(40, 40, 60.5f);
    ASSERT_NE(player, nullptr);
    PlayerCovenant* own = covenantOf(player);
    Actor* person = spawnActor("MonsterTownsfolk", 1, 41.5f, 40.5f);
    ASSERT_NE(person, nullptr);
    EXPECT_TRUE(fromClient(player, formatString("recruit %d 1", person->entityNumber)));
    // Being a recruit and being in the party are separate states: the record in the covenant is
    // one, isInGroup the other. removeNpc ends only the second, kickout ends both.
    ASSERT_NE(own->findRecruitRecord(person), nullptr);
    EXPECT_EQ(person->covenantId, own->index);
    EXPECT_TRUE(player->isInGroup(person));

    // Out of the party, still a recruit; back in by its number.
    EXPECT_TRUE(fromClient(player, formatString("removeNpc %d", person->entityNumber)));
    EXPECT_FALSE(player->isInGroup(person));
    EXPECT_NE(own->findRecruitRecord(person), nullptr);
    // invite and kickout take the recruit's slot in the covenant, while recruit and removeNpc take
    // an entity number.
    EXPECT_TRUE(fromClient(player, "invite 0"));
    EXPECT_TRUE(player->isInGroup(person));
    // Kicked out: the record goes and the actor with it.
    const int number = person->entityNumber;
    EXPECT_TRUE(fromClient(player, "kickout 0"));
    EXPECT_EQ(own->recruits[0], nullptr);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
    EXPECT_EQ(player->getFirstFollower(), nullptr);

    // A loner takes nobody.
    Actor* another = spawnActor("MonsterTownsfolk", 1, 40.5f, 41.5f);
    ASSERT_NE(another, nullptr);
    player->setPlayerFlag(PlayerFlag::LonerChallenge, true);
    EXPECT_TRUE(fromClient(player, formatString("recruit %d 1", another->entityNumber)));
    EXPECT_EQ(own->findRecruitRecord(another), nullptr);
    EXPECT_GE(messagesTo(player).back().find("$$LonerChallengeWarning$$"), 0);
}

// Another player's lines name this covenant's recruits, its raid and its
// members: each is answered for the sender's own covenant only.
TEST_F(PlayerGatePairTest, ForgedPartyAndRaidLinesChangeNothingOfAnotherCovenant)
{
    Player* owner = leader(40, 40, 60.5f);
    Player* forger = leader(44, 40, 90.5f);
    // The third leader is the target of the owner's raid, so the forger is a party to neither side
    // of it.
    Player* third = leader(20, 60, 120.5f);
    ASSERT_TRUE(owner && forger && third);
    PlayerCovenant* own = covenantOf(owner);
    Actor* recruit = recruitInto(owner, 41.5f, 40.5f);
    ASSERT_TRUE(recruit && own->findRecruitRecord(recruit));
    // The recruit of slot 0 goes along on the raid.
    ASSERT_TRUE(fromClient(owner, formatString("Raid %d 0", covenantOf(third)->index)));
    // Starting a raid moves the raider to the target's level. Owner and recruit are brought back
    // to level 1, near the forger, while the raid pair stays open.
    owner->warpTo(Position(1, Vector2(40.5f, 40.5f)));
    recruit->warpTo(Position(1, Vector2(41.5f, 40.5f)));
    ASSERT_NE(owner->getGate(true, 0), nullptr);
    const int raidTarget = own->raidTarget;

    // The lines with a slot number carry no covenant, so only the sender can decide whose slot 0
    // is meant. Those with an entity number name the owner's recruit directly. The last one raids
    // the owner's covenant.
    const String lines[] = {
        "kickout 0",
        "invite 0",
        formatString("removeNpc %d", recruit->entityNumber),
        formatString("recruit %d 1", recruit->entityNumber),
        "stopRaid",
        "stopSharedAdventure",
        formatString("Raid %d 0", own->index),
    };
    for (const String& line : lines) {
        EXPECT_TRUE(fromClient(forger, line)) << line.c_str();
        // Needs the next check beside it: if the recruit had been thrown out, both sides could be
        // null and still be equal.
        EXPECT_EQ(own->findRecruitRecord(recruit), own->recruits[0]) << line.c_str();
        EXPECT_NE(own->recruits[0], nullptr) << line.c_str();
        EXPECT_TRUE(owner->isInGroup(recruit)) << line.c_str();
        EXPECT_FALSE(forger->isInGroup(recruit)) << line.c_str();
        EXPECT_EQ(recruit->covenantId, own->index) << line.c_str();
        EXPECT_EQ(own->raidTarget, raidTarget) << line.c_str();
        EXPECT_NE(owner->getGate(true, 0), nullptr) << line.c_str();
    }
}

TEST_F(PlayerGatePairTest, NoMonsterRisesBesideThePlayersOwnGate)
{
    rules->RespawnMinPlayerDistance = 20.0f;
    Player* player = leader(40, 40, 60.5f);
    ASSERT_NE(player, nullptr);
    // This spot lies 6 from where the gate is asked for and 54 from the player's later place at
    // (40, 100). The other spot is 60 from the gate's place and about 85 from the player, beyond
    // the limit of 20 for both.
    const Position besideTheGate(1, Vector2(40, 46));
    const Position awayFromBoth(1, Vector2(100, 40));
    player->setPosition(Position(1, Vector2(40, 100)));
    EXPECT_TRUE(game->isRespawnClearOfPlayers(besideTheGate)) << "no gate yet";

    player->setPosition(Position(1, Vector2(40, 40)));
    ASSERT_TRUE(player->createGate(player->position, false, false));
    player->setPosition(Position(1, Vector2(40, 100)));
    // A gate lands within 8 of the requested place, as the first test checks, so it is at most 6 +
    // 8 = 14 from this spot and inside the 20.
    EXPECT_FALSE(game->isRespawnClearOfPlayers(besideTheGate)) << "the player is far, its gate is not";
    EXPECT_TRUE(game->isRespawnClearOfPlayers(awayFromBoth));
    EXPECT_FALSE(game->isRespawnClearOfPlayers(Position(1, Vector2(45, 100)))) << "beside the player";
}

}  // namespace
}  // namespace quellmoor_test
