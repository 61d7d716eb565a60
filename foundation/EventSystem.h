#pragma once
// Named events between game objects of one process. An event kind is
// registered once by name and numbered in registration order; instances come
// from a reusable pool, carry their arguments in a plain stream plus weak
// pointer arguments, and are delivered with Listener::handleEvent to the
// handler of the listener's class or of its nearest ancestor class that has one.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"

class Listener;
class Event;

// A member function of a listener class that handles one event kind.
template <typename T>
using EventHandler = void (T::*)(Event* event);

class Event : public PackedData {
public:
    // An event without kind, delay 0, no listener and every flag clear.
    Event();

    // Arguments, read back by the handler in the order written.
    void writeInt32(int32_t value);
    int32_t readInt32();
    // Writes the index of a weak reference to object (null allowed).
    void writeSafeClass(SafeClass* object);
    // Null for an index outside the pointer arguments or an object that died.
    SafeClass* readSafeClass();

    void setListener(Listener* listener);
    Listener* getListener() const;

    // Takes the kind's number and name; nothing for a null kind.
    void copyKind(const Event* kind);
    // Leaves the event without kind.
    void clearKind();
    // Empties the arguments and clears cancelled; delay, listener and held stay.
    void reset();

    static bool areSameEvents(const Event* a, const Event* b);

    int getId() const { return id; }
    const String& getName() const { return name; }
    bool isKind() const { return kind; }
    bool isInUse() const { return inUse; }
    int getPointerCount() const { return pointers.count(); }

    // State of an event waiting in the world's delayed-event queue.
    float getDelay() const { return delay; }
    void setDelay(float seconds) { delay = seconds; }
    bool isCancelled() const { return cancelled; }
    void setCancelled(bool value) { cancelled = value; }
    bool isHeld() const { return held; }
    void setHeld(bool value) { held = value; }

private:
    friend class EventSystem;

    int32_t id = -1;
    String name;
    bool kind = false;
    bool inUse = false;
    Array<SafePtr<SafeClass>> pointers;
    float delay = 0.0f;
    SafePtr<Listener> listener;
    bool cancelled = false;
    bool held = false;
};

class EventSystem {
public:
    static constexpr int initialPoolSize = 100;

    // Makes the system when there is none.
    static void create();
    // Deletes every kind and every pooled instance; taken instances are their holders'.
    static void destroy();
    static EventSystem* instance() { return instance_; }

    // Fills the pool.
    void init();

    // A new kind numbered after the kinds so far. Names are not checked for duplicates.
    Event* registerEvent(const String& name);
    // The first kind of that name, ignoring case; null (with an error line) when none.
    Event* findEvent(const String& name) const;
    // An instance of kind from the pool (a new one when the pool is empty).
    // A null kind gives an instance without kind, which no handler answers.
    Event* createEvent(const Event* kind);
    Event* createEvent(const String& name);
    // Returns a taken instance to the end of the pool; null, kinds and
    // instances not taken are ignored.
    void releaseEvent(Event* event);

    int getKindCount() const { return kinds.count(); }
    Event* getKind(int id) const { return id >= 0 && id < kinds.count() ? kinds[id] : nullptr; }
    int getPoolCount() const { return int(pool.size()); }

private:
    EventSystem() = default;
    ~EventSystem();

    Array<Event*> kinds;      // owned; index = id
    LinkedList<Event*> pool;  // owned while pooled
    // The list nodes of taken instances, empty, kept for their release.
    LinkedList<Event*> spareNodes;

    static EventSystem* instance_;
};

// The record of one listener class: its parent and its handlers by kind number.
class ClassInfo {
public:
    using RegisterFunction = void (*)();

    ClassInfo(const String& className, RegisterFunction eventsRegistrar, RegisterFunction handlersRegistrar);

    // False (and nothing added) for a null kind or handler; a second handler
    // for the same kind is ignored and the first stays.
    bool addHandler(const Event* kind, EventHandler<Listener> handler);
    template <typename T>
    bool addHandler(const Event* kind, EventHandler<T> handler)
    {
        return addHandler(kind, static_cast<EventHandler<Listener>>(handler));
    }
    // The handler of this class or of its nearest ancestor that has one; null when none.
    EventHandler<Listener> findHandler(const Event* event) const;

    const String& getName() const { return name; }
    void setName(const String& value) { name = value; }
    ClassInfo* getParent() const { return parent; }
    void setParent(ClassInfo* value) { parent = value; }
    RegisterFunction getRegisterEvents() const { return registerEvents; }
    RegisterFunction getRegisterHandlers() const { return registerHandlers; }

private:
    RegisterFunction registerEvents;
    RegisterFunction registerHandlers;
    String name;
    ClassInfo* parent = nullptr;
    AssociativeUniqueMap<int, EventHandler<Listener>> handlers;
};

class ClassInfoRegistry {
public:
    static void create();
    static void destroy();
    static ClassInfoRegistry* instance() { return instance_; }

    // The registry has no commands.
    void registerCommands() {}

    // The record of that name when there is one (unchanged); otherwise a new
    // record whose parent is the registered class named parentName, if any.
    ClassInfo* addClass(const String& name, const String& parentName, ClassInfo::RegisterFunction registerEvents,
                        ClassInfo::RegisterFunction registerHandlers);
    // Case counts.
    ClassInfo* findClass(const String& name) const;
    // Every class's event kinds, then every class's handlers, in registration order.
    void initClasses();
    void registerAllEvents();
    void registerAllHandlers();

    int getClassCount() const { return classes.count(); }

private:
    ClassInfoRegistry() = default;
    ~ClassInfoRegistry();

    Array<ClassInfo*> classes;  // owned

    static ClassInfoRegistry* instance_;
};

// The base of every object that receives events. Each listener class that
// handles events keeps its own record and overrides getEventMap.
class Listener : public SafeClass {
public:
    // The record of the object's class.
    virtual ClassInfo* getEventMap() const { return classInfo; }
    // The handler for event up the class chain; null when the class has no
    // record yet or nothing handles it. A class adds handlers to its record,
    // never by overriding this.
    EventHandler<Listener> findEventHandler(const Event* event) const;

    // Delivers event from its first argument; with release, returns it to the
    // pool afterwards whether or not a handler ran. A handler may delete the
    // listener.
    void handleEvent(Event* event, bool release);

    // Registers the class named name as the Listener record.
    static void registerClass(const String& name, const String& parentName, ClassInfo::RegisterFunction registerEvents,
                              ClassInfo::RegisterFunction registerHandlers);
    // The Listener class registers no kinds and no handlers.
    static void registerEvents() {}
    static void registerHandlers() {}
    static ClassInfo* getClassInfo() { return classInfo; }

private:
    static ClassInfo* classInfo;
};
