#pragma once
// An item as the server holds it: the shared item with the running game.

#include "items/ItemBase.h"

class Item : public ItemBase {
public:
    Item() = default;
    ~Item() override = default;

    GameBase* getGame() const override;

    // A new item of the entry with its spreads and durability rolled; null
    // (nothing made) for no entry or a definition the item cannot use.
    static Item* createFromEntry(DatabaseEntry* entry);
};
