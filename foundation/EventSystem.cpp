/*
 * Numbers the event kinds, hands out pooled instances and finds the member function that answers
 * each one. A kind's number links the parts: createEvent copies it into an instance, ClassInfo
 * keys its handlers by it, and handleEvent searches with it through the listener's class and then
 * its ancestors. The sender writes arguments between createEvent and handleEvent, and releaseEvent
 * puts the instance back for reuse. Kinds must be registered before the handlers that refer to
 * them.
 */
#include "foundation/EventSystem.h"

#include "foundation/LogSystem.h"

EventSystem* EventSystem::instance_ = nullptr;
ClassInfoRegistry* ClassInfoRegistry::instance_ = nullptr;
ClassInfo* Listener::classInfo = nullptr;

// Event

Event::Event() = default;

void Event::writeInt32(int32_t value)
{
    writeInt(value, 32);
}

int32_t Event::readInt32()
{
    return readInt(32);
}

// The stream holds only the position in pointers, so the first object written stores 0 and the
// second 1; the object itself is held weakly beside it and may die before delivery.
void Event::writeSafeClass(SafeClass* object)
{
    writeInt32(pointers.count());
    pointers.push_back(SafePtr<SafeClass>(object));
}

SafeClass* Event::readSafeClass()
{
    int index = readInt32();
    if (index < 0 || index >= pointers.count())
        return nullptr;
    return pointers[index].get();
}

void Event::setListener(Listener* value)
{
    listener = value;
}

Listener* Event::getListener() const
{
    return listener.get();
}

void Event::copyKind(const Event* source)
{
    if (!source)
        return;
    id = source->id;
    name = source->name;
    // An instance must not count as a kind, since releaseEvent ignores kinds and would never take
    // it back.
    kind = false;
}

void Event::clearKind()
{
    id = -1;
    name.clear();
    kind = false;
}

void Event::reset()
{
    clear();
    pointers.clear();
    cancelled = false;
}

// Only the numbers are compared, so two events without kind (both -1) are the same, while a null
// never matches, not even another null.
bool Event::areSameEvents(const Event* a, const Event* b)
{
    return a && b && a->id == b->id;
}

// EventSystem

void EventSystem::create()
{
    if (!instance_)
        instance_ = new EventSystem();
}

void EventSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

EventSystem::~EventSystem()
{
    kinds.deleteMembers();
    pool.deleteMembers();
}

void EventSystem::init()
{
    for (int i = 0; i < initialPoolSize; ++i)
        pool.push_back(new Event());
}

Event* EventSystem::registerEvent(const String& name)
{
    Event* kind = new Event();
    // The count before the push is the index the kind will have, 0 for the first, which is what
    // getKind relies on.
    kind->id = kinds.count();
    kind->name = name;
    kind->kind = true;
    kinds.push_back(kind);
    return kind;
}

Event* EventSystem::findEvent(const String& name) const
{
    for (Event* kind : kinds)
        if (kind->name.compareNoCase(name) == 0)
            return kind;
    logError("Couldn't find event %s", name.c_str());
    return nullptr;
}

Event* EventSystem::createEvent(const Event* kind)
{
    Event* event;
    if (!pool.empty()) {
        event = pool.front();
        // The node goes to the spare list, for the release to reuse.
        spareNodes.splice(spareNodes.end(), pool, pool.begin());
        spareNodes.back() = nullptr;
    } else {
        event = new Event();
    }
    event->reset();
    // A reused instance must not keep the kind of its previous use.
    if (kind)
        event->copyKind(kind);
    else
        event->clearKind();
    event->inUse = true;
    return event;
}

Event* EventSystem::createEvent(const String& name)
{
    // An unknown name logs an error and still gives an instance, one without kind.
    return createEvent(findEvent(name));
}

void EventSystem::releaseEvent(Event* event)
{
    // A second release would put the instance in the pool twice, to be handed
    // out twice and deleted twice.
    if (!event || event->kind || !event->inUse)
        return;
    event->inUse = false;
    // Through a spare node when there is one: an event made and released
    // every tick allocates nothing.
    if (spareNodes.empty()) {
        pool.push_back(event);
        return;
    }
    spareNodes.front() = event;
    // Released instances join the end while createEvent takes from the front, so the one idle
    // longest is reused first.
    pool.splice(pool.end(), spareNodes, spareNodes.begin());
}

// ClassInfo

ClassInfo::ClassInfo(const String& className, RegisterFunction eventsRegistrar, RegisterFunction handlersRegistrar)
    : registerEvents(eventsRegistrar), registerHandlers(handlersRegistrar), name(className)
{
}

bool ClassInfo::addHandler(const Event* kind, EventHandler<Listener> handler)
{
    if (!kind || !handler)
        return false;
    // The result is also true when the kind already has a handler, because emplace leaves the
    // earlier entry in place.
    handlers.emplace(kind->getId(), handler);
    return true;
}

EventHandler<Listener> ClassInfo::findHandler(const Event* event) const
{
    if (!event)
        return nullptr;
    // Starts at the class itself, so its own handler hides one an ancestor has for the same kind.
    for (const ClassInfo* info = this; info; info = info->parent) {
        auto found = info->handlers.find(event->getId());
        if (found != info->handlers.end())
            return found->second;
    }
    return nullptr;
}

// ClassInfoRegistry

void ClassInfoRegistry::create()
{
    if (!instance_)
        instance_ = new ClassInfoRegistry();
}

void ClassInfoRegistry::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

ClassInfoRegistry::~ClassInfoRegistry()
{
    classes.deleteMembers();
}

ClassInfo* ClassInfoRegistry::addClass(const String& name, const String& parentName,
                                       ClassInfo::RegisterFunction registerEvents,
                                       ClassInfo::RegisterFunction registerHandlers)
{
    if (ClassInfo* existing = findClass(name))
        return existing;
    ClassInfo* info = new ClassInfo(name, registerEvents, registerHandlers);
    // The parent is looked up now, so it must be added before its children; otherwise the link
    // stays null and the handler search ends at this class.
    if (!parentName.empty())
        info->setParent(findClass(parentName));
    classes.push_back(info);
    return info;
}

ClassInfo* ClassInfoRegistry::findClass(const String& name) const
{
    for (ClassInfo* info : classes)
        if (info->getName() == name)
            return info;
    return nullptr;
}

// Two full passes, because addHandler refuses a null kind: a class may handle a kind that a class
// later in the list registers.
void ClassInfoRegistry::initClasses()
{
    registerAllEvents();
    registerAllHandlers();
}

void ClassInfoRegistry::registerAllEvents()
{
    // By index: a registration function may add classes.
    for (int i = 0; i < classes.count(); ++i)
        if (ClassInfo::RegisterFunction function = classes[i]->getRegisterEvents())
            function();
}

void ClassInfoRegistry::registerAllHandlers()
{
    for (int i = 0; i < classes.count(); ++i)
        if (ClassInfo::RegisterFunction function = classes[i]->getRegisterHandlers())
            function();
}

// Listener

EventHandler<Listener> Listener::findEventHandler(const Event* event) const
{
    ClassInfo* info = getEventMap();
    return info ? info->findHandler(event) : nullptr;
}

void Listener::handleEvent(Event* event, bool release)
{
    if (!event)
        return;
    if (EventHandler<Listener> handler = findEventHandler(event)) {
        // Reading restarts at the first argument, so an event delivered without release can go to
        // several listeners in turn.
        event->rewind();
        // The handler may delete this listener: nothing of it is touched afterwards.
        (this->*handler)(event);
    }
    if (release && EventSystem::instance())
        EventSystem::instance()->releaseEvent(event);
}

void Listener::registerClass(const String& name, const String& parentName, ClassInfo::RegisterFunction registerEvents,
                             ClassInfo::RegisterFunction registerHandlers)
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    classInfo = registry ? registry->addClass(name, parentName, registerEvents, registerHandlers) : nullptr;
}
