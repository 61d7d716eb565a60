#pragma once
// What items and inventories ask of the character that owns or uses them:
// its statistics and game modes, its permissions, and the hooks told about
// every slot change. The entity classes answer it; the defaults are those of
// an owner with no say of its own.

#include "rules/GameEnums.h"

class InventoryBase;
class Sentient;
class ItemBase;
class Stats;

class InventoryOwner {
public:
    virtual ~InventoryOwner() = default;

    // The server's character behind this owner; null for any other owner.
    virtual Sentient* ownerSentient() { return nullptr; }

    // Null for an owner without statistics.
    virtual const Stats* getStats() const { return nullptr; }
    virtual bool isCursed() const { return false; }
    virtual bool isPrimaDonnaMode() const { return false; }
    // Class permissions, and skills that allow a kind of item.
    virtual bool meetsItemRequirement(ItemRequirementType) const { return true; }
    virtual bool canUseInventoryGroup(ItemSlotType) const { return true; }
    virtual InventoryBase* getInventory() const { return nullptr; }
    // The player looks into its own covenant NPC's equipment through Loot.
    virtual bool hasOwnCovenantNpcSelected() const { return false; }

    // After a slot changed; item is null for an emptied slot.
    virtual void onInventoryItemRemoved(int group, int slot, ItemBase* item) { (void)group, (void)slot, (void)item; }
    virtual void onInventoryItemAdded(int group, int slot, ItemBase* item) { (void)group, (void)slot, (void)item; }
    // A placed hand item pushed the other hand's item out.
    virtual void onItemEquipped(ItemBase* placed, ItemBase* displaced) { (void)placed, (void)displaced; }

    // Through the owner's inventory: null, or false, without one.
    ItemBase* getInventoryItem(int group, int slot) const;
    bool hasFreeSlot(int group) const;
};
