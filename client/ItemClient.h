#pragma once
// The client's halves of the shared item and inventory: the items the local
// player, a covenant's stores or a recruit's pack hold as the server last
// sent them. The shared classes read the records and answer the questions
// about stats, values and requirements; these add the sounds an item makes,
// the client game's price multipliers and the two requests the player makes
// on an item (using and repairing it). The server checks every request.

#include "foundation/ResourceManager.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"

class InventoryOwner;

class ItemClient : public ItemBase {
public:
    // The entry's item, then its use and drop sounds and its skill hint.
    void load(DatabaseEntry* entry) override;
    // False while the local player's timer of the item's kind still runs.
    bool hasRightClickAction() const override;
    // Food, drink and every other item each have the client game's multiplier.
    float getPriceMult() const override;
    GameBase* getGame() const override;
    bool useFullRequirementsCheck() const override { return false; }

    // "useItem group slot", then the use sound at the local player.
    void requestUse(int group, int slot) const;
    // "repairItem group slot", then the game's repair sound.
    void requestRepair(int group, int slot) const;
    void playDropSound() const;

    ResourceHandle useSound;
    ResourceHandle dropSound;
    bool showSkillHint = false;
};

class InventoryClient : public InventoryBase {
public:
    // The local player's replica (the only owner the client has), or none.
    void setOwner(InventoryOwner* value) override { owner = value; }
    InventoryOwner* getOwner() const override { return owner; }
    ItemBase* createItem() override { return new ItemClient; }
    GameBase* getGame() const override;

private:
    InventoryOwner* owner = nullptr;
};
