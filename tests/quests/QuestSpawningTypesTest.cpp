// What the NPC, object and event quests put into the world in a starter
// world: the person to rescue or deliver to, the renegade, the kidnapped
// town person, chests, traps and trigger objects, the new and wandering town
// people, the covenant events, and what a restored quest spawns again. Also
// the world's own quests: the arrival of a missing quest giver, the
// destroyed town, the epic quest, random events, and the quests the spawn
// system starts (rolled uniques and quest-start items).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Female NPCs throughout: no definition asks for a random gender.
const std::string spawnEntries = "\n" + huntEntry("QuestSpawnBase", 2, "None", R"(    MinHealth 0.5
    MaxHealth 0.5
)") + R"(
QuestSpawnRescue
{
    Base QuestSpawnBase
    QuestType RescueNpc
    NeedRandomNpcName 1
}
QuestSpawnDelivery
{
    Base QuestSpawnBase
    QuestType Delivery
    NeedRandomNpcName 1
}
QuestSpawnRenegade
{
    Base QuestSpawnBase
    QuestType Renegade
}
QuestSpawnTreasure
{
    Base QuestSpawnBase
    QuestType TreasureMap
    DefaultItem ChestPlain
}
QuestSpawnTrigger
{
    Base QuestSpawnBase
    QuestType Trigger
    TriggerObject ObjectTriggerLever
}
QuestSpawnTraps
{
    Base QuestSpawnBase
    QuestType Traps
    Count 3
}
QuestSpawnVendor
{
    Base QuestSpawnBase
    QuestType WanderingVendor
    NeedRandomNpcName 1
}
QuestSpawnNewNpc
{
    Base QuestSpawnBase
    QuestType NewNpc
}
QuestSpawnMonsterQuest
{
    Base QuestSpawnBase
    QuestType MonsterQuest
}
QuestSpawnKidnapping
{
    Base QuestSpawnBase
    QuestType Kidnapping
    MinHealth 0.1
    MaxHealth 0.1
}
QuestSpawnUseSkill
{
    Base QuestSpawnBase
    QuestType UseSkill
    DefaultMonster MonsterFenHound
    MaxDistance 1
    NotInTown 1
}
QuestSpawnCrystalGain
{
    Base QuestSpawnBase
    QuestType CrystalGain
    EventOnly 1
    MinPercentChange 0.1
    MaxPercentChange 0.1
    RandomEventChance 1
}
QuestSpawnCrystalLoss
{
    Base QuestSpawnCrystalGain
    QuestType CrystalLoss
    MinPercentChange 5
    MaxPercentChange 5
    RandomEventChance 0
}
QuestSpawnInfluenceGain
{
    Base QuestSpawnCrystalGain
    QuestType InfluenceGain
    RandomEventChance 0
}
QuestSpawnSpotted
{
    Base QuestSpawnBase
    QuestType UniqueMonsterSpotted
    DefaultMonster MonsterGorrowTheSunken
    MaxSyncTries 200
    BlocksGate 1
    NeedsGuard 1
}
QuestNewNpcApothecaryWait
{
    Base QuestSpawnBase
    DuplicatesAllowed 0
}
BaseQuestTownDestroyed
{
    Base QuestSpawnBase
}
QuestSpawnEpic
{
    Base QuestSpawnBase
    Epic 1
    RandomQuestChance 1
}
ArchetypeNpcRescueFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName RescueTest
    Male 0
}
ArchetypeNpcDeliveryFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName DeliveryTest
    Male 0
}
ArchetypeNpcRenegadeFemale
{
    Base ArchetypeTownsfolk
    ArchetypeName RenegadeTest
    CanGoRenegade 1
    CanBeHurt 1
    Male 0
}
ArchetypeNpcRenegadeMale
{
    Base ArchetypeNpcRenegadeFemale
    Male 1
}
ArchetypeTestWanderer
{
    Base ArchetypeTownsfolk
    ArchetypeName WandererTest
    NpcType VendorWandering
}
MonsterTestRescue
{
    Type MonsterType
    Archetype ArchetypeNpcRescueFemale
    Name "Lost Soul"
    MinLevel 1
    MaxLevel 40
}
MonsterTestDelivery
{
    Type MonsterType
    Archetype ArchetypeNpcDeliveryFemale
    Name "Receiver"
    MinLevel 1
    MaxLevel 40
}
MonsterTestRenegade
{
    Type MonsterType
    Archetype ArchetypeNpcRenegadeFemale
    Name "Renegade"
    MinLevel 1
    MaxLevel 40
}
MonsterTestRenegadeMale
{
    Base MonsterTestRenegade
    Archetype ArchetypeNpcRenegadeMale
}
MonsterTestWanderer
{
    Type MonsterType
    Archetype ArchetypeTestWanderer
    Name "Pedlar"
    MinLevel 1
    MaxLevel 40
}
)";

// A covenant of no one: the events only move its crystals and influence.
struct StandingCovenant : Covenant {
    // No leader is needed, since the covenant test sets the money and influence directly and reads
    // them back.
    Sentient* getLeader() override { return nullptr; }
};

// The fixture gives each test its own started world, so tests may empty the roster or rename
// tuning entries without touching one another. As a rule a bare() quest is spawned and deleted by
// its test, while a create() quest goes through the board, which keeps it.
class QuestSpawningTypesTest : public QuestWorldTest {
protected:
    // The entries are loaded with the world, before a test asks for a definition or a MonsterTest
    // type by name.
    void SetUp() override { startWorld(77u, spawnEntries.c_str(), 40); }

    // A town person standing in town; the starter world's own people come with its levels' objects.
    Actor* townsperson() const { return placeMonster("MonsterTownsfolk", 1, game->getTownLevel()); }

    // Turns an NPC type into its place in the roster. The tuning holds names, which are matched
    // against the enum; the first match counts and -1 means none. The arrival test renames these
    // entries, so there the result depends on when it is called.
    int rosterSlotOf(NpcType npcType) const
    {
        for (int slot = 0; slot < game->getTuning().npcTypes.count(); ++slot)
            if (npcTypeNames().nameToNum(game->getTuning().npcTypes[size_t(slot)], true) == npcType)
                return slot;
        return -1;
    }
};

// Each case creates one quest through the board and looks at the reference that its type fills:
// main actor, second actor, chest or trigger object. The quests are left standing, so later cases
// run in a world that already holds the earlier ones.
TEST_F(QuestSpawningTypesTest, EachTypePutsItsOwnEntityIntoTheWorldMarkedAsTheQuests)
{
    struct Case {
        const char* definition;
        // A failed ASSERT leaves this function alone, so the remaining cases still run.
        std::function<void(Quest&)> check;
    };
    const Case cases[] = {
        {"QuestSpawnRescue",
         [&](Quest& q) {
             Actor* npc = Actor::cast(q.mainActor.get());
             ASSERT_NE(npc, nullptr);
             // The quest asks for the archetype by type and gender, and MonsterTestRescue is the
             // entry above that carries ArchetypeNpcRescueFemale.
             EXPECT_EQ(npc->getMonsterType(), type("MonsterTestRescue")) << "the Rescue archetype of her gender";
             EXPECT_TRUE(npc->isQuestMonster());
             EXPECT_TRUE(npc->hasGivenUpChase()) << "made passive";
             EXPECT_EQ(npc->getNameSeed(), q.npcNameSeed);
             // Rounded up, as in 31 giving 32 / 2 = 16. Both bounds are 0.5, so no roll can shift
             // it.
             EXPECT_EQ(npc->health, (npc->maxHealth + 1) / 2) << "half health from the definition";
             EXPECT_EQ(npc->position.level, q.getLevelId());
         }},
        {"QuestSpawnDelivery",
         [&](Quest& q) {
             Actor* receiver = Actor::cast(q.secondActor.get());
             ASSERT_NE(receiver, nullptr);
             // A delivery has nobody at its start: the receiver is the second actor, and the main
             // one stays empty. Code that looks for the person of such a quest must ask for the
             // second.
             EXPECT_EQ(q.mainActor.get(), nullptr);
             EXPECT_EQ(receiver->getMonsterType(), type("MonsterTestDelivery"));
             EXPECT_TRUE(receiver->isQuestMonster());
             EXPECT_TRUE(receiver->hasGivenUpChase());
             // The receiver has a name seed of its own, apart from the npcNameSeed that a main
             // actor uses.
             EXPECT_EQ(receiver->getNameSeed(), q.secondNpcNameSeed) << "the second NPC's name";
         }},
        {"QuestSpawnTreasure",
         [&](Quest& q) {
             Chest* chest = Chest::cast(q.questChest.get());
             ASSERT_NE(chest, nullptr);
             EXPECT_EQ(chest->getEntry(), entry("ChestPlain"));
             EXPECT_TRUE(chest->questEntity);
             EXPECT_EQ(chest->position.level, q.getLevelId());
         }},
        {"QuestSpawnTrigger",
         [&](Quest& q) {
             Entity* lever = q.triggerObject.get();
             ASSERT_NE(lever, nullptr);
             EXPECT_EQ(lever->getEntry(), entry("ObjectTriggerLever"));
             EXPECT_TRUE(lever->questEntity);
             EXPECT_EQ(lever->position.level, q.getLevelId());
         }},
        {"QuestSpawnVendor",
         [&](Quest& q) {
             Actor* vendor = Actor::cast(q.mainActor.get());
             ASSERT_NE(vendor, nullptr);
             EXPECT_EQ(vendor->getNpcType(), NpcType::VendorWandering);
             EXPECT_TRUE(vendor->isQuestMonster());
             EXPECT_EQ(vendor->position.level, q.getLevelId()) << "out on the quest's level, not in town";
             // The home is set to the place of the spawn, so the vendor has no reason to walk off
             // to a house in town.
             EXPECT_EQ(vendor->getHomePosition().x, vendor->position.x) << "at home where it stands";
             EXPECT_EQ(vendor->getNameSeed(), q.npcNameSeed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        const int before = game->getEntityTable().count();
        Quest* quest = create(c.definition);
        ASSERT_NE(quest, nullptr);
        // At least one entity more, not exactly one, because a quest may bring others along with
        // its own.
        EXPECT_GT(game->getEntityTable().count(), before);
        c.check(*quest);
    }
}

// Spawns traps for a quest that is partly done, then writes and reads it to show that restoring
// marks the traps again without making new ones.
TEST_F(QuestSpawningTypesTest, TrapsAreMadeForTheOpenCountAndRestoredOnesAreOnlyMarked)
{
    Quest* quest = bare("QuestSpawnTraps");
    quest->targetCount = 3;
    // One of three is done, so two are open. Traps made for the full target would outnumber what
    // is left to do.
    quest->count = 1;
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    const int made = quest->countSpawnedAlive(true);
    ASSERT_GT(made, 0) << "the quest's level has traps to place";
    // An upper bound, so a level with room for a single trap passes as well.
    EXPECT_LE(made, 2) << "only the count still open";
    for (SafePtr<Entity>& trap : quest->spawnedEntities)
        if (trap.get()) {
            EXPECT_TRUE(trap->questEntity);
            // The mark is taken off before saving. If it is there again afterwards, then restoring
            // the quest put it back.
            trap->questEntity = false;
        }
    PackedData saved;
    quest->writeWorldData(saved);
    saved.rewind();
    // Taken after the first quest has placed its traps, so any growth would come from the restored
    // one.
    const int before = game->getEntityTable().count();
    Quest restored;
    // Reading runs the restored path of the spawn by itself; the test makes no call of
    // spawnEntities for this quest.
    ASSERT_TRUE(restored.readWorldData(QuestBase::recordVersion, saved));
    EXPECT_EQ(game->getEntityTable().count(), before) << "no trap is made again";
    for (SafePtr<Entity>& trap : restored.spawnedEntities) {
        // A reference that found no trap is passed over, since there is nothing to mark.
        if (trap.get()) {
            EXPECT_TRUE(trap->questEntity) << "the survivors carry the quest's mark again";
        }
    }
    delete quest;
}

// Reads a second quest from the record of the first while the world stays as it is. Both must then
// point at the very same entities, and the table must not grow.
TEST_F(QuestSpawningTypesTest, RestoredQuestsKeepTheirPeopleAndChestsAndMakeNoSecond)
{
    for (const char* name : {"QuestSpawnRescue", "QuestSpawnTreasure", "QuestSpawnTrigger"}) {
        SCOPED_TRACE(name);
        Quest* quest = create(name);
        ASSERT_NE(quest, nullptr);
        // A record finds its entities by the number they were saved under. These entities stay in
        // the world and are not read from a file, so their present number is entered as the saved
        // one.
        for (Entity* entity : {quest->mainActor.get(), quest->questChest.get(), quest->triggerObject.get()})
            if (entity)
                entity->savedNumber = entity->entityNumber;
        PackedData saved;
        quest->writeWorldData(saved);
        saved.rewind();
        const int before = game->getEntityTable().count();
        Quest restored;
        ASSERT_TRUE(restored.readWorldData(QuestBase::recordVersion, saved));
        EXPECT_EQ(game->getEntityTable().count(), before);
        // The same pointer is asked for, not a like one. A kind of quest that leaves one of the
        // three empty has to restore it empty too.
        EXPECT_EQ(restored.mainActor.get(), quest->mainActor.get());
        EXPECT_EQ(restored.questChest.get(), quest->questChest.get());
        EXPECT_EQ(restored.triggerObject.get(), quest->triggerObject.get());
    }
}

// Covers a renegade made from a town person, who is replaced, and one asked for about a beast,
// which is left alone while a stranger takes the part.
TEST_F(QuestSpawningTypesTest, ARenegadeTakesTheTownPersonsPlaceAndName)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    // The levels the player's arrival loads are built before the next tick,
    // as the program's frame does; a quest may pick any of them.
    World::instance()->finishLevelLoads();
    Actor* victim = townsperson();
    ASSERT_NE(victim, nullptr);
    // Name and model are copied now, because the person is gone by the time the later checks are
    // done.
    const uint32_t victimName = victim->getNameSeed();
    const String victimModel = victim->getModelFile();
    // A safe pointer turns null when its entity is removed, so the person's leaving can be seen
    // without touching freed memory.
    const SafePtr<Entity> person = victim;
    Quest* quest = game->questBoard.createQuestAbout(entry("QuestSpawnRenegade"), victim, nullptr);
    ASSERT_NE(quest, nullptr);
    Actor* renegade = Actor::cast(quest->mainActor.get());
    ASSERT_NE(renegade, nullptr);
    ASSERT_NE(renegade->getArchetype(), nullptr);
    EXPECT_TRUE(renegade->getArchetype()->CanGoRenegade) << "a renegade of the person's gender";
    EXPECT_TRUE(renegade->isQuestMonster());
    EXPECT_EQ(renegade->getNameSeed(), victimName) << "it wears the person's name";
    EXPECT_EQ(renegade->getModelFile(), victimModel);
    // The person is not removed at once but through the event queue. Without this run the victim
    // would still stand beside the renegade.
    game->eventQueue().run(0.1f);
    EXPECT_EQ(person.get(), nullptr) << "the person left the town";

    // A subject that is no town person gives no renegade.
    Actor* beast = Actor::create(type("MonsterMireShambler"), 1, false);
    ASSERT_TRUE(beast->placeInWorld(World::instance()->getRandomOpenPosition(wildLevel()), false));
    const SafePtr<Entity> beastRef = beast;
    Quest* other = game->questBoard.createQuestAbout(entry("QuestSpawnRenegade"), beast, nullptr);
    ASSERT_NE(other, nullptr) << "a new renegade stands in without a victim";
    ASSERT_NE(other->mainActor.get(), nullptr);
    // The stranger has a name seed of its own, so nothing was taken over from the beast.
    EXPECT_NE(Actor::cast(other->mainActor.get())->getNameSeed(), beast->getNameSeed());
    // The same run of the queue that took the town person away has to leave the beast, which shows
    // that no removal was queued for it.
    game->eventQueue().run(0.1f);
    EXPECT_NE(beastRef.get(), nullptr) << "the beast stays";
}

TEST_F(QuestSpawningTypesTest, AKidnappedTownPersonIsHeldOnTheQuestLevelBesideItsKidnapper)
{
    const int slot = rosterSlotOf(NpcType::VendorBasic);
    Actor* npc = game->getContext().town.npc(slot);
    ASSERT_NE(npc, nullptr);
    Quest* quest = bare("QuestSpawnKidnapping");
    quest->subjectIndex = slot;
    // The kidnapper is made from the quest's monster type, so it is set before the spawn.
    quest->setMonsterType(type("MonsterFenHound"));
    const int before = game->getEntityTable().count();
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    EXPECT_FALSE(quest->cancelled);
    // The town person is moved, not copied: the quest holds the same actor that stood in the
    // roster.
    EXPECT_EQ(quest->mainActor.get(), npc);
    EXPECT_EQ(npc->position.level, quest->getLevelId());
    EXPECT_TRUE(npc->flags & EntityFlags::HeldByQuest);
    EXPECT_TRUE(npc->isQuestMonster());
    EXPECT_TRUE(npc->hasGivenUpChase());
    // Rounded up: a maximum of 45 allows 54 / 10 = 5. It is an upper bound, so a person who had
    // less already also passes.
    EXPECT_LE(npc->health, (npc->maxHealth + 9) / 10) << "lowered to a tenth";
    // The victim was in the table before and adds nothing, so the one new entity is the kidnapper.
    EXPECT_EQ(game->getEntityTable().count(), before + 1) << "the kidnapper";
    delete quest;
}

TEST_F(QuestSpawningTypesTest, AMonsterQuestTakesGoalOnesMonsterPeacefulAndNotSolid)
{
    Quest* quest = bare("QuestSpawnMonsterQuest");
    // The monster is read from the second goal, so the list needs two entries; the first one is
    // left as it was made.
    quest->goals.resize(2);
    quest->goals[1].monsterType = type("MonsterMireShambler");
    quest->goals[1].targetCount = 1;
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    Actor* actor = Actor::cast(quest->mainActor.get());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->getMonsterType()->getEntry(), type("MonsterMireShambler")->getEntry());
    EXPECT_TRUE(actor->isQuestMonster());
    EXPECT_TRUE(actor->peaceful);
    // Not solid, so the actor cannot block anybody's way, and peaceful, so it starts no fight.
    EXPECT_FALSE(actor->solid);
    // Enums are compared by their order. The rarity may be rolled, and the check sets a ceiling
    // for it and not one value.
    EXPECT_LE(int(actor->getRarity()), int(MonsterRarity::VeryRare));
    delete quest;
}

// The quest picks an empty roster slot by itself, so the test makes sure that just one is left: it
// removes the vendor and fills every other gap.
TEST_F(QuestSpawningTypesTest, ANewNpcFillsAnEmptyRosterSlotAndIsAnnounced)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    const int slot = rosterSlotOf(NpcType::VendorBasic);
    Actor* old = game->getContext().town.npc(slot);
    ASSERT_NE(old, nullptr);
    game->removeEntity(old, true);
    // Every other slot holds somebody, so the vendor's is the one left empty.
    Actor* stand = townsperson();
    ASSERT_NE(stand, nullptr);
    for (int other = 0; other < game->getTuning().npcTypes.count(); ++other) {
        if (game->getContext().town.slotCount() <= other)
            game->townNpcs.resize(size_t(other + 1));
        if (other != slot && !game->getContext().town.npc(other))
            game->townNpcs[size_t(other)] = stand;
    }
    // Cleared late, so that nothing sent while the roster was prepared counts as the announcement.
    outbox.sent.clear();
    Quest* quest = bare("QuestSpawnNewNpc");
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    Actor* npc = game->getContext().town.npc(slot);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(quest->mainActor.get(), npc);
    EXPECT_EQ(npc->getNpcType(), NpcType::VendorBasic);
    EXPECT_EQ(countLines("QuestAnnounceNewNpc"), 1);
    delete quest;
}

// Covenants start with equal holdings, so the average is known, whichever covenant is drawn. Sums
// over all of them show how much moved, and the count of emptied ones shows that the loss struck
// one alone.
TEST_F(QuestSpawningTypesTest, CovenantEventsMoveCrystalsAndInfluenceAndSayHowMuch)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    // Beside the world's own covenants, when the rules use them.
    const int worldCovenants = game->getCovenants().count();
    for (int i = 0; i < 2; ++i)
        game->getCovenants().add(new StandingCovenant);
    ASSERT_EQ(game->getCovenants().count(), worldCovenants + 2);
    for (int i = 0; i < game->getCovenants().count(); ++i)
        game->getCovenants().get(i)->stats.setStat(int(CovenantStat::Money), 1000);
    outbox.sent.clear();
    // The draw goes by RandomEventChance. The gain has 1, and the two definitions built on it set
    // theirs back to 0, so they stay out of the draw and are created by name below.
    EXPECT_EQ(game->questBoard.createEvent(), nullptr) << "an event-only definition leaves no quest";
    int total = 0;
    for (int i = 0; i < game->getCovenants().count(); ++i)
        total += game->getCovenants().get(i)->stats.getStat(int(CovenantStat::Money));
    // Each covenant holds 1000, so the average is 1000 and the gain 0.1 of it is 100. With three
    // covenants the total goes from 3000 to 3100.
    EXPECT_EQ(total, 1000 * game->getCovenants().count() + 100) << "a tenth of the average, rounded";
    EXPECT_EQ(countLines("QuestAnnounceCrystalGain"), 1);

    // A loss takes at most what the covenant holds.
    EXPECT_EQ(create("QuestSpawnCrystalLoss"), nullptr);
    int emptied = 0;
    for (int i = 0; i < game->getCovenants().count(); ++i)
        emptied += game->getCovenants().get(i)->stats.getStat(int(CovenantStat::Money)) == 0 ? 1 : 0;
    EXPECT_EQ(emptied, 1);
    EXPECT_EQ(countLines("QuestAnnounceCrystalLoss"), 1);

    // Influence comes as a share of the average; none held means none to gain.
    for (int i = 0; i < game->getCovenants().count(); ++i)
        game->getCovenants().get(i)->getInfluenceParts().add(CovenantInfluenceComponent::World, 200);
    int before = 0;
    for (int i = 0; i < game->getCovenants().count(); ++i)
        before += game->getCovenants().get(i)->getInfluence();
    EXPECT_EQ(create("QuestSpawnInfluenceGain"), nullptr);
    int after = 0;
    for (int i = 0; i < game->getCovenants().count(); ++i)
        after += game->getCovenants().get(i)->getInfluence();
    // With 200 in each covenant the average is 200, and a tenth of it, 20, goes to one of them.
    EXPECT_EQ(after, before + 20);
    EXPECT_EQ(countLines("QuestAnnounceInfluenceGain"), 1);
}

// The definition sets NotInTown, so the same quest is spawned twice: first with the player in
// town, where nothing may come, then out in the wild.
TEST_F(QuestSpawningTypesTest, AUseSkillMonsterComesOnlyOutOfTownAndLeavesAgain)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    // The first half proves nothing unless the player really stands in town.
    ASSERT_EQ(player->position.level, game->getTownLevel());
    Quest* quest = bare("QuestSpawnUseSkill");
    int before = game->getEntityTable().count();
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    EXPECT_EQ(game->getEntityTable().count(), before) << "nothing in town";

    player->warpTo(World::instance()->getRandomOpenPosition(wildLevel()));
    // Counted again after the warp, so that anything the move itself brings into the world is not
    // taken for the monster.
    before = game->getEntityTable().count();
    const int queued = game->eventQueue().count();
    quest->spawnEntities(false, nullptr, nullptr, nullptr);
    EXPECT_EQ(game->getEntityTable().count(), before + 1);
    // The monster's removal is queued in the same call that makes it, so it leaves again without
    // the quest having to remember it.
    EXPECT_EQ(game->eventQueue().count(), queued + 1) << "its removal is on its way";
    delete quest;
}

TEST_F(QuestSpawningTypesTest, AUniqueThatBlocksTheGateWaitsAtTheEntryWithItsGuards)
{
    Player* player = joinInWild();
    ASSERT_NE(player, nullptr);
    // Levels started by the player's arrival are finished first, since the quest needs a built
    // level to place its unique on.
    World::instance()->finishLevelLoads();
    Quest* quest = create("QuestSpawnSpotted");
    ASSERT_NE(quest, nullptr);
    Actor* unique = Actor::cast(quest->mainActor.get());
    ASSERT_NE(unique, nullptr);
    // A level need not have a gate, and without one there is no distance to check.
    if (Entity* gate = game->getSpatial().getLevelGate(quest->getLevelId())) {
        EXPECT_LT(unique->position.getDistanceTo(gate->position), 16.0f) << "near the level's gate";
    }
    EXPECT_EQ(unique->getHomePosition().x, unique->position.x);
    // -1 stands for no block waiting. Any other value would mean that the guards are still owed.
    EXPECT_EQ(quest->pendingGuardBlock, -1) << "its block's guards came with it";
    int levelIndex = -1, block = -1;
    World::getBlockIndex(unique->position, levelIndex, block);
    // The block counts as spawned once its guards are there, so it is not due to be filled a
    // second time when a player comes near.
    EXPECT_TRUE(game->getLevelData(levelIndex)->hasBeenSpawned(block));
}

// The scheduler is run twice, once with the apothecary at her post and once without.
// adventureBegun is off throughout, so the arrival does not wait for the adventure.
TEST_F(QuestSpawningTypesTest, AMissingQuestGiverGetsItsArrivalQuestEvenBeforeTheAdventure)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    game->adventureBegun = false;
    // The starter town has no house for an apothecary: the vendor's post, which it has, becomes hers.
    const int slot = rosterSlotOf(NpcType::VendorBasic);
    ASSERT_NE(game->getContext().town.npc(slot), nullptr);
    // The order matters. The real apothecary's slot gives up its name first; with two slots of
    // that name, the lookup would return whichever comes first and might rename the wrong one.
    game->getTuning().npcTypes[size_t(rosterSlotOf(NpcType::Apothecary))] = "Tutor";
    game->getTuning().npcTypes[size_t(slot)] = "Apothecary";
    auto runTimer = [&] {
        // A timer started at 0 has run out by the next step of 0.1, so the scheduler acts in this
        // call.
        game->questBoard.schedule.newQuestTimer.start(0.0f);
        game->questBoard.updateQuestScheduler(0.1f);
    };
    // Counts by definition, because the scheduler is free to add other quests on the same run.
    // Empty slots give null and add 0.
    auto arrivals = [&] {
        int n = 0;
        for (int i = 0; i < game->questBoard.getQuestSlotCount(); ++i)
            n += game->questBoard.getQuest(i) &&
                 game->questBoard.getQuest(i)->getEntry() == entry("QuestNewNpcApothecaryWait");
        return n;
    };
    runTimer();
    EXPECT_EQ(arrivals(), 0) << "the apothecary is there";
    // Whoever fills the renamed slot is the apothecary as far as the roster goes, so removing that
    // actor makes her missing.
    game->removeEntity(game->getContext().town.npc(slot), true);
    runTimer();
    EXPECT_EQ(arrivals(), 1);
}

// Tries both sides of the limit: two living people count as a destroyed town and three do not.
TEST_F(QuestSpawningTypesTest, ATownWithTwoPeopleLeftStartsWithItsDestroyedTownQuestAlone)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    auto fillRoster = [&](int living) {
        // Slots below the wanted number get a new person each and the rest are emptied. The roster
        // must have at least that many slots, which the assert on the living count confirms.
        for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
            game->townNpcs[size_t(slot)] = slot < living ? townsperson() : nullptr;
    };
    struct Case {
        int living;
        bool destroyed;
    } cases[] = {{2, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.living);
        // The quests of the first case would otherwise be counted in the second.
        game->questBoard.deleteQuests();
        fillRoster(c.living);
        ASSERT_EQ(game->getContext().questHost.countLivingTownNpcs(), c.living);
        game->questBoard.createInitialQuests();
        int quests = 0, destroyed = 0;
        for (int i = 0; i < game->questBoard.getQuestSlotCount(); ++i)
            if (const Quest* quest = game->questBoard.getQuest(i)) {
                ++quests;
                // The comparison adds 1 for a match and 0 otherwise.
                destroyed += quest->getEntry() == entry("BaseQuestTownDestroyed");
            }
        EXPECT_EQ(destroyed, c.destroyed ? 1 : 0);
        if (c.destroyed)
            EXPECT_EQ(quests, 1) << "no other initial quest";
        else
            EXPECT_GT(quests, 1);
    }
}

TEST_F(QuestSpawningTypesTest, TheInitialQuestsEndWithAnEpicQuestAboveTheOthers)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    // Enough town people that the town does not count as destroyed.
    for (int slot = 0; slot < 3 && slot < game->getContext().town.slotCount(); ++slot)
        game->townNpcs[size_t(slot)] = townsperson();
    game->questBoard.createInitialQuests();
    // Both start below any level, so if no epic quest is made, highestEpic stays at -1 and the
    // first check fails.
    int highest = -1, highestEpic = -1;
    for (int i = 0; i < game->questBoard.getQuestSlotCount(); ++i)
        if (const Quest* quest = game->questBoard.getQuest(i)) {
            highest = std::max(highest, quest->level);
            if (quest->definition->Epic)
                highestEpic = std::max(highestEpic, quest->level);
        }
    EXPECT_GE(highestEpic, 1) << "an epic quest was made";
    // highest takes in the epic quests too, so the two are equal exactly when no other quest
    // stands above the highest epic one. One of the same level is allowed.
    EXPECT_EQ(highestEpic, highest) << "no quest of the world stands above it";
}

// The spawn system hands over each spawned monster along with the type it was asked for. A
// difference between the two is what marks a rolled unique, so the test passes a plain type first
// and the unique's own type last.
TEST_F(QuestSpawningTypesTest, ARolledUniqueGetsItsQuestOnceAndASecondOfItsKindIsRemoved)
{
    ASSERT_NE(join(World::instance()->playerGatePosition), nullptr);
    MonsterType* unique = type("MonsterGorrowTheSunken");
    ASSERT_NE(unique, nullptr);
    const Position place = World::instance()->getRandomOpenPosition(wildLevel());
    Actor* first = Actor::create(unique, 5, false);
    ASSERT_TRUE(first->placeInWorld(place, false));
    // Asked for a mire shambler and got the unique, so this one was rolled and is given a quest
    // that points at it.
    game->questBoard.handleSpawnedMonster(first, type("MonsterMireShambler"));
    ASSERT_EQ(game->questBoard.getQuestSlotCount(), 1);
    ASSERT_NE(game->questBoard.getQuest(0), nullptr);
    EXPECT_EQ(game->questBoard.getQuest(0)->getType(), QuestType::UniqueMonsterSpotted);
    EXPECT_EQ(game->questBoard.getQuest(0)->mainActor.get(), first);

    Actor* second = Actor::create(unique, 5, false);
    ASSERT_TRUE(second->placeInWorld(place, false));
    // The second unique is not deleted inside the call but queued for removal, so the length of
    // the queue shows it and the pointer may still be used below.
    const int queued = game->eventQueue().count();
    game->questBoard.handleSpawnedMonster(second, type("MonsterMireShambler"));
    EXPECT_EQ(game->questBoard.getQuestSlotCount(), 1) << "no second quest";
    EXPECT_EQ(game->eventQueue().count(), queued + 1) << "the second is sent away";
    // Asked for by name, a unique is no roll of the dice and nothing happens.
    game->questBoard.handleSpawnedMonster(second, unique);
    EXPECT_EQ(game->eventQueue().count(), queued + 1);
}

// The return value says whether the item is used up: true for a quest that started and also for an
// unknown name, false when the player has no room for another quest.
TEST_F(QuestSpawningTypesTest, AQuestStartItemStartsItsQuestAtItsLevelOrSaysWhyNot)
{
    Player* player = join(World::instance()->playerGatePosition);
    ASSERT_NE(player, nullptr);
    Item item;
    item.questName = "QuestSpawnBase";
    item.count = 3;
    EXPECT_TRUE(game->startItemQuest(player, &item));
    ASSERT_NE(game->questBoard.getQuest(0), nullptr);
    // The player holds the new quest at once, without having to take it from anyone.
    EXPECT_TRUE(game->questBoard.isQuestHeld(0));

    outbox.sent.clear();
    item.questName = "NoSuchQuest";
    EXPECT_TRUE(game->startItemQuest(player, &item)) << "the item is used up all the same";
    EXPECT_EQ(countLines("ItemQuestStartBad"), 1);

    // Fills the free records so that no slot is left. A level and the id of a known definition are
    // entered in each, while records already in use keep their quest.
    for (QuestRecord& record : player->quests)
        if (!record.isValid())
            record.level = 1, record.definitionId = entry("QuestSpawnBase")->getId();
    outbox.sent.clear();
    item.questName = "QuestSpawnBase";
    // The name is good this time, so the refusal can come from the full list alone. The item is
    // kept and can be tried again later.
    EXPECT_FALSE(game->startItemQuest(player, &item));
    EXPECT_EQ(countLines("FullQuestSlots"), 1);
}

}  // namespace
}  // namespace quellmoor_test
