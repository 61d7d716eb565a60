#pragma once
// A character's inventory on the server: the shared groups and slots bound
// to its owning sentient and the running game.

#include "items/InventoryBase.h"

class Sentient;

class Inventory : public InventoryBase {
public:
    Inventory() = default;
    ~Inventory() override = default;

    // Keeps the owner only when it is a sentient.
    void setOwner(InventoryOwner* owner) override;
    InventoryOwner* getOwner() const override;
    ItemBase* createItem() override;
    GameBase* getGame() const override;
    Sentient* getSentient() const { return owner; }

    // The slot's item is used once; a used-up item leaves its slot and is
    // deleted. False for an empty slot or an item that stays.
    bool useItem(int group, int slot, Sentient* user, Sentient* caller);

private:
    Sentient* owner = nullptr;
};
