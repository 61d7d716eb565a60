/*
 * Runs an entity's changes over time through the server's event queue: fading, scaling, sliding,
 * spreading and removal, and keeps the links between a parent and its attachments. A timed change
 * cancels its queued predecessor, works out a fixed step and posts one event; the handler applies
 * the step and posts the next event until the target is reached. The event carries target and step
 * as arguments, so handlers must read them in the order they were written. An attachment is linked
 * from both sides, by the child's parent number and tag and by the parent's list, and the two have
 * to be changed together.
 */
#include "entities/Entity.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"

// The event kinds that makeEvent copies from. While one is null, makeEvent returns null and the
// action queues nothing.
Event* Entity::deleteEvent = nullptr;
Event* Entity::fadeRemoveEvent = nullptr;
Event* Entity::fadeToEvent = nullptr;
Event* Entity::scaleToEvent = nullptr;
Event* Entity::moveToEvent = nullptr;
Event* Entity::spreadEvent = nullptr;

namespace {

void writePositionArgument(Event* event, const Position& place)
{
    event->writeInt(place.level);
    event->writeFloat(place.x);
    event->writeFloat(place.y);
}

// Reads level, x and y in the order writePositionArgument wrote them; the two must change
// together.
Position readPositionArgument(Event* event)
{
    Position place;
    place.level = event->readInt();
    place.x = event->readFloat();
    place.y = event->readFloat();
    return place;
}

}

// ---------------------------------------------------------------- the queue

Event* Entity::makeEvent(const Event* kind)
{
    // The result belongs to the caller until it is posted; one used only for a query has to be
    // released, as isBeingRemoved does.
    EventSystem* system = EventSystem::instance();
    return system && kind ? system->createEvent(kind) : nullptr;
}

void Entity::postEvent(Event* event, float seconds)
{
    ServerContext* server = ServerContext::running();
    if (!event)
        return;
    server->events.post(event, this, seconds);
}

bool Entity::cancelEvents(Event* event)
{
    ServerContext* server = ServerContext::running();
    return event && server->events.cancel(event, this);
}

bool Entity::hasQueuedEvent(Event* event)
{
    ServerContext* server = ServerContext::running();
    return event && server->events.has(event, this);
}

Event* Entity::findQueuedEvent(Event* event)
{
    ServerContext* server = ServerContext::running();
    return event ? server->events.find(event, this) : nullptr;
}

bool Entity::isBeingRemoved()
{
    // What fadeAndRemove leaves behind: both a removal and a fade are queued.
    Event* removal = makeEvent(deleteEvent);
    // These two events are never posted. They only tell the queue which kinds to look for, and are
    // released below.
    Event* fade = makeEvent(fadeToEvent);
    bool removing = removal && fade && hasQueuedEvent(removal) && hasQueuedEvent(fade);
    if (EventSystem* system = EventSystem::instance()) {
        system->releaseEvent(removal);
        system->releaseEvent(fade);
    }
    return removing;
}

// ---------------------------------------------------------------- fading and scaling

void Entity::fadeTo(float target, float seconds)
{
    // An older fade goes first, even when the new one is instant, or its next step would move
    // alpha away from the new target. The event made here serves only as the search key.
    if (Event* kind = makeEvent(fadeToEvent)) {
        cancelEvents(kind);
        EventSystem::instance()->releaseEvent(kind);
    }
    if (seconds <= 0.0f) {
        alpha = target;
        return;
    }
    float diff = target - getAlpha();
    if (diff == 0.0f)
        return;
    if (Event* event = makeEvent(fadeToEvent)) {
        event->writeFloat(target);
        // The share of the whole change that falls to one step, signed towards the target. If
        // stepSeconds were 0.1, a fade from 1 to 0 over 2 seconds would give 0.1 * -1 / 2 = -0.05,
        // about 20 steps.
        event->writeFloat(stepSeconds * diff / seconds);
        postEvent(event, stepSeconds);
    }
}

void Entity::onFadeToEvent(Event* event)
{
    float target = event->readFloat();
    float step = event->readFloat();
    float value = getAlpha() + step;
    // Reaching or passing the target ends the fade exactly on it, so rounding in the steps leaves
    // no remainder. The sign of the step decides which side counts as past.
    if ((step < 0.0f && target >= value) || (step > 0.0f && value >= target)) {
        alpha = target;
        return;
    }
    // The step is handed on unchanged rather than worked out anew, which keeps the pace even.
    if (Event* next = makeEvent(fadeToEvent)) {
        next->writeFloat(target);
        next->writeFloat(step);
        postEvent(next, stepSeconds);
    }
    // Intermediate values are held within 0 to 1, while a target is stored as given.
    alpha = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void Entity::fadeIn(float seconds)
{
    if (seconds <= 0.0f)
        return;
    // Must precede fadeTo, which measures the change from the current alpha. A duration of zero or
    // less has already returned and leaves alpha as it was.
    alpha = 0.0f;
    fadeTo(1.0f, seconds);
}

void Entity::fadeAndRemove(float seconds)
{
    fadeTo(0.0f, seconds);
    // Removal is queued for the moment the fade should end. With zero seconds alpha drops at once,
    // yet the removal still goes through the queue instead of happening inside this call.
    if (Event* event = makeEvent(deleteEvent))
        postEvent(event, seconds);
    // Solidity ends at the start of the fade, not with the removal.
    solid = false;
}

void Entity::onFadeRemoveEvent(Event* event)
{
    (void)event;
    fadeAndRemove(1.0f);
}

void Entity::scaleTo(float target, float seconds)
{
    // Works as fadeTo does: the older change is cancelled before an instant or stepped one begins.
    if (Event* kind = makeEvent(scaleToEvent)) {
        cancelEvents(kind);
        EventSystem::instance()->releaseEvent(kind);
    }
    if (seconds <= 0.0f) {
        scale = target;
        return;
    }
    float diff = target - getScale();
    if (diff == 0.0f)
        return;
    if (Event* event = makeEvent(scaleToEvent)) {
        event->writeFloat(target);
        event->writeFloat(stepSeconds * diff / seconds);
        postEvent(event, stepSeconds);
    }
}

void Entity::onScaleToEvent(Event* event)
{
    float target = event->readFloat();
    float step = event->readFloat();
    float value = getScale() + step;
    if ((step < 0.0f && target >= value) || (step > 0.0f && value >= target)) {
        scale = target;
        return;
    }
    if (Event* next = makeEvent(scaleToEvent)) {
        next->writeFloat(target);
        next->writeFloat(step);
        postEvent(next, stepSeconds);
    }
    // Unlike alpha, scale is not clamped, as values above 1 are valid sizes.
    scale = value;
}

void Entity::growIn(float seconds)
{
    if (seconds <= 0.0f)
        return;
    // The full size has to be read before scale is zeroed, since it becomes the target.
    float full = getScale();
    scale = 0.0f;
    scaleTo(full, seconds);
}

// ---------------------------------------------------------------- sliding and spreading

void Entity::moveTo(const Position& target, float seconds)
{
    if (Event* kind = makeEvent(moveToEvent)) {
        cancelEvents(kind);
        EventSystem::instance()->releaseEvent(kind);
    }
    if (seconds <= 0.0f) {
        setPosition(target);
        return;
    }
    float distance = (target - position).length();
    if (distance == 0.0f)
        return;
    if (Event* event = makeEvent(moveToEvent)) {
        writePositionArgument(event, target);
        // Distance covered per step. If stepSeconds were 0.1, a slide of 10 units over 2 seconds
        // would move 0.5 at a time.
        event->writeFloat(stepSeconds * distance / seconds);
        postEvent(event, stepSeconds);
    }
}

void Entity::onMoveToEvent(Event* event)
{
    Position target = readPositionArgument(event);
    float step = event->readFloat();
    Vector2 direction = target - position;
    // normalize returns the length from before it scales the vector, which is the distance still
    // to go. It is measured from the present position each time, so an entity displaced midway
    // still heads for the target.
    float length = direction.normalize();
    Position next;
    // Landing on the target itself avoids overshooting, and also covers a remaining length of
    // zero, where there is no direction to follow.
    if (step >= length) {
        next = target;
    } else {
        next = position + direction * step;
        if (Event* again = makeEvent(moveToEvent)) {
            writePositionArgument(again, target);
            again->writeFloat(step);
            postEvent(again, stepSeconds);
        }
    }
    // Goes through the virtual setPosition rather than the field, so a subclass's own handling of
    // movement applies to each step.
    setPosition(next);
}

void Entity::spread(float fadeSeconds, float growSeconds, float slideSeconds)
{
    ServerContext* server = ServerContext::running();
    // One cell width away in a random direction, then snapped to the grid. The search below
    // overwrites place with the free spot it finds; without one, nothing spreads.
    Position place = position + randomUnitVector2(0) * worldGrid().cellWidth;
    place.snapToGrid();
    if (!server->spatial.findFreePosition(place, 4, place, this, false, true, false, maskLiquid))
        return;
    Entity* copy = server->spawnObject(getEntryName(), place);
    if (!copy)
        return;
    copy->facing = facing;
    if (fadeSeconds > 0.0f)
        copy->fadeIn(fadeSeconds);
    if (growSeconds > 0.0f)
        copy->growIn(growSeconds);
    if (slideSeconds > 0.0f) {
        // The copy was spawned at its final place, so it is put back on the source first and then
        // slides out to where it belongs.
        copy->setPosition(position);
        copy->moveTo(place, slideSeconds);
    }
}

void Entity::onSpreadEvent(Event* event)
{
    float fadeSeconds = event->readFloat();
    float growSeconds = event->readFloat();
    float slideSeconds = event->readFloat();
    spread(fadeSeconds, growSeconds, slideSeconds);
}

void Entity::onDeleteEvent(Event* event)
{
    (void)event;
    // Runs before removeEntity, after which this handler touches nothing of the entity.
    hazards.onDelete();
    ServerContext* server = ServerContext::running();
    server->removeEntity(this, true);
}

// ---------------------------------------------------------------- attachments

Entity* Entity::createAttachment(const String& modelName, const String& tagName, float childScale, DatabaseEntry* entry)
{
    ServerContext* server = ServerContext::running();
    auto* child = new Entity;
    child->setModel(modelName);
    child->scale = childScale;
    if (entry)
        child->setEntry(entry);
    // A refused child is in no list and has no other owner, so it is deleted here. Linking waits
    // until the child has been accepted.
    if (server->addEntity(child, false, true) == -1) {
        delete child;
        return nullptr;
    }
    attachTo(child, tagName);
    addAttachment(child);
    return child;
}

void Entity::attachTo(Entity* child, const String& tagName)
{
    if (!child)
        return;
    // Leaves any former parent's list first, so that two parents never both hold the child through
    // this path. Only the child's side is set here; the caller adds it to this entity's list with
    // addAttachment.
    child->detach();
    child->setAttachPoint(entityNumber, getTagIndex(tagName));
}

void Entity::detach()
{
    // The parent is found through attachParent, so the list entry must be removed before the
    // attach point is cleared.
    if (Entity* parent = getAttachParent())
        parent->unlinkAttachment(this);
    setAttachPoint(-1, -1);
}

void Entity::addAttachment(Entity* child)
{
    if (child)
        attachments.push_back(SafePtr<Entity>(child));
}

void Entity::unlinkAttachment(Entity* child)
{
    for (auto it = attachments.begin(); it != attachments.end(); ++it) {
        if (it->get() == child) {
            attachments.erase(it);
            return;
        }
    }
}

bool Entity::removeAttachment(const String& modelName, const String& tagName)
{
    int tag = getTagIndex(tagName);
    ServerContext* server = ServerContext::running();
    ServerOutbox* outbox = server->messages.getOutbox();
    // A child's model is compared by file name, looked up from its handle. Without an outbox or a
    // model the name is empty, so a non-empty modelName does not match.
    auto fileOf = [outbox](const Entity* child) {
        return outbox && child->model != -1 ? outbox->getResourceName(child->model) : String();
    };
    Entity* found = nullptr;
    // The first pass wants both the model and the exact tag.
    for (SafePtr<Entity>& link : attachments) {
        Entity* child = link.get();
        if (child && child->attachTag == tag && fileOf(child) == modelName) {
            found = child;
            break;
        }
    }
    // The second pass accepts the model alone, but only if the requested tag is unknown (-1) or
    // the child hangs on no tag. A child on tag 3 is thus not taken when tag 5 was asked for.
    if (!found) {
        for (SafePtr<Entity>& link : attachments) {
            Entity* child = link.get();
            if (child && fileOf(child) == modelName && (tag == -1 || child->attachTag == -1)) {
                found = child;
                break;
            }
        }
    }
    if (!found)
        return false;
    unlinkAttachment(found);
    server->removeEntity(found, false);
    return true;
}

void Entity::addTimedAttachment(const String& modelName, const String& tagName, float seconds)
{
    if (modelName.empty())
        return;
    Entity* child = createAttachment(modelName, tagName, 1.0f, nullptr);
    if (!child)
        return;
    child->flags |= EntityFlags::HideModel;
    // The delay runs on the child's own queue entry, so the child removes itself through
    // onDeleteEvent without the parent keeping a timer.
    if (Event* event = makeEvent(deleteEvent))
        child->postEvent(event, seconds);
}

Entity* Entity::getAttachParent() const
{
    const ServerContext* server = ServerContext::running();
    // Also asked while an entity that outlived its game is deleted.
    return server && attachParent != -1 ? server->entities.get(attachParent) : nullptr;
}

void Entity::relinkAttachments()
{
    // Children refer to their parent by number, so once this entity's number changes they must be
    // given the new one. Their tags stay as they are.
    for (SafePtr<Entity>& link : attachments)
        if (Entity* child = link.get())
            if (child->attachParent != entityNumber)
                child->setAttachPoint(entityNumber, child->attachTag);
}

void Entity::removeAttachedEntities()
{
    ServerContext* server = ServerContext::running();
    for (SafePtr<Entity>& link : attachments) {
        if (Entity* child = link.get()) {
            // Clearing the link first keeps the child from finding this parent through
            // getAttachParent while it is being deleted.
            child->setAttachPoint(-1, -1);
            // Also reached while an entity that outlived its game is deleted.
            if (server)
                server->releaseEntitySlot(child);
        }
    }
    // The list is moved into a local one before anything is deleted, so a call to unlinkAttachment
    // during a deletion cannot upset the loop. Links whose entity is already gone yield null,
    // which delete ignores.
    LinkedList<SafePtr<Entity>> children;
    children.swap(attachments);
    for (SafePtr<Entity>& link : children)
        delete link.get();
}
