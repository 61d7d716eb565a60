#include "items/ItemGround.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "rules/GameRules.h"

namespace {

// World files before this version carry no item with a ground entity.
constexpr int firstVersionWithGroundItem = 56;

}  // namespace

ItemGround::ItemGround()
{
    solid = false;
}

ItemGround::~ItemGround()
{
    if (item && !released) {
        if (life > 0.0f && !fading && !item->disappearSoundName.empty())
            playSound(item->disappearSoundName, 300.0f, 0);
        delete item;
    }
    item = nullptr;
    specificPlayer = nullptr;
}

ItemGround* ItemGround::create(const Position& position, ItemBase* item, bool noExpiry, bool wide, bool fall, bool keep)
{
    ServerContext* server = ServerContext::running();
    if (position.level < 0 || !item)
        return nullptr;
    const GameRules* rules = GameRules::instance();
    const int rings = wide ? rules->LevelTileWidth : 4;
    Position spot;
    if (!server->spatial.findFreePosition(position, rings, spot, nullptr, true, true, wide, 0))
        return nullptr;
    ItemGround* ground = new ItemGround;
    ground->item = item;
    Item* serverItem = dynamic_cast<Item*>(item);
    if (serverItem)
        serverItem->ground = ground;
    ground->setPosition(spot);
    ground->setGridPosition(spot);
    ground->setFacing(item->randomDirection ? Random::getInt(8) : 4);
    // Life and expiry are the entity's before the game holds it.
    if (!noExpiry) {
        ground->life = item->getTimeOnGround();
        if (ground->life > 0.0f)
            if (Event* event = makeEvent(deleteEvent))
                ground->postEvent(event, ground->life);
    }
    ground->setEntry(item->getEntry());
    if (server->addEntity(ground, false, true) == -1) {
        // Outside the game the entity hears no events, kept or not.
        server->events.cancelAllOf(ground);
        if (keep)
            return ground;
        ground->takeItem();  // the caller keeps the item
        delete ground;
        return nullptr;
    }
    if (fall)
        ground->playFall();
    return ground;
}

ItemBase* ItemGround::takeItem()
{
    ItemBase* taken = item;
    if (Item* serverItem = dynamic_cast<Item*>(taken); serverItem && serverItem->ground.get() == this)
        serverItem->ground = nullptr;
    item = nullptr;
    return taken;
}

void ItemGround::think(float seconds)
{
    Entity::think(seconds);
    playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
}

void ItemGround::writeKindData(PackedData& stream, Entity* viewer)
{
    Entity::writeKindData(stream, viewer);
    if (!item)
        return;
    switch (getEntryType()) {
    case DatabaseEntryType::Item:
        stream.writeInt(int(item->rarity), 32);
        stream.writeInt(item->getValue(true), 32);
        break;
    case DatabaseEntryType::Money:
        stream.writeInt(item->count, 32);
        stream.writeInt(0, 32);
        break;
    case DatabaseEntryType::QuestItem: {
        const DatabaseEntry* linked = getLinkedEntry();
        stream.writeInt(linked ? int(linked->getId()) : -1, 32);
        stream.writeInt(0, 32);
        break;
    }
    default:
        break;
    }
}

bool ItemGround::shouldSave() const
{
    // A lying item is kept whether or not its entry names a model, and so is
    // one shown for another owner unless it is marked not to be; one whose
    // item was taken has no record to write.
    return item && !dontSave && !const_cast<ItemGround*>(this)->isBeingRemoved();
}

void ItemGround::writeWorldData(PackedData& stream)
{
    if (item)
        item->write(stream, true);
}

void ItemGround::readWorldData(int version, PackedData& stream)
{
    if (version < firstVersionWithGroundItem)
        return;
    Item* read = new Item;
    if (!read->read(stream, true, version)) {
        delete read;
        return;
    }
    if (item && !released)
        delete item;
    item = read;
}

void ItemGround::fadeOut()
{
    fading = true;
    fadeAndRemove(2.0f);
}

bool ItemGround::isLanded() const
{
    return !fading && !isAnimationPlaying("fall");
}

void ItemGround::playFall()
{
    playAnimation("fall", AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false, false);
}

DatabaseEntry* ItemGround::getLinkedEntry() const
{
    return item ? item->linkedEntry : nullptr;
}
