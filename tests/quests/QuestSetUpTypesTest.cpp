// What the quests that change the world around them are about: wars and
// truces between factions, quarrels between monsters, meetings, uprisings,
// revenge, plagues, town attacks, thieves, evidence and fallen heroes; each
// set up from the world as it stands, or cancelled quietly when the world
// cannot give it what it needs. Also a war that ends when its factions make
// peace, and a quest's world modifier taken off when the quest is done.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Player.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/PersistentPlayerList.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/quests/QuestDefinitionTexts.h"
#include "tests/quests/QuestWorld.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

#include "covenants/Covenant.h"

namespace quellmoor_test {
namespace {

// A third faction and two monsters that may rise up, each with a unique of its
// own; the quests' level band of 3 keeps the starter unique (level 10) out.
const std::string setUpEntries = R"(
TestStone
{
    Type Faction
    Name "Stoneborn"
    DefaultReputation 50
}
ArchetypeTestGolem
{
    Base ArchetypeFenHound
    ArchetypeName TestGolem
    FactionName TestStone
    CanHaveUprising 1
    CanBeQuestGoal 1
    QuestItemName TestGolemHeart
}
ArchetypeTestRebel
{
    Base ArchetypeMireShambler
    ArchetypeName TestRebel
    CanHaveUprising 1
    CanGiveMonsterQuest 1
}
MonsterTestGolem
{
    Base MonsterFenHound
    Archetype ArchetypeTestGolem
    Name "Golem"
    PluralName "Golems"
    MinLevel 1
    MaxLevel 30
    UniqueVersion MonsterTestGolemKing
}
MonsterTestGolemKing
{
    Base MonsterTestGolem
    Name "Golem King"
    Rarity Unique
    MinLevel 1
    MaxLevel 5
}
MonsterTestShamblerKing
{
    Base MonsterMireShambler
    Archetype ArchetypeTestRebel
    Name "Shambler King"
    Rarity Unique
    MinLevel 1
    MaxLevel 5
}
TestModifierGloom
{
    Type WorldModifier
    Name "Gloom"
    MaxCopiesOfSelf 1
    ModifiedNumberMultRespawnTime 0.5
}
QuestSetBase
{
    Type Quest
    QuestType KillMonsters
    Count 1
    HasWorldLevel 1
    DuplicatesAllowed 1
)" + unclaimedKeys() + R"(    MinLevelChange 0
    MaxLevelChange 0
    MaxSyncTries 50
    ReputationMult 1
    MinCount 2
    MaxCount 2
}
QuestSetHunt
{
    Base QuestSetBase
}
QuestSetSpotted
{
    Base QuestSetBase
    QuestType UniqueMonsterSpotted
}
QuestSetFallen
{
    Base QuestSetSpotted
    FallenHero 1
}
QuestSetWar
{
    Base QuestSetBase
    QuestType War
}
QuestSetWarOnce
{
    Base QuestSetWar
    DuplicatesAllowed 0
    NoDuplicatesOfSameType 1
}
QuestSetTruce
{
    Base QuestSetBase
    QuestType Truce
}
QuestSetQuarrel
{
    Base QuestSetBase
    QuestType MonsterQuest
}
QuestSetOwnKind
{
    Base QuestSetQuarrel
    OwnKind 1
}
QuestSetMeeting
{
    Base QuestSetBase
    QuestType Meeting
}
QuestSetCrowdedMeeting
{
    Base QuestSetMeeting
    MinCount 3
    MaxCount 3
}
QuestSetGolemUprising
{
    Base QuestSetBase
    QuestType Uprising
    DefaultMonster MonsterTestGolem
}
QuestSetHoundUprising
{
    Base QuestSetBase
    QuestType Uprising
    DefaultMonster MonsterFenHound
}
QuestSetBarbarians
{
    Base QuestSetBase
    QuestType WarAgainstBarbarians
}
QuestSetRevenge
{
    Base QuestSetBase
    QuestType Revenge
    TextList QuestSetTextHer
    TextList QuestSetTextHim
}
QuestSetGhost
{
    Base QuestSetBase
    QuestType GhostRevenge
}
QuestSetGolemAttack
{
    Base QuestSetBase
    QuestType TownAttack
    DefaultMonster MonsterTestGolem
}
QuestSetTraderAttack
{
    Base QuestSetBase
    QuestType TownAttack
    DefaultMonster MonsterPeatTrader
}
QuestSetAttack
{
    Base QuestSetBase
    QuestType TownAttack
}
QuestSetPlague
{
    Base QuestSetBase
    QuestType Plague
    SyncVictim 1
    StatusEffect StatusEffectBasicPoison
    SpecificHappinessChange -5
}
QuestSetSpreadPlague
{
    Base QuestSetPlague
    SyncVictim 0
}
QuestSetThief
{
    Base QuestSetBase
    QuestType Thief
}
QuestSetEvidence
{
    Base QuestSetBase
    QuestType Evidence
    NeedVictim 1
}
QuestSetGloom
{
    Base QuestSetBase
    WorldModifier TestModifierGloom
}
)";

// Fixture whose tests mostly drive setUp by hand on quests that never reach the quest board, so a
// cancelled quest can still be inspected afterwards. Those bare quests live in owned, the faction
// state sits in the shared FactionSystem, and news for players is read from the outbox. Tests that
// need a quest really started go through create instead, which gives back null when the quest is
// refused.
class QuestSetUpTypesTest : public QuestWorldTest {
protected:
    // The order matters: startWorld brings in the extra entries above, and resetFactions works
    // through the pointer fetched just before it.
    void SetUp() override
    {
        startWorld(7u, setUpEntries.c_str(), 41);
        factions = FactionSystem::instance();
        resetFactions();
        // Two townspeople besides the stall keeper, for the quests about a person of the town.
        for (int i = 0; i < 2; ++i) {
            // Each pass appends its own type and passes count() - 1, the index of the entry just
            // pushed, so each person is tied to a type of their own.
            game->getTuning().npcTypes.push_back("Normal");
            game->getWorldCreation().createTownNpc(game->getTuning().npcTypes.count() - 1, type("MonsterTownsfolk"));
        }
        // Lines sent while the world started must not count, because the tests look for exact
        // counts and for silence.
        outbox.sent.clear();
    }
    void TearDown() override
    {
        // The bare quests go first, while the world they point into still stands; the base class
        // takes down what it set up after that.
        owned.clear();
        QuestWorldTest::TearDown();
    }

    // The factions as the database gives them, every one free to go to war.
    void resetFactions()
    {
        // The reload must come before the flag is set, since it puts the factions back to their
        // entries and would undo the change. With every faction free to go to war, a war that is
        // refused in a test is refused for the reason that test arranged.
        factions->reloadFactions();
        for (int i = 0; i < factions->getFactionCount(); ++i)
            factions->getFaction(i)->canGoToWar = true;
    }

    // Goes from monster type to faction name to index, so tests can name a faction by a monster
    // belonging to it. The large table test checks that its three indices are not negative before
    // using them as arguments.
    int faction(const char* typeName) const { return factions->getFactionIndex(type(typeName)->getFactionName()); }

    // A quest of the definition at level 3, kept by the test; nothing of its start runs.
    Quest* bare(const char* name)
    {
        // The vector may move its unique_ptrs as it grows, but the quests themselves stay put, so
        // a pointer returned here holds until TearDown. That lets a test keep a parent while it
        // makes many more quests.
        owned.emplace_back(QuestWorldTest::bare(name, 3));
        return owned.back().get();
    }

    // A parent quest with the goal types given.
    Quest* parentWithGoals(const char* name, const char* first, const char* second)
    {
        Quest* parent = bare(name);
        // Cleared first so that the parent has exactly the two goals added below, in the order
        // given. The order carries meaning for the types that grow out of it: a quarrel hunts the
        // first kind and has the second one ask.
        parent->goals.clear();
        for (const char* goalType : {first, second}) {
            QuestGoal goal;
            goal.targetCount = 1;
            goal.monsterType = type(goalType);
            parent->goals.push_back(goal);
        }
        // The parent never runs its own setUp, so its monster type is set by hand to agree with
        // its first goal.
        parent->setMonsterType(type(first));
        return parent;
    }

    Actor* townPerson(int skip = 0)
    {
        // Only living people who are not vendors count towards skip, because the decrement stands
        // last in the chain of conditions. With skip 1, the first such person compares 1 with 0
        // and lowers it, and the second compares 0 with 0 and is returned. The answer depends on
        // who is alive: once person 0 dies, the former person 1 is returned for 0. Null comes back
        // when there are too few.
        for (int i = 0; i < game->getContext().town.slotCount(); ++i)
            if (Actor* npc = game->getContext().town.npc(i); npc && npc->isAlive() && !Vendor::cast(npc) && skip-- == 0)
                return npc;
        return nullptr;
    }

    Vendor* townVendor()
    {
        // Unlike townPerson, this does not ask whether the vendor is alive, so a dead vendor is
        // still found.
        for (int i = 0; i < game->getContext().town.slotCount(); ++i)
            if (Vendor* vendor = Vendor::cast(game->getContext().town.npc(i)))
                return vendor;
        return nullptr;
    }

    // Monsters are placed on the wild level; the row about a monster leading an uprising counts on
    // this when it expects the quest to move to wildLevel().
    static Actor* spawn(const char* typeName) { return placeMonster(typeName, 3, wildLevel()); }

    // A hardcore hero with a rare sword in its bag falls to a monster of the type.
    void heroFallsTo(const char* killerType)
    {
        // A failed ASSERT in this helper only leaves the helper, not the test that called it, so
        // the caller's own checks on the fallen hero have to catch the rest.
        Player* hero = join();
        ASSERT_NE(hero, nullptr);
        hero->setPlayerFlag(PlayerFlag::Hardcore, true);
        auto* sword = new Item;
        sword->setEntry(entry("Sword2-Fine"));
        ASSERT_TRUE(SpawnSystem::instance()->finishItem(sword, ItemRarity::Rare, 5));
        // The slot is emptied before the sword goes in, so the sword never lands on top of
        // something the hero already carried there.
        hero->getInventory()->deleteItem(1, 5);
        hero->getInventory()->setItem(1, 5, sword);
        // The hero is entered in the list of the fallen directly, with a freshly placed monster as
        // the killer; no fight is played out.
        PersistentPlayerList::instance()->addFallenPlayer(hero, spawn(killerType));
    }

    // Hides the base class's join so that each player in these tests enters at the world's gate.
    Player* join() { return QuestWorldTest::join(World::instance()->playerGatePosition); }

    std::string lineWith(const char* text) const
    {
        // Gives a copy of the first line holding the text, which stays valid after the outbox is
        // cleared. Without a match it is empty, so a search in it finds nothing and the failing
        // expectation prints an empty line.
        for (const SimOutbox::Sent& sent : outbox.sent)
            if (std::string(sent.line.c_str()).find(text) != std::string::npos)
                return sent.line.c_str();
        return {};
    }

    // Borrowed from the singleton in SetUp, never freed here.
    FactionSystem* factions = nullptr;
    // Keeps the bare quests alive for the whole test, parents included, since a child's setUp
    // reads its parent.
    std::vector<std::unique_ptr<Quest>> owned;
};

MonsterType* goalType(const Quest& quest, int i)
{
    return quest.getGoalMonsterType(i);
}

// Each row prepares the world, sets the quest up under the parent and subjects
// it names, and either checks what the quest took or expects it cancelled.
struct SetUpCase {
    // Printed with any failure of the row through SCOPED_TRACE, so it should say what the row
    // expects.
    const char* what;
    const char* definition;
    // Parent, subject and second come in as references to null pointers, so a row replaces just
    // those it needs and leaves the others null. When the whole function is null, the quest is set
    // up with no parent and no subjects.
    std::function<void(Quest& quest, Quest*& parent, Entity*& subject, Entity*& second)> prepare;
    std::function<void(Quest& quest)> check;  // null: the quest is cancelled
};

// The rows share one world and run from top to bottom. Only the factions and the outbox are reset
// between them; players who joined, flags on townspeople and the dead all carry over. The stall is
// unstocked only until the truce row brings in the first player, and the spreading plague needs
// that same player, so moving a row can change what another one sees.
TEST_F(QuestSetUpTypesTest, EachTypeTakesWhatTheWorldOffersOrCancels)
{
    const int wilds = faction("MonsterFenHound");
    const int drowned = faction("MonsterMireShambler");
    const int stone = faction("MonsterTestGolem");
    // Checked once up front, together with the vendor and two townspeople, because the rows use
    // them without looking again.
    ASSERT_TRUE(wilds >= 0 && drowned >= 0 && stone >= 0);
    ASSERT_NE(townVendor(), nullptr);
    ASSERT_NE(townPerson(1), nullptr);
    auto meetingParent = [&](Quest*& parent) {
        parent = parentWithGoals("QuestSetMeeting", "MonsterFenHound", "MonsterMireShambler");
    };
    // The quest stays on its level of band 3, whose monster lists gain the golems,
    // while its own band moves up to 25, where golems are the only kind.
    auto listGolemsOn = [&](Quest& quest) {
        // The level is found through the quest while it still has band 3, before its band is
        // raised below.
        Level* level = World::instance()->getLevel(quest.getLevelId());
        ASSERT_NE(level, nullptr);
        level->monsterTypes.push_back(type("MonsterTestGolem"));
        // Golems range from level 1 to 30 and so cover 25, while the golem king ends at 5 and
        // cannot be taken at that height.
        quest.level = 25;
    };
    const SetUpCase cases[] = {
        // First, while no player has ever come to the stall.
        {"a vendor no customer has stocked has nothing to steal", "QuestSetThief", nullptr, nullptr},
        {"a war between the parties of a meeting breaks out at once", "QuestSetWar",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) { meetingParent(parent); },
         [&](Quest& quest) {
             EXPECT_EQ(goalType(quest, 0), type("MonsterFenHound"));
             EXPECT_EQ(goalType(quest, 1), type("MonsterMireShambler"));
             // Both sides of a war are to be hunted, unlike a quarrel, where the second goal keeps
             // a count of 0.
             EXPECT_EQ(quest.goals[1].targetCount, 1);
             // The quest was only set up, never started or updated, so setUp itself must have
             // declared the war.
             EXPECT_TRUE(factions->areAtWar(wilds, drowned));
         }},
        {"factions that dislike each other never go to war", "QuestSetWar",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             meetingParent(parent);
             // Lowered in one direction only, from the hounds' faction towards the other; one
             // side's dislike is enough to stop the war even though the two are at peace.
             factions->setFactionReputation(wilds, drowned, 30.0f);
         },
         nullptr},
        {"two kinds of one faction have no war", "QuestSetWar",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = parentWithGoals("QuestSetMeeting", "MonsterFenHound", "MonsterMarshWisp");
         },
         nullptr},
        {"factions already at war start no second war", "QuestSetWar",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             meetingParent(parent);
             // Declared before setUp runs, so the pair given by the parent is already taken and
             // the quest has no other to fall back on.
             factions->declareWar(wilds, drowned);
         },
         nullptr},
        {"a unique's side fights as its ordinary kind", "QuestSetWar",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             // The golem king's entry has MonsterTestGolem as its Base, and that ordinary kind is
             // what the goal must hold. The shambler king stands in the same relation to
             // MonsterMireShambler in the rows further down.
             parent = parentWithGoals("QuestSetMeeting", "MonsterTestGolemKing", "MonsterMireShambler");
         },
         [&](Quest& quest) { EXPECT_EQ(goalType(quest, 0), type("MonsterTestGolem")); }},
        {"a truce between factions at peace changes nothing", "QuestSetTruce",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             // The parent is a war quest, but no war was ever declared. The truce still has to go
             // through uncancelled and merely announce nothing.
             parent = parentWithGoals("QuestSetWar", "MonsterFenHound", "MonsterMireShambler");
         },
         [&](Quest&) { EXPECT_EQ(countLines("QuestEventEndWar"), 0); }},
        {"a truce ends its parent's war", "QuestSetTruce",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             ASSERT_NE(join(), nullptr) << "someone to hear the news";
             parent = parentWithGoals("QuestSetWar", "MonsterFenHound", "MonsterMireShambler");
             factions->declareWar(wilds, drowned);
         },
         [&](Quest&) {
             EXPECT_FALSE(factions->areAtWar(wilds, drowned));
             // The faction names stand in the order of the parent's goals, each closed by its own
             // @@: the hounds' faction comes first because the hound was the first goal.
             EXPECT_NE(lineWith("QuestEventEndWar").find("<Beasts of the Wilds@@The Drowned@@>"), std::string::npos)
                 << lineWith("QuestEventEndWar");
         }},
        {"a quarrel hunts its first kind for the second", "QuestSetQuarrel",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = parentWithGoals("QuestSetQuarrel", "MonsterFenHound", "MonsterTestShamblerKing");
         },
         [&](Quest& quest) {
             EXPECT_EQ(goalType(quest, 0), type("MonsterFenHound"));
             EXPECT_EQ(goalType(quest, 1), type("MonsterMireShambler")) << "the ordinary kind asks";
             EXPECT_EQ(quest.goals[0].targetCount, 1);
             EXPECT_EQ(quest.goals[1].targetCount, 0) << "only the first goal is hunted";
         }},
        {"a quarrel whose asker cannot be a quest goal", "QuestSetQuarrel",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = parentWithGoals("QuestSetQuarrel", "MonsterMireShambler", "MonsterFenHound");
         },
         nullptr},
        {"a quarrel within its own kind", "QuestSetOwnKind",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             // The second kind is the one that asks, and with OwnKind it asks for a hunt among its
             // own. So goal 0 becomes the shambler, although the parent's first goal was the
             // hound.
             parent = parentWithGoals("QuestSetQuarrel", "MonsterFenHound", "MonsterMireShambler");
         },
         [&](Quest& quest) { EXPECT_EQ(goalType(quest, 0), type("MonsterMireShambler")); }},
        {"two uniques of factions at peace meet", "QuestSetMeeting", nullptr,
         [&](Quest& quest) {
             // An ASSERT, because the comparison that follows needs both goals to be there.
             ASSERT_EQ(quest.goals.count(), 2);
             EXPECT_NE(goalType(quest, 0), goalType(quest, 1));
             // Which unique comes first is left open. That the two differ and each is one of these
             // kings is enough to show that both kings are present.
             for (const QuestGoal& goal : quest.goals)
                 EXPECT_TRUE(goal.monsterType == type("MonsterTestGolemKing") ||
                             goal.monsterType == type("MonsterTestShamblerKing"));
         }},
        {"uniques whose factions are at war do not meet", "QuestSetMeeting",
         [&](Quest&, Quest*&, Entity*&, Entity*&) { factions->declareWar(stone, drowned); }, nullptr},
        {"uniques whose factions hate each other do not meet", "QuestSetMeeting",
         [&](Quest&, Quest*&, Entity*&, Entity*&) {
             // Set both ways, so neither side would accept the other. The golem king and the
             // shambler king are the only uniques at level 3, so with this pair ruled out no other
             // meeting can be found.
             factions->setFactionReputation(stone, drowned, 5.0f);
             factions->setFactionReputation(drowned, stone, 5.0f);
         },
         nullptr},
        {"a meeting of three needs three uniques", "QuestSetCrowdedMeeting", nullptr, nullptr},
        {"an uprising of a kind that may rise", "QuestSetGolemUprising", nullptr,
         [&](Quest& quest) { EXPECT_EQ(quest.monsterType, type("MonsterTestGolem")); }},
        {"hounds never rise up", "QuestSetHoundUprising", nullptr, nullptr},
        {"a monster seen in the wild leads the uprising on its own level", "QuestSetBarbarians",
         [&](Quest&, Quest*&, Entity*& subject, Entity*&) { subject = spawn("MonsterTestGolemKing"); },
         [&](Quest& quest) {
             // The subject is a golem king, yet the uprising is made of the ordinary golems it
             // leads.
             EXPECT_EQ(quest.monsterType, type("MonsterTestGolem"));
             EXPECT_EQ(quest.getLevelId(), wildLevel());
         }},
        {"after a meeting only a related kind may rise: golems lead hounds, which never rise", "QuestSetBarbarians",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = parentWithGoals("QuestSetMeeting", "MonsterTestGolem", "MonsterTestGolem");
         },
         nullptr},
        {"revenge on a unique that was spotted", "QuestSetRevenge",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetSpotted");
             parent->setMonsterType(type("MonsterTestShamblerKing"));
             // Chosen by hand so that the check can tell an inherited seed from one the quest drew
             // for itself.
             parent->seed = 99u;
         },
         [&](Quest& quest) {
             EXPECT_EQ(quest.monsterType, type("MonsterTestShamblerKing"));
             EXPECT_EQ(quest.seed, 99u) << "the parent's seed";
         }},
        {"revenge without a parent takes a unique", "QuestSetRevenge", nullptr,
         [&](Quest& quest) { EXPECT_TRUE(quest.monsterType && quest.monsterType->isUnique()); }},
        {"revenge for a victim killed by an ordinary monster names one of its uniques", "QuestSetRevenge",
         [&](Quest& quest, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             Actor* victim = townPerson();
             parent->mainActor = victim;
             // Only the killer is set; the victim stays alive, so townPerson() goes on returning
             // the same person in later rows.
             victim->killer = spawn("MonsterTestGolem");
             // The index picks from the definition's text lists in order: QuestSetTextHer is 0 and
             // QuestSetTextHim is 1. A male victim therefore needs 1 for the text to fit.
             quest.subjectIndex = victim->isMale() ? 1 : 0;
             // Set by hand, since a bare quest would not otherwise claim a parent and the check
             // below could not see the flag being cleared.
             quest.hasParent = true;
         },
         [&](Quest& quest) {
             // The killer was a plain golem, and the golem's entry names the golem king as its
             // UniqueVersion.
             EXPECT_EQ(quest.monsterType, type("MonsterTestGolemKing"));
             EXPECT_FALSE(quest.hasParent) << "the named killer no longer follows the parent";
         }},
        {"a text of the other gender than the victim is dropped", "QuestSetRevenge",
         [&](Quest& quest, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             Actor* victim = townPerson();
             parent->mainActor = victim;
             // The killer is already a unique that revenge could be taken on, so only the
             // mismatched text is left to cancel the quest.
             victim->killer = spawn("MonsterTestGolemKing");
             // The choice of the row above turned round: a male victim gets index 0, the text
             // written for a woman.
             quest.subjectIndex = victim->isMale() ? 0 : 1;
         },
         nullptr},
        {"a ghost's revenge takes its parent's place and name", "QuestSetGhost",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             Actor* victim = townPerson();
             parent->mainActor = victim;
             parent->seed = 77u;
             victim->killer = spawn("MonsterTestGolemKing");
         },
         [&](Quest& quest) {
             EXPECT_EQ(quest.monsterType, type("MonsterTestGolemKing"));
             EXPECT_EQ(quest.seed, 77u);
             // The name seed comes from the victim, whereas the quest seed of 77 comes from the
             // parent.
             EXPECT_EQ(quest.npcNameSeed, townPerson()->getNameSeed());
         }},
        {"a ghost without a victim has nobody to avenge", "QuestSetGhost",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) { parent = bare("QuestSetHunt"); }, nullptr},
        {"an attack on the town by its default monster", "QuestSetGolemAttack", nullptr,
         [&](Quest& quest) { EXPECT_EQ(quest.monsterType, type("MonsterTestGolem")); }},
        {"traders do not attack the town", "QuestSetTraderAttack", nullptr, nullptr},
        {"the asker of a quarrel attacks as its ordinary kind", "QuestSetAttack",
         [&](Quest&, Quest*& parent, Entity*&, Entity*&) {
             parent = parentWithGoals("QuestSetQuarrel", "MonsterFenHound", "MonsterMireShambler");
             parent->mainActor = spawn("MonsterTestShamblerKing");
         },
         [&](Quest& quest) { EXPECT_EQ(quest.monsterType, type("MonsterMireShambler")); }},
        {"townspeople who cannot be hurt are never struck", "QuestSetPlague",
         [&](Quest& quest, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             parent->mainActor = townPerson();
             // With the person and the kind both provided, only the townsperson's immunity can
             // cancel the plague. The next row differs from this one just in clearing that flag.
             listGolemsOn(quest);
         },
         nullptr},
        {"a plague strikes its parent's person", "QuestSetPlague",
         [&](Quest& quest, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             parent->mainActor = townPerson();
             // The flag stays cleared on this person after the row, which is why the spreading
             // plague further down puts it back.
             townPerson()->flags &= ~EntityFlags::TakeNoDamage;
             // Only golems live as high as level 25, and the quest's level lists them.
             listGolemsOn(quest);
         },
         [&](Quest& quest) {
             ASSERT_EQ(quest.victims.count(), 1);
             EXPECT_EQ(quest.victims[0].victim.get(), townPerson());
             // A covenant index of -1 marks a victim who was not struck as a member of a covenant.
             EXPECT_EQ(quest.victims[0].covenantIndex, -1);
             // Because the plague is bound to its parent's person, the victim is also the quest's
             // main actor; the spreading plague in the next row has none.
             EXPECT_EQ(quest.mainActor.get(), townPerson());
             EXPECT_TRUE(townPerson()->hasStatusEffect("StatusEffectBasicPoison"));
             EXPECT_EQ(quest.monsterType, type("MonsterTestGolem"));
         }},
        {"a plague of its own strikes someone who can be hurt", "QuestSetSpreadPlague",
         [&](Quest& quest, Quest*&, Entity*&, Entity*&) {
             listGolemsOn(quest);
             // Undoes what the row above did to this person, so that no townsperson is left who
             // could be struck.
             townPerson()->flags |= EntityFlags::TakeNoDamage;
             // A covenant's members may catch it whatever their flags: the world's fallen ones cannot.
             for (int c = 0; c < game->getCovenants().count(); ++c)
                 for (int m = 0; game->getCovenants().get(c) && m < game->getCovenants().get(c)->recruits.count(); ++m)
                     if (Entity* member = game->getCovenants().get(c)->getRecruitEntity(m))
                         member->health = 0;
             // This row joins nobody itself: the player is the one who came in for the truce row.
             // An ASSERT here only leaves the lambda, and setUp still runs afterwards.
             ASSERT_NE(game->getPlayers().get(0), nullptr);
         },
         [&](Quest& quest) {
             ASSERT_EQ(quest.victims.count(), 1);
             EXPECT_EQ(quest.victims[0].victim.get(), game->getPlayers().get(0)) << "the only one who can be hurt";
             EXPECT_EQ(quest.victims[0].memberIndex, -1);
             EXPECT_EQ(quest.mainActor.get(), nullptr);
         }},
        {"a plague whose kind the level does not hold", "QuestSetPlague",
         [&](Quest& quest, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             parent->mainActor = townPerson();
             ASSERT_GE(quest.getLevelId(), 0);
             quest.level = 25;
         },
         nullptr},
        {"a plague bound to its parent's person needs one", "QuestSetPlague",
         [&](Quest& quest, Quest*& parent, Entity*&, Entity*&) {
             parent = bare("QuestSetHunt");
             // The golems are listed so that a kind is available; the parent without a main actor
             // is then the one thing the plague lacks.
             listGolemsOn(quest);
         },
         nullptr},
        {"a thief comes for a vendor with wares", "QuestSetThief",
         [&](Quest&, Quest*&, Entity*&, Entity*&) { ASSERT_NE(join(), nullptr) << "a customer stocks the stall"; },
         [&](Quest&) {}},
        {"a dead vendor is robbed of nothing", "QuestSetThief",
         [&](Quest&, Quest*&, Entity*&, Entity*&) {
             // A customer comes in first so that the stall has wares and only the vendor's death
             // is left to stop the thief.
             ASSERT_NE(join(), nullptr);
             // The vendor stays dead for the rest of the test. The rows below need none, since
             // townPerson passes vendors over.
             townVendor()->health = 0;
         },
         nullptr},
        {"evidence of a victim before a witness", "QuestSetEvidence",
         [&](Quest&, Quest*&, Entity*& subject, Entity*& second) {
             // The subject is the victim and the second entity the witness; the check expects them
             // as main and second actor, with the name seed taken from the victim.
             subject = townPerson(0);
             second = townPerson(1);
         },
         [&](Quest& quest) {
             EXPECT_EQ(quest.mainActor.get(), townPerson(0));
             EXPECT_EQ(quest.secondActor.get(), townPerson(1));
             EXPECT_EQ(quest.npcNameSeed, townPerson(0)->getNameSeed());
         }},
        {"the victim cannot witness against itself", "QuestSetEvidence",
         [&](Quest&, Quest*&, Entity*& subject, Entity*& second) { subject = second = townPerson(0); }, nullptr},
        {"the parent's person stands witness", "QuestSetEvidence",
         [&](Quest&, Quest*& parent, Entity*& subject, Entity*&) {
             // No second entity is given here, so the witness has to come from the parent's main
             // actor.
             subject = townPerson(0);
             parent = bare("QuestSetHunt");
             parent->mainActor = townPerson(1);
         },
         [&](Quest& quest) { EXPECT_EQ(quest.secondActor.get(), townPerson(1)); }},
        {"no witness, no evidence", "QuestSetEvidence",
         [&](Quest&, Quest*&, Entity*& subject, Entity*&) { subject = townPerson(0); }, nullptr},
        {"a dead victim tells no tale", "QuestSetEvidence",
         [&](Quest&, Quest*&, Entity*& subject, Entity*& second) {
             subject = townPerson(0);
             second = townPerson(1);
             // Both people are picked before the first is killed. Done the other way round,
             // townPerson(0) would already name the next person alive.
             townPerson(0)->health = 0;
         },
         nullptr},
    };
    // Each row goes through the same steps: reset, prepare, setUp, compare the cancelled flag,
    // then look closer.
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from factions at their defaults and peace.
        resetFactions();
        // Cleared before prepare rather than after it, so anything sent while a row gets ready
        // counts against the silence expected of a cancelled quest.
        outbox.sent.clear();
        Quest* quest = bare(c.definition);
        Quest* parent = nullptr;
        Entity* subject = nullptr;
        Entity* second = nullptr;
        if (c.prepare)
            c.prepare(*quest, parent, subject, second);
        quest->setUp(parent, subject, second);
        // A row without a check expects cancellation and one with a check expects none, so this
        // single comparison covers both directions.
        EXPECT_EQ(quest->cancelled, !c.check);
        // A quest cancelled against expectation has already failed above. Its check is skipped,
        // since checks index into goals and victims that such a quest may not have.
        if (c.check && !quest->cancelled)
            c.check(*quest);
        if (!c.check) {
            EXPECT_EQ(outbox.sent.size(), 0u) << "a cancelled quest says nothing";
        }
    }
}

TEST_F(QuestSetUpTypesTest, AWarGrowingOutOfAWarKeepsOneSideAndTellsWhoJoined)
{
    const int wilds = faction("MonsterFenHound");
    const int drowned = faction("MonsterMireShambler");
    // Has to come before the setUp calls below, because the announcement is read from the outbox.
    ASSERT_NE(join(), nullptr) << "someone to hear the news";
    Quest* parent = parentWithGoals("QuestSetWar", "MonsterFenHound", "MonsterMireShambler");
    factions->declareWar(wilds, drowned);
    // The new side is drawn from every kind of the level; only the golems' faction may join.
    Quest* war = nullptr;
    // The new side is drawn afresh for each quest and most often may not fit, so failures are
    // retried up to 200 times. The loop stops at the first success, which is why exactly one
    // announcement is expected afterwards.
    for (int tries = 0; tries < 200 && !war; ++tries) {
        Quest* quest = bare("QuestSetWar");
        quest->setUp(parent, nullptr, nullptr);
        if (!quest->cancelled)
            war = quest;
    }
    ASSERT_NE(war, nullptr);
    // The kept side stays in its own slot: hounds remain goal 0 and shamblers goal 1, while the
    // newcomer takes the other. If the hounds were kept, the golem must therefore be goal 1.
    const bool keptHounds = goalType(*war, 0) == type("MonsterFenHound");
    EXPECT_TRUE(keptHounds || goalType(*war, 1) == type("MonsterMireShambler")) << "one side is inherited";
    EXPECT_EQ(goalType(*war, keptHounds ? 1 : 0), type("MonsterTestGolem"));
    // The joining side, the parent war's other side, the side it joins.
    const std::string expected = keptHounds ? "<Stoneborn@@The Drowned@@Beasts of the Wilds@@>"
                                            : "<Stoneborn@@Beasts of the Wilds@@The Drowned@@>";
    // The middle name is the side that was replaced and the last one the side that was kept. With
    // hounds kept, The Drowned stand in the middle and the Beasts of the Wilds at the end.
    EXPECT_NE(lineWith("QuestEventWarWar").find(expected), std::string::npos) << lineWith("QuestEventWarWar");
    EXPECT_EQ(countLines("QuestEventWarWar"), 1);

    // A war of its own, drawn without a parent, is never announced as joining another.
    outbox.sent.clear();
    // What each war draws is left to chance, so fifty are tried; whether a given one is cancelled
    // does not matter here, only that none sends the line.
    for (int tries = 0; tries < 50; ++tries)
        bare("QuestSetWar")->setUp(nullptr, nullptr, nullptr);
    EXPECT_EQ(countLines("QuestEventWarWar"), 0);
}

TEST_F(QuestSetUpTypesTest, ACancelledDuplicateWarDeclaresNoWar)
{
    Quest* meeting = parentWithGoals("QuestSetMeeting", "MonsterFenHound", "MonsterMireShambler");
    // Made through create so that the quest takes its place among the running ones, where the
    // second can be compared with it.
    Quest* first = create("QuestSetWarOnce", meeting, 3);
    ASSERT_NE(first, nullptr);
    const int hounds = faction("MonsterFenHound");
    const int drowned = faction("MonsterMireShambler");
    ASSERT_TRUE(factions->areAtWar(hounds, drowned));
    // Peace is made so that a war declared by the second quest would show up below. No update may
    // run in between: as the next test shows, it would remove the first quest for want of a war,
    // and the second would no longer be a duplicate.
    factions->makePeace(hounds, drowned);
    // The second is a duplicate from its start: its set-up never runs.
    EXPECT_EQ(create("QuestSetWarOnce", meeting, 3), nullptr);
    EXPECT_FALSE(factions->areAtWar(hounds, drowned));
}

TEST_F(QuestSetUpTypesTest, AWarEndsWhenItsFactionsMakePeace)
{
    Quest* meeting = parentWithGoals("QuestSetMeeting", "MonsterFenHound", "MonsterMireShambler");
    Quest* war = create("QuestSetWar", meeting, 3);
    ASSERT_NE(war, nullptr);
    // Kept apart because the quest may be gone after the last update; from then on only the board
    // is asked, by slot.
    const int slot = war->id;
    // An update during the war must leave the quest on the board, which shows that the later
    // removal comes from the peace and not from updating as such.
    war->update(0.1f, nullptr);
    EXPECT_EQ(game->questBoard.getQuest(slot), war) << "still at war";
    factions->makePeace(faction("MonsterFenHound"), faction("MonsterMireShambler"));
    war->update(0.1f, nullptr);
    EXPECT_EQ(game->questBoard.getQuest(slot), nullptr) << "the war is over, so is its quest";
}

TEST_F(QuestSetUpTypesTest, RelatedKindsByFactionAreThoseNotDislikedByTheFirst)
{
    Quest* quest = bare("QuestSetHunt");
    const int wilds = faction("MonsterFenHound");
    // Both reputations are held by the hounds' faction towards the others, the direction that
    // counts here. With the two other factions disliked, just its own is left to draw from.
    factions->setFactionReputation(wilds, faction("MonsterMireShambler"), 10.0f);
    factions->setFactionReputation(wilds, faction("MonsterTestGolem"), 10.0f);
    // The kind is drawn at random, so a single pick could be right by luck; all forty have to stay
    // within the hounds' faction.
    for (int i = 0; i < 40; ++i) {
        const MonsterType* related = quest->pickRelatedMonsterType(type("MonsterFenHound"), true, false);
        ASSERT_NE(related, nullptr);
        EXPECT_EQ(factions->getFactionIndex(related->getFactionName()), wilds) << related->Name.c_str();
    }
}

TEST_F(QuestSetUpTypesTest, AFallenHeroIsTheQuestOrItsKillerTheTarget)
{
    // Must come before the first hero falls, while the list of the fallen has nobody to offer.
    Quest* none = bare("QuestSetFallen");
    none->setUp(nullptr, nullptr, nullptr);
    EXPECT_TRUE(none->cancelled) << "no hero has fallen yet";

    // A hardcore hero with a rare sword falls to a golem king, another to a plain golem.
    PersistentPlayerList::instance()->clear();
    heroFallsTo("MonsterTestGolemKing");
    Quest* king = bare("QuestSetFallen");
    king->setUp(nullptr, nullptr, nullptr);
    ASSERT_FALSE(king->cancelled);
    // The list was cleared just before, so the one hero in it has index 0.
    EXPECT_EQ(king->fallenHeroIndex, 0);
    EXPECT_EQ(king->monsterType, type("MonsterTestGolemKing"));
    EXPECT_EQ(king->getLevelId(), type("MonsterTestGolemKing")->getMinLevel(true)) << "where the killer first lives";

    // Without clearing again, the golem king's victim would keep index 0 and could be picked in
    // place of the new hero.
    PersistentPlayerList::instance()->clear();
    heroFallsTo("MonsterTestGolem");
    Quest* plain = bare("QuestSetFallen");
    plain->setUp(nullptr, nullptr, nullptr);
    ASSERT_FALSE(plain->cancelled);
    EXPECT_EQ(plain->fallenHeroIndex, 0);
    ASSERT_NE(plain->monsterType, nullptr);
    // Any unique will do. Revenge for a victim turns a plain golem into its golem king, but here
    // the killer does not settle the target.
    EXPECT_TRUE(plain->monsterType->isUnique()) << "an ordinary killer leaves the target to the rarity draw";
}

TEST_F(QuestSetUpTypesTest, ACompletedQuestTakesItsWorldModifierOffTheWorld)
{
    // Measured before the quest exists, so the value at the end can be compared with it exactly.
    // The modifier's multiplier of 0.5 has to move it in between.
    const float base = game->getTuning().getModifiedNumber(ModifiedNumberType::RespawnTime, 10.0f);
    Quest* quest = create("QuestSetGloom", nullptr, 3);
    ASSERT_NE(quest, nullptr);
    // Walks the current list on each call and adds 1 for each match, so it also shows whether the
    // modifier was put on twice.
    auto active = [&] {
        int n = 0;
        for (const WorldModifier* modifier : game->getWorldCreation().getWorldModifiers())
            n += modifier->getEntryName() == "TestModifierGloom";
        return n;
    };
    ASSERT_EQ(active(), 1);
    EXPECT_NE(game->getTuning().getModifiedNumber(ModifiedNumberType::RespawnTime, 10.0f), base);
    // Completed through the board by id; from here on the quest pointer is no longer used.
    game->questBoard.completeQuest(quest->id);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::RespawnTime, 10.0f), base);
}

TEST_F(QuestSetUpTypesTest, AFallenHerosThingsWaitInANamedChestBesideItsKiller)
{
    PersistentPlayerList* fallen = PersistentPlayerList::instance();
    fallen->clear();
    heroFallsTo("MonsterTestGolemKing");
    // Copied before the quest is created, because creating it takes the hero's things out of the
    // list.
    const String hero = fallen->getName(0);
    // Needs create, not bare: the killer and the chest are placed when the quest starts, which a
    // bare quest never does.
    Quest* quest = create("QuestSetFallen", nullptr, 3);
    ASSERT_NE(quest, nullptr);
    // The main actor is the killer standing in the world, and its position is read below.
    ASSERT_NE(quest->getMainActor(), nullptr);
    const Chest* chest = Chest::cast(quest->questChest.get());
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->getEntry(), entry("ChestFallenHero"));
    EXPECT_TRUE(chest->questEntity);
    EXPECT_NE(chest->getName().find(hero), String::npos) << chest->getName().c_str();
    // Only the level is compared; how far the chest stands from the killer is left open.
    EXPECT_EQ(chest->position.level, quest->getMainActor()->position.level);
    // An ASSERT, since the next line reads the first item.
    ASSERT_EQ(chest->getItems().count(), 1) << "the sword was all the hero had worth taking";
    EXPECT_EQ(chest->getItems()[0]->getEntry(), entry("Sword2-Fine"));
    // Taken for good: the hero has nothing left for a second quest.
    EXPECT_EQ(fallen->pickFallenPlayer(0, 100), -1);
}

}  // namespace
}  // namespace quellmoor_test
