// The player's items: group sizes, the groups through which its client
// reaches other containers, moves between places, and the starting weapon.

#include <algorithm>

#include "entities/Player.h"
#include "entities/Stash.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"

namespace {

constexpr int otherContainerGroup = 15;
constexpr int firstPartnerGroup = 16;
constexpr int lastPartnerGroup = 23;
constexpr int spareGroup = 27;

// The crude weapons a new character may start with, in the order tried.
const char* const starterWeapons[] = {"Bow1-Crude", "Axe1-Crude", "Mace1-Crude",
                                      "Sword1-Crude", "Dagger1-Crude", "Staff1-Crude"};

}  // namespace

void Player::applyInventoryGroupSizes()
{
    if (!inventory)
        return;
    GameRules* rules = GameRules::instance();
    inventory->setNumSlots(int(InventoryGroupIndex::Main), rules ? rules->InventorySize : 0);
    inventory->setNumSlots(int(InventoryGroupIndex::Equipment), equipmentPositions);
    inventory->setNumSlots(int(InventoryGroupIndex::Stash), 8);
    inventory->setNumSlots(spareGroup, 8);
    inventory->setNumSlots(int(InventoryGroupIndex::House), 8);
    inventory->setNumSlots(int(InventoryGroupIndex::Bookshelf), rules ? rules->BookshelfSize : 0);
    inventory->setNumSlots(int(InventoryGroupIndex::Backup), 2);
}

InventoryBase* Player::resolveGroup(int& group)
{
    if (group < 0 || group >= InventoryBase::groupCount) {
        group = -1;
        return nullptr;
    }
    // An open stash within reach shows its places as the loot groups.
    Stash* stash = actionMode == ActionMode::LookInto ? Stash::cast(selectedEntity.get()) : nullptr;
    if (stash && isWithinReach(stash) && group >= otherContainerGroup && group <= lastPartnerGroup) {
        InventoryBase* container = stash->getContainer(group, this);
        group = container ? stash->mapGroup(group) : -1;
        return container;
    }
    if (group >= firstPartnerGroup && group <= lastPartnerGroup) {
        // A trade partner's bags: not open until trades exist.
        group = -1;
        return nullptr;
    }
    if (group != otherContainerGroup)
        return inventory;
    Sentient* other = Sentient::cast(selectedEntity.get());
    // Every other container must lie within the player's own reach.
    if (!other || other == this || !isWithinReach(other)) {
        group = -1;
        return nullptr;
    }
    if (actionMode == ActionMode::LookInto) {
        group = int(InventoryGroupIndex::Loot);
        return other->getInventory();
    }
    if (actionMode == ActionMode::Equipment) {
        group = int(InventoryGroupIndex::Equipment);
        return other->getInventory();
    }
    // Covenant houses, vendors and covenant stores open with their systems.
    group = -1;
    return nullptr;
}

bool Player::moveItem(int fromGroup, int fromSlot, int toGroup, int toSlot)
{
    if (isDead())
        return false;
    const bool otherFrom = fromGroup == otherContainerGroup;
    const bool otherTo = toGroup == otherContainerGroup;
    InventoryBase* from = resolveGroup(fromGroup);
    InventoryBase* to = resolveGroup(toGroup);
    if (!from || !to)
        return false;
    if (from == to) {
        if (!from->moveItem(fromGroup, fromSlot, toGroup, toSlot))
            return false;
        inventoryChanged();
        return true;
    }
    // Between two containers an item only goes into an empty place, and
    // another sentient's equipment is never changed from here.
    if ((otherTo && actionMode == ActionMode::Equipment) || (otherFrom && actionMode == ActionMode::Equipment))
        return false;
    ItemBase* item = from->getItem(fromGroup, fromSlot);
    if (!item || to->getItem(toGroup, toSlot) || !to->canPlaceItem(item, toGroup, toSlot))
        return false;
    from->removeItem(fromGroup, fromSlot);
    to->setItem(toGroup, toSlot, item);
    inventoryChanged();
    return true;
}

bool Player::giveStartingItems()
{
    if (!characterClass || !inventory || !characterClass->getEntry())
        return false;
    if (!characterClass->getEntry()->getBool("StartingWeapon"))
        return false;
    Database* database = Database::instance();
    const int hand = int(EquipedLocation::HandPrimary);
    const int equipment = int(InventoryGroupIndex::Equipment);
    if (!database || inventory->getItem(equipment, hand))
        return false;
    for (const char* name : starterWeapons) {
        DatabaseEntry* entry = database->getEntry(name);
        if (!entry)
            continue;
        Item* item = Item::createFromEntry(entry);
        if (!item)
            continue;
        if (!characterClass->canUseItemType(item->itemRequirement)) {
            delete item;
            continue;
        }
        inventory->setItem(equipment, hand, item);
        inventoryChanged();
        updateStats(false);
        return true;
    }
    return false;
}

bool Player::pickupEntity(int number)
{
    Game* game = Game::instance();
    Entity* e = game ? game->getEntity(number) : nullptr;
    if (!e || isDead() || e->getNetworkObjectType() != int(NetworkObjectType::ItemGround) || !isWithinReach(e))
        return false;
    auto* ground = static_cast<ItemGround*>(e);
    if (ground->getSpecificPlayer() && ground->getSpecificPlayer() != this)
        return false;
    ItemBase* item = ground->getItem();
    if (!item)
        return false;
    if (item->isMoney()) {
        // Money past the purse's limit is lost.
        const GameRules* rules = GameRules::instance();
        const int64_t total = int64_t(getStat(CharacterStat::Money)) + item->count;
        const int64_t limit = rules && rules->MaxMoney > 0 ? rules->MaxMoney : total;
        stats.setStat(int(CharacterStat::Money), int(std::min(total, limit)));
        funStats.changeStat(int(CharacterFunStat::GoldFound), item->count);
        delete ground->takeItem();
    } else {
        // Bags first, then the main group (which holds only bags).
        int placed = 1;
        for (int bag = int(InventoryGroupIndex::Bag1); bag <= int(InventoryGroupIndex::Bag4) && placed == 1; ++bag)
            placed = addItemToInventory(item, bag, false);
        if (placed == 1)
            placed = addItemToInventory(item, int(InventoryGroupIndex::Main), false);
        if (placed == 1) {
            sendMessage("$$NoRoomInInventory$$", 4);
            return false;
        }
        ground->takeItem();
        if (placed == 2)
            delete item;
        inventoryChanged();
    }
    game->removeEntity(ground, false);
    return true;
}

void Player::inventoryChanged()
{
    Sentient::inventoryChanged();
    applyItemEffects();
    updateStats(false);
}

void Player::applyItemEffects()
{
    Game* game = Game::instance();
    if (!game || !inventory)
        return;
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int rows = std::min({game->itemEffectSlots.count(), game->itemEffectModifiers.count(),
                               game->itemEffectStatusEffects.count(), game->itemEffectBatches.count()});
    int best = -1;
    for (int row = 0; row < rows; ++row) {
        if (row > 0 && game->itemEffectBatches[size_t(row)] != game->itemEffectBatches[size_t(row - 1)])
            best = -1;
        const int slot = game->itemEffectSlots[size_t(row)];
        DatabaseEntry* effect = game->itemEffectStatusEffects[size_t(row)];
        // A slot from the database that names no equipment place holds nothing.
        const ItemBase* item = slot >= 0 && slot < inventory->getNumSlots(equipment)
                                   ? inventory->getItem(equipment, slot)
                                   : nullptr;
        const int m = item ? item->getModifierLevel(game->itemEffectModifiers[size_t(row)]) : -1;
        if (item && m >= best && m >= 0) {
            addStatusEffect(effect, this, 1);
            best = m;
        } else {
            removeStatusEffect(effect);
        }
    }
}

void Player::switchItemSet()
{
    if (!inventory)
        return;
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int backup = int(InventoryGroupIndex::Backup);
    const int primary = int(EquipedLocation::HandPrimary);
    const int secondary = int(EquipedLocation::HandSecondary);
    ItemBase* oldPrimary = inventory->getItem(equipment, primary);
    ItemBase* oldSecondary = inventory->getItem(equipment, secondary);
    ItemBase* newPrimary = inventory->getItem(backup, 0);
    ItemBase* newSecondary = inventory->getItem(backup, 1);
    inventory->removeItem(equipment, primary);
    inventory->removeItem(equipment, secondary);
    inventory->removeItem(backup, 0);
    inventory->removeItem(backup, 1);
    inventory->setItem(equipment, primary, newPrimary);
    inventory->setItem(equipment, secondary, newSecondary);
    inventory->setItem(backup, 0, oldPrimary);
    inventory->setItem(backup, 1, oldSecondary);
    inventoryChanged();
}
