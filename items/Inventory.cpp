#include "items/Inventory.h"

#include "entities/Sentient.h"
#include "game/Game.h"
#include "items/Item.h"

void Inventory::setOwner(InventoryOwner* newOwner)
{
    owner = dynamic_cast<Sentient*>(newOwner);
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
    return Game::instance();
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
