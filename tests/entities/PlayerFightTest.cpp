// A player joins a small world, walks up to a monster, picks it with a skill
// and fights it: the monster wins the first round, the player rises in town
// through its client's command, comes back and wins the second.

#include <cmath>
#include <functional>

#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

class PlayerFightTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override { return "    AutoAttack 1\n"; }

    // The client walks the player from x0 to x1 along y 10 on level 1.
    void walk(Player* player, float x0, float x1)
    {
        player->moving = true;
        for (float x = x0; x <= x1; x += 0.5f) {
            player->setPosition(Position(1, Vector2(x, 10.0f)));
            tick();
        }
        player->moving = false;
    }
    // Ticks until the player or the monster is dead; false when neither died.
    bool fightOut(Player* player, Actor* monster)
    {
        for (int i = 0; i < 4000; ++i) {
            tick();
            if (player->isDead() || monster->isDead())
                return true;
        }
        return false;
    }
    int countLinesAbout(int entityNumber) const
    {
        const std::string prefix = formatString("dmg %d ", entityNumber).c_str();
        int n = 0;
        for (const auto& sent : outbox.sent)
            n += std::string(sent.line.c_str()).rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(PlayerFightTest, AJoinedWardenLosesToAHoundRisesAndWinsTheRematch)
{
    Player* player = joinPlayer("ClassWarden", 10.0f, 10.0f);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->name, "Tamsin");
    ASSERT_NE(player->getSkillAt(0, 0), nullptr) << "the class tree's basic attack";
    EXPECT_NE(player->getInventoryItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary)), nullptr)
        << "the starting weapon";
    Actor* hound = spawnActor("MonsterFenHound", 6, 16.0f, 10.0f);
    ASSERT_NE(hound, nullptr);
    const int houndNumber = hound->entityNumber;

    walk(player, 10.5f, 15.0f);
    player->setAction(ActionMode::AutoAttacking, houndNumber);
    ASSERT_TRUE(fromClient(player, formatString("useSkill 0 0 %d 1 16 10", houndNumber)));
    EXPECT_EQ(player->getEnemy(), hound);
    EXPECT_EQ(player->getTargetPosition().x, 16.0f);

    ASSERT_TRUE(fightOut(player, hound));
    ASSERT_TRUE(player->isDead()) << "a level 6 hound beats a new warden";
    EXPECT_GT(countLinesAbout(houndNumber), 0);
    EXPECT_GT(countLinesAbout(player->entityNumber), 0);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::Deaths), 1);
    EXPECT_TRUE(anyLineStarts(linesTo(player), formatString("death %d", hound->getEntryId()).c_str()));
    EXPECT_EQ(hound->getEnemy(), nullptr) << "the hound forgets the dead";
    EXPECT_TRUE(hound->isAlive());

    // The client asks to rise: the player stands in town with part of its health.
    ASSERT_TRUE(fromClient(player, "resurrect"));
    ASSERT_TRUE(player->isAlive());
    EXPECT_EQ(player->position.level, 0);
    EXPECT_EQ(player->health, int(float(player->maxHealth) * rules->ResurrectHealthPercent));
    player->health = player->maxHealth;
    const int hurt = hound->maxHealth / 8;
    hound->health = hurt;

    walk(player, 13.0f, 15.0f);
    player->setAction(ActionMode::AutoAttacking, houndNumber);
    ASSERT_TRUE(fightOut(player, hound));
    ASSERT_TRUE(hound->isDead());
    EXPECT_TRUE(player->isAlive());
    EXPECT_GT(player->getStat(CharacterStat::Xp), 0);
    EXPECT_TRUE(anyLineStarts(linesTo(player), "kill "));
    EXPECT_EQ(player->getFunStat(CharacterFunStat::Kills), 1);
    // The player's record of the most damage at once is one of its blows on the hound.
    std::set<int> blows;
    const std::string aboutHound = formatString("dmg %d ", houndNumber).c_str();
    for (const auto& sent : outbox.sent) {
        const std::string line = sent.line.c_str();
        if (line.rfind(aboutHound, 0) != 0)
            continue;
        // A plain blow is its number; a critical, crushing, stunning or deep one is a key holding it.
        std::string text = line.substr(aboutHound.size());
        if (text.rfind("$$", 0) == 0 && text.find("HitPrint") != std::string::npos)
            text.erase(0, text.find_first_of("0123456789"));
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
            blows.insert(std::stoi(text));
    }
    ASSERT_FALSE(blows.empty());
    EXPECT_EQ(player->getFunStat(CharacterFunStat::MaxDamageDealtAtOnce), *blows.rbegin());
    EXPECT_TRUE(hound->isLootDropped());
    // The loot lies on the ground around the hound; the player picks up its money.
    Array<ItemGround*> loot = groundItemsNear(hound->position, 8.0f);
    ASSERT_FALSE(loot.empty());
    ItemGround* coins = nullptr;
    for (ItemGround* lying : loot)
        if (lying->getItem()->isMoney())
            coins = lying;
    ASSERT_NE(coins, nullptr);
    const int purse = player->getStat(CharacterStat::Money);
    Array<int> counts;
    for (ItemGround* lying : loot)
        counts.push_back(lying->getItem()->isMoney() ? lying->getItem()->count : 0);
    player->setPosition(Position(coins->position.level, Vector2(coins->position.x - 0.5f, coins->position.y)));
    ASSERT_TRUE(fromClient(player, formatString("pickupEntity %d", coins->entityNumber)));
    // Picking up money takes the other piles within reach too.
    int amount = 0;
    for (int i = 0; i < loot.count(); ++i)
        if (!loot[size_t(i)]->getItem())
            amount += counts[size_t(i)];
    EXPECT_EQ(coins->getItem(), nullptr) << "taken";
    EXPECT_EQ(player->getStat(CharacterStat::Money), purse + amount);
    // The corpse fades and leaves the table.
    tick(200);
    EXPECT_EQ(game->getEntityTable().get(houndNumber), nullptr);
}

TEST_F(PlayerFightTest, ASkillWithoutATargetFallsBackOnTheSelection)
{
    Player* player = joinPlayer("ClassWarden", 15.0f, 10.0f);
    Actor* hound = spawnActor("MonsterFenHound", 6, 16.0f, 10.0f);
    ASSERT_TRUE(player && hound);
    player->setTarget(hound->entityNumber);
    EXPECT_TRUE(player->useSkill(0, 0, hound->position, nullptr)) << "the selected hound is the target";
    EXPECT_TRUE(anyLineStarts(linesTo(player), "usedSkill 0 0 1"));
    // Hit or missed, the blow went at the selection, which now hates the player.
    EXPECT_NE(hound->findEnemy(player), nullptr) << "the blow went at the selection";
    EXPECT_EQ(player->getTargetPosition().x, 16.0f);
}

TEST_F(PlayerFightTest, AutoAttackWaitsWhileATimedActionRuns)
{
    Player* player = joinPlayer("ClassWarden", 15.0f, 10.0f);
    Actor* hound = spawnActor("MonsterFenHound", 6, 16.0f, 10.0f);
    ASSERT_TRUE(player && hound);
    player->setAction(ActionMode::AutoAttacking, hound->entityNumber);
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"opening", [&] { player->startTimedAction(TimedAction::OpeningChest, 5.0f, Sentient::useEntityEvent); }},
        {"identifying", [&] { player->startIdentify(nullptr, 5.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->attackTimer.stop();
        player->cancelEvents(Sentient::attackEvent);
        c.start();
        player->think(0.05f);
        EXPECT_FALSE(player->hasQueuedEvent(Sentient::attackEvent)) << "no blow while busy";
        player->cancelActions();
        player->think(0.05f);
        EXPECT_TRUE(player->hasQueuedEvent(Sentient::attackEvent)) << "the blow comes once the action is over";
    }
}

// The left button held on a creature asks for the basic attack on every
// client frame. Blows come at the weapon's pace, whether the creature stands
// still or bites the player from its feet, and the player's swings never
// stall while the creature stays in reach.
TEST_F(PlayerFightTest, AHeldAttackSwingsAtTheWeaponsPace)
{
    struct Case {
        const char* what;
        float apart;  // from the player's centre to the creature's
        bool bites;   // the creature fights back
    };
    const Case cases[] = {
        {"still, a step away", 1.2f, false},
        {"biting, at the feet", 0.3f, true},
    };
    Player* player = joinPlayer("ClassWarden", 15.0f, 10.0f);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* whelp = spawnActor("MonsterFenHoundWhelp", 1, 15.0f + c.apart, 10.0f);
        ASSERT_NE(whelp, nullptr);
        if (c.bites)
            whelp->considerEnemy(player);
        else
            whelp->clearBehaviors();
        const float pace = float(player->getStat(CharacterStat::AttackSpeed)) / 1000.0f;
        ASSERT_GT(pace, 0.0f);
        const size_t sentBefore = outbox.sent.size();
        constexpr int ticks = 240;  // 12 s
        int hits = 0, bitten = 0;
        for (int i = 0; i < ticks; ++i) {
            const int before = whelp->health, mine = player->health;
            ASSERT_TRUE(fromClient(player, formatString("useSkill 0 0 %d 1 %f %f", whelp->entityNumber,
                                                        double(whelp->position.x), double(whelp->position.y))));
            tick();
            hits += whelp->health < before ? 1 : 0;
            bitten += player->health < mine ? 1 : 0;
            // Kept far from death: a whelp's own health falls to one hard blow.
            whelp->maxHealth = whelp->health = 1000;
            player->heal(player->maxHealth, nullptr, false);
        }
        int swings = 0;
        for (size_t i = sentBefore; i < outbox.sent.size(); ++i)
            if (outbox.sent[i].player == player && outbox.sent[i].line == "usedSkill 0 0 1")
                ++swings;
        const float seconds = 0.05f * float(ticks);
        EXPECT_GE(swings, int(seconds / (1.05f * pace)) - 1) << hits << " hits, bitten " << bitten << " times";
        EXPECT_LE(swings, int(std::ceil(seconds / (0.95f * pace))) + 1);
        EXPECT_GT(hits, 0);
        if (c.bites) {
            EXPECT_GT(bitten, 0) << "the creature fought back";
        }
        game->removeEntity(whelp, true);
        tick(2);
    }
}

// A click that comes before the weapon's pace allows a swing is kept, not
// lost: the swing follows once the pace allows it, at the foe the click
// named, and only while that foe can still be struck.
TEST_F(PlayerFightTest, AnAttackAskedForTooSoonFollowsAtThePace)
{
    struct Case {
        const char* what;
        std::function<void(Actor*)> meanwhile;  // done to the foe while the swing waits
        bool struck;
    };
    const Case cases[] = {
        {"the foe stays", [](Actor*) {}, true},
        {"the foe dies", [](Actor* foe) { foe->health = 0; }, false},
        {"the foe steps out of reach", [](Actor* foe) { foe->setPosition(Position(1, Vector2(25.0f, 10.0f))); }, false},
    };
    Player* player = joinPlayer("ClassWarden", 15.0f, 10.0f);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* first = spawnActor("MonsterFenHoundWhelp", 1, 16.2f, 10.0f);
        Actor* foe = spawnActor("MonsterFenHoundWhelp", 1, 15.0f, 11.2f);
        ASSERT_TRUE(first && foe);
        for (Actor* a : {first, foe}) {
            a->clearBehaviors();
            a->maxHealth = a->health = 1000;
        }
        // A swing at the first starts the pace; a click on the other comes a moment later.
        player->attackTimer.stop();
        ASSERT_TRUE(fromClient(player, formatString("useSkill 0 0 %d 1 16.2 10", first->entityNumber)));
        ASSERT_TRUE(player->attackTimer.isActive());
        tick(2);
        const size_t sentBefore = outbox.sent.size();
        ASSERT_TRUE(fromClient(player, formatString("useSkill 0 0 %d 1 15 11.2", foe->entityNumber)));
        c.meanwhile(foe);
        // Neither answered nor struck while the pace runs; answered once it allows.
        auto answers = [&](const char* line) {
            int n = 0;
            for (size_t i = sentBefore; i < outbox.sent.size(); ++i)
                n += outbox.sent[i].player == player && outbox.sent[i].line == line ? 1 : 0;
            return n;
        };
        tick(10);
        EXPECT_EQ(answers("usedSkill 0 0 1") + answers("usedSkill 0 0 0"), 0) << "struck before the pace allowed";
        tick(30);
        EXPECT_EQ(answers("usedSkill 0 0 1"), c.struck ? 1 : 0);
        EXPECT_EQ(answers("usedSkill 0 0 0"), c.struck ? 0 : 1) << "the client hears that the swing ended";
        if (c.struck) {
            EXPECT_NE(foe->findEnemy(player), nullptr) << "hit or missed, the swing went at the foe clicked on";
        }
        EXPECT_FALSE(anyLineStarts(linesTo(player), "$$OutOfRange$$")) << "a waiting swing ends without a word";
        game->removeEntity(first, true);
        game->removeEntity(foe, true);
        tick(2);
    }
}

}  // namespace quellmoor_test
