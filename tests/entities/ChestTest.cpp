// Chests: loot made once, dead bodies that hold what their person carried,
// locks and keys, lock picking, traps on chests, and the rule that only a
// use that passed its checks can finish opening a chest.

#include <gtest/gtest.h>

#include "entities/Chest.h"
#include "entities/Trap.h"
#include "foundation/LocSystem.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Drives chests through the fixture's world with small definitions whose chances and counts are
// mostly fixed, so that outcomes don't hang on a roll. A typical test creates a chest, joins a
// player beside it, calls a method such as use, pickLock or giveLoot, and then reads the chest's
// state, the items on the ground and the lines and sounds in the outbox. The outbox gathers output
// across calls, so several tests clear it just before the step they check. Timed openings also
// need ticks before their result shows.
class ChestTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        // An entry takes from its Base what it doesn't set itself, so ChestTestCrumbling is also
        // breakable with health 2. Equal minimum and maximum values take the spread out of a draw.
        // OpenTime 0 lets a use finish within the call. KeyCryptTest fits ChestTestCrypt through
        // its KeyName, not through its entry name.
        return R"(
ChestTestOpen { Base ChestBase ItemChance 1 MinItems 4 MaxItems 4 OpenTime 0 }
ChestTestNoChance { Base ChestBase MinItems 2 MaxItems 2 OpenTime 0 }
ChestTestCrypt { Base ChestBase ItemChance 1 MinItems 1 MaxItems 1 OpenTime 0 RequiresKey KeyCrypt }
ChestTestBasic { Base ChestBase ItemChance 1 MinItems 1 MaxItems 1 OpenTime 0 RequiresKey KeyBasic }
ChestTestTimed { Base ChestBase ItemChance 1 MinItems 1 MaxItems 1 OpenTime 1 }
ChestTestDecoy { Base ChestBase ItemChance 1 OpenTime 0 TrapChance 1 }
ChestTestBreakable { Base ChestBase ItemChance 0 OpenTime 0 CanAttack 1 MinHealth 2 MaxHealth 2 }
ChestTestCrumbling { Base ChestTestBreakable ChanceToStartBroken 1 }
ChestTestHuge { Base ChestBase ItemChance 1 OpenTime 0 CanAttack 1 MinHealth 2000000000 MaxHealth 2000000000 }
ChestTestCollector { Base ChestBase ItemChance 0 OpenTime 0 CollectDist 50 }
ChestTestCoinsNever { Base ChestBase ItemChance 0 OpenTime 0 GoldOnly 1 }
ChestTestReputation { Base ChestBase ItemChance 0 OpenTime 0 ReputationChange 5 }
KeyCryptTest { Base KeyBasic KeyName KeyCrypt }
TrapTestSure { Base TrapBase Skill SkillTrapNeedle TriggerChance 1 TrapSound Sounds/test/needle.ogg }
)";
    }

    DatabaseEntry* entry(const char* name) const { return Database::instance()->getEntry(name); }

    Chest* chestAt(const char* name, float x = 40.0f, float y = 40.0f)
    {
        return Chest::create(entry(name), Position(1, Vector2(x, y)), 1, false);
    }

    // The caller owns the item until a chest, an inventory or a ground item takes it; one that was
    // refused must be deleted by the caller.
    Item* newItem(const char* name) const { return Item::createFromEntry(entry(name)); }

    Player* playerNear(const Chest* chest)
    {
        // Stands 20 units to the right: a chest at (40, 40) gets its player at (60, 40).
        return joinPlayer("ClassWarden", chest->position.x + 20.0f, chest->position.y);
    }

    // Tests that count loot at one of several chests keep them well apart. Chests at (40, 40) and
    // (200, 200) are about 226 units from each other, so neither count takes in the other's items.
    int lootNear(const Chest* chest) const { return groundItemsNear(chest->position, 80.0f).count(); }

    bool hasMessage(const Player* player, const std::string& text, int type) const
    {
        // Builds a line start such as msg 2 "$$LockPicked$$". The closing quote is part of it, so
        // a longer text that merely begins the same way doesn't match.
        const std::string wanted = "msg " + std::to_string(type) + " \"" + text + "\"";
        return anyLineStarts(linesTo(player), wanted);
    }
};

TEST_F(ChestTest, LootComesOnceAndOnlyWithAnItemChanceOnTheDefinition)
{
    Chest* plain = chestAt("ChestTestOpen");
    Chest* bare = chestAt("ChestTestNoChance", 200.0f, 200.0f);
    ASSERT_TRUE(plain && bare);
    EXPECT_FLOAT_EQ(bare->getItemChance(), 0.0f);
    Player* player = playerNear(plain);
    ASSERT_TRUE(player);

    plain->use(player);
    EXPECT_FALSE(plain->isClosed());
    // The exact number doesn't matter here; it is the baseline that the second giveLoot and the
    // second use must leave unchanged.
    const int dropped = lootNear(plain);
    EXPECT_GT(dropped, 0);
    plain->giveLoot(player);
    plain->use(player);
    EXPECT_EQ(lootNear(plain), dropped);

    // A chest without an item chance still opens; it is just empty, although its definition asks
    // for two items.
    bare->use(player);
    EXPECT_FALSE(bare->isClosed());
    EXPECT_EQ(lootNear(bare), 0);
}

TEST_F(ChestTest, DeadTownPersonLeavesABodyHoldingWhatItCarriedAcrossASave)
{
    Actor* person = spawnActor("MonsterTownsfolk", 3, 60.0f, 60.0f, 1);
    ASSERT_TRUE(person);
    Item* carried = newItem("Sword1-Crude");
    ASSERT_TRUE(carried);
    ASSERT_EQ(person->getInventory()->addItem(carried, int(InventoryGroupIndex::Loot)), 0);

    game->removeEntityLeavingBody(person);
    Chest* body = nullptr;
    // The body is found by walking the entity table, and the kind is checked before the cast. This
    // test creates no other chest, so the first one found is taken as the body.
    for (int i = 0; i < Game::maxEntities && !body; ++i)
        if (Entity* e = game->getEntityTable().get(i); e && e->kind() == NetworkObjectType::Chest)
            body = static_cast<Chest*>(e);
    ASSERT_TRUE(body);
    ASSERT_EQ(body->getItems().count(), 1);
    // Compares pointers: the body must hold the very item the person carried, not a new one of the
    // same kind.
    EXPECT_EQ(body->getItems()[0], carried);
    // The marker and key make up 14 characters, 2 + 12. Whatever follows them in the name is left
    // out of the comparison.
    EXPECT_EQ(body->getName().substr(0, 14), String("$$DeadBodyName"));

    // Saved while unopened, with the item; read back into a fresh body.
    EXPECT_TRUE(body->shouldSave());
    PackedData record;
    body->writeWorldData(record);
    // Reading starts at the current place in the record, so it has to go back to the start after
    // writing.
    record.rewind();
    Chest copy;
    copy.readWorldData(100, record);
    ASSERT_EQ(copy.getItems().count(), 1);
    // The copy builds its own item from the record, so the entries are compared here and not the
    // pointers.
    EXPECT_EQ(copy.getItems()[0]->getEntry(), carried->getEntry());
    EXPECT_EQ(copy.getName(), body->getName());

    // Opening takes a moment, then the item lies on the ground and the body is no longer saved.
    Player* player = playerNear(body);
    ASSERT_TRUE(player);
    player->selectedEntity = body;
    // The body may be removed once it is emptied. This handle tells whether it still exists, so
    // the raw pointer is read afterwards only if it does.
    SafePtr<Entity> held(body);
    body->use(player);
    EXPECT_TRUE(body->isClosed());
    tick(30);
    // Uses the fixed spot rather than body->position, because the body may be gone by now.
    EXPECT_EQ(groundItemsNear(Position(1, Vector2(60.0f, 60.0f)), 120.0f).count(), 1);
    if (held.get()) {
        EXPECT_FALSE(body->isClosed());
        EXPECT_FALSE(body->shouldSave());
    }
}

TEST_F(ChestTest, MonstersLeaveNoBody)
{
    Actor* orc = spawnActor("MonsterFenHound", 3, 60.0f, 60.0f, 1);
    ASSERT_TRUE(orc);
    // Both a creature that leaves no body and a null actor give null. The townsfolk entry also
    // begins with "Monster" yet does leave a body, so that prefix doesn't decide it.
    EXPECT_EQ(Chest::createDeadBody(orc, orc->position, false), nullptr);
    EXPECT_EQ(Chest::createDeadBody(nullptr, orc->position, false), nullptr);
}

TEST_F(ChestTest, LockedChestsNameTheirKeyAndOpenForItsCarrier)
{
    struct Case {
        const char* chest;
        std::string message;
        int type;
    };
    // The common lock answers with a general line of type 5, while a special lock names its key in
    // a line of type 2. The key name is itself wrapped in markers, as "$$KeyCrypt$$", so it
    // travels as a text key inside the message.
    const Case cases[] = {
        {"ChestTestBasic", "$$ChestLocked$$", 5},
        {"ChestTestCrypt", LocSystem::buildKey("RequiresKeyXChest", "$$%s$$", "KeyCrypt").c_str(), 2},
    };
    float x = 40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chest);
        Chest* chest = chestAt(c.chest, x, 40.0f);
        x += 200.0f;
        ASSERT_TRUE(chest);
        Player* player = playerNear(chest);
        ASSERT_TRUE(player);
        // Drops what the previous case and the join sent, so a match can only come from this use.
        outbox.sent.clear();
        outbox.sounds.clear();
        chest->use(player);
        EXPECT_TRUE(chest->isClosed());
        EXPECT_TRUE(hasMessage(player, c.message, c.type));
        EXPECT_NE(outbox.sounds.find("Sounds/Objects/doorLocked.ogg"), -1);
    }

    Chest* crypt = chestAt("ChestTestCrypt", 40.0f, 200.0f);
    Player* carrier = playerNear(crypt);
    ASSERT_TRUE(crypt && carrier);
    Item* key = newItem("KeyCryptTest");
    ASSERT_TRUE(key);
    // The key goes into the House group, so this also shows that the lock check finds a key there.
    ASSERT_EQ(carrier->getInventory()->addItem(key, int(InventoryGroupIndex::House)), 0);
    crypt->use(carrier);
    EXPECT_FALSE(crypt->isClosed());
}

TEST_F(ChestTest, LockPickingWithAndWithoutAKey)
{
    // No key: always picked, opened, and worth no experience.
    Chest* open = chestAt("ChestTestOpen");
    Player* picker = playerNear(open);
    ASSERT_TRUE(open && picker);
    const int xpBefore = picker->getStat(CharacterStat::Xp);
    // Skill 0 shows that success on a chest without a key doesn't depend on the skill.
    picker->setStat(CharacterStat::LockPicking, 0);
    open->pickLock(picker);
    EXPECT_FALSE(open->isClosed());
    EXPECT_TRUE(hasMessage(picker, "$$LockPicked$$", 2));
    EXPECT_EQ(picker->getStat(CharacterStat::Xp), xpBefore);

    // A key and no skill: a failure that leaves the lock.
    Chest* locked = chestAt("ChestTestCrypt", 200.0f, 40.0f);
    ASSERT_TRUE(locked);
    outbox.sent.clear();
    locked->pickLock(picker);
    EXPECT_TRUE(locked->isClosed());
    EXPECT_TRUE(locked->isLocked());
    EXPECT_TRUE(hasMessage(picker, "$$LockPickFailed$$", 2));

    // A key and skill to spare: the lock goes, the chest opens, the picker learns.
    picker->setStat(CharacterStat::LockPicking, 1000);
    locked->pickLock(picker);
    EXPECT_FALSE(locked->isLocked());
    EXPECT_FALSE(locked->isClosed());
    // The first value still serves as the baseline, since picking the unlocked chest was just
    // shown to add nothing.
    EXPECT_GT(picker->getStat(CharacterStat::Xp), xpBefore);
}

TEST_F(ChestTest, FinishingAUseElsewhereNeverBypassesTheChecksOfUse)
{
    Chest* locked = chestAt("ChestTestCrypt");
    Player* player = playerNear(locked);
    ASSERT_TRUE(locked && player);
    // A remote finish without a use, and after a use the lock refused.
    locked->finishUse(player);
    EXPECT_TRUE(locked->isClosed());
    locked->use(player);
    // The refused use must not leave a pending opening behind that this call could complete.
    locked->finishUse(player);
    EXPECT_TRUE(locked->isClosed());
    EXPECT_EQ(lootNear(locked), 0);

    // A timed chest opens only once its time is up, and only for its user.
    Chest* timed = chestAt("ChestTestTimed", 200.0f, 200.0f);
    Player* other = joinPlayer("ClassWarden", 180.0f, 200.0f);
    ASSERT_TRUE(timed && other);
    timed->addItem(newItem("Dagger1-Crude"));
    // Copied now because the chest may be gone once it has opened; the later counts read this copy
    // instead.
    const Position place = timed->position;
    player->selectedEntity = timed;
    timed->use(player);
    timed->finishUse(player);
    timed->finishUse(other);
    EXPECT_TRUE(timed->isClosed());
    // Ten ticks are still too few for OpenTime 1, and a finish asked for now must not cut the wait
    // short. The 15 further ticks below make 25, by which time the chest has opened by itself.
    tick(10);
    timed->finishUse(player);
    EXPECT_TRUE(timed->isClosed());
    EXPECT_EQ(groundItemsNear(place, 80.0f).count(), 0);
    tick(15);
    EXPECT_EQ(groundItemsNear(place, 80.0f).count(), 1);
}

TEST_F(ChestTest, TrapOnAChestFiresAtItsOpener)
{
    Chest* chest = chestAt("ChestTestOpen");
    Player* player = playerNear(chest);
    ASSERT_TRUE(chest && player);
    // Sets the trap directly instead of relying on a chance. TrapTestSure has TriggerChance 1, and
    // the opener's DisarmTrap is put to 0 below, so the trap goes off.
    chest->trap = Trap::create(chest, entry("TrapTestSure"), false);
    ASSERT_TRUE(chest->trap);
    player->setStat(CharacterStat::DisarmTrap, 0);
    outbox.sounds.clear();
    chest->use(player);
    EXPECT_TRUE(chest->trap->isSpent());
    EXPECT_EQ(chest->trap->getActivationCount(), 1);
    EXPECT_EQ(chest->trap->getTarget(), player);
    EXPECT_TRUE(player->hasStatusEffect("StatusEffectBasicPoison"));
    // This sound path is set only by the test's own trap entry, so finding it shows that this trap
    // played it.
    EXPECT_NE(outbox.sounds.find("Sounds/test/needle.ogg"), -1);
}

TEST_F(ChestTest, KindDataShowsChancesAndTheTrapAViewerPerceives)
{
    Chest* plain = chestAt("ChestTestOpen");
    Player* viewer = playerNear(plain);
    ASSERT_TRUE(plain && viewer);
    PackedData stream;
    plain->writeKindData(stream, viewer);
    // Values have to be read in the order they were written, even those that aren't checked, or
    // the later reads would land on the wrong data. The last integer is the trap's entry id, or -1
    // when none is shown.
    stream.rewind();
    EXPECT_TRUE(stream.readBool());
    stream.readString();
    EXPECT_FALSE(stream.readBool());
    EXPECT_FLOAT_EQ(stream.readFloat(), 1.0f);
    EXPECT_FLOAT_EQ(stream.readFloat(), 1.0f);
    EXPECT_EQ(stream.readInt(), -1);

    // A decoy only: a viewer below its perception level sees the decoy's kind,
    // one who reaches it sees that there is no real trap.
    Chest* decoyed = chestAt("ChestTestDecoy", 200.0f, 40.0f);
    ASSERT_TRUE(decoyed);
    // With TrapChance 1 the chest may have received traps of its own. Both are deleted and
    // replaced so that exactly one known decoy is left.
    delete decoyed->trap;
    decoyed->trap = nullptr;
    delete decoyed->decoyTrap;
    decoyed->decoyTrap = Trap::create(decoyed, entry("TrapNeedle"), false);
    decoyed->decoyTrap->perceptionLevel = 50;
    struct Case {
        int perception;
        int shown;
    };
    const int needleId = entry("TrapNeedle")->getId();
    // Against a perception level of 50, a viewer with 0 is shown the needle trap's id, and one
    // with 100000 is shown -1.
    for (const Case& c : {Case{0, needleId}, Case{100000, -1}}) {
        SCOPED_TRACE(c.perception);
        viewer->setStat(CharacterStat::Perception, c.perception);
        PackedData data;
        decoyed->writeKindData(data, viewer);
        data.rewind();
        data.readBool();
        data.readString();
        data.readBool();
        data.readFloat();
        data.readFloat();
        EXPECT_EQ(data.readInt(), c.shown);
    }
}

TEST_F(ChestTest, BreakingANamedChestSpillsItsItemsAndTellsEveryone)
{
    Chest* chest = Chest::createNamedChest("Orla", "ChestTestBreakable", "PersonalGiftChestName", 2,
                                           Position(1, Vector2(40.0f, 40.0f)), false);
    Player* attacker = joinPlayer("ClassWarden", 60.0f, 40.0f);
    ASSERT_TRUE(chest && attacker);
    // Minimum and maximum health are both 2, so the result is exactly 2 times the difficulty of
    // level 1.
    EXPECT_EQ(chest->maxHealth, 2 * world.getLevelDifficulty(1));
    chest->addItem(newItem("Dagger1-Crude"));
    outbox.sent.clear();
    // The hit takes all the health at once. The broken state is checked only after
    // handleBeingAttacked has followed takeHit.
    chest->takeHit(Hit{.amount = chest->health, .source = attacker});
    chest->handleBeingAttacked(attacker);
    EXPECT_TRUE(chest->isBroken());
    EXPECT_FALSE(chest->isClosed());
    EXPECT_FALSE(chest->shouldSave());
    // ItemChance is 0, so the one item on the ground comes from what was put in, not from a loot
    // draw.
    EXPECT_EQ(lootNear(chest), 1);
    const String told = LocSystem::buildKey("NamedChestDestroyed", "%s", chest->getName().c_str());
    // The closing quote is left off, so only the start of the message is compared.
    EXPECT_TRUE(anyLineStarts(linesTo(attacker), std::string("msg 3 \"") + told.c_str()));
}

TEST_F(ChestTest, ChestThatStartsBrokenBreaksOnItsFirstTickOnly)
{
    Chest* chest = chestAt("ChestTestCrumbling");
    ASSERT_TRUE(chest);
    SafePtr<Entity> held(chest);
    tick(1);
    ASSERT_TRUE(held.get());
    EXPECT_TRUE(chest->isBroken());
    // The chance is set to zero once it has been used, so later ticks have nothing left to roll.
    EXPECT_FLOAT_EQ(chest->chanceToStartBroken, 0.0f);
}

TEST_F(ChestTest, CollectsOnlyItemsWithinItsReach)
{
    Chest* chest = chestAt("ChestTestCollector");
    ASSERT_TRUE(chest);
    Item* near = newItem("Dagger1-Crude");
    Item* far = newItem("Mace1-Crude");
    // The reach is 50 from (40, 40). This item lies 20 units away and is collected; the one at
    // (200, 40) is 160 away and stays.
    ItemGround* lying = ItemGround::create(Position(1, Vector2(60.0f, 40.0f)), near, true, false, false, false);
    ItemGround* away = ItemGround::create(Position(1, Vector2(200.0f, 40.0f)), far, true, false, false, false);
    ASSERT_TRUE(lying && away);
    chest->collectGroundItems();
    ASSERT_EQ(chest->getItems().count(), 1);
    EXPECT_EQ(chest->getItems()[0], near);
    EXPECT_EQ(away->getItem(), far);
    // The ground entity must be gone too, or the item would be both inside the chest and on the
    // ground.
    EXPECT_EQ(groundItemsNear(chest->position, 40.0f).count(), 0);

    Item* spare = newItem("Sword1-Crude");
    // A refusal leaves the item with the caller, which is why the same one can be offered again
    // from (45, 45), about 7 units away.
    EXPECT_FALSE(chest->collectItem(spare, Position(1, Vector2(200.0f, 200.0f))));
    EXPECT_TRUE(chest->collectItem(spare, Position(1, Vector2(45.0f, 45.0f))));
    EXPECT_EQ(chest->getItems().count(), 2);
}

TEST_F(ChestTest, ReputationGainShowsWithAnExplicitPlusSign)
{
    Chest* chest = chestAt("ChestTestReputation");
    Player* opener = playerNear(chest);
    ASSERT_TRUE(chest && opener);
    outbox.sent.clear();
    chest->use(opener);
    EXPECT_FALSE(chest->isClosed());
    // The definition gives a change of 5. The line must carry the opener's entity number and then
    // a plus sign before the amount.
    EXPECT_TRUE(anyLineStarts(linesTo(opener), "dmg " + std::to_string(opener->entityNumber) + " +"));
}

TEST_F(ChestTest, RestrictedChestWhoseDrawFailsStaysShutAndInPlace)
{
    Chest* chest = chestAt("ChestTestCoinsNever");
    Player* player = playerNear(chest);
    ASSERT_TRUE(chest && player);
    SafePtr<Entity> held(chest);
    chest->use(player);
    // Gives a delayed opening or removal time to happen before the chest is checked.
    tick(3);
    ASSERT_TRUE(held.get());
    // Unlike ChestTestNoChance, which opens empty, a GoldOnly chest that draws nothing doesn't
    // open at all.
    EXPECT_TRUE(chest->isClosed());
    EXPECT_EQ(lootNear(chest), 0);
}

TEST_F(ChestTest, LevelStopsAtTheMaximum)
{
    Chest chest;
    chest.setLevel(rules->MaxLevel + 40);
    // A chest keeps its level in Skill1, held to the maximum; its Level stat stays 0.
    EXPECT_EQ(chest.getStat(CharacterStat::Skill1), rules->MaxLevel);
    EXPECT_EQ(chest.getStat(CharacterStat::Level), 0);
}

TEST_F(ChestTest, HealthPerPointAtTheEdgeIsHeldToTheIntRange)
{
    // Health per point times the level's difficulty must not overflow on a deep level.
    for (int level : {1, 3}) {
        Chest* chest = Chest::create(entry("ChestTestHuge"), Position(level, Vector2(40.0f, 40.0f)), 1, false);
        ASSERT_NE(chest, nullptr);
        // A product that wrapped round to a negative number would fail here.
        EXPECT_GT(chest->maxHealth, 0) << level;
        EXPECT_EQ(chest->health, chest->maxHealth);
    }
    // 40 times 2,000,000,000 is 80,000,000,000, far above the int maximum of 2,147,483,647, so the
    // result stops at the limit. The negative product stops at the lower limit, and 3 times 7 fits
    // and stays 21.
    EXPECT_EQ(Entity::timesDifficulty(40, 2000000000), INT32_MAX);
    EXPECT_EQ(Entity::timesDifficulty(40, -2000000000), INT32_MIN);
    EXPECT_EQ(Entity::timesDifficulty(3, 7), 21);
}

TEST_F(ChestTest, WorldRecordWithAnImpossibleItemCountIsRefused)
{
    PackedData record;
    // A record begins with its item count. This one claims 1,073,741,824 items but holds just a
    // short string after it, so the reader must reject it and keep nothing.
    record.writeInt(1 << 30);
    record.writeString("KeyBasic");
    record.rewind();
    Chest chest;
    chest.readWorldData(100, record);
    EXPECT_TRUE(record.hasReadError());
    EXPECT_TRUE(chest.getItems().empty());
}

TEST_F(ChestTest, HoldsABoundedNumberOfItemsAndRefusesARecordOfMore)
{
    Chest* chest = chestAt("ChestTestOpen");
    ASSERT_TRUE(chest);
    // Loot isn't made until the chest is opened, so it starts empty and takes exactly
    // maxHeldItems.
    for (int i = 0; i < Chest::maxHeldItems; ++i)
        ASSERT_TRUE(chest->addItem(newItem("Dagger1-Crude")));
    Item* extra = newItem("Dagger1-Crude");
    EXPECT_FALSE(chest->addItem(extra));  // the caller keeps it
    delete extra;
    EXPECT_EQ(chest->getItems().count(), Chest::maxHeldItems);

    struct Case {
        int count;
        bool accepted;
    };
    // Tries the limit itself, one above it and a negative count. The record one above the limit
    // does contain all the items it claims, so it is refused for its count and not for missing
    // data.
    for (const Case c : {Case{Chest::maxHeldItems, true}, Case{Chest::maxHeldItems + 1, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.count);
        PackedData record;
        record.writeInt(c.count);
        Item* sample = newItem("Dagger1-Crude");
        // One sample is written again and again. Writing doesn't take ownership, so it is deleted
        // afterwards; a count of -1 writes no items.
        for (int i = 0; i < c.count; ++i)
            sample->write(record, true);
        delete sample;
        record.writeString("");
        record.writeString("");
        record.rewind();
        Chest copy;
        copy.readWorldData(100, record);
        EXPECT_EQ(record.hasReadError(), !c.accepted);
        // A refused record leaves the chest empty; it is not cut down to the items that would fit.
        EXPECT_EQ(copy.getItems().count(), c.accepted ? c.count : 0);
    }
}

TEST_F(ChestTest, OpeningKeepsInsideWhatFindsNoSpotOnTheGround)
{
    Chest* chest = chestAt("ChestTestOpen");
    ASSERT_TRUE(chest);
    for (int i = 0; i < Chest::maxHeldItems; ++i)
        ASSERT_TRUE(chest->addItem(newItem("Dagger1-Crude")));
    Player* player = playerNear(chest);
    ASSERT_TRUE(player);

    chest->giveLoot(player);
    // The wide radius takes in items that were pushed far out in search of a free spot.
    const int lying = groundItemsNear(chest->position, 1000.0f).count();
    const int kept = chest->getItems().count();
    EXPECT_GT(lying, 0);
    EXPECT_GT(kept, 0);  // the ground round the chest is full
    // Each item is either on the ground or still inside: none is lost, and no fresh loot is added
    // to what the chest held.
    EXPECT_EQ(lying + kept, Chest::maxHeldItems);
    // While items remain inside, the chest counts as closed and is still saved, so the rest isn't
    // lost with the world.
    EXPECT_TRUE(chest->isClosed());
    EXPECT_TRUE(chest->shouldSave());
}

}  // namespace
}  // namespace quellmoor_test
