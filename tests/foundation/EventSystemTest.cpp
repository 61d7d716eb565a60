/*
 * Checks how events find their handlers and how event instances are recycled. A class record holds
 * the handlers of one class and links to its parent's record; a listener hands out its record, and
 * handling an event searches from there up the chain. Events are taken from a pool, filled with
 * arguments, handled, and released either by the handling call or by the caller. The class
 * registry and the event system are singletons that the fixture rebuilds for each test, and
 * handlers note their calls in a shared list.
 */
#include "foundation/EventSystem.h"

#include <gtest/gtest.h>

#include "tests/foundation/CapturedLog.h"

namespace {

// A small class chain: Listener <- Walker <- Fighter <- Hero, where each
// class may handle the kind "WhenHit" and Hero alone registers "Cheer".
struct Calls {
    Array<String> log;
};
// Handlers are members of the listeners and cannot see the fixture, so they write through this
// pointer. It is valid between SetUp and TearDown.
Calls* calls = nullptr;

class Walker : public Listener {
public:
    // The record returned here is where the search for a handler begins, so each class with
    // handlers of its own returns its own static record.
    ClassInfo* getEventMap() const override { return info; }
    void onHit(Event* event) { calls->log.push_back("Walker " + std::to_string(event->readInt32())); }
    void onCheer(Event* event) { calls->log.push_back("Cheer " + event->readString()); }
    static ClassInfo* info;
};
ClassInfo* Walker::info = nullptr;

class Fighter : public Walker {
public:
    ClassInfo* getEventMap() const override { return info; }
    // Not virtual: which onHit runs is decided by the record that holds the handler. A Hero whose
    // own record has none ends up here or in Walker.
    void onHit(Event* event) { calls->log.push_back("Fighter " + std::to_string(event->readInt32())); }
    static ClassInfo* info;
};
ClassInfo* Fighter::info = nullptr;

class Hero : public Fighter {
public:
    ClassInfo* getEventMap() const override { return info; }
    void onHit(Event* event) { calls->log.push_back("Hero " + std::to_string(event->readInt32())); }
    static ClassInfo* info;
};
ClassInfo* Hero::info = nullptr;

// Uses Fighter's record without one of its own.
class Squire : public Fighter {};

// Deletes itself when told to.
class Doomed : public Listener {
public:
    ClassInfo* getEventMap() const override { return info; }
    // The object ends its own life, so a Doomed must come from new, and nothing may touch it once
    // the handler returns.
    void onDelete(Event*) { delete this; }
    static ClassInfo* info;
};
ClassInfo* Doomed::info = nullptr;

class EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls = &recorded;
        ClassInfoRegistry::create();
        EventSystem::create();
        EventSystem::instance()->init();
        // The first kind registered takes number 0, so kinds registered by the tests start at 1.
        whenHit = EventSystem::instance()->registerEvent("WhenHit");
        // Has to come before the tests add classes, because a parent is looked up by name at the
        // moment its child is added.
        Listener::registerClass("Listener", "", &Listener::registerEvents, &Listener::registerHandlers);
    }

    void TearDown() override
    {
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        calls = nullptr;
    }

    // Registers the chain; handlers only for the classes named in handled.
    void registerChain(const String& handled)
    {
        ClassInfoRegistry* registry = ClassInfoRegistry::instance();
        // Added from base to derived, so that each parent's record exists when it is looked up.
        // The static pointers are set anew each time, as records from an earlier registry are
        // gone.
        Walker::info = registry->addClass("Walker", "Listener", nullptr, nullptr);
        Fighter::info = registry->addClass("Fighter", "Walker", nullptr, nullptr);
        Hero::info = registry->addClass("Hero", "Fighter", nullptr, nullptr);
        if (handled.find("W") != -1)
            Walker::info->addHandler(whenHit, &Walker::onHit);
        if (handled.find("F") != -1)
            Fighter::info->addHandler(whenHit, &Fighter::onHit);
        if (handled.find("H") != -1)
            Hero::info->addHandler(whenHit, &Hero::onHit);
    }

    // Takes an instance from the pool. Callers pass it on with true, which makes handleEvent
    // release it, or release it themselves.
    Event* hitEvent(int damage)
    {
        Event* event = EventSystem::instance()->createEvent(whenHit);
        event->writeInt32(damage);
        return event;
    }

    Calls recorded;
    Event* whenHit = nullptr;
};

TEST_F(EventSystemTest, NearestClassUpTheChainHandles)
{
    struct Case {
        const char* handled;
        const char* expected;  // "" when nothing runs
    };
    const Case cases[] = {
        {"WFH", "Hero 5"},
        {"WF", "Fighter 5"},
        {"W", "Walker 5"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The registry is rebuilt for each case because adding a known class returns its old
        // record, handlers included. The kind survives, as it belongs to the event system.
        ClassInfoRegistry::destroy();
        ClassInfoRegistry::create();
        Listener::registerClass("Listener", "", &Listener::registerEvents, &Listener::registerHandlers);
        registerChain(c.handled);
        recorded.log.clear();
        Hero hero;
        hero.handleEvent(hitEvent(5), true);
        Array<String> expected;
        if (*c.expected)
            expected.push_back(c.expected);
        EXPECT_EQ(recorded.log, expected) << c.handled;
    }
}

TEST_F(EventSystemTest, ClassWithoutRecordUsesItsAncestors)
{
    registerChain("F");
    // Squire inherits getEventMap and so starts its search at Fighter's record, while a plain
    // Listener starts at its own and finds no handler for the hit.
    Squire squire;
    Listener plain;
    squire.handleEvent(hitEvent(3), true);
    plain.handleEvent(hitEvent(4), true);
    EXPECT_EQ(recorded.log, Array<String>{"Fighter 3"});
    EXPECT_EQ(plain.getEventMap(), ClassInfoRegistry::instance()->findClass("Listener"));
}

TEST_F(EventSystemTest, FanOutReadsFromTheFirstArgumentEachTime)
{
    registerChain("WFH");
    Walker walker;
    Fighter fighter;
    Hero hero;
    Event* event = hitEvent(7);
    // A second argument makes a missing rewind visible: the second listener would then read 99 and
    // not 7.
    event->writeInt32(99);
    // Counted with the event already taken out. Passing false leaves it with the caller, so the
    // count stays the same until the release below adds one.
    int pooled = EventSystem::instance()->getPoolCount();
    walker.handleEvent(event, false);
    fighter.handleEvent(event, false);
    hero.handleEvent(event, false);
    EXPECT_EQ(EventSystem::instance()->getPoolCount(), pooled);
    EventSystem::instance()->releaseEvent(event);
    EXPECT_EQ(EventSystem::instance()->getPoolCount(), pooled + 1);
    EXPECT_EQ(recorded.log, (Array<String>{"Walker 7", "Fighter 7", "Hero 7"}));
}

TEST_F(EventSystemTest, InitClassesRegistersEveryKindBeforeAnyHandler)
{
    // Walker handles a kind that Hero, registered after it, creates.
    static Event* cheer;
    cheer = nullptr;
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    Walker::info = registry->addClass("Walker", "Listener", nullptr,
                                      [] { Walker::info->addHandler(cheer, &Walker::onCheer); });
    Hero::info = registry->addClass(
        "Hero", "Walker", [] { cheer = EventSystem::instance()->registerEvent("Cheer"); }, nullptr);
    // Runs the event functions of the classes first and the handler functions after. Going class
    // by class would have Walker add a handler for a kind that is still null, which is refused.
    registry->initClasses();
    ASSERT_NE(cheer, nullptr);
    EXPECT_EQ(cheer->getId(), 1);

    Hero hero;
    Event* event = EventSystem::instance()->createEvent("cheer");
    event->writeString("hurrah");
    hero.handleEvent(event, true);
    EXPECT_EQ(recorded.log, Array<String>{"Cheer hurrah"});
}

TEST_F(EventSystemTest, AddClassKeepsTheFirstRecord)
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    auto events = [] {};
    // The parent is not known yet, so the link stays null. Adding the class again later returns
    // the same record and fills in neither the parent nor the missing handler function.
    ClassInfo* orphan = registry->addClass("Orphan", "NotYet", events, nullptr);
    EXPECT_EQ(orphan->getParent(), nullptr);
    ClassInfo* again = registry->addClass("Orphan", "Listener", nullptr, events);
    EXPECT_EQ(again, orphan);
    EXPECT_EQ(again->getParent(), nullptr);
    EXPECT_EQ(again->getRegisterEvents(), static_cast<ClassInfo::RegisterFunction>(events));
    EXPECT_EQ(again->getRegisterHandlers(), nullptr);
    // Class names are matched with case, unlike event names.
    EXPECT_EQ(registry->findClass("orphan"), nullptr);
    EXPECT_EQ(registry->getClassCount(), 2);
}

TEST_F(EventSystemTest, AddHandlerRefusesNullAndKeepsTheFirst)
{
    registerChain("");
    EXPECT_FALSE(Hero::info->addHandler(nullptr, &Hero::onHit));
    // The cast gives the null a handler type, so that this tests an empty handler for a valid
    // kind.
    EXPECT_FALSE(Hero::info->addHandler(whenHit, EventHandler<Listener>(nullptr)));
    EXPECT_TRUE(Hero::info->addHandler(whenHit, &Hero::onHit));
    // Hero already handles this kind, so the second handler is not taken, as the single "Hero 1"
    // below shows.
    Hero::info->addHandler(whenHit, &Fighter::onHit);
    Hero hero;
    hero.handleEvent(hitEvent(1), true);
    EXPECT_EQ(recorded.log, Array<String>{"Hero 1"});
    EXPECT_EQ(Hero::info->findHandler(nullptr), nullptr);
}

TEST_F(EventSystemTest, KindsByNameAndNumber)
{
    quellmoor_test::CapturedLog log;
    EventSystem* events = EventSystem::instance();
    Event* first = events->registerEvent("Trigger");
    // The same name may be registered twice and gives two kinds with their own numbers. Looking up
    // the name finds the first.
    Event* second = events->registerEvent("Trigger");
    EXPECT_EQ(first->getId(), 1);
    EXPECT_EQ(second->getId(), 2);
    EXPECT_TRUE(first->isKind());
    EXPECT_EQ(events->findEvent("TRIGGER"), first);
    EXPECT_EQ(events->getKind(2), second);
    EXPECT_TRUE(log.lines.empty());

    EXPECT_EQ(events->findEvent("Untrigger"), nullptr);
    EXPECT_EQ(log.errors(), Array<String>{"Couldn't find event Untrigger"});

    Event* a = events->createEvent(first);
    Event* b = events->createEvent("trigger");
    EXPECT_TRUE(Event::areSameEvents(a, b));
    // Sameness goes by kind and not by name: both are called Trigger, yet they differ.
    EXPECT_FALSE(Event::areSameEvents(a, second));
    EXPECT_FALSE(Event::areSameEvents(a, nullptr));
    EXPECT_EQ(b->getName(), "Trigger");
    EXPECT_FALSE(b->isKind());
    EXPECT_TRUE(b->isInUse());
    events->releaseEvent(a);
    events->releaseEvent(b);
}

TEST_F(EventSystemTest, UnknownNameGivesAnInstanceWithoutKind)
{
    quellmoor_test::CapturedLog log;
    registerChain("WFH");
    EventSystem* events = EventSystem::instance();
    // Cycle every pooled instance through WhenHit so the next one taken is a reused one.
    for (int i = 0; i < EventSystem::initialPoolSize; ++i)
        events->releaseEvent(events->createEvent(whenHit));
    // An unknown name still gives an instance, so the caller can write to it without a null check.
    // Its number must be reset to -1, or the WhenHit left from its last use would reach Hero's
    // handler.
    Event* event = events->createEvent("NoSuchEvent");
    EXPECT_EQ(event->getId(), -1);
    EXPECT_EQ(event->getName(), "");
    event->writeInt32(1);
    Hero hero;
    hero.handleEvent(event, true);
    EXPECT_TRUE(recorded.log.empty());
}

TEST_F(EventSystemTest, PoolTakesFromTheFrontAndGrowsWhenEmpty)
{
    EventSystem* events = EventSystem::instance();
    EXPECT_EQ(events->getPoolCount(), 100);
    Array<Event*> taken;
    for (int i = 0; i < 100; ++i)
        taken.push_back(events->createEvent(whenHit));
    EXPECT_EQ(events->getPoolCount(), 0);
    // With the pool empty a new instance is made, and it joins the pool on release, which is why
    // the count ends at 101.
    Event* extra = events->createEvent(whenHit);
    EXPECT_EQ(taken.find(extra), -1);
    events->releaseEvent(extra);
    EXPECT_EQ(events->getPoolCount(), 1);
    for (Event* event : taken)
        events->releaseEvent(event);
    EXPECT_EQ(events->getPoolCount(), 101);
    // First in, first out: the extra instance went back first.
    EXPECT_EQ(events->createEvent(whenHit), extra);
    events->releaseEvent(extra);
}

TEST_F(EventSystemTest, ReleaseIgnoresNullKindsAndSecondReleases)
{
    EventSystem* events = EventSystem::instance();
    events->releaseEvent(nullptr);
    // A kind is a template and not a pooled instance, so releasing it must not put it among the
    // events handed out.
    events->releaseEvent(whenHit);
    EXPECT_EQ(events->getPoolCount(), 100);
    Event* event = events->createEvent(whenHit);
    events->releaseEvent(event);
    // A second release that counted would put the instance in the pool twice, and two later users
    // would share it.
    events->releaseEvent(event);
    EXPECT_EQ(events->getPoolCount(), 100);
    EXPECT_FALSE(event->isInUse());
}

TEST_F(EventSystemTest, PointerArguments)
{
    Listener* kept = new Listener();
    Listener* dying = new Listener();
    Event* event = EventSystem::instance()->createEvent(whenHit);
    event->writeSafeClass(kept);
    event->writeSafeClass(dying);
    event->writeSafeClass(nullptr);
    // Pointer arguments are kept apart and the argument data holds their indices. These two plain
    // numbers are therefore read back as indices 7 and -1, both outside the three pointers.
    event->writeInt32(7);
    event->writeInt32(-1);
    // Deleted after being written, so the event has to notice it: reading this argument gives null
    // and not a dangling pointer.
    delete dying;

    event->rewind();
    EXPECT_EQ(event->readSafeClass(), kept);
    EXPECT_EQ(event->readSafeClass(), nullptr);
    EXPECT_EQ(event->readSafeClass(), nullptr);
    // Indices outside the pointer arguments read null.
    EXPECT_EQ(event->readSafeClass(), nullptr);
    EXPECT_EQ(event->readSafeClass(), nullptr);
    EXPECT_EQ(event->getPointerCount(), 3);

    // Reuse empties the arguments but keeps the queue state the next user sets.
    event->setListener(kept);
    event->setDelay(2.5f);
    event->setCancelled(true);
    event->setHeld(true);
    EventSystem::instance()->releaseEvent(event);
    // Cycle the 99 instances in front of it.
    for (int i = 0; i < EventSystem::initialPoolSize - 1; ++i)
        EventSystem::instance()->releaseEvent(EventSystem::instance()->createEvent(whenHit));
    Event* reused = EventSystem::instance()->createEvent(whenHit);
    ASSERT_EQ(reused, event);
    EXPECT_EQ(reused->getPointerCount(), 0);
    EXPECT_EQ(reused->size(), 0);
    // Cancelled is cleared on reuse together with the arguments, whereas held, delay and listener
    // keep their old values until someone sets them.
    EXPECT_FALSE(reused->isCancelled());
    EXPECT_TRUE(reused->isHeld());
    EXPECT_EQ(reused->getDelay(), 2.5f);
    EXPECT_EQ(reused->getListener(), kept);
    delete kept;
    // The event does not own its listener; the reference turns null when the listener is deleted.
    EXPECT_EQ(reused->getListener(), nullptr);
    EventSystem::instance()->releaseEvent(reused);
}

TEST_F(EventSystemTest, HandlerMayDeleteItsListener)
{
    static Event* kind;
    kind = EventSystem::instance()->registerEvent("delete");
    Doomed::info = ClassInfoRegistry::instance()->addClass("Doomed", "Listener", nullptr, nullptr);
    Doomed::info->addHandler(kind, &Doomed::onDelete);
    Doomed* doomed = new Doomed();
    SafePtr<Listener> watch(doomed);
    // Counted before the event is taken, so an equal count afterwards proves that it was released
    // although its listener died during the call.
    int pooled = EventSystem::instance()->getPoolCount();
    doomed->handleEvent(EventSystem::instance()->createEvent(kind), true);
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(EventSystem::instance()->getPoolCount(), pooled);
}

}  // namespace
