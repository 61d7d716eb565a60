// Status effects from the server to the client: what the server puts on a
// player reaches the player's replica with its seconds left, drops off when
// it ends there, and shows in the status effect row, blinking at its end;
// a record whose effect count lies is refused by both readers.

#include <gtest/gtest.h>

#include <cmath>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/ServerRecords.h"
#include "entities/Player.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "net/MessageFields.h"
#include "tests/client/LocalSessionTest.h"
#include "ui/UIStatusEffectIcons.h"

namespace quellmoor_test {
namespace {

class StatusEffectReplicaTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        LocalSessionTest::SetUp();
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame(200, 0.25f));
        serverPlayer = record()->getPlayer();
        ASSERT_NE(serverPlayer, nullptr);
    }

    EntityClient* replica() const { return GameClient::instance()->getEntity(serverPlayer->entityNumber); }

    const StatusEffectClient* findOnReplica(const DatabaseEntry* entry)
    {
        EntityClient* held = replica();
        if (!held)
            return nullptr;
        for (const StatusEffectClient* effect : held->getStatusEffects())
            if (effect->getEntryId() == entry->getId())
                return effect;
        return nullptr;
    }

    const StatusEffect* findOnServer(const DatabaseEntry* entry) const
    {
        for (const StatusEffect* effect : serverPlayer->getStatusEffectList())
            if (effect->getEntryId() == entry->getId() && effect->isRunning())
                return effect;
        return nullptr;
    }

    Player* serverPlayer = nullptr;
};

TEST_F(StatusEffectReplicaTest, AnEffectOnTheServersPlayerShowsOnItsReplicaAndInTheRowUntilItEnds)
{
    DatabaseEntry* poison = Database::instance()->getEntry("StatusEffectBasicPoison");
    DatabaseEntry* wellFed = Database::instance()->getEntry("StatusEffectWellFed");
    ASSERT_NE(poison, nullptr);
    ASSERT_NE(wellFed, nullptr);
    serverPlayer->addStatusEffect(poison, nullptr, 1);
    serverPlayer->addStatusEffect(wellFed, nullptr, 1);
    ASSERT_NE(findOnServer(poison), nullptr);
    ASSERT_NE(findOnServer(wellFed), nullptr);
    frame(0.05f, false);
    frame(0.0f, false);

    const StatusEffectClient* poisoned = findOnReplica(poison);
    ASSERT_NE(poisoned, nullptr) << "the poison reached the client";
    EXPECT_EQ(poisoned->getLevel(), 1);
    // Whole seconds, taken up.
    EXPECT_EQ(poisoned->getTimeLeft(), std::ceil(findOnServer(poison)->getTimeLeft()));
    const StatusEffectClient* fed = findOnReplica(wellFed);
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(fed->getTimeLeft(), std::ceil(findOnServer(wellFed)->getTimeLeft()));

    UIStatusEffectIcons row;
    row.setPosition(Vector2(100, 50));
    row.setSize(Vector2(200, 20));
    row.addedToMenu();
    row.collectEffects();
    ASSERT_EQ(row.getEffectCount(), 2);
    EXPECT_TRUE(UIStatusEffectIcons::isIconShown(*row.getRecord(1).getEffect(), false)) << "a minute left: steady";

    // The poison's two seconds run out on the server: it leaves the replica, the meal stays.
    for (int i = 0; i < 12 && findOnServer(poison); ++i)
        frame(0.25f, false);
    frame(0.0f, false);
    EXPECT_EQ(findOnServer(poison), nullptr);
    EXPECT_EQ(findOnReplica(poison), nullptr);
    ASSERT_NE(findOnReplica(wellFed), nullptr);
    row.collectEffects();
    EXPECT_EQ(row.getEffectCount(), 1);

    // The meal's last seconds: its icon blinks.
    for (int i = 0; i < 400 && findOnServer(wellFed) && findOnServer(wellFed)->getTimeLeft() > 4.0f; ++i)
        frame(0.25f, false);
    frame(0.0f, false);
    fed = findOnReplica(wellFed);
    ASSERT_NE(fed, nullptr);
    EXPECT_LE(fed->getTimeLeft(), UIStatusEffectIcons::blinkSecondsLeft);
    row.collectEffects();
    ASSERT_EQ(row.getEffectCount(), 1);
    EXPECT_FALSE(UIStatusEffectIcons::isIconShown(*row.getRecord(0).getEffect(), false));
    EXPECT_TRUE(UIStatusEffectIcons::isIconShown(*row.getRecord(0).getEffect(), true));
    EXPECT_EQ(client->getRefusedUpdates(), 0);
}

// The common state with nothing but an effect count and the effects that follow.
PackedData stateWithEffects(bool bitPacked, int count, int written)
{
    PackedData stream;
    stream.setBitPacked(bitPacked);
    stream.beginObjectWrite(nullptr, false);
    stream.writeInt(-1);
    stream.writeUInt(0);
    stream.writeBool(true);
    stream.writeInt(-1);
    writePosition(stream, Position());
    writePosition(stream, Position());
    stream.writeInt(-1, 12);
    stream.writeInt(-1);
    for (int i = 0; i < 6; ++i)
        stream.writeFloat(0.0f);
    stream.writeBool(false);
    stream.writeInt(-1);
    stream.writeInt(10);
    stream.writeInt(10);
    stream.writeInt(0);
    stream.writeUInt(1, 2);
    stream.writeInt(0);
    stream.writeUInt(0, 3);
    stream.writeFloat(1.0f);
    stream.writeFloat(1.0f);
    stream.writeCount(0);
    stream.writeBool(false);
    stream.beginSubObject(count);
    for (int i = 0; i < written; ++i) {
        stream.writeInt(12345 + i);
        stream.writeInt(1);
        stream.writeInt(30);
    }
    stream.endSubObjectWrite();
    stream.endObjectWrite(true);
    return stream;
}

// A freezing effect on the server's player stops the animation of the replica the
// game draws while it lasts.
TEST_F(StatusEffectReplicaTest, AFreezingEffectStopsThePlayersAnimationWhileItLasts)
{
    const std::string text = "StatusEffectTestFrozen\n{\n    Base StatusEffectWellFed\n    FreezeAnim 1\n}\n";
    Database::instance()->loadSubDatabaseText("frozen.gdb", 97, -1, text.data(), int(text.size()));
    DatabaseEntry* frozen = Database::instance()->getEntry("StatusEffectTestFrozen");
    ASSERT_NE(frozen, nullptr);
    EntityClient* shown = replica();
    ASSERT_NE(shown, nullptr);
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
            frame(0.05f, false);
    };
    frames(4);
    ASSERT_NE(shown->getAnimation(), -1);
    const float before = shown->getAnimationFrame();
    frames(3);
    ASSERT_NE(shown->getAnimationFrame(), before) << "the replica animates without the effect";

    serverPlayer->addStatusEffect(frozen, nullptr, 1);
    frames(2);
    ASSERT_NE(findOnReplica(frozen), nullptr);
    const float held = shown->getAnimationFrame();
    frames(6);
    EXPECT_EQ(shown->getAnimationFrame(), held);
}

TEST_F(StatusEffectReplicaTest, ALyingEffectCountRefusesTheRecord)
{
    const struct {
        const char* name;
        int count;
        int written;
        bool refused;
        bool plainOnly;  // a record cut short: the object form keeps values, not a byte count
    } cases[] = {
        {"as many as sent", 3, 3, false, false},
        {"none", 0, 0, false, false},
        {"the cap", EntityClient::maxStatusEffects, EntityClient::maxStatusEffects, false, false},
        {"one above the cap", EntityClient::maxStatusEffects + 1, EntityClient::maxStatusEffects + 1, true, false},
        {"negative", -1, 0, true, false},
        {"more than the record holds", 40, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain form of a local client, read by the replica.
        PackedData plain = stateWithEffects(false, c.count, c.written);
        plain.rewind();
        EntityClient held;
        plain.beginObjectRead(nullptr, false);
        held.readState(plain);
        EXPECT_EQ(plain.hasReadError(), c.refused);
        // The bit-packed form of a network client, checked before any replica sees it.
        if (c.plainOnly)
            continue;
        PackedData packed = stateWithEffects(true, c.count, c.written);
        packed.rewind();
        packed.beginObjectRead(nullptr, false);
        EntityRecord checked;
        server_records::readEntityState(packed, checked);
        EXPECT_EQ(packed.hasReadError(), c.refused);
    }
}

}  // namespace
}  // namespace quellmoor_test
