#pragma once
// The server's delayed events: each waits out its delay and is then handed
// to its listener, in the order it was posted. One walk per tick runs the
// events queued when it starts; what handlers post waits for the next tick.

#include <unordered_map>

#include "foundation/Containers.h"

class Event;
class Listener;

class EventQueue {
public:
    EventQueue() = default;
    ~EventQueue() { clear(); }
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void post(Event* event, Listener* listener, float delay);
    // Every queued copy of the event for the listener is cancelled; false when none was.
    bool cancel(Event* event, Listener* listener);
    // The listener's queued copy of the event, rewound; null when none.
    Event* find(Event* event, Listener* listener);
    bool has(Event* event, Listener* listener) { return find(event, listener) != nullptr; }
    void cancelAllOf(Listener* listener);
    // Hands the event to each listener now and releases it.
    static void deliverTo(Event* event, const Array<Listener*>& listeners);
    void run(float dt);
    // Releases every queued event undelivered.
    void clear();
    int count() const { return int(events.size()); }

private:
    // Each queued event with the listener it is indexed under. The event's
    // own reference reads null once its listener is deleted, and the entry
    // must still be found then: left behind, it would hand a swept event,
    // soon reused, to the next object made at the same address.
    struct QueuedEvent {
        Event* event;
        Listener* indexedUnder;
    };
    using ListenerIndex = std::unordered_map<Listener*, Array<Event*>>;
    void unindex(const QueuedEvent& queued);
    void cancelQueued(Event* queued);
    // Takes the entry out of the queue into the spares; it moves on to the next.
    void retire(LinkedList<QueuedEvent>::iterator& it);

    LinkedList<QueuedEvent> events;
    // The queued events of each listener in queue order, so that a lookup
    // for one listener does not walk everyone's events.
    ListenerIndex queuedByListener;
    // Spent queue entries and emptied listener indexes, kept to be used
    // again (at most maxSpares of each).
    static constexpr size_t maxSpares = 256;
    LinkedList<QueuedEvent> spareEntries;
    Array<ListenerIndex::node_type> spareIndexes;
    // While run walks the events: the ones cancelled during the walk.
    bool walking = false;
    Array<Event*> cancelledDuringWalk;
};
