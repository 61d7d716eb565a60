// Players: action modes and selection, item moves that are refused, kill
// sprees, level-up and points, resurrection rules, and the join records
// that are refused.

#include "entities/Projectile.h"
#include "foundation/DatabaseEntry.h"
#include "rules/CharacterClass.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"

namespace quellmoor_test {

// An object that counts how players use it.
class CountingObject : public Entity {
public:
    void use(Entity*) override { ++uses; }
    void finishUse(Entity*) override { ++finishes; }
    void stopUsing(Entity*) override { ++stops; }
    int uses = 0, finishes = 0, stops = 0;
};

class PlayerTest : public ActorFixture {
protected:
    CountingObject* place(float x, float y)
    {
        auto* object = new CountingObject;
        object->setPosition(Position(1, Vector2(x, y)));
        object->setGridPosition(object->position);
        if (game->addEntity(object, false, false) == -1) {
            delete object;
            return nullptr;
        }
        return object;
    }
    Item* newItem(const char* name) { return Item::createFromEntry(Database::instance()->getEntry(name)); }
};

TEST_F(PlayerTest, ARepeatedActionChangesNothingAndUsesNeedReach)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    CountingObject* near = place(10.8f, 10);
    CountingObject* far = place(25, 10);
    ASSERT_TRUE(player && near && far);
    player->setAction(ActionMode::Use, near->entityNumber);
    EXPECT_EQ(near->uses, 1);
    player->setAction(ActionMode::Use, near->entityNumber);
    EXPECT_EQ(near->uses, 1) << "the same mode and target again";
    EXPECT_EQ(near->stops, 0);
    // Leaving the use mode stops the use.
    player->setAction(0, near->entityNumber);
    EXPECT_EQ(near->stops, 1);
    // Far away nothing is used or finished.
    player->setAction(ActionMode::Use, far->entityNumber);
    player->setAction(ActionMode::FinishUse, far->entityNumber);
    EXPECT_EQ(far->uses, 0);
    EXPECT_EQ(far->finishes, 0);
    player->setAction(ActionMode::FinishUse, near->entityNumber);
    EXPECT_EQ(near->finishes, 1);
}

TEST_F(PlayerTest, SelectingTheCurrentEnemyAgainTellsItNothing)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 2, 11, 10);
    ASSERT_TRUE(player && hound);
    player->setTarget(hound->entityNumber);
    ASSERT_EQ(hound->getAttackers().size(), 1u);
    player->setTarget(hound->entityNumber);
    EXPECT_EQ(hound->getAttackers().size(), 1u);
    player->setTarget(-1);
    EXPECT_EQ(hound->getAttackers().size(), 0u);
    EXPECT_EQ(player->getEnemy(), nullptr);
    // Auto-attacking falls back on the automatic target.
    player->autoTarget = hound;
    EXPECT_EQ(player->getEnemy(), nullptr);
    player->setAction(ActionMode::AutoAttacking, -1);
    EXPECT_EQ(player->getEnemy(), hound);
}

TEST_F(PlayerTest, LeavingTownUnarmedWarnsAndMovesWithinAHairDoNothing)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->setPosition(Position(0, Vector2(10, 10)));
    delete player->getInventory()->getItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary));
    player->getInventory()->removeItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary));
    outbox.sent.clear();
    player->setPosition(Position(1, Vector2(10, 10)));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$NoWeaponEquipped$$\""));
    outbox.sent.clear();
    player->setPosition(Position(1, Vector2(10.005f, 10)));
    EXPECT_TRUE(outbox.sent.empty());
    EXPECT_EQ(player->position.x, 10.0f);
}

TEST_F(PlayerTest, ItemMovesThroughOtherContainersAreRefusedUnlessAllowed)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* corpse = spawnActor("MonsterFenHound", 2, 10.8f, 10);
    Actor* distant = spawnActor("MonsterFenHound", 2, 30, 10);
    ASSERT_TRUE(player && corpse && distant);
    InventoryBase* own = player->getInventory();
    // The house group holds anything; the main group holds only bags.
    const int main = int(InventoryGroupIndex::House);
    const int loot = int(InventoryGroupIndex::Loot);
    ASSERT_GT(own->getNumSlots(main), 2);
    corpse->getInventory()->setItem(loot, 0, newItem("Dagger1-Crude"));
    distant->getInventory()->setItem(loot, 0, newItem("Dagger1-Crude"));

    struct Case {
        const char* what;
        int mode;
        Actor* selected;
        int fromGroup, fromSlot, toGroup, toSlot;
    };
    const Case refused[] = {
        {"no container selected", ActionMode::LookInto, nullptr, 15, 0, main, 0},
        {"a mode that opens no container", 0, corpse, 15, 0, main, 0},
        {"out of reach", ActionMode::LookInto, distant, 15, 0, main, 0},
        {"a trade partner's bag without a trade", ActionMode::LookInto, corpse, 16, 0, main, 0},
        {"the last bag group", 0, nullptr, 23, 0, main, 0},
        {"a group outside the inventory", 0, nullptr, 36, 0, main, 0},
        {"a negative group", 0, nullptr, -1, 0, main, 0},
        {"another's equipment", ActionMode::Equipment, corpse, main, 1, 15, 14},
    };
    own->setItem(main, 1, newItem("Mace1-Crude"));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        player->setAction(c.mode, c.selected ? c.selected->entityNumber : -1);
        EXPECT_FALSE(player->moveItem(c.fromGroup, c.fromSlot, c.toGroup, c.toSlot));
    }
    EXPECT_NE(distant->getInventory()->getItem(loot, 0), nullptr);
    EXPECT_NE(own->getItem(main, 1), nullptr);
    // Looking into a body within reach, an item comes out into an empty place.
    player->setAction(ActionMode::LookInto, corpse->entityNumber);
    EXPECT_TRUE(player->moveItem(15, 0, main, 0));
    EXPECT_NE(own->getItem(main, 0), nullptr);
    EXPECT_EQ(corpse->getInventory()->getItem(loot, 0), nullptr);
    // Own moves go on; a dead player moves nothing.
    EXPECT_TRUE(player->moveItem(main, 0, main, 2));
    player->health = 0;
    EXPECT_FALSE(player->moveItem(main, 2, main, 0));
}

class PlayerSpreeTest : public PlayerTest {
protected:
    std::string extraGameSystem() const override
    {
        return "    BonusKillingSpreeScore 30\n    BonusKillingSpreeTime 10\n    BonusKillingSpreeCount 3\n"
               "    BonusSpecificKillingSpreeScore 20\n    BonusSpecificKillingSpreeTime 10\n"
               "    BonusSpecificKillingSpreeCount 2\n    BonusCourageSpreeScore 0\n    BonusMassacreScore 0\n";
    }
};

TEST_F(PlayerSpreeTest, SpreesCountKillsWithinTheirWindow)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    DatabaseEntry* hound = type("MonsterFenHound")->getEntry();
    DatabaseEntry* wisp = type("MonsterMarshWisp")->getEntry();
    const Time t0;
    struct Kill {
        DatabaseEntry* entry;
        float at;
        bool spree;
    };
    // Three kills within ten seconds make a spree and counting starts over;
    // kills that fell out of the window no longer count.
    const Kill kills[] = {
        {hound, 0, false}, {wisp, 4, false}, {hound, 8, true},  {hound, 9, false},
        {wisp, 30, false}, {hound, 45, false}, {wisp, 47, false}, {hound, 50, true},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.at);
        EXPECT_EQ(player->recordSpreeKill(k.entry, t0 + k.at, 10.0f, 3, false, 0), k.spree);
    }
    // A specific spree counts one kind only: other kinds in front are dropped.
    EXPECT_FALSE(player->recordSpreeKill(wisp, t0 + 100, 10.0f, 2, true, 1));
    EXPECT_FALSE(player->recordSpreeKill(hound, t0 + 101, 10.0f, 2, true, 1));
    EXPECT_TRUE(player->recordSpreeKill(hound, t0 + 102, 10.0f, 2, true, 1));
    EXPECT_FALSE(player->recordSpreeKill(nullptr, t0 + 103, 10.0f, 1, false, 0)) << "no entry, no kill";
}

TEST_F(PlayerSpreeTest, KillingThreeMonstersAwardsTheSpreeBonus)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int score = player->getStat(CharacterStat::Score);
    for (int i = 0; i < 3; ++i) {
        Actor* hound = spawnActor("MonsterFenHound", 1, 11, 10);
        ASSERT_NE(hound, nullptr);
        player->checkKillSprees(hound);
        game->removeEntity(hound, true);
    }
    // The specific spree (two hounds) came first, then the killing spree.
    EXPECT_EQ(player->getStat(CharacterStat::Score) - score, 20 + 30);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::BonusScores), 2);
    EXPECT_TRUE(anyLineStarts(linesTo(player), formatString("dmg %d $$BonusKillingSpree", player->entityNumber).c_str()));
}

TEST_F(PlayerTest, LevelUpGivesPointsAndTellsThePlayer)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int attributePoints = player->getStat(CharacterStat::AttributePointsLeft);
    const int skillPoints = player->getStat(CharacterStat::SkillPointsLeft);
    const int needed = player->getStat(CharacterStat::XpNeeded);
    ASSERT_GT(needed, 0);
    outbox.sent.clear();
    ASSERT_TRUE(player->levelUp());
    EXPECT_EQ(player->getStat(CharacterStat::Level), 2);
    EXPECT_EQ(player->getStat(CharacterStat::AttributePointsLeft) - attributePoints, rules->AttributePointsPerLevel);
    EXPECT_EQ(player->getStat(CharacterStat::SkillPointsLeft) - skillPoints, rules->getSkillPointsForLevel(2));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 3 \"$$NowLevelX~<2@@"));
    // An attribute point raises the attribute until its maximum, then nothing is spent.
    const int strength = player->getStat(CharacterStat::BaseStrength);
    ASSERT_TRUE(fromClient(player, "IncAtrb Strength"));
    EXPECT_EQ(player->getStat(CharacterStat::BaseStrength), strength + 1);
    EXPECT_FALSE(player->increaseAttribute("Luck"));
    player->stats.setStat(int(CharacterStat::BaseStrength), rules->getMaxAttribute(0));
    const int left = player->getStat(CharacterStat::AttributePointsLeft);
    EXPECT_FALSE(player->increaseAttribute("Strength"));
    EXPECT_EQ(player->getStat(CharacterStat::AttributePointsLeft), left);
    // At the top level there is no rising further.
    player->stats.setStat(int(CharacterStat::Level), 100);
    EXPECT_FALSE(player->levelUp());
}

TEST_F(PlayerTest, ResurrectionFollowsTheModes)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->resurrect(false)) << "only the dead rise";
    player->health = 0;
    player->setPlayerFlag(PlayerFlag::Hardcore, true);
    EXPECT_FALSE(player->resurrect(false));
    player->setPlayerFlag(PlayerFlag::Hardcore, false);
    // Semi-hardcore costs vitality; a resurrection that would leave none fails but keeps the loss.
    player->setPlayerFlag(PlayerFlag::SemiHardcore, true);
    player->stats.setStat(int(CharacterStat::BaseVitality), 1);
    EXPECT_FALSE(player->resurrect(false));
    EXPECT_EQ(player->getStat(CharacterStat::BaseVitality), 0);
    player->setPlayerFlag(PlayerFlag::SemiHardcore, false);
    EXPECT_TRUE(player->resurrect(false));
    EXPECT_TRUE(player->isAlive());
    EXPECT_EQ(player->position.level, 1) << "it rises where it fell";
    // Flags outside the 80 bits are neither set nor read.
    player->setPlayerFlag(80, true);
    EXPECT_FALSE(player->getPlayerFlag(80));
}

TEST_F(PlayerTest, CursedAndPrimaDonnaModesRefuseOrdinaryItems)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const ItemBase* weapon =
        player->getInventoryItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary));
    ASSERT_NE(weapon, nullptr);
    ASSERT_FALSE(weapon->cursed);
    ASSERT_TRUE(weapon->meetsRequirements(player, false));
    for (int flag : {PlayerFlag::Cursed, PlayerFlag::PrimaDonna}) {
        SCOPED_TRACE(flag);
        player->setPlayerFlag(flag, true);
        EXPECT_FALSE(weapon->meetsRequirements(player, false)) << "an ordinary weapon is not for this mode";
        player->setPlayerFlag(flag, false);
        EXPECT_TRUE(weapon->meetsRequirements(player, false));
    }
}

TEST_F(PlayerTest, EgoModeHalvesExperienceFromLowerLevels)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->stats.setStat(int(CharacterStat::Level), 5);
    player->updateStats(false);
    const int lower = player->addXp(4, 0, 0.5f);
    const int even = player->addXp(5, 0, 0.5f);
    ASSERT_GT(lower, 3);
    player->setPlayerFlag(PlayerFlag::Ego, true);
    EXPECT_NEAR(player->addXp(4, 0, 0.5f), lower / 2.0, 1.0) << "a weaker source gives half";
    EXPECT_EQ(player->addXp(5, 0, 0.5f), even) << "a source of the player's own level gives it all";
    EXPECT_EQ(player->getStat(CharacterStat::Level), 5) << "no level was gained on the way";
}

TEST_F(PlayerTest, SplitExperienceAndTheKillUpgradeChanceFollowTheRules)
{
    Player* first = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(first, nullptr);
    rules->ShouldSplitXP = true;
    EXPECT_FLOAT_EQ(first->getMultiplayerXpSplit(), 1.0f) << "alone nothing is split";
    Player* second = joinPlayer("ClassWarden", 12, 10);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(first->getMultiplayerXpSplit(), 0.5f);
    rules->ShouldSplitXP = false;
    EXPECT_FLOAT_EQ(first->getMultiplayerXpSplit(), 1.0f);

    rules->MonsterKillPlayerUpgradeChance = 0.25f;
    EXPECT_FLOAT_EQ(first->getKillUpgradeChance(), 0.25f);
    Actor* hound = spawnActor("MonsterFenHound", 1, 30, 10);
    ASSERT_NE(hound, nullptr);
    EXPECT_NE(hound->getKillUpgradeChance(), 0.25f) << "the player's own chance, not every sentient's";
}

TEST_F(PlayerTest, ResetForgetsTheWorldState)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 1, 12, 10);
    ASSERT_TRUE(player && hound);
    player->setAction(ActionMode::AutoAttacking, hound->entityNumber);
    player->activateGate(1);
    ASSERT_TRUE(player->hasActivatedGate(1));
    player->autoTarget = hound;
    player->viewCentreLevel = 1;
    player->awaitingWarpConfirm = true;
    player->lowestRecentHealth = 3;
    player->moving = player->winConfirmed = true;
    player->reset();
    EXPECT_EQ(player->getActionMode(), 0);
    EXPECT_EQ(player->viewCentreLevel, -1);
    EXPECT_EQ(player->selectedEntity.get(), nullptr);
    EXPECT_EQ(player->getEnemy(), nullptr);
    EXPECT_EQ(hound->getAttackers().size(), 0u) << "the old enemy is told";
    EXPECT_FALSE(player->hasActivatedGate(1)) << "the gates known belong to the world left";
    EXPECT_FALSE(player->awaitingWarpConfirm);
    EXPECT_EQ(player->lowestRecentHealth, 0);
    EXPECT_FALSE(player->moving || player->winConfirmed);
}

class PlayerStepTest : public PlayerTest {
protected:
    std::string extraEntries() const override
    {
        return "ProjSnare\n{\n    ProjectileType Ring\n    Speed 0\n    Life 5\n    SteppedOnEffect snap.mdl\n}\n";
    }
    // A snare starts at its launcher; it is laid at x afterwards.
    Projectile* lay(Entity* launcher, float x)
    {
        const Position place(1, Vector2(x, 10.0f));
        Projectile* snare = Projectile::spawn("ProjSnare", DamageList(), false, false, launcher, nullptr, place,
                                              nullptr, 0, 0.0f, DamageList(), nullptr, 0.0f, false);
        if (snare) {
            snare->setPosition(place);
            snare->setGridPosition(place);
        }
        return snare;
    }
};

TEST_F(PlayerStepTest, AMoveSetsOffTheSnaresWithinReach)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    Projectile* near = lay(player, 22.0f);
    Projectile* far = lay(player, 40.0f);
    ASSERT_TRUE(near && far);
    const int nearNumber = near->entityNumber, farNumber = far->entityNumber;
    player->setPosition(Position(1, Vector2(12.0f, 10.0f)));
    tick();
    EXPECT_EQ(game->getEntity(nearNumber), nullptr) << "10 away: stepped on";
    EXPECT_EQ(game->getEntity(farNumber), far) << "28 away: out of reach";
}

class PlayerJoinTest : public PlayerTest {
protected:
    std::string extraGameSystem() const override { return "    UseNewCharSkillBonuses 1\n"; }

    // A full-form record of a fresh character with the given changes.
    // Gate states, when given, are one per gated level of the world.
    void writeFullJoin(PackedData& out, const String& name, int classIndex, int level, int gateLevel, int warpLevel,
                       const Array<bool>* gateStates = nullptr)
    {
        Player blank;
        blank.setClass(rules->getClassIndex("ClassWarden"), false);
        blank.updateStats(true);
        blank.stats.setStat(int(CharacterStat::Level), level);
        out.writeBool(true);
        out.writeString(name);
        out.writeInt(blank.maxHealth);
        out.writeInt(blank.maxHealth);
        out.writeInt(-1);
        out.writeInt(-1);
        out.writeInt(classIndex);
        out.writeUInt(5u);
        blank.stats.writePackedData(out);
        blank.funStats.writePackedData(out);
        blank.getInventory()->write(out, false);
        out.writeBoolArray(blank.playerFlags);
        out.writeBool(true);
        out.writeInt(gateLevel);
        out.writeFloat(1.0f);
        out.writeFloat(1.0f);
        out.writeInt(-1);
        out.writeFloat(0.0f);
        out.writeFloat(0.0f);
        BitArray visited(3, false);
        out.writeBoolArray(visited);
        out.writeInt(0);
        out.writeUInt(0u);
        out.writeBool(gateStates != nullptr);
        if (gateStates) {
            for (bool known : *gateStates)
                out.writeBool(known);
            out.writeIntArray(Array<int>());  // no recruits
        }
        out.writeBool(warpLevel != -2);
        if (warpLevel != -2) {
            out.writeInt(warpLevel);
            out.writeFloat(5.0f);
            out.writeFloat(5.0f);
        }
    }
    bool join(PackedData& record)
    {
        record.rewind();
        auto* player = new Player;
        player->setPosition(Position(1, Vector2(10, 10)));
        if (game->addEntity(player, false, false) == -1) {
            delete player;
            return false;
        }
        last = player;
        return player->readJoinData(record);
    }
    Player* last = nullptr;
};

TEST_F(PlayerJoinTest, MalformedJoinsAreRefusedWithALogLine)
{
    const int warden = rules->getClassIndex("ClassWarden");
    struct Case {
        const char* what;
        const char* reason;  // part of the log line; empty: any refusal
        bool full;
        String name;
        int classIndex;
        Array<std::pair<int, int>> bonuses;
        int bonusCount;  // -1: as many as given
        int level, gateLevel, warpLevel;
        bool cut;  // the record stops halfway
    };
    const Case cases[] = {
        {"a class index below the classes", "class index", false, "Ada", -1, {}, -1, 1, -1, -2, false},
        {"a class index past the classes", "class index", false, "Ada", 999, {}, -1, 1, -1, -2, false},
        {"a bonus stat past the sheet", "character stat", false, "Ada", warden, {{135, 1}}, -1, 1, -1, -2, false},
        {"a negative bonus stat", "character stat", false, "Ada", warden, {{-1, 1}}, -1, 1, -1, -2, false},
        {"more bonuses than bytes", "larger than the record", false, "Ada", warden, {}, 1 << 30, 1, -1, -2, false},
        {"points above the skill's maximum", "maximum level", false, "Ada", warden, {{11, 1000}}, -1, 1, -1, -2, false},
        {"points above a basic skill's one level", "maximum level", false, "Ada", warden, {{10, 2}}, -1, 1, -1, -2, false},
        {"a quote in the name", "name holds", false, "A\"da", warden, {}, -1, 1, -1, -2, false},
        {"a line break in the name", "name holds", false, "A\nda", warden, {}, -1, 1, -1, -2, false},
        {"a text code in the name", "name holds", false, "^c001Ada", warden, {}, -1, 1, -1, -2, false},
        {"a placeholder in the name", "name holds", false, "$$Ada$$", warden, {}, -1, 1, -1, -2, false},
        {"an argument marker in the name", "name holds", false, "##1##", warden, {}, -1, 1, -1, -2, false},
        {"a cut record", "", false, "Ada", warden, {}, -1, 1, -1, -2, true},
        {"a full record's unknown class", "class index", true, "Ada", 999, {}, -1, 1, -1, -2, false},
        {"a level that does not exist", "level does not exist", true, "Ada", warden, {}, -1, 500, -1, -2, false},
        {"level zero", "level does not exist", true, "Ada", warden, {}, -1, 0, -1, -2, false},
        {"a gate on no level of the world", "gate position", true, "Ada", warden, {}, -1, 1, 7, -2, false},
        {"a warp to no level of the world", "warp position", true, "Ada", warden, {}, -1, 1, -1, 3, false},
        {"a full record cut short", "", true, "Ada", warden, {}, -1, 1, -1, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackedData record;
        record.setBitPacked(true);
        if (c.full)
            writeFullJoin(record, c.name, c.classIndex, c.level, c.gateLevel, c.warpLevel);
        else
            writeNewJoin(record, c.name, c.classIndex, c.bonuses, c.bonusCount);
        PackedData used;
        used.setBitPacked(true);
        used.append(record, 0, c.cut ? record.size() / 2 : -1);
        CapturedLog log;
        EXPECT_FALSE(join(c.cut ? used : record));
        bool logged = false;
        for (const auto& line : log.lines)
            logged |= line.text.find("Join refused") >= 0 && line.text.find(c.reason) >= 0;
        EXPECT_TRUE(logged);
    }
}

// Levels 1, 3 and 4 of six hold a gate.
class GatedWorld : public SimWorld {
public:
    GatedWorld() : SimWorld(6) {}
    bool levelHasGate(int level) const override { return level == 1 || level == 3 || level == 4; }
};

class PlayerGateJoinTest : public PlayerJoinTest {
protected:
    void SetUp() override
    {
        PlayerJoinTest::SetUp();
        game->setWorld(&gated);
        LevelLayout::install(&gated);
        game->sizeLevelRecords(gated.levelCount);
    }
    GatedWorld gated;
};

TEST_F(PlayerGateJoinTest, KnownGatesComeWithTheJoinAndGoBackInTheLocalState)
{
    const int warden = rules->getClassIndex("ClassWarden");
    PackedData without;
    without.setBitPacked(true);
    writeFullJoin(without, "Ada", warden, 3, -1, -2);
    ASSERT_TRUE(join(without));
    for (int level : {1, 3, 4})
        EXPECT_FALSE(last->hasActivatedGate(level)) << "a record without gate states knows no gate";

    // One state per gated level in level order; what follows stays in step.
    const Array<bool> states{true, false, true};
    PackedData with;
    with.setBitPacked(true);
    writeFullJoin(with, "Ada", warden, 3, -1, 2, &states);
    ASSERT_TRUE(join(with));
    EXPECT_TRUE(last->hasActivatedGate(1));
    EXPECT_FALSE(last->hasActivatedGate(3));
    EXPECT_TRUE(last->hasActivatedGate(4));
    EXPECT_EQ(last->position.level, 2) << "the warp after the gate states is read as sent";

    // The local state carries the same states after the state flags.
    PackedData out;
    out.setBitPacked(true);
    last->writeClientState(out);
    out.rewind();
    (void)out.readInt();
    (void)out.readString();
    for (int i = 0; i < 3 + 10 + 3 + 46 + 9; ++i)
        (void)out.readInt();
    for (int i = 0; i < 2; ++i) {
        (void)out.readInt();
        (void)out.readFloat();
        (void)out.readFloat();
    }
    for (int i = 0; i < 60; ++i)
        (void)out.readInt();
    (void)out.readUInt();
    Player scratch;
    ASSERT_TRUE(scratch.getInventory()->read(out, false, false, 0));
    EXPECT_EQ(out.readString(), "Ada");
    Array<int> followers;
    out.readIntArray(followers);
    for (int i = 0; i < characterFunStatCount; ++i)
        (void)out.readInt();
    (void)out.readUInt();
    for (bool known : states)
        EXPECT_EQ(out.readBool(), known);
    EXPECT_EQ(out.readInt(), -1) << "no automatic target follows the states";
    EXPECT_FALSE(out.hasReadError());
}

TEST_F(PlayerJoinTest, WellFormedJoinsAreTakenAsSent)
{
    const int warden = rules->getClassIndex("ClassWarden");
    PackedData fresh;
    fresh.setBitPacked(true);
    writeNewJoin(fresh, "Ada Fenwright", warden, {{11, 2}, {40, 3}});
    CapturedLog log;
    ASSERT_TRUE(join(fresh));
    EXPECT_EQ(last->name, "Ada Fenwright");
    EXPECT_EQ(last->getStat(40), 3) << "a bonus outside the tree's skills still adds to its stat";
    EXPECT_EQ(last->getStat(11), 2);
    EXPECT_EQ(last->uniqueId, 77u);
    EXPECT_EQ(last->getStat(CharacterStat::SkillPointsLeft), rules->StartingSkillPoints);
    EXPECT_EQ(last->health, last->maxHealth);
    PackedData veteran;
    veteran.setBitPacked(true);
    writeFullJoin(veteran, "Ada", warden, 7, 1, 2);
    ASSERT_TRUE(join(veteran));
    Player* p = last;
    EXPECT_EQ(p->getStat(CharacterStat::Level), 7);
    EXPECT_EQ(p->position.level, 2) << "the warp flag carried it";
    EXPECT_TRUE(log.warnings().empty());
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(PlayerTest, TheLocalStateCarriesEveryRowInOrder)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->funStats.setStat(int(CharacterFunStat::TimePlayedMilliSeconds), 12345);
    player->funStats.setStat(int(CharacterFunStat::Kills), 4);
    PackedData first;
    first.setBitPacked(true);
    player->writeClientState(first);
    PackedData second;
    second.setBitPacked(true);
    player->writeClientState(second);
    EXPECT_EQ(first.size(), second.size()) << "every row every time";

    first.rewind();
    EXPECT_EQ(first.readInt(), player->entityNumber);
    EXPECT_EQ(first.readString(), player->getModelFile());
    for (int i = 0; i < 3; ++i)
        (void)first.readInt();  // animation, priority, play mode
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(first.readInt(), player->getStat(i));
    for (int i = 0; i < 3; ++i)
        (void)first.readInt();  // power, its maximum, rising
    int sheet[46];
    for (int& v : sheet)
        v = first.readInt();
    EXPECT_EQ(sheet[13], player->getStat(CharacterStat::Level));
    EXPECT_EQ(sheet[24], player->getStat(CharacterStat::Money));
    for (int i = 0; i < 9; ++i)
        (void)first.readInt();  // combat chances and regeneration
    for (int i = 0; i < 6; ++i)
        (void)(i % 3 == 0 ? float(first.readInt()) : first.readFloat());  // gate positions
    for (int s = 10; s < 70; ++s)
        EXPECT_EQ(first.readInt(), player->getStat(s));
    EXPECT_EQ(first.readUInt(), player->flags);
    Player scratch;
    ASSERT_TRUE(scratch.getInventory()->read(first, false, false, 0));
    EXPECT_EQ(first.readString(), "Tamsin");
    Array<int> followers;
    first.readIntArray(followers);
    EXPECT_TRUE(followers.empty());
    int fun[characterFunStatCount];
    for (int& v : fun)
        v = first.readInt();
    EXPECT_EQ(fun[int(CharacterFunStat::Kills)], 4);
    EXPECT_EQ(fun[int(CharacterFunStat::TimePlayedMilliSeconds)], 12000) << "whole seconds only";
    (void)first.readUInt();  // state flags
    EXPECT_EQ(first.readInt(), -1);  // no automatic target
    for (int expected : {-1, -1, 0, -1})
        EXPECT_EQ(first.readInt(), expected);  // no trade
    BitArray visited, flagsRead;
    first.readBoolArray(visited, true);
    first.readBoolArray(flagsRead, true);
    EXPECT_EQ(flagsRead.size(), 80);
    EXPECT_EQ(first.readInt(), -1);
    (void)first.readFloat();
    EXPECT_TRUE(first.readBool());
    EXPECT_FALSE(first.hasReadError());
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(PlayerTest, TakingTheWeaponOffChangesTheSheetAtOnce)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int hand = int(EquipedLocation::HandPrimary);
    const int house = int(InventoryGroupIndex::House);
    ItemBase* sword = player->getInventoryItem(equipment, hand);
    ASSERT_NE(sword, nullptr);
    const int armed = player->getStat(CharacterStat::AttackSpeed);
    EXPECT_EQ(armed, int(std::floor(sword->getAttackTime() * 1000.0f)));
    ASSERT_TRUE(fromClient(player, formatString("moveItem %d %d %d 0", equipment, hand, house)));
    EXPECT_EQ(player->getInventoryItem(equipment, hand), nullptr);
    EXPECT_EQ(player->getStat(CharacterStat::AttackSpeed), 1500) << "bare hands swing at the base speed";
    ASSERT_TRUE(fromClient(player, formatString("moveItem %d 0 %d %d", house, equipment, hand)));
    EXPECT_EQ(player->getStat(CharacterStat::AttackSpeed), armed);
    // Switching sets puts the sword in the backup place and the bare hands forward.
    ASSERT_TRUE(fromClient(player, "switchItemSet"));
    EXPECT_EQ(player->getInventoryItem(equipment, hand), nullptr);
    EXPECT_EQ(player->getInventoryItem(int(InventoryGroupIndex::Backup), 0), sword);
    EXPECT_EQ(player->getStat(CharacterStat::AttackSpeed), 1500);
    ASSERT_TRUE(fromClient(player, "switchItemSet"));
    EXPECT_EQ(player->getInventoryItem(equipment, hand), sword);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// The warden's class entry lists a lantern.
class ClassAttachmentTest : public PlayerTest {
protected:
    std::string extraEntries() const override
    {
        return "ClassWardenLantern overrides ClassWarden\n{\n    Attachment AttachmentReedLantern\n}\n";
    }
};

TEST_F(ClassAttachmentTest, AClassChangeSwapsTheClassAttachmentsUnlessTheyAreKept)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int warden = rules->getClassIndex("ClassWarden");
    const int seer = rules->getClassIndex("ClassSeer");
    EXPECT_EQ(player->getAttachmentCount(), 1) << "the joining warden carries the lantern";
    ASSERT_TRUE(player->setClass(warden, true));
    EXPECT_EQ(player->getAttachmentCount(), 1) << "kept attachments are neither doubled nor dropped";
    ASSERT_TRUE(player->setClass(seer, false));
    EXPECT_EQ(player->getAttachmentCount(), 0) << "the seer's class lists none";
    ASSERT_TRUE(player->setClass(warden, false));
    ASSERT_TRUE(player->setClass(warden, false));
    EXPECT_EQ(player->getAttachmentCount(), 1) << "the same class again swaps the lantern for one";
}

}  // namespace quellmoor_test
