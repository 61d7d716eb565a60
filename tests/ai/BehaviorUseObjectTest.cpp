// Using objects: money on the ground is picked up, a lit torch put out, a
// held object used once and let go at the end, only the first kind sought
// is searched for, a tie goes to the first found, and an unhurt actor that
// uses only when hurt never searches.

#include "ai/BehaviorUseObject.h"
#include "entities/Torch.h"
#include "game/SpatialIndex.h"
#include "items/Item.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

// An object that counts how it is used.
class CountingObject : public Entity {
public:
    // The three calls only count themselves, so afterwards the numbers show which of them the
    // behaviour made on the object and how often.
    void use(Entity* user) override { (void)user, ++uses; }
    void finishUse(Entity* user) override { (void)user, ++finishes; }
    void stopUsing(Entity* user) override { (void)user, ++stops; }
    int uses = 0, finishes = 0, stops = 0;
};

// The tests make a BehaviorUseObject of their own, give it an actor, set the fields that say what
// to seek, and then either ask findObject directly or drive a whole use through runUse. The
// behaviour is called by hand here and not by the actor's own update.
class BehaviorUseObjectTest : public BehaviorFixture {
protected:
    CountingObject* object(const char* entryName, float x, float y)
    {
        auto* made = new CountingObject;
        made->setEntry(Database::instance()->getEntry(entryName));
        made->setPosition(Position(1, Vector2(x, y)));
        made->setGridPosition(made->position);
        // A return of -1 means the object did not get into the game, so it is still this method's
        // to delete. After a success nothing in these tests deletes it.
        if (game->addEntity(made, false, false) == -1) {
            delete made;
            return nullptr;
        }
        return made;
    }
    ItemGround* money(int amount, float x, float y)
    {
        Item* coins = Item::createFromEntry(Database::instance()->getEntry("Money"));
        coins->count = amount;
        return ItemGround::create(Position(1, Vector2(x, y)), coins, true, false, false, false);
    }
    // Searches, starts and thinks until the use is done (or the ticks run out).
    static void runUse(BehaviorUseObject& behavior, Actor* actor, int ticks)
    {
        // The long step runs the behaviour's timers down before shouldRun is asked. The torch test
        // takes the same step before its last shouldRun, so that the refusal there comes from
        // finding no lit torch and not from a wait.
        behavior.updateTimers(100.0f);
        // A failed ASSERT leaves only this helper: the calling test goes on to its own checks with
        // a behaviour that was never activated.
        ASSERT_TRUE(behavior.shouldRun());
        behavior.activate();
        // A held use keeps shouldContinue true, so for it the loop ends only by the tick count: 12
        // ticks are 0.6 seconds.
        for (int t = 0; t < ticks && behavior.shouldContinue(); ++t) {
            if (behavior.getUseState() == BehaviorUseObject::UseState::Walking && behavior.getObject()) {
                // Arrived: the walk is the path finder's, tested with the actor.
                actor->setPosition(behavior.getObject()->position);
                // The actor is moved before the event goes out, so a behaviour told that it
                // arrived finds its actor standing at the object. The think below follows in the
                // same tick.
                behavior.processSimpleEvent(SimpleEvent::PathFindingSuccess, nullptr);
            }
            behavior.think(0.05f);
        }
    }
};

TEST_F(BehaviorUseObjectTest, MoneyOnTheGroundIsPickedUpAndALitTorchPutOut)
{
    Actor* thief = monster("MonsterFenHound", 30.0f, 30.0f);
    ItemGround* coins = money(37, 32.5f, 30.5f);
    ASSERT_NE(coins, nullptr);
    // The hound may carry money of its own, so the check below is on the gain and not on the
    // total.
    const int before = thief->getStat(CharacterStat::Money);
    // The amount is read back from the item on the ground instead of being taken as the 37 asked
    // for.
    const int amount = coins->getItem()->count;
    ASSERT_GT(amount, 0);
    BehaviorUseObject gold;
    gold.setActor(thief);
    gold.maxRange = 6.0f;
    gold.pickupGold = true;
    runUse(gold, thief, 10);
    EXPECT_EQ(thief->getStat(CharacterStat::Money) - before, amount);
    // The ground is searched only after a game tick, so the test does not demand that the coins
    // vanish within the pickup itself.
    tick();
    EXPECT_EQ(groundItemsNear(Position(1, Vector2(32.5f, 30.5f)), 1.0f).count(), 0) << "the coins are gone";

    Torch* torch = Torch::create("ObjectTorchReed", Position(1, Vector2(60.5f, 30.5f)));
    ASSERT_NE(torch, nullptr);
    torch->setLit(true);
    // From here the torch is 2.5 away along x and 0.5 along y, inside the range of 6, as the coins
    // were in the first half.
    moveTo(thief, 58.0f, 30.0f);
    BehaviorUseObject douse;
    douse.setActor(thief);
    douse.maxRange = 6.0f;
    douse.turnTorchesOff = true;
    runUse(douse, thief, 10);
    EXPECT_FALSE(torch->isLit());
    douse.updateTimers(100.0f);
    EXPECT_FALSE(douse.shouldRun()) << "no lit torch is left";
}

TEST_F(BehaviorUseObjectTest, AHeldObjectIsUsedOnceAndLetGoWhenTheBehaviourEnds)
{
    struct Case {
        const char* name;
        bool hold;
        int uses, finishes, stops;
    };
    float row = 0.0f;
    // A held use shows as one use and, at the end, one stopUsing. A use that is not held shows as
    // a single finishUse and neither of the other two.
    for (const Case& c : {Case{"held", true, 1, 0, 1}, Case{"used once", false, 0, 1, 0}}) {
        SCOPED_TRACE(c.name);
        // The rows lie at y = 20 and y = 40. The first seat stays in the world, and with a range
        // of 6 the second user cannot reach it.
        row += 20.0f;
        Actor* user = monster("MonsterFenHound", 30.0f, row);
        CountingObject* seat = object("ObjectTorchReed", 32.0f, row);
        ASSERT_NE(seat, nullptr);
        BehaviorUseObject use;
        use.setActor(user);
        use.maxRange = 6.0f;
        use.holdUse = c.hold;
        // The seat carries ObjectTorchReed while ObjectBaseTorch is sought, so this passes only if
        // the search accepts more than the very entry it is given.
        use.useObjectEntry = Database::instance()->getEntry("ObjectBaseTorch");
        runUse(use, user, 12);
        EXPECT_EQ(seat->uses, c.uses);
        EXPECT_EQ(seat->finishes, c.finishes);
        EXPECT_EQ(use.shouldContinue(), c.hold) << "a held use goes on";
        // Letting go belongs to end(), so the stops are counted only after it.
        use.end();
        EXPECT_EQ(seat->stops, c.stops);
    }
}

TEST_F(BehaviorUseObjectTest, OnlyTheFirstKindIsSoughtAndATieGoesToTheFirstFound)
{
    Actor* user = monster("MonsterFenHound", 30.0f, 30.0f);
    money(5, 34.5f, 30.5f);
    Torch* torch = Torch::create("ObjectTorchReed", Position(1, Vector2(31.5f, 30.5f)));
    BehaviorUseObject both;
    both.setActor(user);
    // Both lie within 8: the torch about 1.58 away, the coins about 4.53. A search for the nearest
    // of both kinds together would return the torch.
    both.maxRange = 8.0f;
    both.pickupGold = true;
    both.turnTorchesOff = true;
    Entity* found = both.findObject();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind(), NetworkObjectType::ItemGround) << "the nearer torch is not of the first kind";
    EXPECT_NE(found, torch);

    // Two objects at one distance: the area search's first.
    CountingObject* west = object("ObjectTorchReed", 27.0f, 40.0f);
    CountingObject* east = object("ObjectTorchReed", 33.0f, 40.0f);
    // From x = 30 both objects are exactly 3 away, one on each side, and the coins and torch from
    // above are out of the range of 4.
    moveTo(user, 30.0f, 40.0f);
    BehaviorUseObject tie;
    tie.setActor(user);
    tie.maxRange = 4.0f;
    tie.useObjectEntry = Database::instance()->getEntry("ObjectBaseTorch");
    Array<Entity*> around;
    // The expected winner is read from the same kind of area search instead of being fixed as west
    // or east, so the test does not depend on the order in which that search lists entities.
    game->getSpatial().findEntitiesAround(user, 4.0f, EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf, false,
                                          around);
    Entity* first = nullptr;
    for (Entity* e : around)
        if (e == west || e == east) {
            first = e;
            break;
        }
    EXPECT_EQ(tie.findObject(), first);
}

TEST_F(BehaviorUseObjectTest, AnUnhurtActorThatUsesOnlyWhenHurtNeverSearchesAndStopsOnceHealed)
{
    Actor* user = monster("MonsterFenHound", 30.0f, 30.0f);
    CountingObject* fire = object("ObjectTorchReed", 32.0f, 30.0f);
    BehaviorUseObject warm;
    warm.setActor(user);
    warm.maxRange = 6.0f;
    warm.onlyWhenHurt = true;
    warm.holdUse = true;
    warm.useObjectEntry = Database::instance()->getEntry("ObjectBaseTorch");
    // The fire is 2 away and in range, so only the full health can make this null. findObject is
    // asked directly because runUse asserts that the behaviour wants to run.
    EXPECT_EQ(warm.findObject(), nullptr);
    user->health = user->maxHealth - 10;
    runUse(warm, user, 4);
    EXPECT_EQ(fire->uses, 1);
    EXPECT_TRUE(warm.shouldContinue());
    // The line before showed that the held use would go on, so being healed is the only thing that
    // changes its answer here.
    user->health = user->maxHealth;
    EXPECT_FALSE(warm.shouldContinue());
}

}  // namespace
}  // namespace quellmoor_test
