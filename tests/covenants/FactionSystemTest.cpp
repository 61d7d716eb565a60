// Factions, attitudes, kills and NPC opinions over the starter database's
// factions ("Players", "Townsfolk", "Wilds", "Drowned").

#include "covenants/FactionSystem.h"
#include "covenants/Covenant.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Works through faction reputations, the attitudes they give one entity towards another, what a
// kill changes, and the opinions single NPCs hold of each other. The fixture loads the starter
// database with its own tuning, and the tests then set reputations or tuning fields on the shared
// FactionSystem instance and compare exact numbers, so the order of calls inside a test matters.
// Attitudes are asked of the game's spatial object, and one kill goes through CombatSystem instead
// of straight to the factions. MemberCovenant is a leaderless covenant: once it is on the game's
// list, its index is copied into actors' covenantId to make them members.
struct MemberCovenant : Covenant {
    Sentient* getLeader() override { return nullptr; }
};

class FactionSystemTest : public ActorFixture {
protected:
    // The opinion test rests on these numbers: both multipliers double a change, so +10 moves an
    // opinion by 20 and -5 moves it by -10, starting from 50. An opinion that falls under 30 makes
    // its subject a candidate in the crime queue.
    std::string extraGameSystem() const override
    {
        return "    DefaultNpcReputation 50\n    PositiveReputationMult 2\n    NegativeReputationMult 2\n"
               "    BanishReputationLevel 30\n";
    }
    // A faction whose entry leaves its default out.
    std::string extraEntries() const override { return "Loners\n{\n    Type Faction\n    Name \"Loners\"\n}\n"; }

    // The instance is fetched only after the base SetUp has run. A fatal assertion here keeps the
    // test body from running, so the tests use the pointer without checking it.
    void SetUp() override
    {
        ActorFixture::SetUp();
        factions = FactionSystem::instance();
        ASSERT_NE(factions, nullptr);
    }

    Actor* npc(float x) { return spawnActor("MonsterTownsfolk", 1, x, 20.0f); }
    int index(const char* name) const { return factions->getFactionIndex(name); }

    FactionSystem* factions = nullptr;
};

// Reputation runs one way, from the holder of the opinion (first index) to its subject (second).
TEST_F(FactionSystemTest, TheDatabaseGivesTuningFactionsAndReputations)
{
    EXPECT_FLOAT_EQ(factions->maxHateReputation, 20.0f);
    EXPECT_FLOAT_EQ(factions->minLoveReputation, 80.0f);
    EXPECT_FLOAT_EQ(factions->changePerKill, -1.0f);
    EXPECT_EQ(factions->getPlayerFaction(), index("Players"));
    EXPECT_EQ(factions->getNpcFaction(), index("Townsfolk"));
    EXPECT_EQ(factions->getFactionDisplayName(index("Wilds")), "Beasts of the Wilds");
    EXPECT_EQ(factions->getFactionName(99), "");
    EXPECT_EQ(index("wilds"), -1) << "names match exactly";

    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Wilds"), index("Townsfolk")), 10.0f);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Wilds"), index("Drowned")), 50.0f) << "the default";
    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Wilds"), index("Wilds")), 100.0f) << "itself";
    // An entry without a default gives 0, not the 50 that an invalid index gets on the next line.
    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Loners"), index("Players")), 0.0f);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(-1, index("Players")), 50.0f);
    EXPECT_EQ(factions->levelOfReputation(factions->getFactionReputation(index("Loners"), index("Players"))), 0);

    // Actors take the index of their type's faction; an unknown name becomes a faction of its own.
    Actor* hound = spawnActor("MonsterFenHound", 1, 10.0f, 10.0f);
    ASSERT_NE(hound, nullptr);
    EXPECT_EQ(hound->getFactionId(), index("Wilds"));
    // A new faction goes at the end of the list, so the indexes actors already hold stay valid.
    const int made = factions->getOrCreateFactionIndex("Strangers");
    EXPECT_EQ(made, factions->getFactionCount() - 1);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(made, index("Players")), 50.0f);
}

// Attitudes come back as numbers: 0 for the enemies here, 2 for a neutral pair or a null viewer, 3
// and 4 for the covenant cases at the end.
TEST_F(FactionSystemTest, AttitudesFollowReputationWarAndCovenants)
{
    Actor* hound = spawnActor("MonsterFenHound", 1, 10.0f, 10.0f);
    Actor* shambler = spawnActor("MonsterMireShambler", 1, 12.0f, 10.0f);
    Actor* townsman = npc(14.0f);
    ASSERT_TRUE(hound && shambler && townsman);
    EXPECT_EQ(game->getSpatial().getAttitude(hound, townsman), 0) << "reputation 10";
    EXPECT_EQ(game->getSpatial().getAttitude(hound, shambler), 2);
    EXPECT_EQ(game->getSpatial().getAttitude(nullptr, hound), 2);

    const int wilds = hound->getFactionId();
    const int drowned = shambler->getFactionId();
    // War is declared one way round and asked about the other, since it binds both sides. It
    // overrides the attitude but leaves the stored 50 alone, which is why peace brings the old
    // attitude 2 straight back.
    factions->declareWar(wilds, drowned);
    EXPECT_TRUE(factions->areAtWar(drowned, wilds));
    EXPECT_FLOAT_EQ(factions->getFactionReputation(wilds, drowned), 50.0f);
    EXPECT_EQ(game->getSpatial().getAttitude(hound, shambler), 0);
    EXPECT_EQ(game->getSpatial().getAttitude(shambler, hound), 0);
    factions->makePeace(wilds, drowned);
    EXPECT_EQ(game->getSpatial().getAttitude(hound, shambler), 2);

    auto* covenant = new MemberCovenant;
    game->getCovenants().add(covenant);
    hound->covenantId = covenant->index;
    shambler->covenantId = covenant->index;
    EXPECT_EQ(game->getSpatial().getAttitude(hound, shambler), 4) << "one covenant";
    // The hound's own faction still holds the town at 10, which gave attitude 0 above; membership
    // in a covenant replaces that view.
    EXPECT_EQ(game->getSpatial().getAttitude(hound, townsman), 3) << "a member likes the town";
}

// Three fresh factions keep the sums apart from the database's: a kills, b loses a member and c
// looks on.
TEST_F(FactionSystemTest, KillsMoveReputationsWithoutClamping)
{
    const int a = factions->getOrCreateFactionIndex("A");
    const int b = factions->getOrCreateFactionIndex("B");
    const int c = factions->getOrCreateFactionIndex("C");
    Actor* killer = npc(10.0f);
    Actor* victim = npc(12.0f);
    ASSERT_TRUE(killer && victim);
    killer->factionId = a;
    victim->factionId = b;
    // With -10 per kill, b, the victim's own faction, takes the whole change: 5 - 10 = -5. Faction
    // c is moved in proportion to its liking for b, and 80 is above the like level of 60 set on
    // the next line.
    factions->changePerKill = -10.0f;
    factions->minLikeReputation = 60.0f;
    factions->setFactionReputation(c, b, 80.0f);
    factions->setFactionReputation(c, a, 50.0f);
    factions->setFactionReputation(b, a, 5.0f);
    factions->entityKilled(killer, victim, false);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(c, a), 42.0f) << "80 x -10 x 0.01";
    EXPECT_FLOAT_EQ(factions->getFactionReputation(b, a), -5.0f) << "not clamped";
    // Now c holds killer and victim equally at 80, so it takes no side. The same kill still costs
    // the killer another 10 with b, from -5 to -15, which is the value the next three checks
    // expect to stay put.
    factions->setFactionReputation(c, a, 80.0f);
    factions->entityKilled(killer, victim, false);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(c, a), 80.0f) << "no more liked than the killer";

    factions->entityKilled(killer, victim, true);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(b, a), -15.0f) << "the flag ignores the kill";
    factions->entityKilled(killer, nullptr, false);
    SimEntity rock;
    factions->entityKilled(killer, &rock, false);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(b, a), -15.0f) << "no sentient victim";

    auto* covenant = new MemberCovenant;
    game->getCovenants().add(covenant);
    killer->covenantId = victim->covenantId = covenant->index;
    factions->entityKilled(killer, victim, false);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(b, a), -15.0f) << "between covenant members";

    // Both actors leave the covenant, or the kill would again be ignored. Killer and victim now
    // share faction a, whose reputation with itself starts at 100, and the positive change shows
    // that a kill may also pass the upper end.
    killer->covenantId = victim->covenantId = -1;
    victim->factionId = a;
    factions->changePerKill = 10.0f;
    factions->entityKilled(killer, victim, false);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(a, a), 110.0f) << "one faction: 100 + 10";
    factions->setFactionReputation(c, b, 95.0f);
    // Unlike a kill, this path stops at the limit: 95 + 10 gives 100.
    factions->changeFactionReputation(c, b, 10.0f);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(c, b), 100.0f) << "a quest's change is clamped";
}

TEST_F(FactionSystemTest, ACombatKillReachesTheFactionsAndTheVictimsCovenant)
{
    Actor* hound = spawnActor("MonsterFenHound", 1, 10.0f, 10.0f);
    Actor* townsman = npc(12.0f);
    ASSERT_TRUE(hound && townsman);
    auto* covenant = new MemberCovenant;
    game->getCovenants().add(covenant);
    // The lifestone is a plain entity, placed and entered in the game before the covenant is given
    // it.
    auto* stone = new SimEntity;
    stone->setPosition(Position(1, Vector2(30.0f, 30.0f)));
    stone->setGridPosition(stone->position);
    ASSERT_NE(game->addEntity(stone, false, false), -1);
    stone->maxHealth = 1000;
    stone->health = 300;
    covenant->setLifestone(stone);
    townsman->covenantId = covenant->index;
    townsman->maxHealth = 200;
    // onKill is called directly with no blow struck, so the victim's health is put to 0 by hand.
    townsman->health = 0;

    CombatSystem::instance()->onKill(townsman, hound, true, nullptr);
    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Townsfolk"), index("Wilds")), 9.0f) << "10 - 1";
    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Players"), index("Wilds")), 9.3f)
        << "the players like the town (70): 10 + 70 x -1 x 0.01";
    EXPECT_FLOAT_EQ(factions->getFactionReputation(index("Drowned"), index("Wilds")), 50.0f) << "no friend of the town";
    // The stone goes from 300 to 250. The hound is in no covenant, so this is not a kill between
    // members and the reputations move as well.
    EXPECT_EQ(stone->health, 250) << "the member's death wears the lifestone down";
}

TEST_F(FactionSystemTest, OpinionChangesAreScaledClampedAndMayBanish)
{
    Actor* a = npc(10.0f);
    Actor* b = npc(12.0f);
    ASSERT_TRUE(a && b);
    // A change of nothing, or an opinion of oneself, must not leave a record behind. Passing false
    // to findNpcRelationship looks without creating one.
    factions->changeNpcReputation(a, b, 0.0f);
    EXPECT_EQ(factions->findNpcRelationship(a, b, false), nullptr);
    factions->changeNpcReputation(a, a, 5.0f);
    EXPECT_TRUE(a->npcRelationships.empty());

    factions->changeNpcReputation(a, b, 10.0f);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(a, b), 70.0f);
    // 40 doubled is 80, and 70 + 80 stops at 100; the next change therefore counts down from 100,
    // not from 150.
    factions->changeNpcReputation(a, b, 40.0f);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(a, b), 100.0f);
    EXPECT_EQ(game->crimeQueue.count(), 0);

    factions->changeNpcReputation(a, b, -5.0f);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(a, b), 90.0f);
    factions->changeNpcReputation(a, b, -40.0f);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(a, b), 10.0f);
    // 10 - 80 stops at 0. This change and the one before it both end below the banish level of 30,
    // yet b is queued once.
    factions->changeNpcReputation(a, b, -40.0f);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(a, b), 0.0f);
    ASSERT_EQ(game->crimeQueue.count(), 1) << "a candidate once";
    EXPECT_EQ(game->crimeQueue[0].get(), b);
    EXPECT_EQ(a->npcRelationships.count(), 1);
}

TEST_F(FactionSystemTest, ASpouseWhoLeftStillCountsOneWhoDiedDoesNot)
{
    Actor* a = npc(10.0f);
    Actor* b = npc(12.0f);
    Actor* c = npc(14.0f);
    Actor* d = npc(16.0f);
    Actor* e = npc(18.0f);
    ASSERT_TRUE(a && b && c && d && e);
    // The town list is filled by hand so that it holds exactly these five.
    game->townNpcs.clear();
    for (Actor* one : {a, b, c, d, e})
        game->townNpcs.push_back(one);
    factions->makeSpouses(a, c, false);
    EXPECT_EQ(factions->getSpouse(a), c);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(a, c), 50.0f) << "a marriage keeps the opinions";

    // c leaves town and is gone from the world: a is still married.
    factions->markNpcGone(c, NpcRelationship::LeftTown);
    // The marriage has to outlast the entity: a's record still counts as a spouse though c can no
    // longer be found in the world.
    game->removeEntity(c, true);
    EXPECT_FALSE(factions->canMarry(a));
    // This marriage is refused as a whole, leaving not even a record between a and b, and so b is
    // still free for d further down.
    factions->makeSpouses(a, b, false);
    EXPECT_EQ(factions->findNpcRelationship(a, b, false), nullptr);

    // e dies: d may marry again.
    factions->makeSpouses(d, e, false);
    // Here e is only marked and stays in the world, so it is the status Died, not a missing
    // entity, that frees d.
    factions->markNpcGone(e, NpcRelationship::Died);
    EXPECT_EQ(factions->getSpouse(d), nullptr);
    EXPECT_TRUE(factions->canMarry(d));
    factions->makeSpouses(d, b, true);
    EXPECT_EQ(factions->getSpouse(d), b);
    EXPECT_EQ(factions->getSpouse(b), d);
    // One call ends the marriage for both sides, as the checks on d and on b show.
    factions->divorce(d, b);
    EXPECT_EQ(factions->getSpouse(d), nullptr);
    EXPECT_TRUE(factions->canMarry(b));
}

}  // namespace
}  // namespace quellmoor_test
