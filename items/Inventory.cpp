#include "items/Inventory.h"

#include "entities/Sentient.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "rules/GameBase.h"

void Inventory::setOwner(InventoryOwner* newOwner)
{
    owner = newOwner ? newOwner->ownerSentient() : nullptr;
}

InventoryOwner* Inventory::getOwner() const
{
    return owner;
}

ItemBase* Inventory::createItem()
{
    return new Item;
}

GameBase* Inventory::getGame() const
{
    ServerContext* server = ServerContext::running();
    return server ? &server->shared() : nullptr;
}

bool Inventory::useItem(int group, int slot, Sentient* user, Sentient* caller)
{
    Item* item = dynamic_cast<Item*>(getItem(group, slot));
    if (!item)
        return false;
    if (!item->use(user, caller))
        return false;
    // Nothing else holds a used-up item: taking it out without deleting it loses it.
    removeItem(group, slot);
    delete item;
    return true;
}

void Inventory::addGroupStat(int group, int stat, int& value, int phase) const
{
    // Asked for every statistic in every phase of each recalculation: the
    // group is looked up once and empty slots cost no cast.
    const InventoryGroup* slots = getGroup(group);
    const int count = slots ? slots->getNumSlots() : 0;
    for (int slot = 0; slot < count; ++slot)
        if (const ItemBase* held = slots->getSlot(slot))
            if (const Item* item = dynamic_cast<const Item*>(held))
                item->addStatContribution(stat, value, phase);
}

void Inventory::addEquipmentStat(int stat, int& value, int phase) const
{
    addGroupStat(int(InventoryGroupIndex::Equipment), stat, value, phase);
    addGroupStat(int(InventoryGroupIndex::Bookshelf), stat, value, phase);
}

void Inventory::getWornItems(Array<const Item*>& out) const
{
    out.clear();
    for (int group : {int(InventoryGroupIndex::Equipment), int(InventoryGroupIndex::Bookshelf)}) {
        const InventoryGroup* slots = getGroup(group);
        const int count = slots ? slots->getNumSlots() : 0;
        for (int slot = 0; slot < count; ++slot)
            if (const Item* item = dynamic_cast<const Item*>(slots->getSlot(slot)))
                out.push_back(item);
    }
}

void Inventory::addEquipmentDamage(int kind, DamageList& list) const
{
    constexpr int equipmentSlots = 18;
    // Asked at every blow and recalculation: the worn group is looked up once.
    const InventoryGroup* worn = getGroup(int(InventoryGroupIndex::Equipment));
    if (!worn)
        return;
    for (int slot = 0; slot < equipmentSlots; ++slot)
        if (const Item* item = dynamic_cast<const Item*>(worn->getSlot(slot)))
            item->addDamageTo(kind, list);
}
