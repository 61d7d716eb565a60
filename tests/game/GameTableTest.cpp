// The entity table, the purge and the delayed event queue.

#include <new>
#include <vector>

#include "tests/foundation/CapturedLog.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

class GameTableTest : public GameFixture {};

TEST_F(GameTableTest, FreedSlotWaitsWhileAnOlderFreeSlotExists)
{
    SimEntity* first = spawn(1, 10, 10);
    SimEntity* second = spawn(1, 12, 10);
    ASSERT_EQ(first->entityNumber, 0);
    ASSERT_EQ(second->entityNumber, 1);
    tick(40);  // two seconds: slot numbers 2.. have been free for that long
    game->removeEntity(first, true);
    // Slot 0 was just freed: the never-used slot 2 is older.
    EXPECT_EQ(spawn(1, 5, 5)->entityNumber, 2);
    tick(21);  // a second later slot 0 may be taken again, and it comes first
    EXPECT_EQ(spawn(1, 5, 5)->entityNumber, 0);
    EXPECT_EQ(outbox.forgotten, Array<int>{0});
}

TEST_F(GameTableTest, RecentlyFreedSlotIsTakenWhenItIsTheOnlyFreeOne)
{
    for (int i = 0; i < Game::maxEntities; ++i)
        ASSERT_NE(spawn(1, 1.0f + float(i % 60), 1.0f + float(i / 60)), nullptr);
    tick(1);
    game->removeEntity(game->getEntityTable().get(700), true);
    EXPECT_EQ(spawn(1, 3, 3)->entityNumber, 700);
}

TEST_F(GameTableTest, FullTableRefusesAndLogs)
{
    for (int i = 0; i < Game::maxEntities; ++i)
        ASSERT_NE(spawn(1, 1.0f + float(i % 60), 1.0f + float(i / 60)), nullptr);
    CapturedLog log;
    auto* extra = new SimEntity;
    EXPECT_EQ(game->addEntity(extra, false, false), -1);
    EXPECT_EQ(extra->entityNumber, -1);
    delete extra;
    EXPECT_EQ(game->getEntityTable().count(), Game::maxEntities);
    ASSERT_EQ(log.lines.count(), 1);
    EXPECT_EQ(log.lines[0].text, "Couldn't add entity, too many entities\n");
}

TEST_F(GameTableTest, NumbersOutsideTheTableNameNothing)
{
    spawn(1, 1, 1);
    for (int number : {-1, -5000, 1500, 4095, 1 << 30})
        EXPECT_EQ(game->getEntityTable().get(number), nullptr) << number;
    EXPECT_NE(game->getEntityTable().get(0), nullptr);
}

TEST_F(GameTableTest, WithoutPurgeTuningTicksNeverPurge)
{
    game->markBlockSpawned(*game->getLevelData(1), 0);
    SimEntity* entity = spawn(1, 2, 2);
    tick(100);
    EXPECT_EQ(game->getEntityTable().get(entity->entityNumber), entity);
}

class GamePurgeTest : public GameFixture {
protected:
    // Purge every tenth of a second once two entities exist.
    std::string extraKeys() const override { return "    PurgeEntitiesTime 0.1\n    PurgeEntitiesThreshold 0.001\n"; }
};

TEST_F(GamePurgeTest, PurgeSparesTheTownAndTheLevelAPlayerStandsOn)
{
    for (int level : {0, 1})
        game->markBlockSpawned(*game->getLevelData(level), 0);
    SimEntity* inTown = spawn(0, 2, 2);
    SimEntity* onLevel = spawn(1, 2, 2);
    SimEntity* player = spawnPlayer(1, 5, 5);
    int townNumber = inTown->entityNumber;
    int levelNumber = onLevel->entityNumber;
    tick(10);
    EXPECT_EQ(game->getEntityTable().get(levelNumber), onLevel);
    // The player leaves for a level that has nothing to purge.
    player->setPosition(Position(2, Vector2(5, 5)));
    tick(10);
    EXPECT_EQ(game->getEntityTable().get(levelNumber), nullptr);
    EXPECT_EQ(game->getEntityTable().get(townNumber), inTown);
    EXPECT_EQ(game->getLevelData(1)->keptBlockCount, 0);
}

TEST_F(GamePurgeTest, AForcedPurgeFreesSlotsOnlyWhenTheQueueRuns)
{
    game->markBlockSpawned(*game->getLevelData(1), 0);
    tick(1);  // a level stamped in this very tick is never purged
    for (int i = 0; i < Game::maxEntities; ++i)
        ASSERT_NE(spawn(1, 1.0f + float(i % 60), 1.0f + float(i / 60)), nullptr);
    auto* late = new SimEntity;
    late->setPosition(Position(1, Vector2(5, 5)));
    {
        CapturedLog log;
        EXPECT_EQ(game->addEntity(late, false, true), -1) << "the purge removes through the queue";
        ASSERT_EQ(log.lines.count(), 1);
        EXPECT_EQ(log.lines[0].text, "Couldn't add entity, too many entities\n");
    }
    tick(1);
    EXPECT_EQ(game->getEntityTable().count(), 0);
    EXPECT_NE(game->addEntity(late, false, true), -1);
}

TEST_F(GamePurgeTest, FixedSpawnBlocksKeepTheirEntities)
{
    game->markBlockSpawned(*game->getLevelData(1), 0);
    game->markBlockFixedSpawn(1, 0);
    SimEntity* fixed = spawn(1, 2, 2);    // block 0 (blocks are 16 x 16)
    SimEntity* loose = spawn(1, 40, 40);  // another block
    int looseNumber = loose->entityNumber;
    tick(10);
    EXPECT_EQ(game->getEntityTable().get(fixed->entityNumber), fixed);
    EXPECT_EQ(game->getEntityTable().get(looseNumber), nullptr);
    EXPECT_EQ(game->getLevelData(1)->keptBlockCount, 1);
    EXPECT_TRUE(game->getLevelData(1)->hasBeenSpawned(0));
}

TEST_F(GameTableTest, EventPostedDuringDeliveryWaitsForTheNextTick)
{
    SimEntity* entity = spawn(1, 4, 4);
    // A fade posts its next step from inside its own handler, with delay 0.05
    // and a tick of 0.1: only one step may run per tick.
    entity->alpha = 1.0f;
    entity->fadeTo(0.0f, 1.0f);
    game->update(0.1f);
    EXPECT_FLOAT_EQ(entity->alpha, 0.95f);
    game->update(0.1f);
    EXPECT_FLOAT_EQ(entity->alpha, 0.90f);
    EXPECT_EQ(game->eventQueue().count(), 1);
}

TEST_F(GameTableTest, CancelledEventIsNeverDelivered)
{
    SimEntity* entity = spawn(1, 4, 4);
    Event* removal = Entity::makeEvent(Entity::deleteEvent);
    entity->postEvent(removal, 0.0f);
    Event* same = Entity::makeEvent(Entity::deleteEvent);
    EXPECT_TRUE(entity->cancelEvents(same));
    EventSystem::instance()->releaseEvent(same);
    tick(3);  // the delay has long run out
    EXPECT_EQ(game->getEntityTable().get(entity->entityNumber), entity);
    EXPECT_EQ(game->eventQueue().count(), 0) << "swept back to the pool";
}

TEST_F(GameTableTest, EventsFireInQueueOrderAndOneCancelledMidTickWaitsForTheNextSweep)
{
    SimEntity* first = spawn(1, 4, 4);
    SimEntity* second = spawn(1, 8, 4);
    SimEntity* third = spawn(1, 12, 4);
    const int firstNumber = first->entityNumber, secondNumber = second->entityNumber, thirdNumber = third->entityNumber;
    for (SimEntity* entity : {third, first, second})
        entity->postEvent(Entity::makeEvent(Entity::deleteEvent), 0.0f);
    // Queued behind the removals: the first removal cancels it before the
    // walk reaches it, so it is neither delivered nor released in this tick.
    first->fadeTo(0.0f, 1.0f);
    ASSERT_EQ(game->eventQueue().count(), 4);
    tick(1);
    EXPECT_EQ(outbox.forgotten, (Array<int>{thirdNumber, firstNumber, secondNumber}));
    EXPECT_EQ(game->eventQueue().count(), 1) << "cancelled during the walk: kept until the next";
    tick(1);
    EXPECT_EQ(game->eventQueue().count(), 0) << "swept back to the pool";
}

TEST_F(GameTableTest, ReleasingAnEntityCancelsItsEvents)
{
    SimEntity* entity = spawn(1, 4, 4);
    entity->fadeTo(0.0f, 1.0f);
    entity->scaleTo(2.0f, 1.0f);
    game->releaseEntitySlot(entity);
    tick(2);
    EXPECT_FLOAT_EQ(entity->alpha, 1.0f);
    EXPECT_FLOAT_EQ(entity->scale, 1.0f);
    delete entity;
}

TEST_F(GameTableTest, RemovalThroughTheQueueHappensAtTheNextTick)
{
    SimEntity* entity = spawn(1, 4, 4);
    int number = entity->entityNumber;
    game->removeEntity(entity, false);
    EXPECT_EQ(game->getEntityTable().get(number), entity);
    tick(1);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
    Array<int> onLevel;
    game->getSpatial().getLevelEntityNumbers(1, onLevel);
    EXPECT_TRUE(onLevel.empty());
}

TEST_F(GameTableTest, QueuedEventLookupFindsWhatAWalkOfTheQueueFinds)
{
    // Scripts of posts, cancels and sweeps over three listeners; after every
    // step each (listener, kind) lookup must give the first live event of
    // that listener and kind in queue order, as a walk of a model queue does.
    // Swept events go back to the pool and come out again for other listeners.
    enum class Op { Post, Cancel, CancelAllOf, Sweep };
    struct Step {
        Op op;
        int who;
        int kind;
    };
    using Script = std::vector<Step>;
    // clang-format off
    const Script scripts[] = {
        {{Op::Post, 0, 0}, {Op::Post, 1, 0}, {Op::Post, 0, 0}, {Op::Post, 0, 1}},
        {{Op::Post, 0, 0}, {Op::Post, 0, 0}, {Op::Cancel, 0, 0}, {Op::Post, 0, 0}, {Op::Sweep, 0, 0}},
        {{Op::Post, 2, 1}, {Op::Post, 1, 1}, {Op::Cancel, 2, 1}, {Op::Sweep, 0, 0}, {Op::Post, 0, 1},
         {Op::Post, 2, 1}, {Op::Post, 0, 2}},
        {{Op::Post, 1, 0}, {Op::Post, 1, 2}, {Op::Post, 2, 2}, {Op::CancelAllOf, 1, 0}, {Op::Post, 1, 2},
         {Op::Sweep, 0, 0}, {Op::Post, 0, 2}, {Op::CancelAllOf, 0, 0}, {Op::Sweep, 0, 0}, {Op::Post, 1, 0}},
    };
    // clang-format on
    const Event* kinds[] = {Entity::fadeToEvent, Entity::scaleToEvent, Entity::moveToEvent};
    SimEntity* listeners[] = {spawn(1, 4, 4), spawn(1, 8, 4), spawn(1, 12, 4)};
    struct Queued {
        Event* event;
        int who;
        int kind;
        bool cancelled;
    };
    int scriptNumber = 0;
    for (const Script& script : scripts) {
        std::vector<Queued> model;
        for (size_t step = 0; step < script.size(); ++step) {
            const Step& s = script[step];
            switch (s.op) {
            case Op::Post: {
                Event* event = Entity::makeEvent(kinds[s.kind]);
                listeners[s.who]->postEvent(event, 1000.0f);  // never due
                model.push_back({event, s.who, s.kind, false});
                break;
            }
            case Op::Cancel: {
                Event* probe = Entity::makeEvent(kinds[s.kind]);
                listeners[s.who]->cancelEvents(probe);
                EventSystem::instance()->releaseEvent(probe);
                for (Queued& q : model)
                    q.cancelled = q.cancelled || (q.who == s.who && q.kind == s.kind);
                break;
            }
            case Op::CancelAllOf:
                game->eventQueue().cancelAllOf(listeners[s.who]);
                for (Queued& q : model)
                    q.cancelled = q.cancelled || q.who == s.who;
                break;
            case Op::Sweep:
                tick(1);
                std::erase_if(model, [](const Queued& q) { return q.cancelled; });
                break;
            }
            for (int who = 0; who < 3; ++who)
                for (int kind = 0; kind < 3; ++kind) {
                    Event* expected = nullptr;
                    for (const Queued& q : model)
                        if (!q.cancelled && q.who == who && q.kind == kind) {
                            expected = q.event;
                            break;
                        }
                    Event* probe = Entity::makeEvent(kinds[kind]);
                    EXPECT_EQ(game->eventQueue().find(probe, listeners[who]), expected)
                        << "script " << scriptNumber << " step " << step << " listener " << who << " kind " << kind;
                    EventSystem::instance()->releaseEvent(probe);
                }
        }
        for (SimEntity* listener : listeners)
            game->eventQueue().cancelAllOf(listener);
        tick(1);
        ASSERT_EQ(game->eventQueue().count(), 0);
        ++scriptNumber;
    }
}

TEST_F(GameTableTest, AnEntityMadeWhereADeletedOneLivedSeesNoneOfTheEventsSweptFromIt)
{
    // The allocator hands a freed address out again; the test does so itself,
    // so that the reuse does not hang on the allocator.
    alignas(SimEntity) unsigned char place[sizeof(SimEntity)];
    auto* gone = new (place) SimEntity;
    Event* expiry = Entity::makeEvent(Entity::deleteEvent);
    gone->postEvent(expiry, 1000.0f);
    game->eventQueue().cancelAllOf(gone);
    gone->~SimEntity();
    tick(1);  // the cancelled expiry goes back to the pool

    // The pool hands the same event out again, to another entity's fade.
    std::vector<Event*> drawn;
    Event* reused = nullptr;
    for (int i = 0; i < 100000 && !reused; ++i) {
        Event* event = Entity::makeEvent(Entity::fadeToEvent);
        if (event == expiry)
            reused = event;
        else
            drawn.push_back(event);
    }
    for (Event* event : drawn)
        EventSystem::instance()->releaseEvent(event);
    ASSERT_EQ(reused, expiry);
    SimEntity* fading = spawn(1, 8, 4);
    fading->postEvent(reused, 1000.0f);

    // A new entity at the old address with an expiry of its own, as a dropped
    // item has: it is not being removed, and its events are its own.
    auto* newcomer = new (place) SimEntity;
    Event* ownExpiry = Entity::makeEvent(Entity::deleteEvent);
    newcomer->postEvent(ownExpiry, 1000.0f);
    EXPECT_FALSE(newcomer->isBeingRemoved());
    Event* probe = Entity::makeEvent(Entity::fadeToEvent);
    EXPECT_EQ(game->eventQueue().find(probe, newcomer), nullptr);
    EXPECT_FALSE(newcomer->cancelEvents(probe));
    EXPECT_EQ(game->eventQueue().find(probe, fading), reused) << "the other entity's fade was cancelled";
    EventSystem::instance()->releaseEvent(probe);

    game->eventQueue().cancelAllOf(newcomer);
    newcomer->~SimEntity();
    tick(1);
}

}  // namespace
}  // namespace quellmoor_test
