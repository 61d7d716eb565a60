#include "game/EventQueue.h"

#include <iterator>

#include "foundation/EventSystem.h"

void EventQueue::post(Event* event, Listener* listener, float delay)
{
    if (!event)
        return;
    event->setDelay(delay);
    event->setListener(listener);
    event->setHeld(false);
    event->setCancelled(false);
    // A spent entry and a spent listener's index are used again when there
    // are any: events are posted every tick, each would allocate three times.
    if (!spareEntries.empty()) {
        events.splice(events.end(), spareEntries, spareEntries.begin());
        events.back() = {event, listener};
    } else {
        events.push_back({event, listener});
    }
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end()) {
        if (!spareIndexes.empty()) {
            ListenerIndex::node_type index = std::move(spareIndexes.back());
            spareIndexes.pop_back();
            index.key() = listener;
            found = queuedByListener.insert(std::move(index)).position;
        } else {
            found = queuedByListener.emplace(listener, Array<Event*>()).first;
        }
    }
    found->second.push_back(event);
}

void EventQueue::retire(LinkedList<QueuedEvent>::iterator& it)
{
    auto next = std::next(it);
    if (spareEntries.size() < maxSpares)
        spareEntries.splice(spareEntries.end(), events, it);
    else
        events.erase(it);
    it = next;
}

void EventQueue::unindex(const QueuedEvent& queued)
{
    auto found = queuedByListener.find(queued.indexedUnder);
    if (found == queuedByListener.end())
        return;
    found->second.remove(queued.event);
    if (!found->second.empty())
        return;
    // The emptied index is kept, its list's room with it, for the next listener.
    if (spareIndexes.count() < int(maxSpares))
        spareIndexes.push_back(queuedByListener.extract(found));
    else
        queuedByListener.erase(found);
}

void EventQueue::cancelQueued(Event* queued)
{
    queued->setCancelled(true);
    // One cancelled while the events run stays queued until the next walk,
    // even when the walk has yet to reach it; the held mark says so.
    if (walking) {
        queued->setHeld(true);
        cancelledDuringWalk.push_back(queued);
    }
}

bool EventQueue::cancel(Event* event, Listener* listener)
{
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end())
        return false;
    bool any = false;
    for (Event* queued : found->second) {
        // An entry left by a deleted listener at this address is not this one's.
        if (queued->isCancelled() || queued->getListener() != listener)
            continue;
        if (Event::areSameEvents(queued, event)) {
            cancelQueued(queued);
            any = true;
        }
    }
    return any;
}

Event* EventQueue::find(Event* event, Listener* listener)
{
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end())
        return nullptr;
    for (Event* queued : found->second) {
        if (queued->isCancelled() || queued->getListener() != listener)
            continue;
        if (Event::areSameEvents(queued, event)) {
            queued->rewind();
            return queued;
        }
    }
    return nullptr;
}

void EventQueue::cancelAllOf(Listener* listener)
{
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end())
        return;
    for (Event* queued : found->second)
        if (!queued->isCancelled() && queued->getListener() == listener)
            cancelQueued(queued);
}

void EventQueue::deliverTo(Event* event, const Array<Listener*>& listeners)
{
    if (!event)
        return;
    for (Listener* listener : listeners)
        if (listener)
            listener->handleEvent(event, false);
    if (EventSystem::instance())
        EventSystem::instance()->releaseEvent(event);
}

void EventQueue::run(float dt)
{
    EventSystem* system = EventSystem::instance();
    // One walk over the events queued when it starts. Handlers post to the
    // back of the list (std::list iterators stay valid), so the walk stops
    // after the ones it started with: what they post waits for the next tick.
    // An event cancelled before the walk is released as it is met; one
    // cancelled during the walk carries the held mark and stays until the next.
    size_t left = events.size();
    walking = true;
    for (auto it = events.begin(); left > 0; --left) {
        const QueuedEvent entry = *it;
        Event* queued = entry.event;
        if (queued->isCancelled() && !queued->isHeld()) {
            retire(it);
            unindex(entry);
            if (system)
                system->releaseEvent(queued);
            continue;
        }
        queued->setDelay(queued->getDelay() - dt);
        if (queued->getDelay() > 0.0f || queued->isCancelled()) {
            ++it;
            continue;
        }
        retire(it);
        unindex(entry);
        Listener* listener = queued->getListener();
        if (listener)
            listener->handleEvent(queued, true);
        else if (system)
            system->releaseEvent(queued);
    }
    walking = false;
    for (Event* queued : cancelledDuringWalk)
        queued->setHeld(false);
    cancelledDuringWalk.clear();
}

void EventQueue::clear()
{
    EventSystem* system = EventSystem::instance();
    while (!events.empty()) {
        const QueuedEvent entry = events.front();
        events.pop_front();
        unindex(entry);
        if (system)
            system->releaseEvent(entry.event);
    }
}
