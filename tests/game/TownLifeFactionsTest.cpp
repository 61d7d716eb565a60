// The town's people and their factions: neighbours of one faction leave each
// other alone unless a grudge drives them, a creature of a hostile faction is
// an enemy on sight, turning on a neighbour costs the attacker the regard of
// the victim and of those who like it, a fight ends short of a death unless a
// grudge keeps it going, and a town killer loses the regard of everyone who
// cared for the victim.

#include <gtest/gtest.h>

#include <algorithm>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Each test gets a freshly started world. SetUp fills the pointers and the people list, the tests
// drive actors directly instead of running the game loop, and the outbox records what the server
// would send. None of the pointers is owned here, and none may be used once TearDown has stopped
// the services.
class TownLifeFactionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 5150u;
        startStarterWorldServices(setup);
        // These instances are fetched only after the services have started, and before the first
        // ASSERT, so TearDown can use game even when SetUp gives up halfway.
        rules = GameRules::instance();
        game = Game::instance();
        factions = FactionSystem::instance();
        game->setOutbox(&outbox);
        game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        World::instance()->finishLevelLoads();
        ASSERT_TRUE(game->isWorldCreated());
        ASSERT_NE(factions, nullptr);

        centre = World::instance()->townCenterPosition;
        // The news goes to the players: one listens from across the square.
        PackedData join;
        join.setBitPacked(true);
        writeNewJoin(join, "Tamsin", rules->getClassIndex("ClassWarden"));
        player = addJoinedPlayer(join, centre);
        ASSERT_NE(player, nullptr);
        World::instance()->addViewer(player->entityNumber, centre.level);
        World::instance()->finishLevelLoads();
        // About 42 units from the centre, so the player hears the news but stands apart from the
        // actors the tests put in the square.
        place(player, 30.0f, 30.0f);
        // Empty slots and special roles are skipped, so the Warmaster is not in the list and can
        // be a victim distinct from everyone in it.
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot); npc && npc->getNpcType() == NpcType::Normal)
                people.push_back(npc);
        // The tests index up to people[3]; a fatal failure here keeps the test body from running.
        ASSERT_GE(people.count(), 4);
        // The starter townsfolk never come to blows; these may.
        for (Actor* npc : people)
            npc->getArchetype()->CanBeHurt = true;
        // Opinions alone decide, whatever the mood.
        rules->HappinessFightMult = 0.0f;
    }

    void TearDown() override
    {
        // The outbox is a member of this fixture, so the game must let go of it before the fixture
        // is destroyed.
        game->setOutbox(nullptr);
        stopStarterWorldServices();
    }

    // Offsets are from the town centre, on its level. The grid position is kept separately and is
    // set from the new position, so both agree before anyone looks around.
    void place(Entity* e, float dx, float dy)
    {
        e->setPosition(Position(centre.level, Vector2(centre.x + dx, centre.y + dy)));
        e->setGridPosition(e->position);
    }

    // Returns null when the game has no room for the hound; it is deleted here because the game
    // did not take it. A hound that is returned belongs to the game, so tests do not delete it.
    Actor* spawnHound(int level)
    {
        Actor* hound = Actor::create(rules->findMonsterType("MonsterFenHound"), level, false);
        if (hound && game->addEntity(hound, false, false) == -1) {
            delete hound;
            return nullptr;
        }
        return hound;
    }

    // One look around from a fresh senses timer.
    static void lookAround(Actor* actor)
    {
        // Enemies left from an earlier case would otherwise still be found and hide what this look
        // decides.
        actor->clearEnemies();
        actor->sensesTimer.stop();
        actor->sense();
    }

    // Sets one direction only: what npc thinks of other. The value is written straight into the
    // relationship, so no multiplier or news comes with it.
    void setOpinion(Actor* npc, Actor* other, float value)
    {
        factions->findNpcRelationship(npc, other, true)->reputation = value;
    }

    // Counts sent entries that contain the text anywhere, so a bare key matches whatever names
    // follow it. News sent to several players counts once for each entry, which is why tests ask
    // for more than zero.
    int countSent(const String& text) const
    {
        int n = 0;
        for (const SimOutbox::Sent& sent : outbox.sent)
            n += sent.line.find(text) >= 0 ? 1 : 0;
        return n;
    }

    SimOutbox outbox;
    GameRules* rules = nullptr;
    Game* game = nullptr;
    FactionSystem* factions = nullptr;
    Player* player = nullptr;
    Position centre;
    Array<Actor*> people;
};

TEST_F(TownLifeFactionsTest, NeighboursFightOnlyForAGrudgeWhileAHostileCreatureIsAnEnemyOnSight)
{
    Actor* a = people[0];
    Actor* b = people[1];
    // With different factions, hostility between them could decide the outcome instead of opinion.
    ASSERT_EQ(a->getFactionId(), b->getFactionId());
    place(a, 0.0f, 0.0f);
    place(b, 2.0f, 0.0f);
    // The opinions below fall around these limits: 50 is above both, 10 lies between them, and 0
    // is under both.
    rules->ReputationFight = 20.0f;
    rules->ReputationFightToDeath = 5.0f;

    struct Case {
        const char* what;
        float opinion;
        float otherHealth;  // as a share of its most
        bool turnsOnIt;
    };
    const Case cases[] = {
        {"indifferent", 50.0f, 1.0f, false},
        {"a grudge", 10.0f, 1.0f, true},
        {"a grudge against one already hurt", 10.0f, 0.5f, false},
        {"hatred to the death, hurt or not", 0.0f, 0.5f, true},
    };
    for (const Case& c : cases) {
        setOpinion(a, b, c.opinion);
        // The floor of 1 keeps the actor alive when the share rounds down: a most of 1 at 0.5
        // would otherwise give 0.
        b->health = std::max(1, int(float(b->maxHealth) * c.otherHealth));
        lookAround(a);
        EXPECT_EQ(a->findEnemy(b) != nullptr, c.turnsOnIt) << c.what;
        EXPECT_EQ(a->wantsToFight(b), c.turnsOnIt) << c.what;
    }
    // The last case left b at half health, and a hurt neighbour can be spared for that reason
    // alone; full health leaves opinion as the only cause.
    b->health = b->maxHealth;

    // A beast of the wilds is hated whatever the neighbours think; the player
    // is liked by the town and hated by the beast.
    setOpinion(a, b, 50.0f);
    Actor* hound = spawnHound(a->getLevel());
    ASSERT_NE(hound, nullptr);
    place(hound, 0.0f, 2.0f);
    place(player, 0.0f, -2.0f);
    EXPECT_EQ(player->getFactionId(), factions->getPlayerFaction());
    lookAround(a);
    EXPECT_NE(a->findEnemy(hound), nullptr);
    EXPECT_EQ(a->findEnemy(b), nullptr);
    EXPECT_EQ(a->findEnemy(player), nullptr);
    // Now 2 units beyond the player and 4 from a, so the player is well within the hound's reach.
    place(hound, 0.0f, -4.0f);
    lookAround(hound);
    EXPECT_NE(hound->findEnemy(player), nullptr);
}

TEST_F(TownLifeFactionsTest, TurningOnANeighbourCostsTheRegardOfTheVictimAndOfThoseWhoLikeIt)
{
    Actor* attacker = people[0];
    Actor* victim = people[1];
    Actor* friendOfVictim = people[2];
    Actor* stranger = people[3];
    place(attacker, 0.0f, 0.0f);
    place(victim, 2.0f, 0.0f);
    place(friendOfVictim, 4.0f, 0.0f);
    place(stranger, 6.0f, 0.0f);
    setOpinion(victim, attacker, 50.0f);
    setOpinion(friendOfVictim, victim, 100.0f);
    setOpinion(friendOfVictim, attacker, 50.0f);
    setOpinion(stranger, victim, 50.0f);
    setOpinion(stranger, attacker, 50.0f);

    // Adding the enemy is itself the attack: regard and news change at once, with no blow struck.
    attacker->addEnemy(victim);
    ASSERT_NE(attacker->findEnemy(victim), nullptr);
    const float lowered = rules->NegativeReputationMult;
    EXPECT_FLOAT_EQ(factions->getNpcReputation(victim, attacker), 50.0f + rules->FightVictimReputationChange * lowered);
    // Full liking of 100 for the victim weighs half of the change, while the stranger's middling
    // 50 weighs nothing.
    EXPECT_FLOAT_EQ(factions->getNpcReputation(friendOfVictim, attacker),
                    50.0f + rules->FightOthersReputationChange * 0.5f * lowered);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(stranger, attacker), 50.0f) << "it cares nothing for the victim";
    // The attacker's name comes first; the same names swapped would not match.
    const String news = LocSystem::buildKey("FightStarted", "%s %s", ServerMessages::displayName(attacker).c_str(),
                                            ServerMessages::displayName(victim).c_str());
    EXPECT_GT(countSent(news), 0);

    // Hitting back is no new attack.
    outbox.sent.clear();
    // This opinion was never set in the test, so it is read first and compared with itself.
    const float before = factions->getNpcReputation(attacker, victim);
    victim->addEnemy(attacker);
    EXPECT_NE(victim->findEnemy(attacker), nullptr);
    EXPECT_EQ(countSent("FightStarted"), 0);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(attacker, victim), before);
}

TEST_F(TownLifeFactionsTest, AFightBetweenNeighboursEndsWhenOneIsHurtUnlessAGrudgeKeepsItGoing)
{
    Actor* a = people[0];
    Actor* b = people[1];
    rules->ReputationFightToDeath = 5.0f;
    struct Case {
        const char* what;
        float healthA, healthB;
        float opinionAB, opinionBA;
        bool stops;
    };
    // Either side being hurt can end the fight, and hatred on either side can keep it going, so
    // both directions are covered.
    const Case cases[] = {
        {"both still fresh", 1.0f, 1.0f, 50.0f, 50.0f, false},
        {"one hurt", 0.5f, 1.0f, 50.0f, 50.0f, true},
        {"the other hurt", 1.0f, 0.5f, 50.0f, 50.0f, true},
        {"hurt, but its foe hates it to the death", 0.5f, 1.0f, 50.0f, 0.0f, false},
        {"hurt, but it hates its foe to the death", 0.5f, 1.0f, 0.0f, 50.0f, false},
    };
    for (const Case& c : cases) {
        a->health = std::max(1, int(float(a->maxHealth) * c.healthA));
        b->health = std::max(1, int(float(b->maxHealth) * c.healthB));
        setOpinion(a, b, c.opinionAB);
        setOpinion(b, a, c.opinionBA);
        EXPECT_EQ(a->shouldStopFighting(b), c.stops) << c.what;
    }

    // A hurt actor drops its neighbour as target, and the town hears the fight is over.
    setOpinion(a, b, 50.0f);
    setOpinion(b, a, 50.0f);
    // Half health for a and opinions of 50 both ways repeat the "one hurt" case, now through
    // target choice.
    a->health = a->maxHealth / 2;
    b->health = b->maxHealth;
    place(a, 0.0f, 0.0f);
    place(b, 1.0f, 0.0f);
    a->addEnemy(b);
    a->chooseTarget(0.0f);
    ASSERT_EQ(a->getEnemy(), b);
    outbox.sent.clear();
    // The first choice took b as the target; only this second one drops it. Clearing the outbox in
    // between ties the news to this step.
    a->chooseTarget(0.0f);
    EXPECT_EQ(a->getEnemy(), nullptr);
    EXPECT_EQ(a->findEnemy(b), nullptr);
    EXPECT_GT(countSent(LocSystem::buildKey("FightStopped", "%s %s", ServerMessages::displayName(a).c_str(),
                                            ServerMessages::displayName(b).c_str())),
              0);

    // A creature of another faction is fought on, however hurt.
    Actor* hound = spawnHound(a->getLevel());
    ASSERT_NE(hound, nullptr);
    place(hound, 1.0f, 0.0f);
    // a is still at half health here, so only the hound's faction differs from the fight that just
    // ended.
    EXPECT_FALSE(a->shouldStopFighting(hound));
}

TEST_F(TownLifeFactionsTest, ATownKillerLosesTheRegardOfThoseWhoCaredForTheVictim)
{
    Actor* victim = game->getContext().town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(victim, nullptr);
    Actor* killer = people[0];
    Actor* mourner = people[1];
    Actor* stranger = people[2];
    Actor* rival = people[3];
    // Regard for the victim lies above, at and below the middle value of 50, which should lower,
    // keep and raise the killer's standing.
    setOpinion(mourner, victim, 100.0f);
    setOpinion(stranger, victim, 50.0f);
    setOpinion(rival, victim, 20.0f);
    for (Actor* npc : {mourner, stranger, rival})
        setOpinion(npc, killer, 50.0f);

    // The death is announced directly, without combat, so no earlier attack has already changed
    // these opinions.
    game->kills.announceDeath(victim, killer, false);
    const float change = rules->FightKillOthersReputationChange;
    // The signs expected below hold only for a negative change. With -20 and a multiplier of 1,
    // the mourner would go from 50 to 40.
    ASSERT_LT(change, 0.0f);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(mourner, killer), 50.0f + change * 0.5f * rules->NegativeReputationMult);
    EXPECT_FLOAT_EQ(factions->getNpcReputation(stranger, killer), 50.0f);
    EXPECT_GT(factions->getNpcReputation(rival, killer), 50.0f) << "one who disliked the victim thinks better of it";
    // Here the victim is named first and the killer second, the reverse of the news that a fight
    // has started.
    EXPECT_GT(countSent(LocSystem::buildKey("XWasKilledByY", "%s %s", ServerMessages::displayName(victim).c_str(),
                                            ServerMessages::displayName(killer).c_str())),
              0);
}

}  // namespace
}  // namespace quellmoor_test
