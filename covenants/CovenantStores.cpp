// A computer-run covenant's stores: loot goes to the recruit it upgrades
// most cheaply, else to the stash, relics onto the pedestals; what finds no
// place is sold to the leader. Guard equipment is bought from the town's
// guard vendor.

#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "covenants/Recruit.h"
#include "entities/Actor.h"
#include "entities/Sentient.h"
#include "entities/Vendor.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

// House slots below this one are not taken for relics, and a lower result of pickRelicSlot() means
// no pedestal is available.
constexpr int firstRelicSlot = 4;

// An empty slot counts as 0, so an item worth anything at all beats it.
int valueOf(const ItemBase* item)
{
    return item ? item->getValue(true) : 0;
}

void ensureStash(InventoryBase* inventory)
{
    if (inventory && inventory->getNumSlots(Covenant::stashGroup) < Covenant::stashSlots)
        inventory->setNumSlots(Covenant::stashGroup, Covenant::stashSlots);
}

}  // namespace

// Only chooses a place and moves nothing, apart from enlarging a stash that is too small. An item
// that is not a relic goes to the recruit whose worn piece is worth least. The stash comes last,
// and only when the caller allows it.
bool Covenant::findPlaceForItem(ItemBase* item, bool allowStash, ItemPlace& place)
{
    place = ItemPlace();
    if (!item || !inventory)
        return false;
    const int v = valueOf(item);
    if (item->itemType == ItemType::Relic) {
        const int slot = pickRelicSlot();
        if (slot >= firstRelicSlot && valueOf(inventory->getItem(houseGroup, slot)) < v) {
            place.inventory = inventory;
            place.group = houseGroup;
            place.slot = slot;
            return true;
        }
    } else {
        int bestValue = 0;
        for (int i = 0; i < recruits.count(); ++i) {
            Recruit* record = recruits[size_t(i)];
            if (!record)
                continue;
            const int slot = record->getBestEquipSlot(item);
            if (slot == Recruit::noEquipSlot || slot == Recruit::blockedEquipSlot)
                continue;
            InventoryBase* worn = record->getInventory();
            if (!worn)
                continue;
            const int current = valueOf(worn->getItem(equipmentGroup, slot));
            // The replaced piece must be worth less than the new one and less than the best choice
            // so far. For an item worth 50 and recruits wearing 30, 10 and 60, the second recruit
            // is chosen.
            if (current >= v || (place.inventory && current >= bestValue))
                continue;
            place.inventory = worn;
            place.group = equipmentGroup;
            place.slot = slot;
            place.recruit = record;
            bestValue = current;
            // Nothing beats an empty slot.
            if (!worn->getItem(equipmentGroup, slot))
                break;
        }
        if (place.inventory)
            return true;
    }
    if (!allowStash || !item->canDrop())
        return false;
    ensureStash(inventory);
    // The first empty slot wins at once; otherwise the cheapest held item that is worth less than
    // the new one gives way. A new item worth 40 against 30, 20 and 45 replaces the 20.
    int cheapest = -1;
    int cheapestValue = 0;
    for (int slot = 0; slot < stashSlots; ++slot) {
        const ItemBase* held = inventory->getItem(stashGroup, slot);
        if (!held) {
            cheapest = slot;
            break;
        }
        const int value = valueOf(held);
        if (value < v && (cheapest == -1 || value < cheapestValue)) {
            cheapest = slot;
            cheapestValue = value;
        }
    }
    if (cheapest == -1)
        return false;
    place.inventory = inventory;
    place.group = stashGroup;
    place.slot = cheapest;
    return true;
}

// True means the item now sits in an inventory. When no place is found it is only paid for, not
// deleted, so the object is still the caller's to deal with.
bool Covenant::storeItem(ItemBase* item)
{
    if (!item)
        return false;
    item->identified = true;
    ItemPlace place;
    if (!findPlaceForItem(item, true, place)) {
        sellItem(item);
        return false;
    }
    if (ItemBase* old = place.inventory->getItem(place.group, place.slot)) {
        // The pedestal goes while the old relic is still in its slot, and the sale comes before
        // the deletion because the price is read from the item.
        if (place.inventory == inventory && place.group == houseGroup && old->itemType == ItemType::Relic)
            removeRelicPedestal(place.slot);
        sellItem(old);
        place.inventory->deleteItem(place.group, place.slot);
    }
    // An offer that names the stash slot would now give something else.
    if (place.inventory == inventory && place.group == stashGroup)
        if (auto* mind = dynamic_cast<ActorCovenant*>(this))
            mind->withdrawOffersWithItem(place.slot);
    place.inventory->setItem(place.group, place.slot, item);
    if (place.inventory == inventory && place.group == houseGroup && item->itemType == ItemType::Relic)
        placeRelic(item, place.slot);
    recalculateMemberStats(nullptr);
    return true;
}

int Covenant::getSalePrice(const ItemBase* item) const
{
    if (!item)
        return 0;
    const int v = valueOf(item);
    const float sellPercent = definition ? definition->SellPercent : 0.0f;
    // Rounded down: a value of 100 with a rule percentage of 0.25 and a covenant percentage of 0.5
    // gives 12. Without a definition the price is 0.
    return int(std::floor(double(v) * double(GameRules::instance()->getSellPercent(v)) * double(sellPercent)));
}

void Covenant::sellItem(ItemBase* item)
{
    if (!item || !getLeader())
        return;
    // Money is credited at its count, without the sale percentages.
    addLeaderGold(item->isMoney() ? item->count : getSalePrice(item));
}

Actor* Covenant::findGuardVendor() const
{
    ServerContext* g = ServerContext::running();
    for (int slot = 0; g && slot < g->town.slotCount(); ++slot) {
        Actor* npc = g->town.npc(slot);
        if (npc && !npc->isDead() && npc->getNpcType() == NpcType::VendorGuard)
            return npc;
    }
    return nullptr;
}

void Covenant::buyGuardItem()
{
    Timer& timer = adventure.guardTimer;
    if (timer.isActive() && !timer.isExpired())
        return;
    // Restarted before the checks below, so a failed attempt also waits the full interval.
    timer.start(definition ? definition->TimeBetweenGuardChanges : 0.0f);
    Sentient* leader = getLeader();
    Vendor* vendor = Vendor::cast(findGuardVendor());
    const int taxes = getTaxes();
    if (taxes < 0 || !vendor || isAlarmed() || !leader || !inventory)
        return;
    // The vendor makes the item for the leader's level, not its own.
    const int vendorLevel = vendor->vendorLevel;
    // The level is only borrowed: it is put back before any return, or the vendor would keep the
    // leader's level.
    vendor->vendorLevel = leader->getStat(CharacterStat::Level);
    Item* candidate = vendor->makePetItem();
    vendor->vendorLevel = vendorLevel;
    if (!candidate)
        return;
    candidate->count = 1;
    // On success the House slot holds the candidate; on refusal it is still ours and must be
    // deleted.
    if (!buyGuardItem(candidate))
        delete candidate;
}

bool Covenant::buyGuardItem(ItemBase* candidate)
{
    if (!candidate || !inventory)
        return false;
    const int taxes = getTaxes();
    const int slot = pickGuardSlot();
    ItemBase* old = slot >= 0 ? inventory->getItem(houseGroup, slot) : nullptr;
    const int newValue = valueOf(candidate);
    const int oldValue = valueOf(old);
    const int s = getSalePrice(old);
    const int crystals = getStat(CovenantStat::Money);
    // The old guard's sale price and tax count towards the new one. With 100 crystals and an old
    // guard selling for 20, a guard costing 110 can be paid. The sums are made in 64 bits so that
    // they cannot overflow.
    const bool affordable = slot >= 0 && newValue >= oldValue && int64_t(crystals) + s >= newValue &&
                            int64_t(old ? old->getTax() : 0) + taxes >= candidate->getTax();
    if (!affordable)
        return false;
    const float minBoost = definition ? definition->MinGuardBoost : 0.0f;
    const float ignoreMult = definition ? definition->IgnoreMinGuardBoostMult : 0.0f;
    // Refuses a small improvement while crystals are short; both tests must hold. With a sale
    // price of 100, a boost of 1.5 and a new value of 120, the gain is too small (150 > 120). With
    // a multiplier of 10 it is still bought once there are 1200 crystals.
    if (float(s) * minBoost > float(newValue) && float(newValue) * ignoreMult > float(crystals))
        return false;
    if (old) {
        addMoney(s);
        // The guard is removed before its item is deleted from the slot.
        removeGuard(slot);
        inventory->deleteItem(houseGroup, slot);
    }
    addMoney(-newValue);
    inventory->setItem(houseGroup, slot, candidate);
    spawnGuard(candidate, slot);
    updateGuardStats();
    return true;
}
