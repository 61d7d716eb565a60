// The player's covenant on the server: its town, the join data its client
// sends, the raid that begins only near the target, the statistics of its
// destruction and the texts that tell the player of diplomacy.

#include <functional>
#include <memory>
#include <string>

#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "covenants/TradeOffer.h"
#include "entities/Stash.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"

namespace quellmoor_test {
namespace {

class PlayerCovenantTest : public ActorFixture {
protected:
    // A covenant in the game's list, as the server makes one at a join.
    PlayerCovenant* addCovenant()
    {
        auto* covenant = new PlayerCovenant;
        game->getCovenants().add(covenant);
        covenant->index = game->getCovenants().count() - 1;
        return covenant;
    }

    static void writeRecruit(PackedData& out, int slot, int type, int level)
    {
        out.writeInt(slot);
        out.writeInt(type);
        Stats stats;
        stats.setCount(RecruitBase::statCount);
        stats.setStat(int(CharacterStat::Level), level);
        stats.writePackedData(out);
        Inventory empty;
        empty.write(out, false);
        out.writeInt(0);
        out.writeUInt(7u);
        out.writeInt(0);
    }

    // The join record of a covenant with the given recruits (slot, level).
    static void writeJoin(PackedData& out, bool hasCovenant, int count,
                          const std::vector<std::pair<int, int>>& recruits, int health, int maxHealth)
    {
        out.writeString("Oakhold");
        out.writeBool(false);
        out.writeBool(hasCovenant);
        if (!hasCovenant)
            return;
        out.writeInt(count);
        const int hound = Database::instance()->getEntry("MonsterFenHound")->getId();
        for (const auto& [slot, level] : recruits)
            writeRecruit(out, slot, hound, level);
        Stats values;
        values.setCount(::covenantStatCount);
        values.writePackedData(out);
        out.writeInt(health);
        out.writeInt(maxHealth);
    }
};

TEST_F(PlayerCovenantTest, JoinDataFillsTheSlotsItNamesAndBuildsTheTown)
{
    PlayerCovenant* covenant = addCovenant();
    PackedData join;
    writeJoin(join, true, 2, {{0, 3}, {3, 5}}, 900, 400);
    join.rewind();
    ASSERT_TRUE(covenant->readJoinData(join));

    EXPECT_EQ(covenant->name, String("Oakhold"));
    EXPECT_EQ(covenant->recruitCount, 2);
    for (int slot = 0; slot < covenant->recruits.count(); ++slot)
        EXPECT_EQ(covenant->recruits[size_t(slot)] != nullptr, slot == 0 || slot == 3) << slot;
    EXPECT_EQ(covenant->recruits[3]->stats.getStat(int(CharacterStat::Level)), 5);
    // A health above the maximum is cut to it.
    ASSERT_NE(covenant->getLifestone(), nullptr);
    EXPECT_EQ(covenant->getLifestone()->maxHealth, 400);
    EXPECT_EQ(covenant->getLifestone()->health, 400);
    ASSERT_NE(covenant->getGate(), nullptr);
    EXPECT_EQ(covenant->getGate()->covenantId, covenant->index);
    // Without a stash in the join, a bag waits in the stash group.
    EXPECT_NE(covenant->inventory->getItem(6, 0), nullptr);
    EXPECT_EQ(covenant->getMemberCount(), 3);
}

// The stash goes raw into every update to its player, and a stash holding
// what it held when last written is copied from the bits written then. A
// change of any kind, made in place between two writes, is written as the
// stash now stands, and the copy after it too.
TEST_F(PlayerCovenantTest, EveryChangeOfTheStashIsWrittenAsItStands)
{
    PlayerCovenant* covenant = addCovenant();
    PackedData join;
    writeJoin(join, true, 0, {}, 900, 400);
    join.rewind();
    ASSERT_TRUE(covenant->readJoinData(join));
    InventoryBase& stash = *covenant->inventory;
    ItemBase* bag = stash.getItem(6, 0);
    ASSERT_NE(bag, nullptr);
    ItemBase* sword = nullptr;
    CapturedLog log;
    // The update's bits up to the stash's end, and the stash written afresh
    // after the same leading values; each begins off a byte's edge.
    const auto expectWrittenAsItStands = [&](const std::string& when) {
        PackedData sent;
        sent.setBitPacked(true);
        sent.writeBool(true);
        covenant->writePackedData(sent);
        PackedData own;
        own.setBitPacked(true);
        own.writeBool(true);
        own.writeString(covenant->getName());
        covenant->position.write(own);
        own.writeInt(covenant->index);
        stash.write(own, false);
        ASSERT_GE(sent.getBitOffset(), own.getBitOffset()) << when;
        int differing = 0;
        for (int i = 0; i < own.getBitOffset(); ++i)
            differing += ((sent.getData()[i >> 3] ^ own.getData()[i >> 3]) >> (i & 7)) & 1;
        EXPECT_EQ(differing, 0) << when;
        for (const CapturedLog::Line& line : log.lines)
            EXPECT_LT(line.text.find("stash"), 0) << when << ": " << line.text.c_str();
        log.clear();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"its durability", [&] { --bag->durability; }},
        {"its count", [&] { ++bag->count; }},
        {"its defence", [&] { bag->defense += 4; }},
        {"its identification", [&] { bag->identified = !bag->identified; }},
        {"its requirement", [&] { ++bag->egoLevelRequirement; }},
        {"an item in another slot",
         [&] {
             sword = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
             stash.setItem(6, 1, sword);
             EXPECT_EQ(stash.getItem(6, 1), sword) << "the stash group has no second place";
         }},
        {"its damage", [&] { ++sword->maxDamage[0]; }},
        {"the item taken away",
         [&] {
             stash.setItem(6, 1, nullptr);
             delete sword;
         }},
    };
    expectWrittenAsItStands("before the changes");
    expectWrittenAsItStands("unchanged");
    for (const Case& c : cases) {
        c.change();
        expectWrittenAsItStands(c.what);
        expectWrittenAsItStands(std::string(c.what) + ", unchanged since");
    }
}

TEST_F(PlayerCovenantTest, AJoinWithoutCovenantDataLeavesTheLifestoneUnset)
{
    PlayerCovenant* covenant = addCovenant();
    PackedData join;
    writeJoin(join, false, 0, {}, 0, 0);
    join.rewind();
    ASSERT_TRUE(covenant->readJoinData(join));
    ASSERT_NE(covenant->getLifestone(), nullptr);
    EXPECT_EQ(covenant->getLifestone()->maxHealth, -1);
    EXPECT_EQ(covenant->getLifestone()->health, -1);
    EXPECT_EQ(covenant->getMemberCount(), 1);
}

TEST_F(PlayerCovenantTest, ALyingRecruitCountRefusesTheJoin)
{
    for (int count : {-1, 1000, 3}) {
        PlayerCovenant* covenant = addCovenant();
        PackedData join;
        writeJoin(join, true, count, {{0, 3}}, 10, 10);
        join.rewind();
        EXPECT_FALSE(covenant->readJoinData(join)) << count;
    }
}

TEST_F(PlayerCovenantTest, TheRaidBeginsOnceThePlayerComesNearTheTarget)
{
    PlayerCovenant* raider = addCovenant();
    PlayerCovenant* target = addCovenant();
    target->position = Position(1, Vector2(1000, 1000));
    Player* player = joinPlayer("Warrior", 100, 100);
    ASSERT_NE(player, nullptr);
    raider->setPlayer(player);
    raider->raidTarget = target->index;

    raider->think(0.05f);
    EXPECT_FALSE(raider->hasRaidStarted());
    player->setPosition(Position(1, Vector2(1000, 1250)));
    raider->think(0.05f);
    EXPECT_TRUE(raider->hasRaidStarted());
    EXPECT_NE(raider->getTreaty(target->index), CovenantTreaty::None);
    raider->think(0.05f);
    EXPECT_TRUE(raider->hasRaidStarted());
    raider->clearPlayer();
}

TEST_F(PlayerCovenantTest, DestructionByAMonsterCountsForThePlayer)
{
    PlayerCovenant* covenant = addCovenant();
    Player* player = joinPlayer("Warrior", 100, 100);
    ASSERT_NE(player, nullptr);
    covenant->setPlayer(player);
    Actor* monster = spawnActor("MonsterFenHound", 2, 200, 200);
    ASSERT_NE(monster, nullptr);
    covenant->destroy(monster, false, false);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::DestroyedByMonsters), 1);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::RaidsDefensiveTotal), 0);
    covenant->clearPlayer();
}

TEST_F(PlayerCovenantTest, RelationChangesShowAsManyDecimalsAsTheySize)
{
    const std::pair<float, const char*> cases[] = {
        {0.05f, "+0.05 $$relation$$"},
        {-3.0f, "-3.0 $$relation$$"},
        {0.0004f, "+0.000 $$relation$$"},
        {0.5f, "+0.5 $$relation$$"},
    };
    for (const auto& [delta, text] : cases)
        EXPECT_EQ(PlayerCovenant::formatRelationChange(delta), String(text)) << delta;
}

TEST_F(PlayerCovenantTest, AnOfferReachesThePlayerAsOneCommandLine)
{
    PlayerCovenant* covenant = addCovenant();
    addCovenant();
    PlayerCovenant* sender = addCovenant();
    Player* player = joinPlayer("Warrior", 100, 100);
    ASSERT_NE(player, nullptr);
    covenant->setPlayer(player);
    TradeOffer offer;
    offer.items = {{0, TradeType::Gold, 120}, {1, TradeType::Crystals, 4}};
    // Through the base: the computer-run covenants hand their offers over so.
    static_cast<Covenant*>(covenant)->receiveOffer(sender, offer);
    covenant->offerExpired(sender);
    const Array<String> lines = linesTo(player);
    ASSERT_GE(lines.count(), 2);
    EXPECT_EQ(lines[size_t(lines.count() - 2)], String("offerToPlayer 0 2 0 6 120 1 8 4"));
    EXPECT_EQ(lines[size_t(lines.count() - 1)], String("offerExpired 2"));
    covenant->clearPlayer();
}

}  // namespace
}  // namespace quellmoor_test
