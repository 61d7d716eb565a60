#include "items/Item.h"

#include "game/Game.h"

GameBase* Item::getGame() const
{
    return Game::instance();
}

Item* Item::createFromEntry(DatabaseEntry* entry)
{
    if (!entry)
        return nullptr;
    Item* item = new Item;
    item->setEntry(entry);
    if (!item->validate()) {
        delete item;
        return nullptr;
    }
    return item;
}
