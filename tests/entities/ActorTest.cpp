// Actors: set-up by rarity and difficulty, refusal of unknown types, death
// states and corpse timing, hate choice and the reach timer, aggression
// ranges, and walking budgets.

#include "covenants/FactionSystem.h"
#include "entities/StatusEffect.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "game/ServerMessages.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"

namespace quellmoor_test {

class ActorTest : public ActorFixture {
protected:
    // Post-holding townsfolk keep their strength whatever the difficulty asks.
    std::string extraGameSystem() const override { return "    DifficultyHealthMultNormal 2\n"; }
    std::string extraEntries() const override
    {
        return "EffectStoneSkin\n{\n    Base StatusEffectCommon\n    GroupName StoneSkin\n    Forever 1\n"
               "    AbsorbAllDamage 1\n}\n";
    }
};

TEST_F(ActorTest, AMonsterTypeThatDoesNotExistIsRefusedWithALogLine)
{
    CapturedLog log;
    EXPECT_EQ(Actor::createByName("MonsterNoSuchThing", 3), nullptr);
    EXPECT_EQ(Actor::create(nullptr, 3, false), nullptr);
    ASSERT_EQ(log.warnings().count(), 2);
    EXPECT_GE(log.warnings()[0].find("MonsterNoSuchThing"), 0);
}

TEST_F(ActorTest, SetUpFollowsTheTypeAndArchetype)
{
    Actor* hound = spawnActor("MonsterFenHound", 5, 8, 8);
    ASSERT_NE(hound, nullptr);
    EXPECT_EQ(hound->getLevel(), 5);
    EXPECT_EQ(hound->getModelFile(), "Models/Monsters/fenHound.mdl");
    EXPECT_TRUE(hound->solid);
    EXPECT_EQ(hound->getName(), "Fen Hound");
    EXPECT_EQ(hound->health, hound->maxHealth);
    EXPECT_GT(hound->maxHealth, 0);
    EXPECT_EQ(hound->getStat(CharacterStat::Movement), hound->archetype->BaseSpeed);
    const int sprint = hound->sprintSpeed;
    EXPECT_GE(sprint, hound->archetype->MinSprintSpeed);
    EXPECT_LE(sprint, hound->archetype->MaxSprintSpeed);
    // Its own cold resistance joins the archetype's.
    Actor* mother = spawnActor("MonsterFenHoundPackmother", 5, 12, 8);
    ASSERT_NE(mother, nullptr);
    EXPECT_EQ(mother->getStat(CharacterStat::ResistanceCold) - hound->getStat(CharacterStat::ResistanceCold), 20);
    // The first placement is its home; the hate list starts empty.
    EXPECT_TRUE(hound->hasHomePosition());
    EXPECT_EQ(hound->getHomePosition().x, 8.0f);
    EXPECT_EQ(hound->getHateListSize(), 0);
    // The same seed keeps the name; a monster never changes its happiness.
    hound->setNameSeed(hound->getNameSeed());
    EXPECT_EQ(hound->getName(), "Fen Hound");
    const int happiness = hound->getHappiness();
    hound->setHappiness(happiness + 40);
    EXPECT_EQ(hound->getHappiness(), happiness);
}

TEST_F(ActorTest, DifficultyScalesMonstersButNotTownsfolkWithAPost)
{
    // The difficulty's health factor (2 here) applies to monsters only.
    Actor* hound = spawnActor("MonsterFenHound", 3, 8, 8);
    Actor* apothecary = spawnActor("MonsterApothecary", 3, 10, 8, 0);
    ASSERT_NE(hound, nullptr);
    ASSERT_NE(apothecary, nullptr);
    EXPECT_TRUE(apothecary->isNpc());
    EXPECT_EQ(apothecary->getNpcType(), NpcType::Apothecary);
    const int houndBase = hound->Sentient::getBaseMaxHealth();
    const int npcBase = apothecary->Sentient::getBaseMaxHealth();
    EXPECT_EQ(hound->getBaseMaxHealth(),
              int(std::floor(float(houndBase) * hound->archetype->HealthMult * 2.0f + 0.5f)));
    EXPECT_EQ(apothecary->getBaseMaxHealth(),
              int(std::floor(float(npcBase) * apothecary->archetype->HealthMult + 0.5f)));
    // A player may not strike the townsfolk.
    Player* player = joinPlayer("ClassWarden", 11, 8);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->canAttack(apothecary));
    EXPECT_TRUE(player->canAttack(hound));
}

TEST_F(ActorTest, RarityDecidesEnhancementsExperienceAndScore)
{
    struct Case {
        MonsterRarity rarity;
        const char* enhancement;
    };
    const Case cases[] = {
        {MonsterRarity::Normal, nullptr},
        {MonsterRarity::Rare, "EnhancementRarityRare"},
        {MonsterRarity::Boss, "EnhancementRarityBoss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rarity));
        SpawnedMonster* made = SpawnSystem::instance()->createMonster(type("MonsterFenHound"), c.rarity, 4, false, true,
                                                                      false);
        ASSERT_NE(made, nullptr);
        Actor* actor = made->asActor();
        EXPECT_EQ(actor->getRarity(), c.rarity);
        if (c.enhancement) {
            EXPECT_TRUE(actor->hasStatusEffect(c.enhancement));
        }
        const int r = int(c.rarity);
        EXPECT_FLOAT_EQ(actor->getDifficultyMultiplier(), rules->XpMultMonster[r] * actor->archetype->XpMult);
        EXPECT_EQ(actor->getScoreForKill(),
                  int(std::floor(float(actor->archetype->ScoreForKill) * rules->ScoreMultMonster[r] + 0.5f)));
        // Unique and rarer monsters count as quest monsters and are never purged.
        EXPECT_EQ(actor->canPurge(), c.rarity < MonsterRarity::Unique);
        delete actor;
    }
}

TEST_F(ActorTest, AMonsterLiesAsACorpseFadesAndLeavesTheTable)
{
    Actor* hound = spawnActor("MonsterFenHound", 2, 8, 8);
    ASSERT_NE(hound, nullptr);
    const int number = hound->entityNumber;
    hound->changeMoney(51 - hound->getStat(CharacterStat::Money));
    hound->health = 0;
    tick();
    // Without a dying animation it becomes a corpse in the same think.
    EXPECT_EQ(hound->getDeathState(), DeathState::Corpse);
    EXPECT_TRUE(hound->isLootDropped());
    EXPECT_EQ(hound->getStat(CharacterStat::Money), 0);
    EXPECT_FLOAT_EQ(hound->getDeathTimeLeft(), hound->archetype->DeathFadeTime);
    // 51 copper from a monster: five piles of 10 and one of 1.
    int piles = 0, copper = 0;
    for (ItemGround* lying : groundItemsNear(hound->position, 8.0f))
        if (lying->getItem()->isMoney()) {
            ++piles;
            copper += lying->getItem()->count;
        }
    EXPECT_GE(piles, 6);
    EXPECT_GE(copper, 51);
    const int fadeTicks = int(std::ceil(hound->archetype->DeathFadeTime / 0.05f)) + 1;
    tick(fadeTicks);
    EXPECT_EQ(hound->getDeathState(), DeathState::Fading);
    tick(int(std::ceil(5.5f / 0.05f)) + 2);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
}

TEST_F(ActorTest, ATownspersonLeavesNoCorpseBehind)
{
    Actor* person = spawnActor("MonsterTownsfolk", 2, 8, 8, 0);
    ASSERT_NE(person, nullptr);
    const int number = person->entityNumber;
    person->maxHealth = 10;
    person->health = 0;
    tick(2);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
}

TEST_F(ActorTest, TheTargetYieldsOnlyToMoreHateOrEqualHateFromNearer)
{
    Actor* hound = spawnActor("MonsterFenHound", 3, 20, 20);
    Player* near = joinPlayer("ClassWarden", 21, 20);
    Player* far = joinPlayer("ClassWarden", 22, 20);
    ASSERT_TRUE(hound && near && far);
    hound->setAwake(true);
    hound->addHate(near, 5.0f, 0);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), near);
    // Equal hate from farther away does not move the target...
    hound->addHate(far, 5.0f, 0);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), near);
    // ...more hate does.
    hound->addHate(far, 0.5f, 0);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), far);
    // Equal hate from nearer takes the target over.
    hound->addHate(near, 0.5f, 0);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), near);
    // A hidden entry gets -1 and is never chosen; shown again it restarts at 0.
    near->setHidden(true);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), far);
    EXPECT_EQ(hound->getHate(near), -1.0f);
    near->setHidden(false);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getHate(near), 0.0f);
    EXPECT_EQ(hound->getEnemy(), far);
    // An entity under an effect that takes all its damage is no target either.
    far->addStatusEffectByName("StatusEffectBasicRegen", far, 1);
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), far) << "an ordinary lasting effect leaves it a target";
    far->addStatusEffectByName("EffectStoneSkin", far, 1);
    ASSERT_TRUE(far->hasStatusEffect("EffectStoneSkin"));
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), near);
}

TEST_F(ActorTest, AnUnreachableEnemyIsDroppedOnceItsReachTimerRunsOut)
{
    Actor* hound = spawnActor("MonsterFenHound", 3, 20, 20);
    Player* walled = joinPlayer("ClassWarden", 30, 20);
    Player* open = joinPlayer("ClassWarden", 16, 20);
    ASSERT_TRUE(hound && walled && open);
    // A ring of rock around the walled-in player.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (std::abs(dx) == 2 || std::abs(dy) == 2)
                world.block(1, 30 + dx, 20 + dy);
    hound->addHate(walled, 50.0f, 0);
    hound->addHate(open, 1.0f, 0);
    // Both entries count as reachable until their timers run out.
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), walled);
    EXPECT_FALSE(hound->hasUnreachableEnemy());
    hound->chooseTarget(1.2f);
    EXPECT_EQ(hound->getEnemy(), walled) << "the current target's own test waits for the next choice";
    hound->chooseTarget(0.0f);
    EXPECT_EQ(hound->getEnemy(), open) << "the path search failed: the walled player is dropped as target";
    EXPECT_TRUE(hound->hasUnreachableEnemy());
    EXPECT_EQ(hound->getHate(walled), 50.0f) << "it stays on the list";
}

TEST_F(ActorTest, DamageMakesHateAndWakesTheActor)
{
    Actor* hound = spawnActor("MonsterFenHound", 3, 20, 20);
    Player* player = joinPlayer("ClassWarden", 21, 20);
    ASSERT_TRUE(hound && player);
    EXPECT_FALSE(hound->isAwake());
    hound->takeHit(Hit{.amount = 7, .source = player});
    EXPECT_TRUE(hound->isAwake());
    EXPECT_EQ(hound->getEnemy(), player);
    EXPECT_GE(hound->getHate(player), 7.0f);
}

TEST_F(ActorTest, EveryActorThatHatesASentientForgetsItButOtherAttackersStay)
{
    Actor* first = spawnActor("MonsterFenHound", 3, 20, 20);
    Actor* second = spawnActor("MonsterFenHound", 3, 24, 20);
    Actor* third = spawnActor("MonsterFenHound", 3, 28, 20);
    Player* player = joinPlayer("ClassWarden", 22, 20);
    ASSERT_TRUE(first && second && third && player);
    first->addHate(player, 5.0f, 0);
    second->addHate(player, 3.0f, 0);
    third->addHate(player, 1.0f, 0);
    first->chooseTarget(0.0f);
    ASSERT_EQ(first->getEnemy(), player);
    ASSERT_EQ(player->getAttackers().size(), 3u);
    player->removeFromEnemyLists();
    for (Actor* hound : {first, second, third}) {
        EXPECT_EQ(hound->findEnemy(player), nullptr);
        EXPECT_EQ(hound->getHateListSize(), 0);
    }
    EXPECT_EQ(first->getEnemy(), nullptr) << "the forgotten sentient is no target either";
    EXPECT_TRUE(player->getAttackers().empty());

    // A player that attacks the hound is no hate list: it stays an attacker.
    second->addHate(first, 1.0f, 0);
    player->setTarget(first->entityNumber);
    ASSERT_EQ(first->getAttackers().size(), 2u);
    first->removeFromEnemyLists();
    EXPECT_EQ(second->findEnemy(first), nullptr);
    ASSERT_EQ(first->getAttackers().size(), 1u);
    EXPECT_EQ(first->getAttackers().front().get(), player);
}

TEST_F(ActorTest, ARandomNewItemIsTheHighestOfItsBaseThatTheHolderCanWear)
{
    DatabaseEntry* crude = Database::instance()->getEntry("Sword1-Crude");
    ASSERT_NE(crude, nullptr);
    constexpr int hand = int(EquipedLocation::HandPrimary);
    constexpr int equipment = int(InventoryGroupIndex::Equipment);
    auto held = [&](Sentient* s) {
        const ItemBase* item = s->getInventory()->getItem(equipment, hand);
        return item ? std::string(item->getEntry()->getName().c_str()) : std::string();
    };
    // Level 0 stands for the holder's own level; the fine sword is the only
    // one above the crude one in the spawn lists.
    for (const auto& [level, expected] : {std::pair{0, "Sword2-Fine"}, std::pair{5, "Sword1-Crude"}}) {
        Player* strong = joinPlayer("ClassWarden", 20, 20);
        ASSERT_TRUE(strong);
        strong->stats.setStat(int(CharacterStat::Level), 10);
        strong->stats.setStat(int(CharacterStat::Strength), 40);
        strong->giveNewItem(crude, true, level, true);
        EXPECT_EQ(held(strong), expected) << "asked at level " << level;
    }
    // Too weak for the fine sword, the warden gets the next lower one of the base;
    // a seer can wear neither and ends with an empty hand.
    Player* warden = joinPlayer("ClassWarden", 10, 10);
    Player* seer = joinPlayer("ClassSeer", 12, 10);
    ASSERT_TRUE(warden && seer);
    warden->giveNewItem(crude, true, 10, true);
    EXPECT_EQ(held(warden), "Sword1-Crude");
    seer->giveNewItem(crude, true, 10, true);
    EXPECT_EQ(held(seer), "");
    // Without replace an occupied hand keeps its item.
    warden->giveNewItem(crude, true, 10, false);
    EXPECT_EQ(held(warden), "Sword1-Crude");
}

// An idle townsperson in town looks where a quest stirs the town.
TEST_F(ActorTest, AnIdleTownspersonLooksAtTheTownQuestSpot)
{
    rules->TownAlwaysActive = true;  // awake in town without a player near
    Actor* npc = spawnActor("MonsterTownsfolk", 1, 40, 40, 0);
    ASSERT_NE(npc, nullptr);
    ASSERT_TRUE(npc->isNpc());
    BehaviorBase* idle = nullptr;
    for (BehaviorBase* behavior : npc->getBehaviors())
        if (behavior->getType() == ActorBehavior::Idle)
            idle = behavior;
    ASSERT_NE(idle, nullptr);
    // A player to the north keeps it idle rather than asleep.
    Player* player = joinPlayer("ClassWarden", 40, 46);
    ASSERT_NE(player, nullptr);
    player->setPosition(Position(0, Vector2(40, 46)));
    player->setGridPosition(player->position);
    game->questBoard.offerTownPosition(Position(0, Vector2(60, 40)));  // due east
    bool looked = false;
    for (int i = 0; i < 40 && !looked; ++i) {
        npc->setFacing(int(GridDirection::West));
        npc->setCurrentBehavior(idle);
        npc->think(0.1f);
        if (npc->isCurrentBehavior(ActorBehavior::Idle)) {
            EXPECT_EQ(npc->getFacing(), int(GridDirection::East));
            looked = true;
        }
    }
    EXPECT_TRUE(looked) << "the townsperson never stood idle";
}

TEST_F(ActorTest, AggressionRangeGrowsWithTheLevelLead)
{
    Actor* hound = spawnActor("MonsterFenHound", 20, 20, 20);
    ASSERT_NE(hound, nullptr);
    const float base = hound->archetype->BaseAggressionRange;
    const float plain = hound->getAggressionRange(hound);  // same level: factor 1 before modifiers
    ASSERT_GT(plain, 0.0f);
    struct Case {
        int targetLevel;
        float factor;
    };
    const Case cases[] = {{20, 1.0f}, {10, 2.0f}, {5, 2.0f}, {15, 1.5f}, {25, 0.5f}, {28, 0.25f}, {40, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetLevel);
        Actor* target = Actor::create(type("MonsterFenHound"), c.targetLevel, false);
        ASSERT_NE(target, nullptr);
        EXPECT_FLOAT_EQ(hound->getAggressionRange(target) / plain, c.factor);
        delete target;
    }
    EXPECT_GT(base, 0.0f);
}

class ActorWalkTest : public ActorFixture {
protected:
    Actor* walker(float speed)
    {
        Actor* a = spawnActor("MonsterFenHound", 2, 10.5f, 10.5f);
        a->setAwake(false);
        a->baseSpeed = int(speed);
        a->updateStats(false);
        tick();  // sets the frame time
        return a;
    }
    static void east(Actor* a, int steps)
    {
        int32_t dirs[PathFinder::maxPathSteps + 5];
        for (int i = 0; i < steps; ++i)
            dirs[i] = int(GridDirection::East);
        a->moving = true;
        ASSERT_TRUE(a->setPath(dirs, steps));
    }
};

TEST_F(ActorWalkTest, TheBudgetOfATickDecidesHowFarAStepGoes)
{
    struct Case {
        float speed;
        int walks;
        float x;
    };
    // Speed x 0.05 s per walk: half a cell, a cell and a half, or the whole
    // path; a budget ending on a cell boundary ends exactly on the cell.
    const Case cases[] = {{10, 1, 11.0f}, {10, 2, 11.5f}, {30, 1, 12.0f}, {30, 2, 13.5f}, {200, 1, 14.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed * 100 + c.walks);
        Actor* a = walker(c.speed);
        east(a, 4);
        for (int i = 0; i < c.walks; ++i)
            a->walk();
        EXPECT_NEAR(a->position.x, c.x, 1e-4);
        EXPECT_NEAR(a->position.y, 10.5f, 1e-4);
        game->removeEntity(a, true);
    }
}

TEST_F(ActorWalkTest, ArrivingSendsSuccessAndAStopLetsTheStepFinish)
{
    Actor* a = walker(200);
    east(a, 2);
    a->walk();
    a->walk();
    EXPECT_EQ(a->takeWalkResult(), WalkResult::Success);
    EXPECT_FALSE(a->isMoving());
    Actor* b = walker(10);
    east(b, 3);
    b->walk();
    b->stopMoving(false);
    b->walk();
    b->walk();
    EXPECT_NEAR(b->position.x, 11.5f, 1e-4);
    EXPECT_EQ(b->takeWalkResult(), WalkResult::None) << "a stopped walk does not arrive";
}

TEST_F(ActorWalkTest, ABlockedStepDropsTheRestOfThePath)
{
    Actor* a = walker(200);
    world.block(1, 12, 10);
    east(a, 4);
    a->walk();
    EXPECT_EQ(a->takeWalkResult(), WalkResult::Failed);
    EXPECT_FALSE(a->isMoving());
    EXPECT_EQ(a->getPathCount(), 0);
    EXPECT_NEAR(a->position.x, 11.5f, 1e-4);
    a->walk();
    EXPECT_NEAR(a->position.x, 11.5f, 1e-4) << "nothing of the old path is walked from the wrong cell";
}

TEST_F(ActorWalkTest, APathLongerThanTheBufferIsAFailedSearch)
{
    Actor* a = walker(10);
    int32_t dirs[PathFinder::maxPathSteps + 1] = {};
    EXPECT_TRUE(a->setPath(dirs, PathFinder::maxPathSteps));
    EXPECT_FALSE(a->setPath(dirs, PathFinder::maxPathSteps + 1));
    EXPECT_EQ(a->getPathCount(), 0);
}

TEST_F(ActorWalkTest, AnActorJustOverALevelBorderStandsInTheWay)
{
    // The first cell of level 2, seen from level 1, lies just past level 1's
    // last: raw coordinates of the two levels are a level's width apart.
    Position across(2, Vector2(0.5f, 10.5f));
    Position here = across;
    here.convertToLevel(1);
    ASSERT_GT(here.x, 1.0f);
    Actor* blocker = spawnActor("MonsterFenHound", 2, across.x, across.y, 2);
    Actor* a = spawnActor("MonsterFenHound", 2, here.x - 3.0f, here.y, 1);
    ASSERT_TRUE(blocker && a);
    Actor* goal = spawnActor("MonsterFenHound", 2, here.x - 6.0f, here.y, 1);
    ASSERT_TRUE(goal);
    a->canReachWithPath(goal);
    CollisionMap& map = PathFinder::instance()->getCollisionMap();
    EXPECT_EQ(map.getState(CollisionMap::centre + 3, CollisionMap::centre), CollisionMap::Solid);
}

TEST_F(ActorWalkTest, ABigActorOutsideTheWindowStillBlocksTheCellsItReaches)
{
    Actor* a = spawnActor("MonsterFenHound", 2, 40.5f, 40.5f);
    Actor* goal = spawnActor("MonsterFenHound", 2, 36.5f, 40.5f);
    // Its centre 30 cells east, 5 past the window's last cell; its disc
    // reaches 5 cells back in.
    Actor* giant = Actor::create(type("MonsterFenHound"), 2, false);
    ASSERT_TRUE(a && goal && giant);
    giant->radius = 8.0f;
    giant->setPosition(Position(1, Vector2(70.5f, 40.5f)));
    giant->setGridPosition(giant->position);
    ASSERT_NE(game->addEntity(giant, false, false), -1);
    a->canReachWithPath(goal);
    CollisionMap& map = PathFinder::instance()->getCollisionMap();
    const int mask = a->getCollisionMask();
    EXPECT_TRUE(map.isBlocked(CollisionMap::width - 1, CollisionMap::centre, mask, true));
    EXPECT_FALSE(map.isBlocked(CollisionMap::centre + 10, CollisionMap::centre, mask, true));
}

TEST_F(ActorWalkTest, AWalkToAPlaceFollowsThePathFinderAroundAWall)
{
    Actor* a = walker(40);
    for (int y = 8; y <= 13; ++y)
        world.block(1, 12, y);
    a->moveTo(Position(1, Vector2(14.5f, 10.5f)));
    WalkResult result = WalkResult::None;
    for (int i = 0; i < 100 && result == WalkResult::None; ++i) {
        a->walk();
        result = a->takeWalkResult();
    }
    EXPECT_EQ(result, WalkResult::Success);
    EXPECT_NEAR(a->position.x, 14.5f, 1e-3);
    EXPECT_NEAR(a->position.y, 10.5f, 1e-3);
    // A second order to the same goal while walking changes nothing.
    a->moveTo(Position(1, Vector2(10.5f, 10.5f)));
    a->walk();
    const float x = a->position.x;
    a->moveTo(Position(1, Vector2(10.5f, 10.5f)));
    EXPECT_FALSE(a->pathWanted);
    EXPECT_EQ(a->position.x, x);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

class ActorRecordTest : public ActorFixture {
protected:
    // A record of the actor in the file's plain form.
    static PackedData record(Actor* actor)
    {
        PackedData stream;
        actor->writeWorldData(stream);
        return stream;
    }
};

TEST_F(ActorRecordTest, TheWorldRecordReadsBackByTheFilesVersion)
{
    Actor* hound = spawnActor("MonsterFenHound", 4, 8, 8);
    ASSERT_NE(hound, nullptr);
    hound->health = 17;
    hound->morale = 33.0f;
    hound->setHidden(true);
    hound->setHomePosition(Position(1, Vector2(3.0f, 4.0f)));
    hound->stats.setStat(int(CharacterStat::Money), 12);
    PackedData saved = record(hound);

    struct Case {
        int version;
        bool hidden;
        bool home;
    };
    // Old files lack the later fields: version 51 never hides, 87 keeps no home.
    const Case cases[] = {{101, true, true}, {88, true, true}, {87, true, false}, {51, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Actor* copy = Actor::create(type("MonsterFenHound"), 4, true);
        ASSERT_NE(copy, nullptr);
        saved.rewind();
        copy->readWorldData(c.version, saved);
        EXPECT_EQ(copy->health, 17);
        EXPECT_FLOAT_EQ(copy->morale, 33.0f);
        EXPECT_EQ(copy->isHidden(), c.hidden);
        EXPECT_EQ(copy->hasHomePosition(), c.home);
        if (c.home) {
            EXPECT_EQ(copy->getHomePosition().x, 3.0f);
            EXPECT_EQ(copy->getStat(CharacterStat::Money), 12);
        }
        delete copy;
    }
}

TEST_F(ActorRecordTest, ADeadActorReadFromTheFileLiesAsACorpse)
{
    Actor* hound = spawnActor("MonsterFenHound", 4, 8, 8);
    ASSERT_NE(hound, nullptr);
    hound->health = 0;
    PackedData saved = record(hound);
    Actor* copy = Actor::create(type("MonsterFenHound"), 4, true);
    ASSERT_NE(copy, nullptr);
    saved.rewind();
    copy->readWorldData(101, saved);
    EXPECT_EQ(copy->getDeathState(), DeathState::Corpse);
    EXPECT_FALSE(copy->solid);
    EXPECT_FLOAT_EQ(copy->getDeathTimeLeft(), copy->archetype->DeathFadeTime);
    delete copy;
}

TEST_F(ActorRecordTest, ATownPersonsRecordKeepsItsLevelFromVersion66)
{
    Actor* person = spawnActor("MonsterTownsfolk", 6, 8, 8, 0);
    ASSERT_NE(person, nullptr);
    person->stats.setStat(int(CharacterStat::Hunger), 9);
    person->stats.setStat(int(CharacterStat::Money), -2);
    PackedData saved = record(person);
    for (int version : {101, 65}) {
        SCOPED_TRACE(version);
        Actor* copy = Actor::create(type("MonsterTownsfolk"), 2, true);
        ASSERT_NE(copy, nullptr);
        saved.rewind();
        copy->readWorldData(version, saved);
        EXPECT_EQ(copy->getLevel(), version > 65 ? 6 : 2);
        EXPECT_EQ(copy->getNameSeed(), person->getNameSeed());
        EXPECT_EQ(copy->getStat(CharacterStat::Hunger), version > 87 ? 9 : 0);
        if (version > 87) {
            EXPECT_EQ(copy->getStat(CharacterStat::Money), -2) << "a townsperson's debt is kept";
        }
        EXPECT_FALSE(saved.hasReadError());
        delete copy;
    }
}

TEST_F(ActorRecordTest, TheUpdateTellsMoneyOnlyToWhoeverSelectedIt)
{
    Actor* person = spawnActor("MonsterTownsfolk", 3, 8, 8, 0);
    Player* player = joinPlayer("ClassWarden", 9, 8);
    ASSERT_TRUE(person && player);
    person->stats.setStat(int(CharacterStat::Money), 40);
    auto moneyIn = [&](Entity* viewer) {
        PackedData stream;
        person->writeKindData(stream, viewer);
        stream.rewind();
        // The sentient's part: ten equipment ids, power and its maximum.
        for (int i = 0; i < 12; ++i)
            (void)stream.readInt();
        (void)stream.readInt();   // speed
        (void)stream.readBool();  // recruited
        (void)stream.readInt();   // rarity
        Array<int> quests;
        stream.readIntArray(quests);
        (void)stream.readUInt();  // name seed
        EXPECT_EQ(stream.readInt(), 3);
        return stream.readInt();
    };
    EXPECT_EQ(moneyIn(player), 0);
    player->setTarget(person->entityNumber);
    EXPECT_EQ(moneyIn(player), 40);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(ActorTest, TheSpawnSystemMakesAndPlacesActors)
{
    world.block(1, 20, 20);
    SpawnedMonster* made = SpawnSystem::instance()->spawnMonster(Position(1, Vector2(20.5f, 20.5f)),
                                                                 type("MonsterMarshWisp"), 3, MonsterRarity::Normal,
                                                                 MonsterRarity::Normal);
    ASSERT_NE(made, nullptr);
    Actor* wisp = made->asActor();
    EXPECT_NE(wisp->entityNumber, -1);
    EXPECT_EQ(game->getEntityTable().get(wisp->entityNumber), wisp);
    EXPECT_FALSE(world.isBlocked(wisp->position)) << "moved off the blocked cell";
    EXPECT_EQ(wisp->getMonsterRarity(), MonsterRarity::Normal);
    EXPECT_EQ(wisp->getModelFile(), "Models/Monsters/marshWisp.mdl");
}

}  // namespace quellmoor_test

namespace quellmoor_test {

class ActorMoodTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override
    {
        return "    LocalHeroMinHappiness 50\n    PositiveHappinessMult 1\n    NegativeHappinessMult 1\n"
               "    SendOnlyChatMessages 0\n";
    }

    // A player's move as the server takes it from the client's update: the place and the grid cell.
    static void moveTo(Player* player, float x, float y)
    {
        player->setPosition(Position(1, Vector2(x, y)));
        player->setGridPosition(player->position);
    }

    // A hound asleep while the player is far off wakes when it comes near and takes it as its enemy once it
    // stands within its aggression range and in sight; walled off, a second player is not spotted.
    void sleepsUntilThePlayerComesNearAndSpotsIt(bool armoured)
    {
        Actor* hound = spawnActor("MonsterFenHound", 3, 20, 20);
        ASSERT_NE(hound, nullptr);
        Player* player = joinPlayer("ClassWarden", 60, 20);
        ASSERT_NE(player, nullptr);
        const ItemBase* chest = player->getInventoryItem(int(InventoryGroupIndex::Equipment),
                                                         int(EquipedLocation::Chest));
        ASSERT_EQ(chest != nullptr, armoured);
        tick(20);
        EXPECT_FALSE(hound->isAwake()) << "nobody within its idle distance";
        // Near enough to wake it and inside its aggression range.
        const float near = std::min(hound->wakeDistance, hound->archetype->BaseAggressionRange) * 0.5f;
        moveTo(player, 20 + near, 20);
        // The hound weighs whether it can reach the player once a second: past that it must still hold.
        tick(40);
        EXPECT_TRUE(hound->isAwake());
        EXPECT_EQ(hound->getEnemy(), player) << "seen within its aggression range";
        // Walled off from sight it does not spot a second player.
        Player* hidden = joinPlayer("ClassWarden", 14, 20);
        ASSERT_NE(hidden, nullptr);
        for (int y = 17; y <= 23; ++y)
            world.block(1, 17, y);
        tick(20);
        EXPECT_EQ(hound->getHate(hidden), 0.0f);
        EXPECT_EQ(hound->findEnemy(hidden), nullptr);
    }
};

// A Warden that sets out in a leather jerkin, as a class's starting item puts it on.
class ActorArmouredMoodTest : public ActorMoodTest {
protected:
    std::string extraEntries() const override
    {
        return "ClassWardenJerkin overrides ClassWarden\n{\n    StartingItem Jerkin1-Leather\n}\n";
    }
};

TEST_F(ActorMoodTest, ReachingTheHeroThresholdMakesALocalHeroAndFallingBelowEndsIt)
{
    Actor* person = spawnActor("MonsterTownsfolk", 3, 8, 8, 0);
    Player* player = joinPlayer("ClassWarden", 9, 8);
    ASSERT_TRUE(person && player);
    player->setPosition(Position(0, Vector2(9, 8)));
    person->stats.setStat(Actor::happinessStat, 0);  // the start is drawn at random
    struct Step {
        int to;
        const char* news;  // empty: no news
    };
    const Step steps[] = {{49, ""}, {50, "NpcLocalHero"}, {70, ""}, {49, "NpcNotLocalHero"}, {10, ""}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.to);
        outbox.sent.clear();
        person->setHappiness(step.to);
        EXPECT_EQ(person->getHappiness(), step.to);
        if (*step.news) {
            // The news names the person as the other name lines do.
            const String key = LocSystem::buildKey(step.news, "%s", ServerMessages::displayName(person).c_str());
            EXPECT_EQ(linesTo(player), Array<String>{formatString("msg 3 \"%s\" 0", key.c_str())});
        } else
            EXPECT_TRUE(outbox.sent.empty());
    }
    // A change shows over the person's head; a monster never changes.
    outbox.sent.clear();
    person->changeHappiness(3.0f);
    EXPECT_EQ(person->getHappiness(), 13);
    EXPECT_TRUE(anyLineStarts(linesTo(player), formatString("dmg %d ^c002+3$$Hap$$", person->entityNumber).c_str()));
    Actor* hound = spawnActor("MonsterFenHound", 3, 8, 8);
    ASSERT_NE(hound, nullptr);
    const int before = hound->getHappiness();
    hound->changeHappiness(5.0f);
    EXPECT_EQ(hound->getHappiness(), before);
}

TEST_F(ActorMoodTest, AMonsterSleepsUntilAPlayerComesNearAndThenSpotsIt)
{
    sleepsUntilThePlayerComesNearAndSpotsIt(false);
}

// Armour makes the player harder to hurt, not harder to notice.
TEST_F(ActorArmouredMoodTest, AnArmouredPlayerIsSpottedAsAnUnarmouredOne)
{
    sleepsUntilThePlayerComesNearAndSpotsIt(true);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(ActorTest, HealersAndNoisyAttackersDrawHate)
{
    Actor* hound = spawnActor("MonsterFenHound", 3, 20, 20);
    Actor* packmate = spawnActor("MonsterFenHound", 3, 22, 20);
    Actor* distant = spawnActor("MonsterFenHound", 3, 40, 20);
    Player* fighter = joinPlayer("ClassWarden", 21, 20);
    Player* healer = joinPlayer("ClassSeer", 25, 20);
    ASSERT_TRUE(hound && packmate && distant && fighter && healer);
    hound->addEnemy(fighter);
    fighter->health = fighter->maxHealth / 2;
    const int gained = fighter->heal(10, healer, true);
    ASSERT_GT(gained, 0);
    EXPECT_FLOAT_EQ(hound->getHate(healer), float(gained) * rules->HealHateMult * hound->archetype->HealingHateMult);
    // A hound that is attacked yelps: its packmate within earshot turns on the attacker.
    hound->handleBeingAttacked(fighter);
    EXPECT_NE(packmate->findEnemy(fighter), nullptr);
    EXPECT_EQ(distant->findEnemy(fighter), nullptr) << "beyond its pain noise range";
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(ActorTest, APackLeaderGathersItsKindAsFollowers)
{
    Actor* leader = spawnActor("MonsterFenHound", 3, 20, 20);
    Actor* near1 = spawnActor("MonsterFenHoundWhelp", 2, 22, 20);
    Actor* near2 = spawnActor("MonsterFenHound", 3, 20, 23);
    Actor* wisp = spawnActor("MonsterMarshWisp", 3, 21, 21);
    Actor* far = spawnActor("MonsterFenHound", 3, 40, 20);
    ASSERT_TRUE(leader && near1 && near2 && wisp && far);
    ASSERT_TRUE(leader->sense());
    // Its kind within range joins while the leader has room, and no more.
    const int joined = int(near1->getLeader(false) == leader) + int(near2->getLeader(false) == leader);
    EXPECT_EQ(joined, std::min(2, leader->archetype->MaxFollowers));
    EXPECT_GT(joined, 0);
    EXPECT_EQ(wisp->getLeader(false), nullptr) << "not of a follower archetype";
    EXPECT_EQ(far->getLeader(false), nullptr) << "beyond the follower range";
    EXPECT_FALSE(leader->sense()) << "the senses wait for their timer";
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(ActorRecordTest, ATemplateMakesTheSameCreatureAgain)
{
    SpawnedMonster* made = SpawnSystem::instance()->createMonster(type("MonsterFenHound"), MonsterRarity::Rare, 5,
                                                                  false, true, false);
    ASSERT_NE(made, nullptr);
    Actor* original = made->asActor();
    ASSERT_TRUE(original->hasStatusEffect("EnhancementRarityRare"));
    ASSERT_TRUE(original->addSelfStatusEffectEntry(Database::instance()->getEntry("EnhancementMossHide")));
    PackedData stream;
    original->writeTemplate(stream);
    stream.rewind();
    Actor* copy = Actor::readTemplate(stream, 101);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMonsterType(), original->getMonsterType());
    EXPECT_EQ(copy->getLevel(), 5);
    EXPECT_EQ(copy->getRarity(), MonsterRarity::Rare);
    EXPECT_EQ(copy->getNameSeed(), original->getNameSeed());
    // Monster enhancements go with it; the rarity's own mark comes with the rarity from the spawn system.
    EXPECT_TRUE(copy->hasStatusEffect("EnhancementMossHide"));
    EXPECT_EQ(copy->getSkillCount(), original->getSkillCount());
    delete copy;
    delete original;

    // A template naming a type that does not exist makes nothing.
    PackedData unknown;
    unknown.writeString("MonsterNoSuchThing");
    unknown.writeInt(3);
    unknown.writeInt(0);
    unknown.rewind();
    CapturedLog log;
    EXPECT_EQ(Actor::readTemplate(unknown, 101), nullptr);
    EXPECT_FALSE(log.warnings().empty());
}

}  // namespace quellmoor_test

namespace quellmoor_test {

class ActorSkillPointTest : public ActorFixture {
protected:
    // Town people who learn one skill by points, with as many starting points as a case gives.
    std::string extraEntries() const override
    {
        std::string text;
        for (int points : {0, 1, 3, 1000}) {
            const std::string n = std::to_string(points);
            text += "ArchetypeLearner" + n + "\n{\n    Base ArchetypeTownsfolk\n    ArchetypeName Learner" + n +
                    "\n    UseSkillPoints 1\n    StartingSkillPoints " + n +
                    "\n    RequiredSkill SkillSeerMistStep\n}\n"
                    "MonsterLearner" +
                    n + "\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeLearner" + n +
                    "\n    Name Learner\n    Rarity Normal\n    MinLevel 1\n    MaxLevel 1\n}\n";
        }
        return text;
    }
};

TEST_F(ActorSkillPointTest, PointsBuyRaisesUntilTheyRunOutOrTheSkillIsFull)
{
    ASSERT_EQ(rules->getTotalSkillPointsForLevel(1), 0);
    Actor* probe = Actor::create(type("MonsterLearner0"), 1, false);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(probe->getSkillCount(), 1);
    const Skill* skill = probe->getSkill(0);
    ASSERT_NE(skill->getDefinition(), nullptr);
    const int maximum = skill->getDefinition()->MaxSkillLevel;
    ASSERT_GT(maximum, 0);
    std::vector<int> cost;
    for (int level = 0; level < maximum; ++level)
        cost.push_back(skill->getCost(level));
    delete probe;
    ASSERT_GT(cost[0], 0);

    struct Case {
        const char* type;
        int points;
    };
    for (const Case& c : {Case{"MonsterLearner0", 0}, Case{"MonsterLearner1", 1}, Case{"MonsterLearner3", 3},
                          Case{"MonsterLearner1000", 1000}}) {
        SCOPED_TRACE(c.type);
        Actor* learner = Actor::create(type(c.type), 1, false);
        ASSERT_NE(learner, nullptr);
        // One skill: raises are bought in order while the points cover the next.
        int expected = 0, left = c.points;
        while (expected < maximum && left >= cost[size_t(expected)])
            left -= cost[size_t(expected++)];
        EXPECT_EQ(learner->getStat(int(CharacterStat::Skill1) + 1), expected);
        delete learner;
    }
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(ActorTest, LightsAndAttachmentsComeFromTheTypeAndArchetype)
{
    // A random colour leaves the light dark, even when the type has a light of its own.
    Actor* bright = spawnActor("MonsterMarshWispBright", 6, 24, 20);
    ASSERT_NE(bright, nullptr);
    EXPECT_EQ(bright->lightIntensity, 0.0f);
    // Otherwise the type's own light wins over the archetype's.
    Actor* gorrow = spawnActor("MonsterGorrowTheSunken", 10, 20, 24);
    ASSERT_NE(gorrow, nullptr);
    EXPECT_FLOAT_EQ(gorrow->lightIntensity, 0.3f);
    // Town people carry their attachments once they join the Game, the same ones for the same seed.
    const int before = game->getEntityTable().count();
    Actor* trader = spawnActor("MonsterPeatTrader", 2, 8, 8, 0);
    ASSERT_NE(trader, nullptr);
    const int carried = game->getEntityTable().count() - before - 1;
    EXPECT_GE(carried, 1);
    Actor* twin = Actor::create(type("MonsterPeatTrader"), 2, false);
    ASSERT_NE(twin, nullptr);
    twin->uniqueSeed = trader->uniqueSeed;
    twin->setPosition(Position(0, Vector2(12, 8)));
    ASSERT_NE(game->addEntity(twin, false, false), -1);
    EXPECT_EQ(game->getEntityTable().count() - before - 2, 2 * carried);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// A hound looking around once for a player standing at a share of its
// aggression range. The archetype's stealth keys are set per case (the
// starter hound leaves both at 0).
class ActorStealthTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        hound = spawnActor("MonsterFenHound", 3, 20, 20);
        player = joinPlayer("ClassWarden", 60, 20);
        ASSERT_TRUE(hound && player);
    }

    // Whether one look around from a fresh senses timer puts the player on the hate list.
    bool sensesAt(float shareOfRange, uint32_t seed = 7u)
    {
        hound->clearEnemies();
        hound->sensesTimer.stop();
        const float range = hound->getAggressionRange(player);
        player->setPosition(Position(1, Vector2(20 + shareOfRange * range, 20)));
        player->setGridPosition(player->position);
        Random::seed(0, seed);
        EXPECT_TRUE(hound->sense());
        return hound->findEnemy(player) != nullptr;
    }

    Actor* hound = nullptr;
    Player* player = nullptr;
};

TEST_F(ActorStealthTest, ASneakingTargetIsNoticedOnlyByTheRollAndNeverBeyondItsShrunkenRange)
{
    const float fullRange = hound->getAggressionRange(player);
    ASSERT_GT(fullRange, 0.0f);
    struct Case {
        const char* what;
        bool stealthed;
        bool gargoyle;
        float chance;
        float multiplier;
        float share;  // of the range as the target's state makes it
        bool sensed;
    };
    const Case cases[] = {
        {"in plain sight", false, false, 0.0f, 1.0f, 0.9f, true},
        {"no chance to notice a sneak", true, false, 0.0f, 1.0f, 0.3f, false},
        {"a chance above 1 at half the range", true, false, 4.0f, 1.0f, 0.3f, true},
        {"a gargoyle rolls for a target in plain sight", false, true, 0.0f, 1.0f, 0.3f, false},
        {"a gargoyle with a sure roll", false, true, 4.0f, 1.0f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hound->archetype->EnemyStealthedAggressionChance = c.chance;
        hound->archetype->EnemyStealthedAggressionMultiplier = c.multiplier;
        hound->gargoyle = c.gargoyle;
        player->setStateFlag(int(EntityState::Stealthed), c.stealthed);
        EXPECT_EQ(sensesAt(c.share), c.sensed);
    }
    // The multiplier shrinks the range for a sneak: at 0.7 of the plain range
    // it stands outside half of it, however sure the roll.
    hound->gargoyle = false;
    hound->archetype->EnemyStealthedAggressionChance = 100.0f;
    hound->archetype->EnemyStealthedAggressionMultiplier = 0.5f;
    player->setStateFlag(int(EntityState::Stealthed), true);
    EXPECT_FLOAT_EQ(hound->getAggressionRange(player), fullRange * 0.5f);
    EXPECT_TRUE(sensesAt(0.9f)) << "within the shrunken range";
    EXPECT_FALSE(sensesAt(1.4f)) << "0.7 of the plain range";
}

// A target the actor's side hates is seen from a quarter farther than the
// same target at peace; nothing else about it changes.
TEST_F(ActorStealthTest, AHatedTargetIsSeenFromAQuarterFarther)
{
    FactionSystem* factions = FactionSystem::instance();
    ASSERT_NE(factions, nullptr);
    const int own = hound->getFactionId();
    const int theirs = player->getFactionId();
    ASSERT_NE(own, -1);
    ASSERT_NE(theirs, -1);
    factions->declareWar(own, theirs);
    ASSERT_EQ(factions->getReputationLevel(hound, player), FactionSystem::Hate);
    const float hated = hound->getAggressionRange(player);
    factions->makePeace(own, theirs);
    factions->setFactionReputation(own, theirs, 1000.0f);
    ASSERT_GT(factions->getReputationLevel(hound, player), FactionSystem::Hate);
    const float atPeace = hound->getAggressionRange(player);
    ASSERT_GT(atPeace, 0.0f);
    EXPECT_FLOAT_EQ(hated / atPeace, 1.25f);
}

// A hiding creature watches only for what matters: players, covenant members,
// pets and creatures above the common rarity; anything else it lets pass.
TEST_F(ActorStealthTest, AHidingCreatureWatchesOnlyForImportantTargets)
{
    hound->archetype->BaseHidingAggressionRange = 7.0f;
    hound->setHidden(true);
    Actor* other = spawnActor("MonsterFenHound", 3, 30, 20);
    ASSERT_NE(other, nullptr);
    const std::pair<MonsterRarity, bool> cases[] = {{MonsterRarity::Normal, false},
                                                    {MonsterRarity::Common, true},
                                                    {MonsterRarity::Rare, true}};
    for (const auto& [rarity, watched] : cases) {
        SCOPED_TRACE(monsterRarityName(rarity).c_str());
        other->setRarity(rarity);
        EXPECT_EQ(hound->getAggressionRange(other) > 0.0f, watched);
    }
    other->setRarity(MonsterRarity::Normal);
    EXPECT_GT(hound->getAggressionRange(player), 0.0f) << "a player is always watched for";
    hound->setHidden(false);
    EXPECT_GT(hound->getAggressionRange(other), 0.0f) << "out of hiding every target is seen";
}

// With a chance of 1 the roll succeeds with a chance of 0.5 at half the range
// or nearer and 0.25 at three quarters of it: each look draws from its own
// seed, so a look that notices the farther sneak notices the nearer one too.
TEST_F(ActorStealthTest, ASneakingTargetIsNoticedLessOftenFartherOut)
{
    hound->archetype->EnemyStealthedAggressionChance = 1.0f;
    hound->archetype->EnemyStealthedAggressionMultiplier = 1.0f;
    player->setStateFlag(int(EntityState::Stealthed), true);
    constexpr int looks = 64;
    int nearHits = 0, farHits = 0;
    for (uint32_t seed = 1; seed <= looks; ++seed) {
        SCOPED_TRACE(seed);
        const bool nearSensed = sensesAt(0.4f, seed);
        const bool farSensed = sensesAt(0.75f, seed);
        EXPECT_TRUE(nearSensed || !farSensed);
        nearHits += nearSensed;
        farHits += farSensed;
    }
    EXPECT_GT(nearHits, farHits);
    EXPECT_GT(farHits, 0);
    EXPECT_LT(nearHits, looks);
    // The same looks at a target in plain sight all find it.
    player->setStateFlag(int(EntityState::Stealthed), false);
    for (uint32_t seed = 1; seed <= looks; ++seed)
        EXPECT_TRUE(sensesAt(0.75f, seed)) << seed;
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// The starter creatures leave things behind for the player who kills them:
// over many kills some drop an item besides their money.
TEST_F(ActorTest, StarterCreaturesKilledByAPlayerSometimesDropAnItem)
{
    Player* player = joinPlayer("ClassWarden", 16, 20);
    ASSERT_NE(player, nullptr);
    int items = 0;
    const int kills = 40;
    for (int i = 0; i < kills; ++i) {
        Actor* whelp = spawnActor("MonsterFenHoundWhelp", 1, 20.0f, 20.0f);
        ASSERT_NE(whelp, nullptr);
        const Position place = whelp->position;
        whelp->health = 0;
        whelp->onKilled(player, player, true, nullptr);
        tick();
        for (ItemGround* lying : groundItemsNear(place, 8.0f))
            if (!lying->getItem()->isMoney()) {
                ++items;
                Game::instance()->removeEntity(lying, true);
            }
        Game::instance()->removeEntity(whelp, true);
    }
    EXPECT_GE(items, kills / 10) << "items from " << kills << " kills";
}

}  // namespace quellmoor_test
