// The quest mechanics that free, replace or hand over people, and quest
// items, in a starter world: a rescue refused while a beast watches, a
// rescued person settling in an empty house in its likeness, a double that
// keeps none of its own gear, a meeting nobody attends, quest items going to
// the quest that placed them, a recruit taken by a covenant, tutorials that
// watch their holder, and a leaving or winning player's quests.

#include <gtest/gtest.h>

#include <string>

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestPlayerActions.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Runs quest methods against a live starter world and checks what they do to quests, actors and
// message lines. The entry text below defines small quest kinds that inherit through Base, and the
// fixture turns them into quests on the game's board. The tests set main actors, goals and counts
// by hand, then call one quest method or report one game event. A quest has to be on the board
// before a player can accept it, because acceptance and later lookups go by its id. Ids are copied
// first wherever a step may drop the quest.
const std::string rescueEntries = "\n" + huntEntry("QuestSaveBase", 2) + R"(
QuestSaveRescue
{
    Base QuestSaveBase
    QuestType RescueNpc
    DefaultMonster ""
    SafeRange 400
}
QuestSaveKidnapping
{
    Base QuestSaveRescue
    QuestType Kidnapping
}
QuestSaveSpottedUnique
{
    Base QuestSaveBase
    QuestType UniqueMonsterSpotted
}
QuestSaveWaitingShards
{
    Base QuestSaveBase
    QuestType LevelQuestItem
    DefaultMonster ""
    AutoGiveToPlayer 1
}
QuestSaveSettler
{
    Base QuestSaveRescue
    AddNpcToTown 1
}
QuestSaveMeeting
{
    Base QuestSaveBase
    QuestType Meeting
    PlayerNearDistance 300
}
QuestSaveShards
{
    Base QuestSaveBase
    QuestType LevelQuestItem
    DefaultMonster ""
}
QuestSaveOptionalShards
{
    Base QuestSaveShards
    Optional 1
}
QuestSaveRecruit
{
    Base QuestSaveBase
    QuestType Recruit
}
QuestSaveVendors
{
    Base QuestSaveBase
    QuestType TutorialTalkToVendors
    DefaultMonster ""
}
QuestSaveWeapon
{
    Base QuestSaveBase
    QuestType TutorialEquipWeapon
    DefaultMonster ""
    Count 1
}
QuestSaveTrade
{
    Base QuestSaveBase
    QuestType TutorialCovenantTrade
    DefaultMonster ""
    Count 1
}
QuestSaveHungry
{
    Base QuestSaveBase
    SolveConditionFood 1
}
QuestSaveEscort
{
    Base QuestSaveBase
    QuestType Escort
    DefaultMonster ""
}
QuestSaveGather
{
    Base QuestSaveBase
    NpcGatherSuccessChance 1
}
QuestSaveGatherForWarmaster
{
    Base QuestSaveGather
    ReturnNpcType Warmaster
}
TestRelicShard
{
    Type QuestItem
    Name "Relic shard"
}
)";

// A covenant of its own with a chosen leader.
struct LedCovenant : Covenant {
    // Answers with whatever the test last stored in leader, which is null at first, so a new
    // covenant has no leader until a test assigns one. The pointer is borrowed and is not freed
    // here.
    Sentient* getLeader() override { return leader; }
    Sentient* leader = nullptr;
};

class QuestRescueTest : public QuestWorldTest {
protected:
    // The entry text is handed over when the world starts, so the tests can name its quest kinds
    // and the relic shard from their first line.
    void SetUp() override { startWorld(57u, rescueEntries.c_str(), 57); }

    // Puts a hand-made quest on the board and returns it for further set-up. Callers do not delete
    // the result: they take it off with removeQuest and its id, or leave it on the board.
    Quest* listed(const char* name)
    {
        Quest* quest = bare(name);
        game->questBoard.addQuest(quest, nullptr);
        return quest;
    }

    // A monster of the type stood right beside the entity.
    static Actor* placeBeside(const char* typeName, const Entity* beside)
    {
        // A failed create yields null, which skips the placing below and is returned as it is, so
        // callers assert on the result before using it.
        Actor* actor = Actor::create(type(typeName), 1, false);
        Position place = beside->position;
        // A fixed step along x on the same level: a person at x 1000 gets a neighbour at x 1040.
        place.x += 40.0f;
        if (actor && !actor->placeInWorld(place, false)) {
            // An actor the world refused to place is still this helper's to free.
            delete actor;
            return nullptr;
        }
        return actor;
    }

    // An ordinary townsperson's slot made vacant; -1 when the town has none.
    int vacateOrdinarySlot()
    {
        // Empty slots give a null npc and are passed over before the type is asked for. The search
        // stops at the first ordinary townsperson, so one call empties one house.
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            if (Actor* npc = game->getContext().town.npc(slot); npc && npc->getNpcType() == NpcType::Normal) {
                // The slot is cleared before the removal, so the town list does not point at an
                // actor that is being taken out of the game.
                game->townNpcs[size_t(slot)] = nullptr;
                game->removeEntity(npc, true);
                return slot;
            }
        return -1;
    }

    // A shard lying at the player's feet, placed there for the quests given.
    ItemGround* shardAt(const Player* player, std::initializer_list<Quest*> placedFor)
    {
        Item* shard = Item::createFromEntry(entry("TestRelicShard"));
        if (!shard)
            return nullptr;
        ItemGround* ground = ItemGround::create(player->position, shard, true, false, false, false);
        if (!ground) {
            // Without a ground entity to hold it, the shard still belongs to this helper and has
            // to be freed here.
            delete shard;
            return nullptr;
        }
        // This is the link that ties the shard to its quests. With an empty list the loop does
        // nothing and the shard belongs to no quest, which the stray case relies on.
        for (Quest* quest : placedFor)
            quest->addSpawnedEntity(ground);
        return ground;
    }

    // Drops the goals and sets the progress by hand, so a call with needed 2 leaves the quest at 0
    // of 2 and the tests can read count directly after each pickup.
    Quest* shardQuest(const char* name, int needed)
    {
        Quest* quest = listed(name);
        quest->itemEntry = entry("TestRelicShard");
        quest->goals.clear();
        quest->count = 0;
        quest->targetCount = needed;
        return quest;
    }
};

TEST_F(QuestRescueTest, ARescueWaitsUntilNoMobileEnemyWatchesUnlessTheTestIsSkipped)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    struct Case {
        const char* name;
        bool beastBeside;
        bool skipSafetyTest;
        bool rescued;
    };
    // Only the middle case is refused. The third keeps the beast in place and differs from it in
    // skipSafetyTest alone, which shows that the flag, and not a missing enemy, lets the rescue
    // through.
    const Case cases[] = {
        {"nobody near", false, false, true},
        {"a beast beside the person", true, false, false},
        {"a beast, but the ransom was paid", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* person = placeMonster("MonsterTownsfolk", 1, wildLevel());
        ASSERT_NE(person, nullptr);
        Actor* beast = c.beastBeside ? placeBeside("MonsterFenHound", person) : nullptr;
        if (c.beastBeside) {
            ASSERT_NE(beast, nullptr);
        }
        Quest* quest = listed("QuestSaveRescue");
        quest->mainActor = person;
        // Messages from earlier cases are still counted, so each case compares against the number
        // taken just before its own rescue.
        const int refusals = countLines("$$QuestRescueNotSafe$$");

        quest->rescue(person, hero, c.skipSafetyTest);

        EXPECT_EQ(quest->isComplete(), c.rescued);
        EXPECT_EQ(countLines("$$QuestRescueNotSafe$$") - refusals, c.rescued ? 0 : 1);
        // A person who is not the quest's is never rescued by it.
        Actor* stranger = placeMonster("MonsterTownsfolk", 1, wildLevel());
        ASSERT_NE(stranger, nullptr);
        Quest* other = listed("QuestSaveRescue");
        // The quest's main actor is the first person, but the stranger is the one handed to
        // rescue. The safety test is skipped, so a nearby enemy cannot be the reason for the
        // refusal.
        other->mainActor = person;
        other->rescue(stranger, hero, true);
        EXPECT_FALSE(other->isComplete());
        game->questBoard.removeQuest(other->id);
        game->questBoard.removeQuest(quest->id);
        game->removeEntity(stranger, true);
        // The beast has to go before the next pass, or it could still be standing near the next
        // person and spoil that case.
        if (beast)
            game->removeEntity(beast, true);
        // Lets events left over from this case run before the next one starts.
        game->eventQueue().run(6.0f);
    }
}

TEST_F(QuestRescueTest, ARescuedPersonSettlesInAVacantOrdinaryHouseInItsOwnLikeness)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    // The index is kept because the settler is later looked up in this very slot.
    const int slot = vacateOrdinarySlot();
    ASSERT_NE(slot, -1);
    Actor* person = placeMonster("MonsterTownsman", 1, wildLevel());
    ASSERT_NE(person, nullptr);
    // A chosen seed makes the likeness check below mean something: a newcomer with a seed of its
    // own would hardly come out as 777.
    person->setNameSeed(777u);
    // The model is copied before the rescue, so the checks afterwards need nothing from the person
    // but its pointer value.
    const String model = person->getModelFile();
    Quest* quest = listed("QuestSaveSettler");
    quest->mainActor = person;

    quest->rescue(person, hero, true);

    Actor* settler = game->getContext().town.npc(slot);
    ASSERT_NE(settler, nullptr);
    // The house gets a new actor made in the person's likeness; the rescued actor itself does not
    // move in.
    EXPECT_NE(settler, person);
    EXPECT_EQ(settler->getNameSeed(), 777u);
    EXPECT_EQ(settler->getModelFile(), model);
    EXPECT_EQ(countLines("QuestNewNpcAnnouncement"), 1);

    // With every house taken nobody new settles.
    Actor* second = placeMonster("MonsterTownsman", 1, wildLevel());
    ASSERT_NE(second, nullptr);
    // Counted after the second person is placed, so any rise from here on could only be a newly
    // made settler.
    const int people = game->getEntityTable().count();
    // Called directly, because this quest has already been through its rescue. With no vacant slot
    // it must neither add an entity nor announce anyone.
    quest->addNewNpc(second);
    EXPECT_EQ(game->getEntityTable().count(), people);
    EXPECT_EQ(countLines("QuestNewNpcAnnouncement"), 1);
}

TEST_F(QuestRescueTest, ADoubleTakesTheModelsNameAndLooksAndKeepsNoneOfItsOwnGear)
{
    Actor* model = placeMonster("MonsterTownswoman", 1, game->getTownLevel());
    Actor* doubleActor = placeMonster("MonsterFenHound", 1, wildLevel());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(doubleActor, nullptr);
    InventoryBase* inventory = doubleActor->getInventory();
    ASSERT_NE(inventory, nullptr);
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int hand = int(EquipedLocation::HandPrimary);
    // Whatever the double already carries in its hand is taken out of the inventory first and then
    // deleted, so the inventory never points at a freed item.
    if (ItemBase* old = inventory->getItem(equipment, hand)) {
        inventory->removeItem(equipment, hand);
        delete old;
    }
    Item* blade = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
    ASSERT_NE(blade, nullptr);
    // The double now surely has one piece of equipment. Without it the final count of 0 could hold
    // even if nothing had been taken away.
    inventory->setItem(equipment, hand, blade);

    // The first actor is the one changed and the second is the pattern. The blade must not be used
    // after this call, since the double's gear is gone.
    Quest::takeIdentity(*doubleActor, *model);

    EXPECT_EQ(doubleActor->getNameSeed(), model->getNameSeed());
    EXPECT_EQ(doubleActor->uniqueSeed, model->uniqueSeed);
    EXPECT_EQ(doubleActor->getModelFile(), model->getModelFile());
    EXPECT_EQ(inventory->countItems(equipment), 0);
}

TEST_F(QuestRescueTest, AMeetingNobodyAttendsSendsEachPartyItsOwnWayAndEnds)
{
    Actor* first = placeMonster("MonsterMireShambler", 1, wildLevel());
    Actor* second = placeMonster("MonsterFenHound", 1, wildLevel());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Quest* meeting = listed("QuestSaveMeeting");
    meeting->goals = {QuestGoal{0, 1, type("MonsterMireShambler"), 0}, QuestGoal{0, 1, type("MonsterFenHound"), 0}};
    meeting->mainActor = first;
    meeting->secondActor = second;
    // The last update drops the quest from the board, so the later check goes by this copy of the
    // id and not through the meeting pointer.
    const int slot = meeting->id;

    // Until a player has met the parties nothing happens.
    meeting->update(0.05f, nullptr);
    ASSERT_EQ(game->questBoard.getQuest(slot), meeting);

    // A player beside the second party keeps the meeting going.
    Player* hero = join(second->position);
    ASSERT_NE(hero, nullptr);
    // Set by hand to stand for an earlier meeting. From here on an update without a player nearby
    // can end the quest.
    meeting->playerMet = true;
    meeting->update(0.05f, nullptr);
    ASSERT_EQ(game->questBoard.getQuest(slot), meeting);

    // Moving the hero to the town level leaves neither party with a player near it.
    hero->warpTo(World::instance()->getRandomOpenPosition(game->getTownLevel()));
    // Both places are recorded just before the last update, so the distances below measure only
    // what that update did.
    const Position firstPlace = first->position;
    const Position secondPlace = second->position;
    meeting->update(0.05f, nullptr);

    // (The quests about the parties are the content's: these common
    // monsters are no uniques, so their set-up turns them down.)
    EXPECT_EQ(game->questBoard.getQuest(slot), nullptr) << "failed and, unheld, dropped";
    EXPECT_NE(first->position.getDistanceTo(firstPlace), 0.0f);
    EXPECT_NE(second->position.getDistanceTo(secondPlace), 0.0f);
    EXPECT_TRUE(first->isAlive());
    EXPECT_TRUE(second->isAlive());
}

TEST_F(QuestRescueTest, AQuestItemGoesToTheQuestThatPlacedItHeldQuestsFirst)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    Quest* unheld = shardQuest("QuestSaveShards", 2);
    Quest* optionalHeld = shardQuest("QuestSaveOptionalShards", 2);
    // The quest that should win is made last and is also named last for the shared shard, so
    // simply taking the first candidate would give the wrong answer.
    Quest* held = shardQuest("QuestSaveShards", 2);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, optionalHeld->id), nullptr);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, held->id), nullptr);

    ItemGround* shared = shardAt(hero, {unheld, optionalHeld, held});
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(hero->pickupEntity(shared->entityNumber));
    EXPECT_EQ(held->count, 1) << "the held quest that is not optional";
    EXPECT_EQ(optionalHeld->count, 0);
    EXPECT_EQ(unheld->count, 0);

    // A shard no quest placed is nobody's: it stays, and the player hears why.
    ItemGround* stray = shardAt(hero, {});
    ASSERT_NE(stray, nullptr);
    // The refused pickup returns false and leaves the item inside its ground entity, as the check
    // on getItem shows.
    EXPECT_FALSE(hero->pickupEntity(stray->entityNumber));
    EXPECT_EQ(countLines("$$AlreadyHaveAllWeNeed$$"), 1);
    EXPECT_EQ(stray->getItem() != nullptr, true);

    // The last shard finishes the quest.
    ItemGround* last = shardAt(hero, {held});
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(hero->pickupEntity(last->entityNumber));
    EXPECT_TRUE(held->isComplete());
    // A finished quest wants no more: the next one goes to the unheld quest.
    ItemGround* more = shardAt(hero, {unheld, held});
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(hero->pickupEntity(more->entityNumber));
    // The full quest stays at 2 although it was also named for this shard. The unheld quest goes
    // from 0 to 1, so a quest can gain items before anybody accepts it.
    EXPECT_EQ(held->count, 2);
    EXPECT_EQ(unheld->count, 1);
}

TEST_F(QuestRescueTest, ARecruitTakenByACovenantIsAnnouncedAndLetGo)
{
    ASSERT_NE(joinInWild(), nullptr);
    auto* covenant = new LedCovenant;
    // The covenant is handed to the game's list and the test does not free it; the same goes for
    // the second covenant below.
    game->getCovenants().add(covenant);
    Actor* recruit = placeMonster("MonsterTownsman", 1, game->getTownLevel());
    ASSERT_NE(recruit, nullptr);
    Quest* quest = listed("QuestSaveRecruit");
    quest->mainActor = recruit;
    // The computer-run covenants forget the recruit quest when another takes the recruit.
    auto* town = new ActorCovenant;
    game->getCovenants().add(town);
    // Gives the computer-run covenant its own reference to the quest. The assertion after it makes
    // sure there is something to forget, or the later check would prove nothing.
    game->getContext().questHost.copyQuestToActorCovenants(quest);
    ASSERT_TRUE(town->recruitQuest.isValid());
    quest->onRecruitTakenByCovenant(covenant);
    EXPECT_TRUE(quest->solved);
    // The quest lets go of the recruit, so code running after this point must expect a null main
    // actor on a solved recruit quest.
    EXPECT_EQ(quest->mainActor.get(), nullptr);
    EXPECT_EQ(countLines("QuestSolvedRecruitOtherCovenant"), 1);
    EXPECT_FALSE(town->recruitQuest.isValid());
    // And when the quest is tidied away.
    game->getContext().questHost.copyQuestToActorCovenants(quest);
    ASSERT_TRUE(town->recruitQuest.isValid());
    quest->cleanUp();
    EXPECT_FALSE(town->recruitQuest.isValid());

    // Another kind of quest is only marked solved.
    Quest* other = listed("QuestSaveBase");
    other->onRecruitTakenByCovenant(covenant);
    EXPECT_TRUE(other->solved);
    // The count is still the 1 from the recruit quest, so marking the other quest solved added no
    // announcement.
    EXPECT_EQ(countLines("QuestSolvedRecruitOtherCovenant"), 1);
}

TEST_F(QuestRescueTest, TutorialsWatchTheirHoldersHandAndTalk)
{
    Player* hero = join(World::instance()->getRandomOpenPosition(game->getTownLevel()));
    ASSERT_NE(hero, nullptr);
    // The hero starts empty-handed.
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int hand = int(EquipedLocation::HandPrimary);
    InventoryBase* inventory = hero->getInventory();
    // The hand must be empty to begin with, or the weapon tutorial could finish during the vendor
    // updates and fail the check that it is still open.
    if (ItemBase* old = inventory->getItem(equipment, hand)) {
        inventory->removeItem(equipment, hand);
        delete old;
    }
    Quest* vendors = listed("QuestSaveVendors");
    Quest* weapon = listed("QuestSaveWeapon");
    // The goals are built here by an explicit call. Their number is asserted because the loop
    // below indexes goals 1 to 4 directly.
    vendors->computeGoals();
    ASSERT_EQ(vendors->goals.count(), 5);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, vendors->id), nullptr);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, weapon->id), nullptr);

    // Trading with the basic vendor reaches goal 0, and only that goal.
    hero->actionMode = ActionMode::Vendor;
    hero->selectedEntity = game->getContext().town.npcOfType(NpcType::VendorBasic);
    ASSERT_NE(hero->selectedEntity.get(), nullptr);
    game->questBoard.updatePlayerQuests(hero, 0.05f);
    EXPECT_EQ(vendors->goals[0].count, 1);
    for (int goal = 1; goal < 5; ++goal)
        EXPECT_EQ(vendors->goals[size_t(goal)].count, 0) << goal;
    // Talking to the same vendor in another way counts for nothing.
    hero->actionMode = 0;
    // The vendor stays selected and only the action mode has changed. Setting the count back to 0
    // makes a wrongly counted visit show up as 1.
    vendors->goals[0].count = 0;
    game->questBoard.updatePlayerQuests(hero, 0.05f);
    EXPECT_EQ(vendors->goals[0].count, 0);

    // A weapon in the main hand finishes the weapon tutorial.
    EXPECT_FALSE(weapon->isComplete());
    // By now two updates have run with an empty hand and left the tutorial open, so the weapon is
    // what makes the next update finish it.
    inventory->setItem(equipment, hand, Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude")));
    game->questBoard.updatePlayerQuests(hero, 0.05f);
    EXPECT_TRUE(weapon->isComplete());
}

TEST_F(QuestRescueTest, ALeavingPlayerGivesUpItsQuestsAndAFailedOneGoesWithIt)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    Quest* open = listed("QuestSaveBase");
    Quest* failed = listed("QuestSaveBase");
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, open->id), nullptr);
    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, failed->id), nullptr);
    failed->fail(false, true);
    // Both ids are copied while the quests exist. Once the player is gone the failed quest has
    // left the board, and its pointer must not be read.
    const int openSlot = open->id;
    const int failedSlot = failed->id;

    game->removeEntity(hero, true);

    EXPECT_EQ(game->questBoard.getQuest(openSlot), open) << "an open quest stays for others";
    EXPECT_EQ(game->questBoard.getQuest(failedSlot), nullptr) << "a failed one nobody holds goes";
}

TEST_F(QuestRescueTest, AWonGameSolvesTheFinishedQuestsItsPlayersHoldWhenTheRulesSaySo)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    for (bool solveAll : {false, true}) {
        SCOPED_TRACE(solveAll ? "solving all" : "keeping them");
        // The rule lives in a shared instance, so each pass sets it outright before the game ends.
        GameRules::instance()->ShouldSolveAllQuestsOnWin = solveAll;
        Quest* finished = listed("QuestSaveBase");
        Quest* open = listed("QuestSaveBase");
        ASSERT_NE(QuestPlayerActions::acceptQuest(hero, finished->id), nullptr);
        ASSERT_NE(QuestPlayerActions::acceptQuest(hero, open->id), nullptr);
        game->questBoard.completeQuest(finished->id);
        const int finishedSlot = finished->id;
        const int openSlot = open->id;

        hero->onGameEnded(true);

        // findHeldSlot gives -1 for a quest the player no longer holds. With solveAll false the
        // finished quest must still be held, so both sides are false; with it true the quest must
        // be gone, so both are true.
        EXPECT_EQ(QuestPlayerActions::findHeldSlot(hero, finishedSlot) == -1, solveAll);
        EXPECT_NE(QuestPlayerActions::findHeldSlot(hero, openSlot), -1);
        // The player serves both passes, so its records are emptied before the quests they refer
        // to are removed.
        for (QuestRecord& record : hero->quests)
            record.clear();
        game->questBoard.removeQuest(openSlot);
        // In the solving pass the finished quest may already have left the board, so it is looked
        // up by id before it is removed.
        if (game->questBoard.getQuest(finishedSlot))
            game->questBoard.removeQuest(finishedSlot);
    }
}

TEST_F(QuestRescueTest, ACovenantTradeFinishesTheTradeTutorialOfItsLeaderOnly)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    auto* covenant = new LedCovenant;
    game->getCovenants().add(covenant);
    Quest* quest = listed("QuestSaveTrade");

    // A covenant without a leader, then led by a player who does not hold the tutorial.
    quest->onCovenantTrade(covenant);
    covenant->leader = hero;
    quest->onCovenantTrade(covenant);
    // One check covers both earlier trades, since either of them finishing the quest would show
    // here. The trade after acceptance differs only in that the leader now holds the quest.
    EXPECT_FALSE(quest->isComplete());

    ASSERT_NE(QuestPlayerActions::acceptQuest(hero, quest->id), nullptr);
    quest->onCovenantTrade(covenant);
    EXPECT_TRUE(quest->isComplete());
}

TEST_F(QuestRescueTest, FoodFeedsTheQuestsHungryPersonOnlyAndAHeldEscortFollowsThroughTheGate)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    Actor* hungry = placeMonster("MonsterTownsman", 1, game->getTownLevel());
    Actor* other = placeMonster("MonsterTownsman", 1, game->getTownLevel());
    ASSERT_NE(hungry, nullptr);
    ASSERT_NE(other, nullptr);
    Quest* feeding = listed("QuestSaveHungry");
    feeding->mainActor = hungry;
    Item* bread = Item::createFromEntry(entry("FoodBread"));
    Item* sword = Item::createFromEntry(entry("Sword1-Crude"));
    ASSERT_NE(bread, nullptr);
    ASSERT_NE(sword, nullptr);
    // Each of these two uses breaks one condition: the right food goes to the wrong person, then
    // the wrong item goes to the right one. The third use meets both conditions and completes the
    // quest.
    game->quests.hearItemUsed(bread, other, hero);
    game->quests.hearItemUsed(sword, hungry, hero);
    EXPECT_FALSE(feeding->isComplete()) << "bread for someone else, a sword for the hungry";
    game->quests.hearItemUsed(bread, hungry, hero);
    EXPECT_TRUE(feeding->isComplete());
    // The bread and the sword were never put into an inventory, so they still belong to the test,
    // even after being reported as used.
    delete bread;
    delete sword;

    // The escort follows its holder only from beside the gate it left by.
    const int wild = wildLevel();
    struct Case {
        const char* name;
        bool held;
        float distanceFromGate;
        bool follows;
    };
    const Case cases[] = {
        {"held, beside the gate", true, 100.0f, true},
        {"held, far from the gate", true, 2000.0f, false},
        {"not held", false, 100.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* escorted = placeMonster("MonsterTownsman", 1, game->getTownLevel());
        ASSERT_NE(escorted, nullptr);
        Quest* escort = listed("QuestSaveEscort");
        escort->mainActor = escorted;
        if (c.held) {
            ASSERT_NE(QuestPlayerActions::acceptQuest(hero, escort->id), nullptr);
        }
        // The gate is placed relative to the escorted person and on the same level, so the case's
        // number is exactly the distance between them: 100 follows and 2000 does not.
        Position gatePlace = escorted->position;
        gatePlace.x += c.distanceFromGate;
        const Position arrival = World::instance()->getRandomOpenPosition(wild);

        game->quests.bringEscortsThroughGate(hero, gatePlace, arrival);

        // The person starts on the town level and the arrival point is in the wild, so the level
        // alone tells whether it was brought along.
        EXPECT_EQ(escorted->position.level == wild, c.follows);
        // Leaves the hero holding nothing, so an accepted escort from one case cannot count in the
        // next, above all in the case where it is not held.
        for (QuestRecord& record : hero->quests)
            record.clear();
        game->questBoard.removeQuest(escort->id);
    }
}

TEST_F(QuestRescueTest, TownspeopleGatherOnlyForAnOldEnoughOpenQuestWhoseReturnNpcLives)
{
    Quest* gatherable = listed("QuestSaveGather");
    Quest* plain = listed("QuestSaveBase");
    Quest* forWarmaster = listed("QuestSaveGatherForWarmaster");
    Quest* finished = listed("QuestSaveGather");
    finished->count = finished->targetCount;
    ASSERT_TRUE(finished->isComplete());
    // All four quests start at the present time and so have the same age. What sets them apart is
    // the gather chance, the return person and whether they are finished.
    for (Quest* quest : {gatherable, plain, forWarmaster, finished})
        quest->startTime = game->clock.time;
    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(warmaster, nullptr);
    // Health is set to 0 directly, which rules out the quest that returns to the warmaster while
    // its other settings stay those of the gatherable one.
    warmaster->health = 0;
    ASSERT_FALSE(warmaster->isAlive());

    EXPECT_EQ(Quest::pickGatherableQuest(60.0f), nullptr) << "every quest is too young";
    // The age goes from 0 to 120 against the 60 asked for, so youth no longer rules out any of the
    // four quests.
    game->clock.time = game->clock.time + 120.0f;
    // Repeated so that a pick that varies from call to call has twenty chances to return a wrong
    // quest.
    for (int draw = 0; draw < 20; ++draw)
        EXPECT_EQ(Quest::pickGatherableQuest(60.0f), gatherable);
}

TEST_F(QuestRescueTest, AFreedHostageGoesHomeAndIsOneOfTheTownAgain)
{
    Player* hero = joinInWild();
    ASSERT_NE(hero, nullptr);
    int slot = -1;
    // Stops at the first ordinary townsperson. Unlike vacateOrdinarySlot this leaves the person in
    // its slot, because a hostage still belongs to the town while it is away.
    for (int i = 0; i < game->getContext().town.slotCount() && slot == -1; ++i)
        if (Actor* npc = game->getContext().town.npc(i); npc && npc->getNpcType() == NpcType::Normal)
            slot = i;
    ASSERT_NE(slot, -1);
    Actor* hostage = game->getContext().town.npc(slot);
    // This and the next three lines build a captive by hand: out of town, held, marked as a quest
    // monster and no longer chasing. The rescue has to undo each of the four, and the checks at
    // the end follow them one by one.
    hostage->warpTo(World::instance()->getRandomOpenPosition(wildLevel()));
    hostage->flags |= EntityFlags::HeldByQuest;
    hostage->setQuestMonster(true);
    hostage->setGaveUpChase(true);
    Quest* quest = listed("QuestSaveKidnapping");
    // The quest knows its hostage in two ways, by town slot and by actor, and both are set to the
    // same person.
    quest->subjectIndex = slot;
    quest->mainActor = hostage;

    quest->rescue(hostage, hero, true);

    EXPECT_TRUE(quest->isComplete());
    EXPECT_EQ(hostage->position.level, game->getTownLevel());
    EXPECT_FALSE(hostage->flags & EntityFlags::HeldByQuest);
    EXPECT_FALSE(hostage->isQuestMonster());
    EXPECT_FALSE(hostage->hasGivenUpChase());
}

TEST_F(QuestRescueTest, EveryKillOfAQuestsUniqueMonsterIsCountedByItsQuest)
{
    Actor* unique = placeMonster("MonsterMireShambler", 1, wildLevel());
    Actor* common = placeMonster("MonsterMireShambler", 1, wildLevel());
    Actor* victim = placeMonster("MonsterTownsman", 1, wildLevel());
    ASSERT_NE(unique, nullptr);
    ASSERT_NE(common, nullptr);
    ASSERT_NE(victim, nullptr);
    // Both monsters are of one type and level, so only the rarity and being the quest's main actor
    // separate the kill that counts from the one that does not.
    unique->setMonsterRarity(MonsterRarity::Unique);
    Quest* quest = listed("QuestSaveSpottedUnique");
    quest->mainActor = unique;
    // The counter is compared with its value before the kills, so the test does not depend on
    // where success starts.
    const int before = quest->success;

    game->kills.onMonsterKill(unique, victim);
    game->kills.onMonsterKill(common, victim);

    EXPECT_EQ(quest->success, before + 1) << "only the quest's own unique counts";
}

TEST_F(QuestRescueTest, ItemsWaitingForAHolderArePlacedWhenOneJoinsAndWhenATakerAccepts)
{
    for (bool byJoining : {true, false}) {
        SCOPED_TRACE(byJoining ? "a holder joins" : "a player accepts");
        // The first kind has AutoGiveToPlayer set and is handed out at the join. The second lacks
        // it and stays unheld until the player accepts it.
        Quest* quest = listed(byJoining ? "QuestSaveWaitingShards" : "QuestSaveShards");
        quest->itemEntry = entry("TestRelicShard");
        // A single goal at 0 of 2, which is why two shards are expected on the ground at the end.
        quest->goals = {QuestGoal{0, 2, nullptr, 0}};
        quest->levelId = wildLevel();
        ASSERT_TRUE(World::instance()->isLevelLoaded(quest->levelId));
        // Marks the shards as still to be placed. Both passes must clear this mark, one through
        // the join and the other through the acceptance.
        quest->questItemsPending = true;
        Player* hero = joinInWild();
        ASSERT_NE(hero, nullptr);
        // What the server does once the player's join is read.
        game->onPlayerJoined(hero);
        if (byJoining) {
            ASSERT_NE(QuestPlayerActions::findHeldSlot(hero, quest->id), -1) << "given at the join";
        } else {
            EXPECT_TRUE(quest->questItemsPending) << "nobody held it at the join";
            ASSERT_NE(QuestPlayerActions::acceptQuest(hero, quest->id), nullptr);
        }
        EXPECT_FALSE(quest->questItemsPending);
        EXPECT_EQ(quest->countSpawnedAlive(true), 2);
        // Quest and player both go before the next pass, so the second hero joins with no quest
        // left over from the first.
        game->questBoard.removeQuest(quest->id);
        game->removeEntity(hero, true);
    }
}

}  // namespace
}  // namespace quellmoor_test
