// New worlds made from the starter content the way the program makes them:
// the real world layout with its levels loaded from the block files, the
// world modifiers of the options, the town with its gates, stashes and
// people, the restart around the players, and two players playing a world
// through their clients' lines for a few thousand ticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/CombatSystem.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/StatusEffect.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "game/GameCommands.h"
#include "game/PersistentPlayerList.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

#include "covenants/Covenant.h"

namespace quellmoor_test {
namespace {

bool samePlace(const Position& a, const Position& b)
{
    return a.level == b.level && a.x == b.x && a.y == b.y;
}

// The outbox of a game whose first local client plays one entity.
class LocalOutbox : public SimOutbox {
public:
    int getLocalPlayerIndex() const override { return local; }
    int local = -1;
};

class GameWorldCreationTest : public ::testing::Test {
protected:
    // Definitions a test adds to the starter content.
    virtual std::string extraEntries() const { return ""; }

    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 4242u;
        setup.extraText = extraEntries();
        setup.extraIndex = 40;
        const std::vector<std::string> unread = startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();
        game->setOutbox(&outbox);
        ASSERT_EQ(unread, std::vector<std::string>()) << "starter database files that read empty";
    }

    void TearDown() override { stopStarterWorldServices(); }

    static World& layout() { return *World::instance(); }
    static void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }

    // A new adventure of the starter world, its town loaded.
    void startStarterWorld(int monsterStartingLevel = 1, int covenants = 2)
    {
        game->getWorldCreation().startAdventure(false, 1, 1, 0, covenants, "World", String(), monsterStartingLevel);
        layout().finishLevelLoads();
    }

    Array<String> modifierNames() const
    {
        Array<String> names;
        for (const WorldModifier* modifier : game->getWorldCreation().getWorldModifiers())
            names.push_back(modifier->getEntryName());
        return names;
    }

    // The entities of the entry in the table, in slot order.
    Array<Entity*> placedOf(const char* entry) const
    {
        Array<Entity*> out;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == entry)
                out.push_back(e);
        return out;
    }

    // A new-form join record of the class, as a client sends it.
    Player* joinPlayer(const char* name, const char* className, const Position& place)
    {
        PackedData join;
        join.setBitPacked(true);
        writeNewJoin(join, name, rules->getClassIndex(className));
        return addAndView(join, place);
    }

    // The player of the record at the place, seen by the world.
    Player* addAndView(PackedData& record, const Position& place)
    {
        Player* player = addJoinedPlayer(record, place);
        if (player)
            layout().addViewer(player->entityNumber, place.level);
        return player;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    LocalOutbox outbox;
};

TEST_F(GameWorldCreationTest, OptionsNameTheirSizeAndPaceModifiers)
{
    struct Case {
        int value;
        const char* size;
        const char* pace;
        const char* npcPace;
    };
    const Case cases[] = {
        {0, "Standard", "WorldModifierVerySlowPace", "WorldModifierSlowNpcPace"},
        {1, "Small", "WorldModifierSlowPace", "WorldModifierNormalNpcPace"},
        {2, "Large", "WorldModifierNormalPace", "WorldModifierFastNpcPace"},
        {3, "", "WorldModifierFastPace", "WorldModifierNormalNpcPace"},
        {4, "", "WorldModifierVeryFastPace", "WorldModifierNormalNpcPace"},
        {5, "", "WorldModifierNormalPace", "WorldModifierNormalNpcPace"},
        {-1, "", "WorldModifierNormalPace", "WorldModifierNormalNpcPace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WorldCreation::getWorldSizeName(c.value), c.size);
        EXPECT_EQ(WorldCreation::getPaceModifierName(c.value), c.pace);
        EXPECT_EQ(WorldCreation::getNpcPaceModifierName(c.value), c.npcPace);
        // Every modifier an option can name is starter content.
        EXPECT_NE(Database::instance()->getEntry(c.pace), nullptr);
        EXPECT_NE(Database::instance()->getEntry(c.npcPace), nullptr);
    }
    EXPECT_NE(Database::instance()->getEntry("WorldModifierDangerousMonsters"), nullptr);
    EXPECT_EQ(WorldCreation::clampMonsterStartingLevel(0), 1);
    EXPECT_EQ(WorldCreation::clampMonsterStartingLevel(-5), 1);
    EXPECT_EQ(WorldCreation::clampMonsterStartingLevel(250), 100);
}

TEST_F(GameWorldCreationTest, ACovenantCountInsideTheRulesRangeStaysAndOneOutsideIsRedrawn)
{
    const int low = rules->MinAiCovenants;
    const int high = rules->MaxAiCovenants;
    ASSERT_LT(low, high);
    for (int requested = low; requested <= high; ++requested)
        EXPECT_EQ(game->getWorldCreation().chooseAiCovenantCount(requested), requested);
    for (int requested : {-1, low - 1, high + 1, 99}) {
        for (int i = 0; i < 20; ++i) {
            int chosen = game->getWorldCreation().chooseAiCovenantCount(requested);
            EXPECT_GE(chosen, low);
            EXPECT_LE(chosen, high);
        }
    }
    startStarterWorld(1, 99);
    EXPECT_GE(game->getWorldCreation().numAiCovenants, low);
    EXPECT_LE(game->getWorldCreation().numAiCovenants, high);
}

class WorldModifierOptionsTest : public GameWorldCreationTest {
protected:
    std::string extraEntries() const override
    {
        return "WorldModifierDearTimes\n{\n    Type WorldModifier\n    FoodPriceMult 2\n    ItemPriceMult 0.5\n"
               "    ModifiedNumberMultMonsters 0.5\n    ModifiedNumberChangeNpcMoney 3\n}\n"
               "WorldModifierNoTraders\n{\n    Type WorldModifier\n    DisallowNpcTypeOnStart VendorBasic\n}\n";
    }
};

TEST_F(WorldModifierOptionsTest, EachModifierOfANewWorldIsAppliedOnce)
{
    setVar("WorldPace", "4");
    setVar("WorldNpcPace", "0");
    setVar("WorldDangerousMonsters", "1");
    setVar("WorldModifier_WorldModifierDearTimes", "1");
    setVar("WorldModifier_WorldModifierNoTraders", "0");
    startStarterWorld();

    EXPECT_EQ(modifierNames(), (Array<String>{"WorldModifierVeryFastPace", "WorldModifierSlowNpcPace",
                                              "WorldModifierDangerousMonsters", "WorldModifierDearTimes"}));
    // Applied once: twice would give 4 and 0.25.
    EXPECT_FLOAT_EQ(game->FoodPriceMult, 2.0f);
    EXPECT_FLOAT_EQ(game->ItemPriceMult, 0.5f);
    EXPECT_FLOAT_EQ(game->DrinkPriceMult, 1.0f);
    std::unique_ptr<WorldModifier> danger(WorldModifier::createFromName("WorldModifierDangerousMonsters"));
    ASSERT_NE(danger, nullptr);
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::Monsters, 10.0f),
                    danger->applyToNumber(ModifiedNumberType::Monsters, 15.0f));

    // The players hear of the modifiers that are neither secret nor nameless.
    Player* listener = joinPlayer("Tamsin", "ClassWarden", layout().playerGatePosition);
    ASSERT_NE(listener, nullptr);
    game->announceWorldModifiers();
    ASSERT_FALSE(outbox.linesFor(listener).empty());
    EXPECT_EQ(outbox.linesFor(listener).back(),
              "msg 3 \"$$KnownWorldModifiers$$: $$WorldModifierVeryFastPace$$, $$WorldModifierSlowNpcPace$$, "
              "$$WorldModifierDangerousMonsters$$\" 1");

    // A loaded world starts from plain prices and applies its list once: the same numbers.
    const float food = game->FoodPriceMult;
    const float item = game->ItemPriceMult;
    const float money = game->getTuning().getModifiedNumber(ModifiedNumberType::NpcMoney, 10.0f);
    game->FoodPriceMult = game->DrinkPriceMult = game->ItemPriceMult = 1.0f;
    game->getWorldCreation().applyWorldModifiers();
    EXPECT_FLOAT_EQ(game->FoodPriceMult, food);
    EXPECT_FLOAT_EQ(game->ItemPriceMult, item);
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::NpcMoney, 10.0f), money);
    EXPECT_FLOAT_EQ(money, 13.0f);

    // A reset forgets the list and its numbers.
    game->reset();
    EXPECT_TRUE(game->getWorldCreation().getWorldModifiers().empty());
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::Monsters, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(game->FoodPriceMult, 1.0f);
}

TEST_F(WorldModifierOptionsTest, AModifierThatForbidsTradersKeepsTheirSlotEmpty)
{
    for (float& chance : game->getTuning().npcChances)
        chance = 1.0f;
    setVar("WorldModifier_WorldModifierNoTraders", "1");
    startStarterWorld();
    const int traderSlot = game->getTuning().npcTypes.find("VendorBasic");
    ASSERT_NE(traderSlot, -1);
    EXPECT_EQ(game->getContext().town.npc(traderSlot), nullptr);
    // The other roles and the townsfolk still come.
    EXPECT_NE(game->getContext().town.npcOfType(NpcType::Warmaster), nullptr);
    for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot)
        if (const Actor* npc = game->getContext().town.npc(slot)) {
            EXPECT_NE(npc->getNpcType(), NpcType::VendorBasic);
        }
}

TEST_F(GameWorldCreationTest, ANewAdventureStandsItsTownWithGatesStashesAndPeople)
{
    for (float& chance : game->getTuning().npcChances)
        chance = 1.0f;
    startStarterWorld(3);

    EXPECT_TRUE(game->isWorldCreated());
    EXPECT_EQ(game->getTownLevel(), 0);
    EXPECT_EQ(game->getLevelRecordCount(), layout().getLevelCount());
    EXPECT_GT(layout().getLevelCount(), 1);
    EXPECT_TRUE(layout().isLevelLoaded(0)) << "the town stays loaded for good";
    EXPECT_TRUE(game->questBoard.schedule.initialQuestsPending);
    EXPECT_EQ(game->covenantDifficulty, 1);
    EXPECT_GE(game->day, 0);
    EXPECT_LE(game->day, 359);
    EXPECT_EQ(modifierNames(), (Array<String>{"WorldModifierNormalPace", "WorldModifierNormalNpcPace"}));

    // Town gates of kind 4 at the town's gate spots, the main gate at the players' gate.
    Array<Entity*> townGates = placedOf("ObjectTownGate");
    ASSERT_EQ(townGates.count(), layout().getNumTownGatePositions());
    for (int i = 0; i < townGates.count(); ++i) {
        ASSERT_NE(dynamic_cast<Gate*>(townGates[size_t(i)]), nullptr);
        EXPECT_EQ(dynamic_cast<Gate*>(townGates[size_t(i)])->gateKind, 4);
        EXPECT_TRUE(samePlace(townGates[size_t(i)]->position, layout().getTownGatePosition(i)));
    }
    ASSERT_EQ(placedOf("ObjectGateMain").count(), 1);
    EXPECT_EQ(game->getContext().passages.mainGate(), placedOf("ObjectGateMain")[0]);
    EXPECT_TRUE(samePlace(game->getContext().passages.mainGate()->position, layout().playerGatePosition));
    ASSERT_EQ(placedOf("ObjectPlayerStash").count(), 1);
    EXPECT_TRUE(samePlace(placedOf("ObjectPlayerStash")[0]->position, layout().playerStashPosition));
    ASSERT_EQ(placedOf("ObjectSharedStash").count(), 1);
    EXPECT_TRUE(samePlace(placedOf("ObjectSharedStash")[0]->position, layout().sharedStashPosition));
    // Every gate stands on a level of the world; pairs come as whole pairs.
    int levelGates = 0;
    for (int i = 0; i < Game::maxEntities; ++i) {
        auto* gate = dynamic_cast<Gate*>(game->getEntityTable().get(i));
        if (!gate)
            continue;
        EXPECT_GE(gate->position.level, 0);
        EXPECT_LT(gate->position.level, layout().getLevelCount());
        if (gate->gateKind == 2)
            ++levelGates;
    }
    EXPECT_EQ(levelGates % 2, 0);

    // The trader keeps the stall of its slot: a town person with its mark,
    // full health and the money of the town's difficulty.
    const int traderSlot = game->getTuning().npcTypes.find("VendorBasic");
    ASSERT_NE(traderSlot, -1);
    Actor* trader = game->getContext().town.npc(traderSlot);
    ASSERT_NE(trader, nullptr);
    EXPECT_EQ(trader->getMonsterType(), rules->findMonsterType("MonsterPeatTrader"));
    EXPECT_EQ(game->getEntityTable().get(trader->entityNumber), trader);
    EXPECT_EQ(trader->position.level, 0);
    EXPECT_LT(trader->position.getDistanceTo(layout().getNpcPosition(traderSlot)), 4.0f * rules->gridCellWidth + 1.0f);
    EXPECT_TRUE(trader->hasStatusEffect("EnhancementTownNpc"));
    EXPECT_EQ(trader->health, trader->maxHealth);
    const float expected = rules->getExpectedMoneyDrop(layout().getLevelDifficulty(0));
    EXPECT_LE(trader->getStat(CharacterStat::Money), int(std::floor(expected * rules->NpcStartingMoneyMaxMult)));
    EXPECT_GE(trader->getStat(CharacterStat::Money), int(std::floor(expected * rules->NpcStartingMoneyMinMult)));
    EXPECT_NE(trader->getStat(CharacterStat::Money), 0);

    // The players hear that the adventure began, named by the adventure's entry.
    ASSERT_FALSE(outbox.sent.empty());
    const std::string last = outbox.sent.back().line.c_str();
    EXPECT_EQ(last.rfind("msg 7 ", 0), 0u) << last;
    EXPECT_NE(last.find("AdventureStarted"), std::string::npos) << last;
    EXPECT_NE(last.find("The Vale of Quellmoor"), std::string::npos) << last;

    // A second creation of a created world does nothing.
    const int entities = game->getEntityTable().count();
    game->getWorldCreation().createWorld(1, 1, 0, 2, "World", 1);
    EXPECT_EQ(game->getEntityTable().count(), entities);
}

TEST_F(GameWorldCreationTest, TheTraderKeepsItsStallAtEveryDifficulty)
{
    const int traderSlot = game->getTuning().npcTypes.find("VendorBasic");
    ASSERT_NE(traderSlot, -1);
    game->getTuning().npcChances[size_t(traderSlot)] = 1.0f;
    for (int difficulty = 0; difficulty < worldDifficultyLevelCount; ++difficulty) {
        SCOPED_TRACE(difficulty);
        game->reset();
        game->getWorldCreation().startAdventure(false, 1, 1, difficulty, 2, "World", String(), 1);
        EXPECT_EQ(layout().getDifficulty(), difficulty);
        EXPECT_NE(game->getContext().town.npc(traderSlot), nullptr);
    }
}

// The starter town always has its trader: no new world leaves its stall empty.
TEST_F(GameWorldCreationTest, EveryNewStarterWorldHasItsTrader)
{
    const int traderSlot = game->getTuning().npcTypes.find("VendorBasic");
    ASSERT_NE(traderSlot, -1);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        game->reset();
        for (int stream = 0; stream < 4; ++stream)
            Random::seed(stream, seed * 7919u + unsigned(stream));
        startStarterWorld();
        EXPECT_NE(game->getContext().town.npc(traderSlot), nullptr);
    }
}

TEST_F(GameWorldCreationTest, AWorldWithoutAMainGateSpotHasNoMainGate)
{
    startStarterWorld();
    EXPECT_TRUE(game->isWorldCreated());
    ASSERT_NE(game->getContext().passages.mainGate(), nullptr);
    layout().playerGatePosition = Position(0, Vector2(0.0f, 0.0f));
    game->getWorldCreation().placeGates();
    EXPECT_EQ(game->getContext().passages.mainGate(), nullptr) << "no spot for it";
}

TEST_F(GameWorldCreationTest, ASecretChestIsPlacedOncePerLevelAndNeverInTown)
{
    startStarterWorld();
    const int wild = layout().getLevelCount() - 1;
    ASSERT_GT(wild, 0);
    const String chestName = game->getWorldCreation().getSecretChestName(wild);
    ASSERT_FALSE(chestName.empty());
    const int before = placedOf(chestName.c_str()).count();
    game->getWorldCreation().placeSecretChest(0);
    game->getWorldCreation().placeSecretChest(wild);
    game->getWorldCreation().placeSecretChest(wild);
    game->onLevelLoaded(wild);
    Array<Entity*> chests = placedOf(chestName.c_str());
    int onWild = 0;
    for (Entity* chest : chests) {
        EXPECT_NE(chest->position.level, 0);
        onWild += chest->position.level == wild ? 1 : 0;
    }
    EXPECT_EQ(onWild, 1);
    EXPECT_EQ(chests.count() - before, 1);
    EXPECT_EQ(chests.back()->getFacing(), 5);
    EXPECT_TRUE(game->getWorldCreation().secretChestPlaced.test(wild));
    EXPECT_FALSE(game->getWorldCreation().secretChestPlaced.test(0));
}

TEST_F(GameWorldCreationTest, NoSecretChestOnALevelItsAreaKeepsSecret)
{
    startStarterWorld();
    const int wild = layout().getLevelCount() - 1;
    ASSERT_GT(wild, 0);
    Level* level = layout().getLevel(wild);
    ASSERT_TRUE(level && level->area);
    const String chestName = game->getWorldCreation().getSecretChestName(wild);
    const int before = placedOf(chestName.c_str()).count();
    level->area->SecretLevel = true;
    game->getWorldCreation().placeSecretChest(wild);
    EXPECT_FALSE(game->getWorldCreation().secretChestPlaced.test(wild));
    EXPECT_EQ(placedOf(chestName.c_str()).count(), before);
    level->area->SecretLevel = false;
    game->getWorldCreation().placeSecretChest(wild);
    EXPECT_TRUE(game->getWorldCreation().secretChestPlaced.test(wild))
        << "the same level as an ordinary one gets its chest";
}

TEST_F(GameWorldCreationTest, ARestartMovesEachPlayerIntoTheNewWorld)
{
    startStarterWorld();
    const Position gate = layout().playerGatePosition;
    Player* player = joinPlayer("Tamsin", "ClassWarden", gate);
    ASSERT_NE(player, nullptr);
    player->addStatusEffectByName("StatusEffectWellFed", player, 1);
    player->activateGate(1);
    player->setPosition(layout().getRandomOpenPosition(1));
    player->health = 1;
    ASSERT_TRUE(player->isLevelVisited(1));

    game->getWorldCreation().restartWithPlayers(1, 2, 0, 3, 1);
    layout().finishLevelLoads();

    const Vector2 start = layout().getAreaPosition(0, String());
    EXPECT_TRUE(samePlace(player->lastWarpPosition, Position(0, start))) << "warped to the start of the town";
    EXPECT_TRUE(player->isAwaitingWarpConfirm());
    EXPECT_EQ(player->position.level, 0);
    EXPECT_EQ(player->visitedLevels.size(), layout().getLevelCount());
    EXPECT_FALSE(player->hasActivatedGate(1));
    EXPECT_TRUE(player->getPlayerFlag(PlayerFlag::TeleportStone));
    EXPECT_EQ(player->health, player->maxHealth);
    Array<String> effects;
    for (StatusEffect* effect : player->getStatusEffectList())
        if (!effect->isEnded())
            effects.push_back(effect->getEntryName());
    EXPECT_EQ(effects, Array<String>{"StatusEffectBasicRegen"}) << "only the standard effects";
}

TEST_F(GameWorldCreationTest, ARestartBuildsANewWorldAroundThePlayers)
{
    for (float& chance : game->getTuning().npcChances)
        chance = 1.0f;
    startStarterWorld();
    const Position gate = layout().playerGatePosition;
    Player* first = joinPlayer("Tamsin", "ClassWarden", gate);
    Player* second = joinPlayer("Odo", "ClassSeer", Position(0, Vector2(gate.x + 4.0f, gate.y)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 3; ++i)
        first->levelUp();
    ASSERT_GE(first->getStat(CharacterStat::Level), 4);
    const int xp = first->getStat(CharacterStat::Xp);
    SafePtr<Entity> oldGate(game->getContext().passages.mainGate());
    ASSERT_NE(oldGate.get(), nullptr);

    game->getWorldCreation().restartWithPlayers(1, 2, 0, 3, 1);
    layout().finishLevelLoads();

    EXPECT_TRUE(game->isWorldCreated());
    EXPECT_EQ(game->covenantDifficulty, 2);
    EXPECT_EQ(game->getPlayers().count(), 2);
    EXPECT_EQ(game->getEntityTable().get(first->entityNumber), first);
    EXPECT_EQ(game->getEntityTable().get(second->entityNumber), second);
    EXPECT_EQ(first->name, "Tamsin");
    EXPECT_EQ(first->getStat(CharacterStat::Xp), xp) << "the character is kept";
    EXPECT_NE(layout().findViewer(first->entityNumber), nullptr);
    EXPECT_NE(layout().findViewer(second->entityNumber), nullptr);
    // The old world's objects went with the reset; the new world has its own.
    EXPECT_NE(game->getContext().passages.mainGate(), nullptr);
    EXPECT_EQ(oldGate.get(), nullptr);
    // The town people came up to the strongest player.
    const int traderSlot = game->getTuning().npcTypes.find("VendorBasic");
    Actor* trader = game->getContext().town.npc(traderSlot);
    ASSERT_NE(trader, nullptr);
    EXPECT_GE(trader->getStat(CharacterStat::Level), 4);
}

TEST_F(GameWorldCreationTest, APlayerWithNoRoomAfterARestartIsDroppedAndTheOthersPlayOn)
{
    startStarterWorld();
    const Position gate = layout().playerGatePosition;
    Player* first = joinPlayer("Tamsin", "ClassWarden", gate);
    Player* second = joinPlayer("Odo", "ClassSeer", Position(0, Vector2(gate.x + 4.0f, gate.y)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Out of the table as for the reset; then the table fills but for one
    // slot: the first player gets it, the second finds none.
    Array<Entity*> kept = game->getWorldCreation().takePlayersOut();
    ASSERT_EQ(kept.count(), 2);
    while (game->getEntityTable().count() < Game::maxEntities - 1) {
        auto* filler = new Entity;
        filler->setPosition(Position(0, Vector2(8.0f, 8.0f)));
        if (game->addEntity(filler, false, false) == -1) {
            delete filler;
            break;
        }
    }

    CapturedLog log;
    game->getWorldCreation().readdPlayers(kept);
    EXPECT_EQ(log.errors(), Array<String>{"Failed to readd players!\n"});
    EXPECT_EQ(game->getPlayers().count(), 1);
    EXPECT_EQ(game->getEntityTable().get(first->entityNumber), first);
    // The game goes on.
    for (int i = 0; i < 20; ++i)
        game->update(0.05f);
    EXPECT_TRUE(first->isAlive());
}

// Two players join a new starter world, go out onto a wild level and fight
// and loot there for a few thousand ticks: their clients move them (the
// position updates the game server applies) and send the server commands
// to attack, rise and pick up.
class HeadlessWorldTest : public GameWorldCreationTest {
protected:
    static constexpr float arrivedWithin = 0.01f;
    bool fromClient(Player* player, const String& line) { return runClientCommand(line, nullptr, player); }

    // One client step of at most a quarter unit towards the target. A step
    // that ends at the stop distance lands a rounding error beyond it: within
    // a hundredth of it the player has arrived (and may swing).
    static void stepTowards(Player* player, const Position& target, float stopAt)
    {
        Vector2 delta(target.x - player->position.x, target.y - player->position.y);
        float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        player->moving = length > stopAt + arrivedWithin;
        if (!player->moving)
            return;
        float step = std::min(0.25f, length - stopAt);
        player->setPosition(Position(target.level, Vector2(player->position.x + delta.x / length * step,
                                                           player->position.y + delta.y / length * step)));
    }

    Actor* spawnWhelpNear(const Position& place)
    {
        Actor* whelp = Actor::create(rules->findMonsterType("MonsterFenHoundWhelp"), 1, false);
        if (!whelp)
            return nullptr;
        // Free ground is known only on loaded levels: a slow machine may still be loading the player's.
        layout().finishLevelLoads();
        // Three units off, on whichever side of the player is open ground.
        for (const Vector2 offset :
             {Vector2(3.0f, 0.0f), Vector2(-3.0f, 0.0f), Vector2(0.0f, 3.0f), Vector2(0.0f, -3.0f), Vector2(2.0f, 2.0f),
              Vector2(-2.0f, -2.0f), Vector2(2.0f, -2.0f), Vector2(-2.0f, 2.0f)})
            if (whelp->placeInWorld(Position(place.level, Vector2(place.x + offset.x, place.y + offset.y)), false)) {
                whelp->setAwake(true);
                return whelp;
            }
        delete whelp;
        return nullptr;
    }

    // The character a returning client sends: the full form of the join record.
    static void writeCharacter(Player* player, PackedData& out)
    {
        out.setBitPacked(true);
        out.writeBool(true);
        out.writeString(player->name);
        out.writeInt(player->maxHealth);
        out.writeInt(player->health);
        out.writeInt(player->getStat(CharacterStat::SkillTree1));
        out.writeInt(player->getStat(CharacterStat::SkillTree2));
        out.writeInt(player->getCharacterClass()->index);
        out.writeUInt(player->uniqueId);
        player->stats.writePackedData(out);
        player->funStats.writePackedData(out);
        player->getInventory()->write(out, false);
        for (int slot = 0; slot < 6; ++slot)
            HandQuest().write(out);  // no quests
        out.writeBoolArray(player->playerFlags);
        // No gates of its own; the levels it has seen.
        out.writeBool(true);
        for (int i = 0; i < 2; ++i) {
            out.writeInt(-1);
            out.writeFloat(0.0f);
            out.writeFloat(0.0f);
        }
        out.writeBoolArray(player->visitedLevels);
        out.writeInt(-1);      // world size id
        out.writeUInt(0u);     // world seed
        out.writeBool(false);  // no recruits
        out.writeBool(false);  // no warp
    }

    Player* rejoin(PackedData& character, const Position& place) { return addAndView(character, place); }

    // What a player carries and what it has become.
    static std::string describePlayer(Player* player)
    {
        std::string out = formatString("%s level %d xp %d money %d\n", player->name.c_str(),
                                       player->getStat(CharacterStat::Level), player->getStat(CharacterStat::Xp),
                                       player->getStat(CharacterStat::Money));
        InventoryBase* inventory = player->getInventory();
        for (int group = 0; group < InventoryBase::getNumGroups(); ++group)
            for (int slot = 0; slot < inventory->getNumSlots(group); ++slot)
                if (ItemBase* item = inventory->getItem(group, slot))
                    out += formatString("  %d.%d %s x%d\n", group, slot, item->getEntryName().c_str(), item->count);
        return out;
    }

    // The world's levels and the game's record of each.
    std::string describeLevels() const
    {
        std::string out;
        for (int id = 0; id < layout().getLevelCount(); ++id) {
            Level* level = layout().getLevel(id);
            out += formatString("%d %s depth %d difficulty %d seed %u", id, layout().getLevelName(id).c_str(),
                                level ? level->depth : -1, layout().getLevelDifficulty(id), level ? level->seed : 0u);
            if (GameLevelData* record = game->getLevelData(id)) {
                PackedData bytes;
                game->worldFile.writeLevelRecord(*record, bytes);
                out += " record";
                for (int i = 0; i < bytes.size(); ++i)
                    out += formatString(" %02x", bytes.getData()[i]);
            }
            out += "\n";
        }
        return out;
    }

    // Every entity but the players and what hangs on others: those the file
    // keeps by their numbers, the others (made afresh, numbered as they come)
    // by what they are.
    std::string describeEntities() const
    {
        std::string kept;
        Array<std::string> remade;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            // Projectiles in flight are neither kept by the file nor made again.
            if (!e || e->kind() == NetworkObjectType::Player || e->kind() == NetworkObjectType::Projectile ||
                e->getAttachParent())
                continue;
            // Covenants have no record in the file: a computer-run town's pieces are gone after a load.
            if (const Covenant* owner = e->covenantId != -1 ? e->getCovenant() : nullptr;
                owner && !owner->playerControlled() && !e->shouldSave())
                continue;
            std::string line = formatString("%s %d %.3f %.3f", e->getEntryName().c_str(), e->position.level,
                                            double(e->position.x), double(e->position.y));
            // A chest's health is rolled afresh when it is made again; the file does not keep it.
            if (e->kind() != NetworkObjectType::Chest)
                line += formatString(" h%d", e->health);
            if (auto* ground = dynamic_cast<ItemGround*>(e); ground && ground->getItem())
                line += formatString(" item %s x%d", ground->getItem()->getEntryName().c_str(),
                                     ground->getItem()->count);
            if (e->shouldSave())
                kept += formatString("%d ", i) + line + "\n";
            else
                remade.push_back(line + "\n");
        }
        std::sort(remade.begin(), remade.end());
        for (const std::string& line : remade)
            kept += line;
        return kept;
    }

    // A new run of the program: every world service made again, nothing kept
    // but the files.
    void newRun()
    {
        Game::destroy();
        SpawnSystem::destroy();
        World::destroy();
        World::create();
        Game::create();
        SpawnSystem::create();
        SpawnSystem::instance()->load();
        CombatSystem::instance()->init();
        game = Game::instance();
        game->setOutbox(&outbox);
        Random::seed(0, 99u);
    }

    ItemGround* nearestLoot(const Position& place, float radius) const
    {
        ItemGround* best = nullptr;
        float bestDistance = radius;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            if (!e || e->kind() != NetworkObjectType::ItemGround || e->position.level != place.level)
                continue;
            float d = e->position.getDistanceTo(place);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<ItemGround*>(e);
            }
        }
        return best;
    }
};

TEST_F(HeadlessWorldTest, TwoJoinedPlayersPlayThousandsOfTicksAndTheirWorldComesBackFromItsFile)
{
    startStarterWorld();
    ASSERT_TRUE(game->isWorldCreated());
    // The first wild level next to the town.
    int wild = -1;
    for (int d = 0; d < 8 && wild == -1; ++d)
        wild = layout().getNeighbourLevel(0, SimpleDirection(d));
    ASSERT_NE(wild, -1);

    const Position gate = layout().playerGatePosition;
    Player* players[2] = {joinPlayer("Tamsin", "ClassWarden", gate),
                          joinPlayer("Odo", "ClassThornguard", Position(0, Vector2(gate.x + 2.0f, gate.y)))};
    ASSERT_NE(players[0], nullptr);
    ASSERT_NE(players[1], nullptr);
    // A new character finds its weapon in its bag; the client puts it in hand.
    const int bag = int(InventoryGroupIndex::Bag1);
    const int equipment = int(InventoryGroupIndex::Equipment);
    for (Player* player : players) {
        InventoryBase* inventory = player->getInventory();
        for (int slot = 0; slot < inventory->getNumSlots(bag); ++slot)
            if (ItemBase* item = inventory->getItem(bag, slot); item && item->isWeapon()) {
                fromClient(player, formatString("moveItem %d %d %d %d", bag, slot, equipment,
                                                int(EquipedLocation::HandPrimary)));
                break;
            }
        ASSERT_NE(inventory->getItem(equipment, int(EquipedLocation::HandPrimary)), nullptr) << player->name.c_str();
    }
    game->update(0.05f);

    // Their clients take them through to the wild level.
    const Position camp = layout().getRandomOpenPosition(wild);
    ASSERT_EQ(camp.level, wild);
    for (int i = 0; i < 2; ++i) {
        players[i]->warpTo(Position(wild, Vector2(camp.x + float(i), camp.y)));
        layout().updateViewer(players[i]->entityNumber, players[i]->position, nullptr);
    }
    layout().finishLevelLoads();
    EXPECT_NE(game->loadedLevels.find(wild), -1) << "the game heard of the level's load";

    const int purses[2] = {players[0]->getStat(CharacterStat::Money), players[1]->getStat(CharacterStat::Money)};
    int pickups = 0;
    int rises = 0;
    int whelpsKilled = 0;
    Actor* whelp = nullptr;
    int ticks = 0;
    for (; ticks < 4000; ++ticks) {
        if (!whelp || !whelp->isAlive()) {
            if (whelp)
                ++whelpsKilled;
            whelp = ticks < 3200 ? spawnWhelpNear(players[0]->position) : nullptr;
        }
        for (Player* player : players) {
            if (player->isDead()) {
                if (ticks % 40 == 0 && fromClient(player, "resurrect") && player->isAlive()) {
                    ++rises;
                    player->warpTo(Position(wild, Vector2(camp.x, camp.y)));
                    layout().updateViewer(player->entityNumber, player->position, nullptr);
                }
                continue;
            }
            if (ItemGround* loot = nearestLoot(player->position, 12.0f)) {
                stepTowards(player, loot->position, 0.4f);
                if (!player->moving && fromClient(player, formatString("pickupEntity %d", loot->entityNumber)) &&
                    !loot->getItem())
                    ++pickups;
            } else if (whelp && whelp->isAlive() && whelp->position.level == player->position.level) {
                // Side by side is one cell apart: the two never stand closer.
                stepTowards(player, whelp->position, 1.2f);
                if (!player->moving && ticks % 5 == 0)
                    fromClient(player, formatString("useSkill 0 0 %d %d %g %g", whelp->entityNumber, wild,
                                                    double(whelp->position.x), double(whelp->position.y)));
            }
        }
        game->update(0.05f);
    }

    EXPECT_GE(ticks, 4000);
    // How many whelps fall and how often the players die follows the
    // monsters' tuning and the scripted players' choices; what matters here
    // is that whelps fall to lines from the clients and count as kills.
    EXPECT_GE(whelpsKilled, 1);
    EXPECT_GE(players[0]->getFunStat(CharacterFunStat::Kills) + players[1]->getFunStat(CharacterFunStat::Kills),
              whelpsKilled);
    EXPECT_GT(players[0]->getStat(CharacterStat::Xp) + players[1]->getStat(CharacterStat::Xp), 0);
    // Whelps drop money, which a player picks up on the way without a line
    // from its client; anything else lying near is picked up by the line.
    EXPECT_GT(players[0]->getStat(CharacterStat::Money) + players[1]->getStat(CharacterStat::Money),
              purses[0] + purses[1])
        << "the loot was picked up";
    EXPECT_LE(game->getEntityTable().count(), Game::maxEntities);
    RecordProperty("whelpsKilled", whelpsKilled);
    RecordProperty("pickups", pickups);
    RecordProperty("rises", rises);

    // The host saves the world; the file holds no players, whose characters
    // are their clients' and come back with them.
    char pattern[] = "/tmp/quellmoor-headless-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
    auto readFile = [&]() {
        std::ifstream in(folder + "/chars/Tamsin.wld", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    outbox.local = players[0]->entityNumber;
    PackedData characters[2];
    Position places[2];
    std::string carried[2];
    for (int i = 0; i < 2; ++i) {
        writeCharacter(players[i], characters[i]);
        places[i] = players[i]->position;
        carried[i] = describePlayer(players[i]);
    }
    const std::string levels = describeLevels();
    const std::string entities = describeEntities();
    const Array<String> modifiers = modifierNames();
    ASSERT_TRUE(game->worldFile.saveWorldAndPlayers("Tamsin"));
    const std::string first = readFile();
    ASSERT_FALSE(first.empty());

    // A new run continues the adventure from the file alone.
    newRun();
    game->getWorldCreation().startAdventure(true, 1, 1, 0, 2, String(), "Tamsin", 1);
    ASSERT_TRUE(game->isWorldCreated());
    EXPECT_EQ(describeLevels(), levels);
    EXPECT_EQ(modifierNames(), modifiers);
    // The players come back with their characters at the town gate, as they
    // first joined, and their clients take them out to where they stood: the
    // same levels load as in the first run. The host is the local player again.
    Player* back[2] = {rejoin(characters[0], gate), rejoin(characters[1], gate)};
    ASSERT_NE(back[0], nullptr);
    ASSERT_NE(back[1], nullptr);
    outbox.local = back[0]->entityNumber;
    for (int i = 0; i < 2; ++i) {
        back[i]->warpTo(places[i]);
        layout().updateViewer(back[i]->entityNumber, back[i]->position, nullptr);
    }
    layout().finishLevelLoads();
    EXPECT_EQ(describeEntities(), entities);
    // A secret chest that came back is still its level's: opening it counts.
    int secretChests = 0;
    for (int i = 0; i < Game::maxEntities; ++i)
        if (auto* chest = dynamic_cast<Chest*>(game->getEntityTable().get(i));
            chest && chest->getEntryName() == game->getWorldCreation().getSecretChestName(chest->position.level)) {
            EXPECT_TRUE(chest->secretChest && chest->notifyWhenOpened) << i;
            EXPECT_TRUE(game->getWorldCreation().secretChestPlaced.test(chest->position.level)) << i;
            ++secretChests;
        }
    EXPECT_GT(secretChests, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(describePlayer(back[i]), carried[i]);

    ASSERT_TRUE(game->worldFile.saveWorldAndPlayers("Tamsin"));
    const std::string second = readFile();
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    EXPECT_TRUE(second == first) << "sizes " << first.size() << " and " << second.size() << ", first difference at "
                                 << (differ.first - first.begin());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(HeadlessWorldTest, TheTownTraderTradesAndRestocksAndAFallenHardcoreHeroOutlivesItsWorld)
{
    char pattern[] = "/tmp/quellmoor-trader-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
    const int traderSlot = game->getTuning().npcTypes.find("VendorBasic");
    ASSERT_NE(traderSlot, -1);
    game->getTuning().npcChances[size_t(traderSlot)] = 1.0f;
    startStarterWorld();
    Vendor* trader = Vendor::cast(game->getContext().town.npc(traderSlot));
    ASSERT_NE(trader, nullptr) << "the peat trader is a vendor";

    Player* player = joinPlayer("Tamsin", "ClassWarden",
                                Position(0, Vector2(trader->position.x + 1.0f, trader->position.y)));
    ASSERT_NE(player, nullptr);
    outbox.local = player->entityNumber;
    // The kit's draughts leave the bags: the one bought would join their stack.
    InventoryBase* bags = player->getInventory();
    for (int g = int(InventoryGroupIndex::Bag1); g <= int(InventoryGroupIndex::Bag4); ++g)
        for (int s = 0; s < bags->getNumSlots(g); ++s)
            if (ItemBase* held = bags->getItem(g, s); held && held->getEntryName() == "PotionHealing1")
                bags->deleteItem(g, s);
    player->setStat(CharacterStat::Money, 5000);
    player->setAction(ActionMode::Vendor, trader->entityNumber);
    game->update(0.05f);

    // The first purchase stocks the stall; the potion costs its value and comes back on the shelf.
    ASSERT_TRUE(fromClient(player, "buyItem 15 0 -1 -1"));
    ASSERT_NE(trader->getStock(0), nullptr);
    const int price = trader->getStock(0)->getValue(false);
    EXPECT_GT(price, 0);
    EXPECT_EQ(player->getStat(CharacterStat::Money), 5000 - price);
    Item* bought = nullptr;
    for (int g = int(InventoryGroupIndex::Bag1); g <= int(InventoryGroupIndex::Bag4) && !bought; ++g)
        for (int s = 0; s < bags->getNumSlots(g) && !bought; ++s)
            if (ItemBase* held = bags->getItem(g, s); held && held->getEntryName() == "PotionHealing1")
                bought = static_cast<Item*>(held);
    ASSERT_NE(bought, nullptr);
    const int sellPrice = bought->getSellPrice();
    EXPECT_LT(sellPrice, price);
    ASSERT_TRUE(fromClient(player, formatString("sellItem %d %d", bought->group, bought->slot)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 5000 - price + sellPrice);
    EXPECT_EQ(trader->getStock(Vendor::buybackNewSlot), bought);

    // Walked away, the stall changes a shelf every ItemChangeTime.
    player->setAction(0, -1);
    for (int s = 4; s < 20; ++s)
        trader->setStock(s, nullptr);
    int seconds = 0;
    auto stocked = [&] {
        int n = 0;
        for (int s = 4; s < 20; ++s)
            n += trader->getStock(s) ? 1 : 0;
        return n;
    };
    for (; seconds < 3000 && stocked() == 0; ++seconds)
        game->update(1.0f);
    EXPECT_GT(stocked(), 0);
    EXPECT_GE(float(seconds), trader->itemChangeTime - 1.0f);

    // The world keeps the stall.
    const int level = trader->getVendorLevel();
    Array<String> wares;
    for (int s = 0; s < Vendor::slotCount; ++s)
        wares.push_back(trader->getStock(s) ? trader->getStock(s)->getEntryName() : String());

    // A hardcore character that dies is kept in the user's list of fallen heroes.
    player->setPlayerFlag(PlayerFlag::Hardcore, true);
    Actor* whelp = spawnWhelpNear(player->position);
    ASSERT_NE(whelp, nullptr);
    player->health = 1;
    CombatSystem::instance()->attackWithDamage(whelp, player, 100000, DamageType::Physical, false, false);
    ASSERT_TRUE(player->isDead());
    ASSERT_TRUE(game->worldFile.saveWorldAndPlayers("Tamsin"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/chars/global.pwl"));

    newRun();
    game->getWorldCreation().startAdventure(true, 1, 1, 0, 2, String(), "Tamsin", 1);
    ASSERT_TRUE(game->isWorldCreated());
    Vendor* again = Vendor::cast(game->getContext().town.npc(traderSlot));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getVendorLevel(), level);
    for (int s = 0; s < Vendor::slotCount; ++s)
        EXPECT_EQ(again->getStock(s) ? again->getStock(s)->getEntryName() : String(), wares[size_t(s)]) << s;
    ASSERT_NE(PersistentPlayerList::instance(), nullptr);
    ASSERT_EQ(PersistentPlayerList::instance()->count(), 1);
    EXPECT_EQ(PersistentPlayerList::instance()->getName(0), "Tamsin");
    EXPECT_EQ(PersistentPlayerList::instance()->getKillerType(0), rules->findMonsterType("MonsterFenHoundWhelp"));

    // And a new world reads it too.
    newRun();
    game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
    ASSERT_EQ(PersistentPlayerList::instance()->count(), 1);
    EXPECT_EQ(PersistentPlayerList::instance()->getName(0), "Tamsin");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace quellmoor_test
