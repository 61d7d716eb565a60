// What the quests that strike the town put into the world in a starter
// world: the escorted, the ghost and the avenger with their second actors,
// the thief, a meeting's two parties, an uprising's horde, the poisoned
// town person, the evidence chest, a guard breaking free, and the town
// attack with its gate, its waves and its attackers keeping it open.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "game/Game.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Female NPCs throughout: no definition asks for a random gender.
const std::string eventEntries = "\n" + huntEntry("QuestEventBase", 2, "None", R"(    MinHealth 0.5
    MaxHealth 0.5
)") + R"(
QuestEventEscort
{
    Base QuestEventBase
    QuestType Escort
    NeedRandomNpcName 1
}
QuestEventGhost
{
    Base QuestEventBase
    QuestType GhostRevenge
    NeedRandomNpcName 1
    Alpha 0.4
}
QuestEventRevenge
{
    Base QuestEventBase
    QuestType Revenge
    NeedRandomNpcName 1
}
QuestEventThief
{
    Base QuestEventBase
    QuestType Thief
    NeedRandomNpcName 1
    LevelChange 2
}
QuestEventUprising
{
    Base QuestEventBase
    QuestType Uprising
    Count 0
    MinCount 3
    MaxCount 4
}
QuestEventMeeting
{
    Base QuestEventBase
    QuestType Meeting
}
QuestEventPoison
{
    Base QuestEventBase
    QuestType DeadlyPoison
    StatusEffect StatusEffectBasicPoison
    SpecificHappinessChange -7
}
QuestEventEvidence
{
    Base QuestEventBase
    QuestType Evidence
    DefaultItem ChestPlain
}
QuestEventPlague
{
    Base QuestEventBase
    QuestType Plague
}
QuestEventHunt
{
    Base QuestEventBase
}
QuestEventGuard
{
    Base QuestEventBase
    QuestType GuardBreaksFree
}
QuestEventTownAttack
{
    Base QuestEventBase
    QuestType TownAttack
    EdgeOfTown 1
    MinCount 2
    MaxCount 2
    NumWaves 1
    TimeBetweenWaves 30
}
QuestEventSiegeOfThree
{
    Base QuestEventTownAttack
    NumWaves 3
    TimeBetweenWavesChange -20
    TimeBetweenWavesMin 15
    NoPortal 1
}
StatusEffectThiefStealth
{
    Base StatusEffectCommon
    Alpha 0.3
    Forever 1
}
ArchetypeNpcEscortFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName EscortTest
    Male 0
}
ArchetypeNpcGhostFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName GhostTest
    Male 0
}
ArchetypeNpcRevengeFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName RevengeTest
    Male 0
}
ArchetypeNpcThiefFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName ThiefTest
    Male 0
}
MonsterTestEscorted
{
    Type MonsterType
    Archetype ArchetypeNpcEscortFemale
    Name "Traveller"
    MinLevel 1
    MaxLevel 40
}
MonsterTestGhost
{
    Type MonsterType
    Archetype ArchetypeNpcGhostFemale
    Name "Shade"
    MinLevel 1
    MaxLevel 40
}
MonsterTestAvenger
{
    Type MonsterType
    Archetype ArchetypeNpcRevengeFemale
    Name "Avenger"
    MinLevel 1
    MaxLevel 40
}
MonsterTestThief
{
    Type MonsterType
    Archetype ArchetypeNpcThiefFemale
    Name "Cutpurse"
    MinLevel 1
    MaxLevel 40
}
MonsterTownAttackGate
{
    Type MonsterType
    Archetype ArchetypeMireShambler
    Name "Gate"
    MinLevel 1
    MaxLevel 40
}
)";

// A covenant of no one with guards at its posts.
struct GuardedCovenant : Covenant {
    // A covenant with no leader needs no player or town person behind it, so the guard test can
    // add one without first making an actor to lead it.
    Sentient* getLeader() override { return nullptr; }
};

// gtest makes a new fixture object for each test, so every body below begins with its own call of
// startWorld and its own roster, purse and quest board. Quests from bare() belong to the test and
// are deleted by it unless handed to the board; those from create() are found on the board and are
// left to it.
class QuestSpawningEventsTest : public QuestWorldTest {
protected:
    // The definitions must be in place before a test body runs, since bare() and create() ask for
    // them by name.
    void SetUp() override { startWorld(91u, eventEntries.c_str(), 41); }

    // A bare quest of the definition about the mire shamblers, spawned as new.
    Quest* spawned(const char* name, int level = 1)
    {
        // The caller gets a quest that is on no board and has to delete it, also when it comes
        // back cancelled.
        Quest* quest = bare(name, level);
        // The type has to be set before the spawn: the second actors of the ghost and avenger
        // quests are taken from it, and the ghost check below compares against this same type.
        quest->setMonsterType(type("MonsterMireShambler"));
        // The first argument tells a new quest from a restored one. With false the quest makes its
        // actors; the uprising and poison tests pass true to show that a restored quest does not
        // act twice.
        quest->spawnEntities(false, nullptr, nullptr, nullptr);
        return quest;
    }

    // Counts by the exact MonsterType pointer, so an actor made from another type object does not
    // count even when both share one database entry. Tests take the count before and after a spawn
    // and compare the difference.
    int countOfType(const char* typeName) const
    {
        const MonsterType* wanted = type(typeName);
        int n = 0;
        // The whole table is walked because used slots need not lie together. The cast gives null
        // for entities that are no actors, which the condition passes over.
        for (int i = 0; i < Game::maxEntities; ++i)
            if (const Actor* actor = Actor::cast(game->getEntityTable().get(i));
                actor && actor->getMonsterType() == wanted)
                ++n;
        return n;
    }

    // The tuning lists the town's NPC types by name, and an index in that list is also the index
    // town.npc() takes. The first match wins, and -1 means that no slot is meant for the type.
    int rosterSlotOf(NpcType npcType) const
    {
        for (int slot = 0; slot < game->getTuning().npcTypes.count(); ++slot)
            if (npcTypeNames().nameToNum(game->getTuning().npcTypes[size_t(slot)], true) == npcType)
                return slot;
        return -1;
    }
};

// Runs one table of cases through the same steps: spawn, check, delete. Each definition names a
// quest type, and each MonsterTest entry above hangs on the female archetype of that type, so the
// expected person is settled without a random pick.
TEST_F(QuestSpawningEventsTest, EachTownPersonTypeSpawnsItsOwnActorAsTheDefinitionSays)
{
    struct Case {
        const char* definition;
        // An ASSERT inside a check returns from the lambda alone. The loop then still deletes the
        // quest and goes on with the next definition.
        std::function<void(Quest&)> check;
        // An escort sets out from a level one below the quest's.
        int level = 1;
    };
    const Case cases[] = {
        {"QuestEventEscort",
         [&](Quest& q) {
             Actor* npc = Actor::cast(q.mainActor.get());
             ASSERT_NE(npc, nullptr);
             EXPECT_EQ(npc->getMonsterType(), type("MonsterTestEscorted"));
             // The quest and its person share one name seed, so the name told in the quest is the
             // name the actor wears.
             EXPECT_EQ(npc->getNameSeed(), q.npcNameSeed);
             EXPECT_TRUE(npc->hasGivenUpChase()) << "made passive: not an aggressive NPC";
             // MinHealth and MaxHealth are both 0.5, so there is nothing to roll. The half is
             // rounded up: a maximum of 25 gives 26 / 2 = 13, and 24 gives 25 / 2 = 12.
             EXPECT_EQ(npc->health, (npc->maxHealth + 1) / 2) << "half health from the definition";
         },
         3},
        {"QuestEventGhost",
         [&](Quest& q) {
             Actor* ghost = Actor::cast(q.mainActor.get());
             ASSERT_NE(ghost, nullptr);
             EXPECT_EQ(ghost->getMonsterType(), type("MonsterTestGhost"));
             EXPECT_FLOAT_EQ(ghost->alpha, 0.4f);
             // The ghost is there to be met and not fought, so damage is switched off by a flag on
             // the entity, apart from its see-through look.
             EXPECT_TRUE(ghost->flags & EntityFlags::TakeNoDamage);
             Actor* second = Actor::cast(q.secondActor.get());
             ASSERT_NE(second, nullptr) << "the one the ghost haunts";
             // The database entries are compared and not the type pointers, so the check also
             // holds if the actor carries another type object built from the same entry.
             EXPECT_EQ(second->getMonsterType()->getEntry(), type("MonsterMireShambler")->getEntry());
             EXPECT_TRUE(second->isQuestMonster());
         }},
        {"QuestEventRevenge",
         [&](Quest& q) {
             Actor* avenger = Actor::cast(q.mainActor.get());
             ASSERT_NE(avenger, nullptr);
             EXPECT_EQ(avenger->getMonsterType(), type("MonsterTestAvenger"));
             EXPECT_TRUE(avenger->isQuestMonster());
             EXPECT_EQ(avenger->getNameSeed(), q.npcNameSeed);
             Actor* second = Actor::cast(q.secondActor.get());
             ASSERT_NE(second, nullptr);
             EXPECT_TRUE(second->isQuestMonster());
             // Both stand in the middle block of the level.
             const GameRules* rules = GameRules::instance();
             // Blocks are numbered row by row, and integer division picks the middle row and
             // column. In a level of 4 by 4 blocks this is 2 * 4 + 2 = 10; in one of 3 by 3 it is
             // 1 * 3 + 1 = 4.
             const int middle = (rules->blocksPerLevelY / 2) * rules->blocksPerLevelX + rules->blocksPerLevelX / 2;
             for (const Actor* actor : {avenger, second}) {
                 // Both start at -1, which is no block, so a lookup that fills in nothing cannot
                 // pass for the middle one.
                 int levelIndex = -1, block = -1;
                 World::getBlockIndex(actor->position, levelIndex, block);
                 EXPECT_EQ(block, middle);
             }
         }},
        {"QuestEventThief",
         [&](Quest& q) {
             Actor* thief = Actor::cast(q.mainActor.get());
             ASSERT_NE(thief, nullptr);
             EXPECT_EQ(thief->getMonsterType(), type("MonsterTestThief"));
             EXPECT_TRUE(thief->isQuestMonster());
             // LevelChange is 2, so a level 1 quest gives a level 3 thief.
             EXPECT_EQ(thief->getLevel(), q.level + 2) << "the definition's level change";
             // The quest holds the effect and the thief wears it by name. The pointer is checked
             // first because the next line reads through it.
             ASSERT_NE(q.stealthEffect, nullptr);
             EXPECT_EQ(q.stealthEffect->getName(), String("StatusEffectThiefStealth"));
             EXPECT_TRUE(thief->hasStatusEffect("StatusEffectThiefStealth")) << "hidden by its own hand";
             // Without a vendor with wares the thief waits away from town.
             EXPECT_TRUE(q.actorsAway || q.isRobbableVendor(q.subjectIndex));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // A random block with no room for the person cancels; another try draws another block.
        Quest* quest = nullptr;
        // Five tries keep one unlucky block from failing the test. A cancelled quest is deleted at
        // once, as it is on no board; when all five are cancelled, quest stays null and the assert
        // below stops the test.
        for (int tries = 0; tries < 5 && !quest; ++tries) {
            Quest* attempt = spawned(c.definition, c.level);
            if (attempt->cancelled)
                delete attempt;
            else
                quest = attempt;
        }
        ASSERT_NE(quest, nullptr);
        c.check(*quest);
        // Deleted after the check, which still reads the actors through the quest's own
        // references.
        delete quest;
    }
}

TEST_F(QuestSpawningEventsTest, AnUprisingRaisesTheLargestCountAndAMeetingsSecondPartyIsItsLastMember)
{
    // Fen hounds may already live in the starter world, so the check is made against this number
    // and not against zero.
    const int before = countOfType("MonsterFenHound");
    Quest* uprising = bare("QuestEventUprising");
    uprising->setMonsterType(type("MonsterFenHound"));
    int fewest = 0, most = 0;
    uprising->getCountRange(fewest, most);
    // If the two ends were equal, the check below could not tell the largest count from the
    // smallest. The range is read from the quest itself, so the test does not depend on how it is
    // worked out from MinCount 3 and MaxCount 4.
    ASSERT_GT(most, fewest);
    uprising->spawnEntities(false, nullptr, nullptr, nullptr);
    EXPECT_EQ(countOfType("MonsterFenHound"), before + most);
    // A restored uprising raises nobody again.
    uprising->spawnEntities(true, nullptr, nullptr, nullptr);
    EXPECT_EQ(countOfType("MonsterFenHound"), before + most);
    delete uprising;

    Quest* meeting = bare("QuestEventMeeting");
    // A meeting reads its two parties from the first two goals, so both must exist and have a
    // monster type before the spawn: goal 0 gives the main actor and goal 1 the second.
    meeting->goals.resize(2);
    meeting->goals[0].monsterType = type("MonsterFenHound");
    meeting->goals[1].monsterType = type("MonsterMireShambler");
    meeting->spawnEntities(false, nullptr, nullptr, nullptr);
    ASSERT_FALSE(meeting->cancelled);
    Actor* first = Actor::cast(meeting->mainActor.get());
    Actor* second = Actor::cast(meeting->secondActor.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getMonsterType()->getEntry(), type("MonsterFenHound")->getEntry());
    EXPECT_EQ(second->getMonsterType()->getEntry(), type("MonsterMireShambler")->getEntry());
    // The second party counts as a single target: one member, the actor held in secondActor, is
    // what goal 1 asks for.
    EXPECT_EQ(meeting->goals[1].targetCount, 1);
    delete meeting;
}

// Covers both ends of the poison quest: a town person who is there and is marked in place, and a
// roster index with nobody behind it.
TEST_F(QuestSpawningEventsTest, APoisonedTownPersonIsMarkedAndSaddenedAndAMissingOneFailsTheQuest)
{
    const int slot = rosterSlotOf(NpcType::VendorBasic);
    Actor* npc = game->getContext().town.npc(slot);
    ASSERT_NE(npc, nullptr);
    // Taken before the spawn, because the quest lowers it on the same actor and the old value is
    // gone afterwards.
    const int happiness = npc->getHappiness();
    Quest* quest = bare("QuestEventPoison");
    quest->subjectIndex = slot;
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    // No new actor is made. The subject index leads to the person already in town, and the quest
    // takes hold of that one.
    EXPECT_EQ(quest->mainActor.get(), npc);
    EXPECT_TRUE(npc->isQuestMonster());
    EXPECT_TRUE(npc->hasStatusEffect("StatusEffectBasicPoison"));
    // Checks just the direction of the change and not the 7 of the definition, so the test does
    // not fix how the change is scaled or limited.
    EXPECT_LT(npc->getHappiness(), happiness);
    // Read back from a save, the person is not saddened twice.
    const int saddened = npc->getHappiness();
    // Spawning again as restored has to find the same person and leave the mood alone. Without the
    // flag, each load of a save would lower it once more.
    quest->spawnEntities(true, nullptr, nullptr, nullptr);
    EXPECT_EQ(npc->getHappiness(), saddened);
    EXPECT_FALSE(quest->failed);
    delete quest;

    Quest* orphan = bare("QuestEventPoison");
    // Three past the end of the roster is a slot that cannot hold anyone: with 10 slots, numbered
    // 0 to 9, the index is 13.
    orphan->subjectIndex = game->getContext().town.slotCount() + 3;
    orphan->spawnEntities(false, nullptr, nullptr, nullptr);
    EXPECT_TRUE(orphan->failed) << "nobody is left to cure";
    // Failed and cancelled are two outcomes. The quest was possible and is lost with its subject,
    // whereas cancelled, as in the evidence test, means that it could not be set up.
    EXPECT_FALSE(orphan->cancelled);
    delete orphan;
}

TEST_F(QuestSpawningEventsTest, EvidenceLiesNearTheWitnessesHomeAndNeedsAWitness)
{
    Actor* witness = game->getContext().town.npc(rosterSlotOf(NpcType::VendorBasic));
    ASSERT_NE(witness, nullptr);
    Quest* quest = bare("QuestEventEvidence");
    // The witness is passed in through secondActor, and the chest's place is worked out from that
    // actor's home.
    quest->secondActor = witness;
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    Chest* chest = Chest::cast(quest->questChest.get());
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->getEntry(), entry("ChestPlain"));
    EXPECT_TRUE(chest->questEntity);
    // Mirrors the choice the check has to allow for: the home if the witness has one, otherwise
    // the spot where the witness stands.
    const Position home = witness->hasHomePosition() ? witness->getHomePosition() : witness->position;
    EXPECT_EQ(chest->position.level, home.level);
    // Ten in both x and y is about 14.1 along the diagonal, so the bound of 20 leaves a little
    // under 6 for the search for a free place.
    EXPECT_LE(chest->position.getDistanceTo(home), 20.0f) << "ten cells each way, and a few rings for room";
    delete quest;

    // secondActor is left empty here, which is the whole difference from the quest above.
    Quest* alone = bare("QuestEventEvidence");
    alone->spawnEntities(false, nullptr, nullptr, nullptr);
    EXPECT_TRUE(alone->cancelled);
    delete alone;
}

// Puts a guard and an item at every post of every covenant, lets the event draw one, and then
// searches all posts for the change. The test cannot know which post is drawn, so it checks that
// exactly one was emptied and what became of its guard and item.
TEST_F(QuestSpawningEventsTest, AGuardBreakingFreeLeavesItsCovenantAndItsItemIsLost)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    game->getCovenants().add(new GuardedCovenant);
    // The event draws any covenant: every one of them, the player's among
    // them when covenants are played, has a guard with an item at each post.
    std::vector<Array<SafePtr<Entity>>> posted(size_t(game->getCovenants().count()));
    for (int c = 0; c < game->getCovenants().count(); ++c) {
        Covenant* covenant = game->getCovenants().get(c);
        ASSERT_NE(covenant, nullptr);
        // The house group must have a slot for each post before items are set. It is grown when
        // too small and not cut down when larger.
        if (covenant->inventory->getNumSlots(Covenant::houseGroup) < Covenant::guardSlots)
            covenant->inventory->setNumSlots(Covenant::houseGroup, Covenant::guardSlots);
        for (int slot = 0; slot < Covenant::guardSlots; ++slot) {
            Actor* guard = placeMonster("MonsterFenHound", 1, game->getTownLevel());
            ASSERT_NE(guard, nullptr);
            // The actor is made a guard by hand from three sides: its own flag, its covenant's
            // index, and the covenant's list of posts. The event has to undo all of them, which
            // the checks further down look at one by one.
            guard->guard = true;
            guard->covenantId = covenant->index;
            covenant->guards[size_t(slot)] = guard;
            // The covenant forgets a guard who breaks free, so the test keeps its own reference. A
            // safe pointer reads null once the entity is gone, which is how a freed guard is told
            // from a removed one.
            posted[size_t(c)].push_back(SafePtr<Entity>(guard));
            covenant->inventory->setItem(Covenant::houseGroup, slot, Item::createFromEntry(entry("FoodBread")));
        }
    }
    // Cleared after the posts are filled, so that the count of announcements below covers the
    // event alone.
    outbox.sent.clear();
    Quest* quest = spawned("QuestEventGuard");
    int released = 0;
    for (int c = 0; c < game->getCovenants().count(); ++c) {
        Covenant* covenant = game->getCovenants().get(c);
        for (int slot = 0; slot < Covenant::guardSlots; ++slot) {
            // A guard still at its post was not drawn. Its item is not looked at.
            if (covenant->getGuard(slot))
                continue;
            ++released;
            const Actor* guard = Actor::cast(posted[size_t(c)][size_t(slot)].get());
            ASSERT_NE(guard, nullptr) << "freed, not removed";
            EXPECT_EQ(guard->covenantId, -1);
            EXPECT_FALSE(guard->isGuard());
            ItemBase* item = covenant->inventory->getItem(Covenant::houseGroup, slot);
            // The item stays in its slot and is marked broken, so a lost item is not the same as
            // an empty slot.
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isBroken()) << "the guard's item is lost";
        }
    }
    // Added up over all covenants: one post in the whole world is emptied, not one for each
    // covenant.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(countLines("QuestAnnounceGuardBreaksFree"), 1);
    delete quest;
    // A covenant's store does not own what the test put there.
    for (int c = 0; c < game->getCovenants().count(); ++c)
        for (int slot = 0; slot < Covenant::guardSlots; ++slot) {
            InventoryBase* store = game->getCovenants().get(c)->inventory;
            ItemBase* item = store->getItem(Covenant::houseGroup, slot);
            // The slot is emptied before the item is deleted, so the store is not left with a
            // pointer to freed memory.
            store->setItem(Covenant::houseGroup, slot, nullptr);
            delete item;
        }
}

// Takes the attack down step by step: all standing, then without its gate, then without its
// attackers. The quest may close at the last step and not before.
TEST_F(QuestSpawningEventsTest, ATownAttackStaysOpenWhileItsAttackersLive)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    Quest* quest = create("QuestEventTownAttack");
    ASSERT_NE(quest, nullptr);
    // Kept in a local so that the board can be asked for the quest at the end without reading from
    // the quest first.
    const int id = quest->id;
    EXPECT_EQ(quest->attackPosition.level, game->getTownLevel()) << "the edge of town";
    Actor* gate = Actor::cast(quest->mainActor.get());
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->getMonsterType()->getEntry(), type("MonsterTownAttackGate")->getEntry());
    EXPECT_TRUE(gate->isQuestMonster());
    // MinCount and MaxCount are both 2, so the size of a wave is fixed. The first wave is there as
    // soon as the quest is made, before any update.
    ASSERT_EQ(quest->countSpawnedAlive(true), 2) << "the first wave";
    for (SafePtr<Entity>& slot : quest->spawnedEntities) {
        const Actor* attacker = Actor::cast(slot.get());
        ASSERT_NE(attacker, nullptr);
        EXPECT_TRUE(attacker->isQuestMonster());
        EXPECT_FALSE(attacker->allowedToSleep());
        // Attackers stand five levels above the quest: a level 1 quest sends level 6 monsters.
        EXPECT_EQ(attacker->getLevel(), quest->level + 5);
    }
    // The first wave is already taken off: NumWaves 1 less the one that came leaves 0. No waves
    // left is therefore not enough to end the quest, as the next checks show.
    EXPECT_EQ(quest->wavesLeft, 0) << "one wave, and it came";

    // Several updates are run because completion is decided there; one that closed the quest too
    // early would show here.
    for (int tick = 0; tick < 3; ++tick)
        quest->update(0.05f, nullptr);
    EXPECT_FALSE(quest->isComplete()) << "its gate and attackers still stand";

    // The gate goes first and alone, to show that losing it does not end the attack while its
    // monsters live.
    game->removeEntity(gate, true);
    quest->update(0.05f, nullptr);
    EXPECT_FALSE(quest->isComplete()) << "the attackers still live";

    for (SafePtr<Entity>& slot : quest->spawnedEntities)
        if (Entity* attacker = slot.get())
            game->removeEntity(attacker, true);
    quest->update(0.05f, nullptr);
    // Asks the board whether it still holds this quest before the pointer is read again, since an
    // update may have ended it.
    ASSERT_EQ(game->questBoard.getQuest(id), quest);
    EXPECT_TRUE(quest->isComplete()) << "the town is saved";
}

// Follows three waves through their two ways of starting, a direct call and a timer that runs out
// in update(). The definition builds on the town attack and so keeps its two monsters a wave and
// its first wait of 30.
TEST_F(QuestSpawningEventsTest, InvasionWavesComeInTurnWithTheirWaitsAndNoFourth)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    outbox.sent.clear();
    Quest* quest = create("QuestEventSiegeOfThree");
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->mainActor.get(), nullptr) << "no portal";
    EXPECT_EQ(countLines("QuestInvasionWave"), 1);
    // Creating the quest brings the first of three waves, so two are left.
    EXPECT_EQ(quest->wavesLeft, 2);
    EXPECT_FLOAT_EQ(quest->waveTimeLeft, 30.0f) << "the first wait is the definition's own";
    // Called directly in place of waiting out the 30, so the shortened wait can be read straight
    // after.
    quest->startInvasionWave(false);
    EXPECT_EQ(quest->wavesLeft, 1);
    EXPECT_FLOAT_EQ(quest->waveTimeLeft, 15.0f) << "30 - 20, held at the least wait";
    // The third wave comes when its time runs out in the update.
    quest->waveTimeLeft = 0.01f;
    // A step of 0.05 is longer than the 0.01 left, so the timer runs out within this one update.
    quest->update(0.05f, nullptr);
    EXPECT_EQ(quest->wavesLeft, 0);
    EXPECT_EQ(countLines("QuestInvasionWave"), 3);
    // Three waves of two each. None of the earlier attackers has died or been dropped from the
    // list.
    EXPECT_EQ(quest->countSpawnedAlive(true), 6);
    // Far longer than the least wait of 15, so a wave still due would have come.
    quest->update(100.0f, nullptr);
    EXPECT_EQ(countLines("QuestInvasionWave"), 3) << "no fourth wave";
}

// Writes a world with two quests, spoils the definition name of the first in the bytes, and reads
// it back. A record's length depends on its quest type, so the reader has to step over the unknown
// one exactly for the second quest and the victory numbers behind it to come out right.
TEST_F(QuestSpawningEventsTest, ASavedQuestWhoseDefinitionIsGoneIsSkippedAndTheWorldReadsOn)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    // One record of each layout: the town attack's place, the plague's
    // victims, and the plain one.
    for (const char* kind : {"QuestEventTownAttack", "QuestEventPlague", "QuestEventHunt"}) {
        SCOPED_TRACE(kind);
        // Removes what the pass before read back, so each layout starts with an empty board.
        game->questBoard.deleteQuests();
        Quest* gone = nullptr;
        // The plague is built by hand so that its list of victims is surely filled, one for each
        // town person present. An empty list would not test stepping over the victims.
        if (std::string(kind) == "QuestEventPlague") {
            gone = bare(kind);
            for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
                if (Actor* npc = game->getContext().town.npc(slot)) {
                    QuestVictim victim;
                    victim.victim = npc;
                    victim.memberIndex = slot;
                    gone->victims.push_back(victim);
                }
            ASSERT_FALSE(gone->victims.empty());
            // The board takes the quest over here, so unlike the other bare quests it is not
            // deleted by the test.
            game->questBoard.addQuest(gone, nullptr);
        } else {
            gone = create(kind);
        }
        ASSERT_NE(gone, nullptr);
        gone->success = 7;
        Quest* kept = create("QuestEventBase");
        ASSERT_NE(kept, nullptr);
        // Both ids are copied now, because reading the world replaces the quests these pointers
        // lead to.
        const int keptSlot = kept->id;
        const int goneSlot = gone->id;
        // Marked values that would hardly come out of a misread file by chance.
        game->victory.questsSolved = 12345;
        game->victory.questsFailed = 678;
        game->victory.toughestKillName = "Mire Shambler";
        PackedData saved;
        ASSERT_TRUE(game->worldFile.writeWorld(saved));

        // The same file where the first quest names a definition the rules do not know.
        std::string bytes(reinterpret_cast<const char*>(saved.getData()), size_t(saved.size()));
        const std::string name(kind);
        std::string unknown = name;
        // Only the last letter changes, QuestEventHunt to QuestEventHun#, so the name keeps its
        // length and every byte behind it keeps its place.
        unknown.back() = '#';
        const size_t at = bytes.find(name);
        ASSERT_NE(at, std::string::npos);
        // Replaces the first place where the name occurs and leaves all others alone.
        bytes.replace(at, name.size(), unknown);
        PackedData edited;
        edited.writeBytes(bytes.data(), int(bytes.size()));
        // Writing leaves the position at the end, and reading has to start from the front.
        edited.rewind();

        // Wiped before reading, so the values checked below can have come from the file alone.
        game->victory.questsSolved = 0;
        game->victory.questsFailed = 0;
        game->victory.toughestKillName = "";
        CapturedLog log;
        ASSERT_TRUE(game->worldFile.readWorld(edited, "test.wld"));
        int skipped = 0;
        for (const String& line : log.warnings())
            skipped += line.find("no longer known") >= 0 ? 1 : 0;
        // One warning for one lost quest. A second would mean that the kept quest was skipped too.
        EXPECT_EQ(skipped, 1) << "the skip is told once";
        EXPECT_EQ(game->questBoard.getQuest(goneSlot), nullptr) << "its slot is left empty";
        Quest* read = game->questBoard.getQuest(keptSlot);
        ASSERT_NE(read, nullptr) << "the next record is read from its own start";
        // The slot alone proves little. The entry shows that the record was read as the quest it
        // was, and not from a shifted start.
        EXPECT_EQ(read->getEntry(), entry("QuestEventBase"));
        EXPECT_EQ(game->victory.questsSolved, 12345) << "what follows the quests reads on";
        EXPECT_EQ(game->victory.questsFailed, 678);
        EXPECT_EQ(game->victory.toughestKillName, String("Mire Shambler"));
    }
}

}  // namespace
}  // namespace quellmoor_test
