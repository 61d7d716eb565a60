#pragma once
// A character's inventory on the server: the shared groups and slots bound
// to its owning sentient and the running game.

#include "items/InventoryBase.h"

class DamageList;
class Item;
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

    // What the worn items add to a statistic in a phase of the wearer's
    // computation: the equipment, then the bookshelf.
    void addGroupStat(int group, int stat, int& value, int phase) const;
    void addEquipmentStat(int stat, int& value, int phase) const;
    // The items addEquipmentStat asks, in its order, for a caller that asks
    // them about many statistics in a row.
    void getWornItems(Array<const Item*>& out) const;
    // The damage of the items in the 18 equipment slots.
    void addEquipmentDamage(int kind, DamageList& list) const;

private:
    Sentient* owner = nullptr;
};
