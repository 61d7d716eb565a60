/*
 * Drives doors through use, lock picking, triggers, attacks and saved data, and checks the state
 * reached together with the messages the player gets. A use or a picked lock only starts the
 * movement, to Opening or Closing; the next think carries it to Open or Closed, so tests call
 * settle before they look at an end state. Tests often overwrite fields such as requiredKey, stuck
 * or secret right after creating a door, so that the outcome rests on the value under test and not
 * on the database entry.
 */
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class DoorTest : public PassageFixture {
protected:
    // Without model data a door reaches its open or closed state at its next think.
    void settle(Door* d) { d->think(0.05f); }
};

TEST_F(DoorTest, LockedDoorNamesItsKeyAndStaysShut)
{
    // KeyBasic gets the general locked message, while KeyBogIron is named in the text.
    struct Case {
        const char* key;
        String expected;
    };
    const String named = LocSystem::buildKey("RequiresKeyXDoor", "$$%sSimple$$", "KeyBogIron");
    const Case cases[] = {
        {"KeyBasic", "msg 5 \"$$DoorLocked$$\" 1"},
        {"KeyBogIron", formatString("msg 2 \"%s\" 1", named.c_str())},
    };
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The outbox keeps what earlier cases sent, and the checks below count exactly one message
        // and one sound.
        outbox.sent.clear();
        outbox.sounds.clear();
        Door* d = door("ObjectBaseDoor", 1, 21, 20);
        ASSERT_NE(d, nullptr);
        d->requiredKey = c.key;
        d->finishUse(player);
        ASSERT_EQ(messagesTo(player).count(), 1);
        EXPECT_EQ(messagesTo(player)[0], c.expected);
        EXPECT_EQ(outbox.sounds.count(), 1);
        EXPECT_EQ(d->getState(), DoorState::Closed);
        EXPECT_TRUE(d->solid);
        game->removeEntity(d, true);
    }
}

// The door at x 21 stands midway between the two players at 18 and 24, all on one row, so the
// sight line runs through it.
TEST_F(DoorTest, AClosedDoorHidesWhatLiesBehindItAndAnOpenOneDoesNot)
{
    Player* looker = joinPlayer("ClassWarden", 18, 20);
    Player* behind = joinPlayer("ClassWarden", 24, 20);
    ASSERT_NE(looker, nullptr);
    ASSERT_NE(behind, nullptr);
    Door* d = door("ObjectDoorOak", 1, 21, 20);
    ASSERT_NE(d, nullptr);
    d->requiredKey = String();
    d->stuck = false;
    // The door's model says it blocks sight; without model data here, the flag stands in for it.
    d->alwaysBlocksSight = true;
    EXPECT_FALSE(looker->hasLineOfSightTo(behind)) << "a door of radius " << d->radius;
    d->finishUse(looker);
    settle(d);
    ASSERT_TRUE(d->isOpen());
    EXPECT_TRUE(looker->hasLineOfSightTo(behind));
}

// Using the key empties requiredKey on the door itself, so from then on a player without the key
// can open it.
TEST_F(DoorTest, CarriedKeyUnlocksTheDoorForGood)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    giveItem(player, "KeyBogIron", int(InventoryGroupIndex::Main), 0);
    ASSERT_TRUE(player->hasKey("KeyBogIron"));
    Door* d = door("ObjectDoorBogIron", 1, 21, 20);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->requiredKey, String("KeyBogIron"));

    d->finishUse(player);
    EXPECT_TRUE(d->requiredKey.empty());
    EXPECT_EQ(d->getState(), DoorState::Opening);
    settle(d);
    EXPECT_TRUE(d->isOpen());
    EXPECT_FALSE(d->solid);
    EXPECT_TRUE(messagesTo(player).empty());

    // Closed again, it opens for someone who carries no key.
    d->finishUse(player);
    settle(d);
    ASSERT_EQ(d->getState(), DoorState::Closed);
    Player* stranger = joinPlayer("ClassWarden", 22, 21);
    ASSERT_NE(stranger, nullptr);
    d->finishUse(stranger);
    EXPECT_EQ(d->getState(), DoorState::Opening);
}

// The two skill values leave nothing to chance: 0 fails and keeps the lock, 100 removes it and
// starts the door opening.
TEST_F(DoorTest, LockPickingWithAndWithoutSkill)
{
    struct Case {
        int lockPicking;
        bool opens;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "msg 2 \"$$LockPickFailed$$\" 1"},
        {100, true, "msg 2 \"$$LockPicked$$\" 1"},
    };
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lockPicking);
        outbox.sent.clear();
        player->setStat(CharacterStat::LockPicking, c.lockPicking);
        Door* d = door("ObjectDoorBogIron", 1, 21, 20);
        ASSERT_NE(d, nullptr);
        d->pickLock(player);
        ASSERT_FALSE(messagesTo(player).empty());
        EXPECT_EQ(messagesTo(player)[0], String(c.expected));
        EXPECT_EQ(d->isLocked(), !c.opens);
        EXPECT_EQ(d->getState(), c.opens ? DoorState::Opening : DoorState::Closed);
        game->removeEntity(d, true);
    }
}

// With the lock cleared, sticking alone holds the door shut. The use gives one message and the
// pick gives two, the picked lock and then the refusal, which makes the three lines.
TEST_F(DoorTest, StuckDoorRefusesUseAndPickButYieldsToTriggerAndBreaking)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    Door* d = door("ObjectDoorOak", 1, 21, 20);
    ASSERT_NE(d, nullptr);
    d->stuck = true;
    d->requiredKey.clear();

    d->finishUse(player);
    d->pickLock(player);
    const Array<String> lines = messagesTo(player);
    ASSERT_EQ(lines.count(), 3);
    EXPECT_EQ(lines[0], String("msg 5 \"$$DoorStuck$$\" 1"));
    EXPECT_EQ(lines[1], String("msg 2 \"$$LockPicked$$\" 1"));
    EXPECT_EQ(lines[2], String("msg 5 \"$$DoorStuck$$\" 1")) << "a picked lock still leaves the door stuck";
    EXPECT_EQ(d->getState(), DoorState::Closed);

    // A trigger of the door's name opens it and leaves the lock in place.
    d->setTriggerName("FloodGate");
    // The name matches without regard to case: floodgate fires FloodGate.
    d->onTriggered(player, "floodgate");
    EXPECT_EQ(d->getState(), DoorState::Opening);
    // The name is kept in requiredKey, emptied above; a trigger leaves it there, where a carried
    // key would clear it.
    EXPECT_EQ(d->requiredKey, String("FloodGate"));

    // A trigger of another name does nothing.
    Door* other = door("ObjectDoorOak", 1, 40, 20);
    ASSERT_NE(other, nullptr);
    other->stuck = true;
    other->setTriggerName("Sluice");
    other->onTriggered(player, "FloodGate");
    EXPECT_EQ(other->getState(), DoorState::Closed);

    // Broken, the stuck door opens and stops blocking.
    other->maxHealth = 5;
    // Health is already 0 when the attack is reported, and that is what breaks the door; one with
    // health left stays whole.
    other->health = 0;
    other->handleBeingAttacked(player);
    EXPECT_TRUE(other->broken);
    EXPECT_FALSE(other->solid);
    EXPECT_NE(other->getState(), DoorState::Closed);
}

// A solid body in the doorway makes the use do nothing at all: no closing, no message, and the
// door stays passable.
TEST_F(DoorTest, SomethingInTheDoorwayKeepsItOpen)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    Door* d = door("ObjectBaseDoor", 1, 30, 30);
    ASSERT_NE(d, nullptr);
    d->finishUse(player);
    settle(d);
    ASSERT_TRUE(d->isOpen());

    Actor* blocker = spawnActor("MonsterFenHound", 1, d->position.x, d->position.y);
    ASSERT_NE(blocker, nullptr);
    ASSERT_TRUE(blocker->solid);
    d->finishUse(player);
    EXPECT_TRUE(d->isOpen()) << "nothing closes on the hound";
    EXPECT_FALSE(d->solid);
    EXPECT_TRUE(messagesTo(player).empty()) << "no message when the doorway is taken";

    game->removeEntity(blocker, true);
    d->finishUse(player);
    EXPECT_EQ(d->getState(), DoorState::Closing);
    // The door is solid again as soon as it starts to close, before the state reaches Closed, so
    // nobody can step into the gap.
    EXPECT_TRUE(d->solid);
    settle(d);
    EXPECT_EQ(d->getState(), DoorState::Closed);
}

TEST_F(DoorTest, DoubleWideDoorHasAHiddenHalfThatForwardsAndBlocksClosing)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    Door* d = door("ObjectBaseDoor", 1, 30, 30);
    ASSERT_NE(d, nullptr);
    d->doubleWide = true;
    // Width and facing must be set before initForLevel, which creates the second half beside the
    // door; facing north puts it one tile further along x.
    d->setFacing(int(SimpleDirection::North));
    d->initForLevel(1);
    Door* half = d->getPartner();
    ASSERT_NE(half, nullptr);
    EXPECT_FALSE(half->isPrimary());
    EXPECT_EQ(half->getPartner(), d);
    EXPECT_NE(half->flags & EntityFlags::HideModel, 0u);
    EXPECT_FLOAT_EQ(half->position.x - d->position.x, rules->TileSize);

    half->finishUse(player);
    EXPECT_EQ(d->getState(), DoorState::Opening) << "the second half hands its use to the first";
    settle(d);
    EXPECT_FALSE(d->solid);
    EXPECT_FALSE(half->solid);

    // The body stands in the hidden half only, yet a use of the first half must find it.
    Actor* blocker = spawnActor("MonsterFenHound", 1, half->position.x, half->position.y);
    ASSERT_NE(blocker, nullptr);
    d->finishUse(player);
    EXPECT_TRUE(d->isOpen()) << "something in the second half's doorway keeps both open";
}

// The row spreads from the used door to secret neighbours one tile apart along x. Tiles 0 to 2 are
// filled, 3 and 4 are empty, so the secret door on tile 5 is out of reach, and the plain one next
// to tile 0 is the wrong kind.
TEST_F(DoorTest, OpeningOneSecretDoorOpensTheRowSilently)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    Door* row[3];
    for (int i = 0; i < 3; ++i) {
        row[i] = door("ObjectBaseDoor", 1, 40.0f + rules->TileSize * float(i), 40);
        ASSERT_NE(row[i], nullptr);
        row[i]->secret = true;
    }
    Door* plain = door("ObjectBaseDoor", 1, 40, 40 + rules->TileSize);
    Door* far = door("ObjectBaseDoor", 1, 40.0f + rules->TileSize * 5.0f, 40);
    ASSERT_TRUE(plain && far);
    far->secret = true;
    // A secret door ignores its key.
    row[0]->requiredKey = "KeyBogIron";

    row[0]->finishUse(player);
    for (Door* d : row)
        EXPECT_EQ(d->getState(), DoorState::Opening);
    EXPECT_EQ(plain->getState(), DoorState::Closed) << "only doors of the same kind join the row";
    EXPECT_EQ(far->getState(), DoorState::Closed) << "the row ends at the first gap";
    // The finder hears of the secret once: the doors the row opens are silent.
    ASSERT_EQ(messagesTo(player).count(), 1);
    EXPECT_EQ(messagesTo(player)[0], String("msg 2 \"$$SecretFound$$\" 0"));
}

TEST_F(DoorTest, StrikingADoorStartlesTheAttackerEvenWithoutNoise)
{
    Player* player = joinPlayer("ClassWarden", 20, 20);
    ASSERT_NE(player, nullptr);
    Door* d = door("ObjectDoorOak", 1, 21, 20);
    ASSERT_NE(d, nullptr);
    // Without a noise range, the penalty has to come from the blow itself.
    d->damageNoiseRange = 0.0f;
    d->handleBeingAttacked(player);
    EXPECT_TRUE(player->hasStatusEffect("StatusEffectSurprisePenalty"));
    EXPECT_FALSE(d->broken) << "a door with health left stands";
}

// Writes the door anew for each version and reads it back as that version. The special room is
// taken only from 60 on; being the last field, it can be left unread by 59.
TEST_F(DoorTest, WorldDataRoundTripsAndOldFilesHaveNoSpecialRoom)
{
    Door* d = door("ObjectBaseDoor", 1, 30, 30);
    ASSERT_NE(d, nullptr);
    d->setState(DoorState::Open);
    d->requiredKey = "KeyBogIron";
    d->stuck = true;
    d->setSpecialRoom(Database::instance()->getEntry("ObjectGate"));

    for (int version : {59, 60}) {
        SCOPED_TRACE(version);
        PackedData stream;
        d->writeWorldData(stream);
        stream.rewind();
        Door copy;
        copy.readWorldData(version, stream);
        EXPECT_TRUE(copy.isOpen());
        // Solidity is not among the fields of the hand-written stream below; the copy works it out
        // from the state.
        EXPECT_FALSE(copy.solid);
        EXPECT_EQ(copy.requiredKey, String("KeyBogIron"));
        EXPECT_TRUE(copy.stuck);
        EXPECT_EQ(copy.specialRoom, version >= 60 ? d->specialRoom : nullptr);
    }

    // A state that names none of the four is read as closed.
    PackedData bad;
    // The fields follow the reader's order: state, key, stuck, special room. 9 lies outside the
    // four states.
    bad.writeInt(9);
    bad.writeString("");
    bad.writeBool(false);
    bad.writeString("");
    bad.rewind();
    Door copy;
    copy.readWorldData(60, bad);
    EXPECT_EQ(copy.getState(), DoorState::Closed);
}

// Each flag is put back before the next is set, so that a refusal can be laid to one reason.
TEST_F(DoorTest, OpenedSecretDoorsBrokenDoorsAndSecondHalvesAreNotSaved)
{
    Door* d = door("ObjectBaseDoor", 1, 30, 30);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->shouldSave());
    d->secret = true;
    EXPECT_TRUE(d->shouldSave()) << "a closed secret door keeps its secret";
    d->setState(DoorState::Open);
    EXPECT_FALSE(d->shouldSave());
    d->secret = false;
    d->broken = true;
    EXPECT_FALSE(d->shouldSave());
    d->broken = false;
    d->primary = false;
    EXPECT_FALSE(d->shouldSave());
}

}  // namespace
}  // namespace quellmoor_test
