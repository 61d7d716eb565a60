// Identifying an item by using it: the timer its use starts, the item it
// marks when the time is up, and the timers that end early.

#include <cmath>

#include "foundation/DatabaseEntry.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class ItemIdentifyTest : public ActorFixture {
protected:
    static constexpr int bag1 = int(InventoryGroupIndex::Bag1);

    void SetUp() override
    {
        ActorFixture::SetUp();
        player = joinPlayer("ClassWarden", 10, 10);
        ASSERT_NE(player, nullptr);
        sword = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
        ASSERT_NE(sword, nullptr);
        ASSERT_TRUE(sword->addMagicModifier(Database::instance()->getEntry("ModifierKeen"), 1.0f, true));
        sword->identified = false;
        // The kit's draughts stand in that place: taken out, not set over.
        player->getInventory()->deleteItem(bag1, 0);
        player->getInventory()->setItem(bag1, 0, sword);
        ASSERT_TRUE(sword->isUnidentified());
        seconds = game->getTuning().getIdentifyTime(player->getStat(CharacterStat::Level), sword->levelRequirement);
        ASSERT_GT(seconds, 0.2f);
    }
    int ticksFor(float time) const { return int(std::ceil(time / 0.05f)); }
    String timerLine(float time, int kind) const
    {
        return formatString("timer %d %f %d", player->entityNumber, double(time), kind);
    }
    bool sent(const String& line) const
    {
        for (const String& l : linesTo(player))
            if (l == line)
                return true;
        return false;
    }

    Player* player = nullptr;
    Item* sword = nullptr;
    float seconds = 0.0f;
};

TEST_F(ItemIdentifyTest, UsingAnUnidentifiedItemIdentifiesItWhenItsTimerRunsOut)
{
    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, formatString("useItem %d 0", bag1)));
    EXPECT_TRUE(sent(timerLine(seconds, 2)));
    EXPECT_TRUE(sword->isUnidentified()) << "not before its time";

    tick(ticksFor(seconds) - 2);
    EXPECT_TRUE(sword->isUnidentified());
    tick(4);
    EXPECT_FALSE(sword->isUnidentified());
    // Identifying is all the use did: the weapon still lies in the bag.
    EXPECT_EQ(player->getInventory()->getItem(bag1, 0), sword);
}

TEST_F(ItemIdentifyTest, AnIdentifyCutShortLeavesTheItemAsItWas)
{
    // Another timed action ends the identify and clears the client's timer.
    EXPECT_TRUE(fromClient(player, formatString("useItem %d 0", bag1)));
    tick(2);
    outbox.sent.clear();
    player->cancelActions();
    EXPECT_TRUE(sent(timerLine(0.0f, 0)));
    tick(ticksFor(seconds) + 2);
    EXPECT_TRUE(sword->isUnidentified());

    // An item destroyed while its timer runs is not there to mark, and the
    // timer does not pass to what takes its place.
    EXPECT_TRUE(fromClient(player, formatString("useItem %d 0", bag1)));
    player->getInventory()->deleteItem(bag1, 0);
    Item* other = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
    ASSERT_TRUE(other && other->addMagicModifier(Database::instance()->getEntry("ModifierKeen"), 1.0f, true));
    other->identified = false;
    player->getInventory()->setItem(bag1, 0, other);
    tick(ticksFor(seconds) + 2);
    EXPECT_TRUE(other->isUnidentified());
}

}  // namespace
}  // namespace quellmoor_test
