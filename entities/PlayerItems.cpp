// The player's items: group sizes, the groups through which its client
// reaches other containers, moves between places, the starting equipment
// and picking up. Using, throwing, splitting, giving, identifying and
// repairing are in PlayerItemUse.cpp.

#include <algorithm>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Stash.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "quests/QuestPlayerActions.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"

namespace {

constexpr int otherContainerGroup = 15;
constexpr int firstPartnerGroup = 16;
constexpr int lastPartnerGroup = 23;
constexpr int bookshelfGroup = int(InventoryGroupIndex::Bookshelf);
constexpr int spareGroup = 27;

// A covenant's house: a player's covenant keeps it in its leader's own
// places, any other covenant in its own store.
InventoryBase* houseOf(Covenant* covenant)
{
    if (!covenant)
        return nullptr;
    if (!covenant->playerControlled())
        return covenant->inventory;
    Sentient* leader = covenant->getLeader();
    return leader ? leader->getInventory() : nullptr;
}

// The weapon kinds a new character may start with, in the order tried.
struct StarterWeapon {
    ItemRequirementType kind;
    const char* crude;
    const char* primaDonna;
};
const StarterWeapon starterWeapons[] = {
    {ItemRequirementType::WeaponBow, "Bow1-Crude", "BowUniqueStarter"},
    {ItemRequirementType::WeaponAxe, "Axe1-Crude", "AxeUniqueStarter"},
    {ItemRequirementType::WeaponMace, "Mace1-Crude", "MaceUniqueStarter"},
    {ItemRequirementType::WeaponSword, "Sword1-Crude", "SwordUniqueStarter"},
    {ItemRequirementType::WeaponDagger, "Dagger1-Crude", "DaggerUniqueStarter"},
    {ItemRequirementType::WeaponStaff, "Staff1-Crude", "StaffUniqueStarter"},
};

}  // namespace

void Player::applyInventoryGroupSizes()
{
    if (!inventory)
        return;
    GameRules* rules = GameRules::instance();
    inventory->setNumSlots(int(InventoryGroupIndex::Main), rules->InventorySize);
    inventory->setNumSlots(int(InventoryGroupIndex::Equipment), equipmentPositions);
    inventory->setNumSlots(int(InventoryGroupIndex::Stash), 8);
    inventory->setNumSlots(spareGroup, 8);
    inventory->setNumSlots(int(InventoryGroupIndex::House), 8);
    inventory->setNumSlots(int(InventoryGroupIndex::Bookshelf), rules->BookshelfSize);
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
        // A trade partner's bags are shown for reading: no move reaches into them.
        group = -1;
        return nullptr;
    }
    if (group != otherContainerGroup)
        return inventory;
    if (actionMode == ActionMode::CovenantHouse) {
        // Another covenant's house, seen from one of its entities (a relic's
        // pedestal, one of its people) within reach.
        Entity* seen = selectedEntity.get();
        InventoryBase* house = seen && seen != this && isWithinReach(seen) ? houseOf(seen->getCovenant()) : nullptr;
        group = house ? Covenant::houseGroup : -1;
        return house;
    }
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
    if (Vendor* vendor = actionMode == ActionMode::Vendor ? Vendor::cast(other) : nullptr) {
        // The first look at the shelf stocks it for this customer.
        vendor->greet(this);
        group = Vendor::stockGroup;
        return vendor->getInventory();
    }
    // Covenant stores open with their systems.
    group = -1;
    return nullptr;
}

// ---- another sentient's say over its equipment ----

bool Actor::handleItemMove(Player* player, int fromGroup, int fromSlot, int toGroup, int toSlot, bool tell)
{
    if (!player)
        return false;
    if (covenantId != -1 && player->covenantId == covenantId)
        return true;
    const bool fromOther = fromGroup == otherContainerGroup;
    if (fromOther == (toGroup == otherContainerGroup))
        return false;
    // Anyone else only trades up: what it wears must be worth less than
    // what it is handed, so nobody strips a stranger for nothing.
    const int wornSlot = fromOther ? fromSlot : toSlot;
    const int ownGroup = fromOther ? toGroup : fromGroup;
    const int ownSlot = fromOther ? toSlot : fromSlot;
    const ItemBase* worn = getInventory() ? getInventory()->getItem(int(InventoryGroupIndex::Equipment), wornSlot)
                                          : nullptr;
    const InventoryBase* own = player->getInventory();
    const ItemBase* offered = own ? own->getItem(ownGroup, ownSlot) : nullptr;
    if ((worn ? worn->getValue(true) : 0) < (offered ? offered->getValue(true) : 0))
        return true;
    if (tell)
        player->sendMessage("$$CantReplaceWithCheaperItem$$", 4);
    return false;
}

namespace {

// Two items change places between two inventories, each where the other
// stood. Anything that would move a third item (a hand it frees, a bag's
// content) refuses the swap instead.
bool holdsFilledBag(const InventoryBase* inventory, int group, int slot)
{
    const ItemBase* item = inventory->getItem(group, slot);
    const int bag = InventoryBase::getBagGroup(group, slot);
    return item && item->isBag() && bag != InventoryBase::noGroup && inventory->countItems(bag) > 0;
}

bool swapBetween(InventoryBase* from, int fromGroup, int fromSlot, InventoryBase* to, int toGroup, int toSlot)
{
    ItemBase* item = from->getItem(fromGroup, fromSlot);
    ItemBase* target = to->getItem(toGroup, toSlot);
    if (!item || holdsFilledBag(from, fromGroup, fromSlot) || holdsFilledBag(to, toGroup, toSlot))
        return false;
    if (!to->canPlaceItem(item, toGroup, toSlot) || to->getConflictingHandItem(item, toGroup, toSlot))
        return false;
    if (target &&
        (!from->canPlaceItem(target, fromGroup, fromSlot) || from->getConflictingHandItem(target, fromGroup, fromSlot)))
        return false;
    from->removeItem(fromGroup, fromSlot);
    to->removeItem(toGroup, toSlot);
    to->setItem(toGroup, toSlot, item);
    if (target)
        from->setItem(fromGroup, fromSlot, target);
    return true;
}

}  // namespace

const InventoryBase* Player::bagPlaceShown(int group, int& shownGroup)
{
    shownGroup = -1;
    if (group < firstPartnerGroup || group > lastPartnerGroup)
        return nullptr;
    // A partner's offered goods lie in its own bags: the client finds them here.
    if (Player* partner = getTradePartner()) {
        shownGroup = group - firstPartnerGroup + int(InventoryGroupIndex::Bag1);
        return partner->getInventory();
    }
    Stash* stash = actionMode == ActionMode::LookInto ? Stash::cast(selectedEntity.get()) : nullptr;
    if (!stash || !isWithinReach(stash))
        return nullptr;
    InventoryBase* container = stash->getContainer(group, this);
    if (container)
        shownGroup = stash->mapGroup(group);
    return container;
}

bool Player::moveItem(int fromGroup, int fromSlot, int toGroup, int toSlot)
{
    if (isDead())
        return false;
    const bool otherFrom = fromGroup == otherContainerGroup;
    const bool otherTo = toGroup == otherContainerGroup;
    if ((otherFrom || otherTo) && actionMode == ActionMode::CovenantHouse) {
        // Another covenant's house is only looked at: its guard items and
        // relics stand for posted guards and shown relics, which leave it
        // through the covenant alone.
        sendMessage("$$CantMoveItemHere$$", 4);
        return false;
    }
    // At a vendor the shelf only rearranges, as the vendor allows; buying and
    // selling go through their own requests.
    if (Vendor* vendor = getSelectedVendor(); vendor && (otherFrom || otherTo)) {
        if (!otherFrom || !otherTo || !vendor->canMoveStock(fromSlot, toSlot))
            return false;
    } else if ((otherFrom || otherTo) && actionMode == ActionMode::Equipment) {
        // The client's slots only advise: the selected sentient decides what
        // it wears. A body looked into keeps no say over its loot.
        Sentient* other = Sentient::cast(selectedEntity.get());
        if (other && !other->handleItemMove(this, fromGroup, fromSlot, toGroup, toSlot, true))
            return false;
    }
    const int handedSlot = otherTo ? toSlot : -1;
    InventoryBase* from = resolveGroup(fromGroup);
    InventoryBase* to = resolveGroup(toGroup);
    if (!from || !to)
        return false;
    // A tome has its own place on the shelf, whatever place was asked for.
    ItemBase* shelved = nullptr;
    if (toGroup == bookshelfGroup && to == inventory) {
        shelved = from->getItem(fromGroup, fromSlot);
        if (shelved) {
            toSlot = shelved->forcedItemSlot;
            if (toSlot < 0 || toSlot >= to->getNumSlots(toGroup))
                return false;
        }
    }
    // A tome leaves the shelf only for an empty place.
    if (fromGroup == bookshelfGroup && from == inventory && to->getItem(toGroup, toSlot))
        return false;
    bool moved = false;
    if (from == to) {
        moved = from->moveItem(fromGroup, fromSlot, toGroup, toSlot);
    } else if (actionMode == ActionMode::Equipment && (otherTo || otherFrom)) {
        // The sentient has agreed above: its equipment and the player's place swap.
        moved = swapBetween(from, fromGroup, fromSlot, to, toGroup, toSlot);
    } else {
        // Between two other containers an item only goes into an empty place.
        ItemBase* item = from->getItem(fromGroup, fromSlot);
        if (item && !to->getItem(toGroup, toSlot) && to->canPlaceItem(item, toGroup, toSlot)) {
            from->removeItem(fromGroup, fromSlot);
            to->setItem(toGroup, toSlot, item);
            moved = true;
        }
    }
    if (!moved) {
        sendMessage("$$CantMoveItemHere$$", 4);
        return false;
    }
    inventoryChanged();
    if (otherFrom || otherTo)
        if (Sentient* other = Sentient::cast(selectedEntity.get()))
            other->updateStats(false);
    // The house's guards and relics change what the covenant's members get from it.
    if (fromGroup == Covenant::houseGroup || toGroup == Covenant::houseGroup)
        if (Covenant* covenant = getCovenant())
            covenant->recalculateMemberStats(nullptr);
    if (shelved)
        sendMessage(formatString("%s $$AddedToBookshelf$$", shelved->getDisplayName(false).c_str()), 2);
    // The warmaster hands a ranged weapon on to the town as a donation.
    if (handedSlot == int(EquipedLocation::Ranged) && actionMode == ActionMode::Equipment)
        if (ServerContext* server = ServerContext::running();
            server && server->town.npcOfType(NpcType::Warmaster) == selectedEntity.get())
            server->lottery.redonateWarmasterRanged();
    return true;
}

bool Player::giveStartingItems()
{
    DatabaseEntry* entry = characterClass ? characterClass->getEntry() : nullptr;
    Database* database = Database::instance();
    if (!entry || !inventory || !database)
        return false;
    stats.changeStat(int(CharacterStat::Money), entry->getInt("StartingMoney"));
    Array<String> names;
    entry->getValues("StartingItem", names);
    for (const String& itemName : names)
        giveStartingItem(database->getEntry(itemName), int(InventoryGroupIndex::Bag1));
    if (entry->getBool("StartingWeapon"))
        giveStarterWeapon();
    entry->getValues("AutoStartItem", names);
    for (const String& itemName : names)
        giveStartingItem(database->getEntry(itemName), int(InventoryGroupIndex::Equipment));
    return true;
}

bool Player::giveStartingItem(DatabaseEntry* entry, int group)
{
    if (!entry || !inventory)
        return false;
    Item* item = new Item;
    item->setEntry(entry);
    if (getPlayerFlag(PlayerFlag::Cursed))
        if (DatabaseEntry* curse = Database::instance()->getEntry("ModifierIntelligenceCursed1"))
            item->addMagicModifier(curse, 1.0f, true);
    item->applyMagicModifiers();
    if (!item->validate()) {
        delete item;
        return false;
    }
    const int into = item->isBag() ? int(InventoryGroupIndex::Main) : group;
    const int added = addItemToInventory(item, into, true);
    if (added != 1)
        return true;
    // A new character without a bag has no room in its bags: what can be
    // worn goes where it is worn, and a weapon into the hand, so the
    // character starts armed.
    const EquipedLocation place = item->isWeapon() ? EquipedLocation::HandPrimary : item->getEquipLocation();
    const int equipment = int(InventoryGroupIndex::Equipment);
    // Something given to wear that cannot be worn (a draught of the kit)
    // goes into the bags, when a bag came before it.
    if (place == EquipedLocation::None && group == equipment) {
        const int intoBag = addItemToInventory(item, int(InventoryGroupIndex::Bag1), true);
        if (intoBag != 1)
            return true;
    }
    if (place != EquipedLocation::None && int(place) < inventory->getNumSlots(equipment) &&
        !inventory->getItem(equipment, int(place))) {
        inventory->setItem(equipment, int(place), item);
        return true;
    }
    logDeveloper("No room for the starting item %s\n", entry->getName().c_str());
    delete item;
    return true;
}

bool Player::giveStarterWeapon()
{
    Database* database = Database::instance();
    if (!database)
        return false;
    const bool primaDonna = getPlayerFlag(PlayerFlag::PrimaDonna);
    for (const StarterWeapon& weapon : starterWeapons) {
        if (!meetsItemRequirement(weapon.kind))
            continue;
        return giveStartingItem(database->getEntry(primaDonna ? weapon.primaDonna : weapon.crude),
                                int(InventoryGroupIndex::Bag1));
    }
    return false;
}

bool Player::pickupEntity(int number)
{
    ServerContext* server = ServerContext::running();
    Entity* e = server->entities.get(number);
    auto* ground = ItemGround::cast(e);
    if (!ground || isDead() || !isWithinReach(e))
        return false;
    if (ground->isBeingRemoved() || (ground->getSpecificPlayer() && ground->getSpecificPlayer() != this))
        return false;
    ItemBase* item = ground->getItem();
    if (!item || !inventory)
        return false;
    const GameRules* rules = GameRules::instance();
    const int main = int(InventoryGroupIndex::Main);
    DatabaseEntry* entry = item->getEntry();
    const DatabaseEntryType type = entry ? entry->getType() : DatabaseEntryType(-1);
    bool taken = false;
    const bool fades = item->fadeOnPickup;
    if (item->useOnPickup) {
        // Used at once: it passes through the temporary place, which the
        // rules name and which must exist and be free.
        const int temp = rules->InventoryTempSlot;
        if (temp >= 0 && temp < inventory->getNumSlots(main) && !inventory->getItem(main, temp)) {
            if (item->gem)
                funStats.changeStat(int(CharacterFunStat::GemsFound), 1);
            if (auto* used = dynamic_cast<Item*>(item))
                used->sendPickupText(this);
            inventory->setItem(main, temp, ground->takeItem());
            useItem(main, temp);
            server->removeEntity(ground, false);
            inventoryChanged();
            return true;
        }
    } else if (type == DatabaseEntryType::Money) {
        // Money past the purse's limit is lost. A pile read from outside is
        // never taken as negative, and the sum cannot wrap round.
        const int64_t amount = std::max(0, item->count);
        const int64_t purse = getStat(CharacterStat::Money);
        const int64_t limit = rules->MaxMoney > 0 ? rules->MaxMoney : int64_t(INT32_MAX);
        const int64_t total = std::max(purse, std::min(purse + amount, limit));
        stats.setStat(int(CharacterStat::Money), int(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX)));
        funStats.addStat(int(CharacterFunStat::GoldFound), int(amount), 0);
        delete ground->takeItem();
        taken = true;
    } else if (item->linkedEntry && item->linkedEntry->getType() == DatabaseEntryType::Class) {
        // A soul stone gives back part of the experience debt of a death.
        reduceXpDebt(item->count);
        delete ground->takeItem();
        taken = true;
    } else if (type != DatabaseEntryType::QuestItem) {
        int placed = 1;
        const int powerups = rules->InventoryNumPowerups;
        const int keys = rules->InventoryNumKeys;
        auto addToMain = [&](int first, int count) {
            // Places from the database must lie within the main group.
            if (first < 0 || count < 1 || first + count > inventory->getNumSlots(main))
                return 1;
            return inventory->addItem(item, main, first, count);
        };
        if (item->isUsable() && powerups > 0) {
            placed = addToMain(rules->InventoryPowerupsStart, powerups);
        } else if (item->isKey() && keys > 0) {
            placed = addToMain(rules->InventoryKeysStart, keys);
        } else {
            placed = addItemToInventory(item, int(InventoryGroupIndex::Bag1), false);
            // The main group holds the bags themselves.
            if (placed == 1 && item->isBag())
                placed = addItemToInventory(item, main, false);
        }
        // A key opens for everybody: the other players get a copy, wherever
        // the rules keep keys (in the bags when the main group has no places).
        if (placed != 1 && item->isKey() && rules->ShouldShareKeys)
            server->players.giveItemToOtherPlayers(this, item);
        if (placed != 1) {
            if (placed == 0)
                if (auto* held = dynamic_cast<Item*>(item))
                    held->sendPickupText(this);
            ground->takeItem();
            if (placed == 2)
                delete item;
            inventoryChanged();
            taken = true;
        }
    }
    if (!taken && type == DatabaseEntryType::QuestItem)
        taken = QuestPlayerActions::takeQuestItem(this, ground);
    if (!taken) {
        ground->playFall();
        sendMessage(type == DatabaseEntryType::QuestItem ? "$$AlreadyHaveAllWeNeed$$" : "$$NoRoomInInventory$$", 4);
        return false;
    }
    if (fades)
        ground->fadeOut();
    else
        server->removeEntity(ground, false);
    return true;
}

void Player::autoPickupMoney()
{
    ServerContext* server = ServerContext::running();
    if (server->messages.isMultiplayer() && server->players.count() > 1)
        return;
    // Asked at every step the player takes: the list is the index's, kept between steps.
    SpatialIndex::LentList near(server->spatial);
    server->spatial.findEntitiesAround(this, 70.0f, EntitySearchFlags::SearchAll, false, near.list);
    for (Entity* e : near.list) {
        auto* ground = ItemGround::cast(e);
        if (!ground)
            continue;
        const ItemBase* item = ground->getItem();
        if (!item || !item->getEntry() || item->getEntry()->getType() != DatabaseEntryType::Money)
            continue;
        if ((ground->getSpecificPlayer() && ground->getSpecificPlayer() != this) || !isWithinReach(ground))
            continue;
        playSound("Sounds/Items/money.snd", 200.0f, 0);
        pickupEntity(e->entityNumber);
    }
}

void Player::onItemEquipped(ItemBase* placed, ItemBase* displaced)
{
    if (placed && displaced)
        sendMessage("$$CantEquip2HandedWeaponAndShield$$", 4);
}

void Player::removeLinkedItemsFromBags()
{
    if (!inventory)
        return;
    for (int bag = int(InventoryGroupIndex::Bag1); bag <= int(InventoryGroupIndex::Bag4); ++bag)
        for (int slot = 0; slot < inventory->getNumSlots(bag); ++slot)
            if (const ItemBase* item = inventory->getItem(bag, slot); item && item->hasLinkedEntry())
                inventory->deleteItem(bag, slot);
}

void Player::removeKeysFromMain()
{
    if (!inventory)
        return;
    const int main = int(InventoryGroupIndex::Main);
    for (int slot = 0; slot < inventory->getNumSlots(main); ++slot)
        if (const ItemBase* item = inventory->getItem(main, slot); item && item->isKey())
            inventory->deleteItem(main, slot);
}

void Player::inventoryChanged()
{
    Sentient::inventoryChanged();
    applyItemEffects();
    updateStats(false);
}

void Player::applyItemEffects()
{
    const WorldTuning& tuning = ServerContext::running()->tuning;
    if (!inventory)
        return;
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int rows = std::min({tuning.itemEffectSlots.count(), tuning.itemEffectModifiers.count(),
                               tuning.itemEffectStatusEffects.count(), tuning.itemEffectBatches.count()});
    int best = -1;
    for (int row = 0; row < rows; ++row) {
        if (row > 0 && tuning.itemEffectBatches[size_t(row)] != tuning.itemEffectBatches[size_t(row - 1)])
            best = -1;
        const int slot = tuning.itemEffectSlots[size_t(row)];
        DatabaseEntry* effect = tuning.itemEffectStatusEffects[size_t(row)];
        // A slot from the database that names no equipment place holds nothing.
        const ItemBase* item = slot >= 0 && slot < inventory->getNumSlots(equipment)
                                   ? inventory->getItem(equipment, slot)
                                   : nullptr;
        const int m = item ? item->getModifierLevel(tuning.itemEffectModifiers[size_t(row)]) : -1;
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
