// The player at a vendor: selling from its own places, buying (and gambling)
// from the vendor's shelf, and which wares suit it. Every request is checked
// against the player's own state (its money, its items, the vendor it has
// selected in the trading mode and can reach, the ware in the slot); a
// refused request changes nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "covenants/Covenant.h"
#include "entities/Player.h"
#include "entities/Vendor.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "rules/GameRules.h"

namespace {

constexpr int vendorStockGroup = int(InventoryGroupIndex::Loot);
constexpr int firstOtherGroup = 15;
constexpr int lastOtherGroup = 23;
constexpr int bagGroup = int(InventoryGroupIndex::Bag1);

// What the buyer's bags made of an offered item.
enum Placement { Placed = 0, NoRoom = 1, Merged = 2 };

}  // namespace

Vendor* Player::getSelectedVendor() const
{
    return Vendor::cast(selectedEntity.get());
}

Vendor* Player::getTradingVendor() const
{
    Vendor* vendor = getSelectedVendor();
    return vendor && actionMode == ActionMode::Vendor && isWithinReach(vendor) ? vendor : nullptr;
}

bool Player::isSuitableArmor(const ItemBase* item) const
{
    if (!item || !meetsItemRequirement(item->itemRequirement))
        return false;
    if (!item->isArmor())
        return true;
    // The best armour class the player may wear, and the one below it.
    using R = ItemRequirementType;
    const R kind = item->itemRequirement;
    if (meetsItemRequirement(R::ArmorPlate))
        return kind == R::ArmorMail || kind == R::ArmorPlate;
    if (meetsItemRequirement(R::ArmorMail))
        return kind == R::ArmorLeather || kind == R::ArmorMail;
    if (meetsItemRequirement(R::ArmorLeather))
        return kind == R::ArmorCloth || kind == R::ArmorLeather;
    return kind == R::ArmorCloth;
}

bool Player::sellItem(int group, int slot)
{
    Vendor* vendor = getTradingVendor();
    if (!vendor || !inventory)
        return false;
    // A dead vendor still trades; the player is told.
    if (vendor->isDead())
        sendMessage("$$VendorIsDead$$", 4);
    // Only the player's own places; 15..23 show other containers.
    if (group < 0 || group >= InventoryBase::groupCount || (group >= firstOtherGroup && group <= lastOtherGroup))
        return false;
    auto* item = static_cast<Item*>(inventory->getItem(group, slot));
    if (!item || item->noDrop)
        return false;
    // A bag goes only empty: its contents would be lost with it.
    const int opened = InventoryBase::getBagGroup(group, slot);
    if (item->isBag() && opened != InventoryBase::noGroup && inventory->countItems(opened) > 0)
        return false;
    // Guard and recruit tokens go only to a guard vendor, anything else only to another vendor.
    const bool token = item->hasLinkedEntry();
    if (token != vendor->guardVendor)
        return false;
    // A repair that costs more than the item is worth sells it for nothing, never for a debt.
    const int price = std::max(item->getSellPrice(), 0);
    // A token's price goes to the covenant's crystals; without a covenant it is lost.
    if (token) {
        if (Covenant* covenant = getCovenant())
            covenant->addMoney(price);
    } else {
        addMoney(price);
    }
    if (item->isStack()) {
        --item->count;
        vendor->addBuyback(item, 1);
    } else {
        inventory->removeItem(group, slot);
        vendor->addBuyback(item, 0);
    }
    inventoryChanged();
    return true;
}

bool Player::buyItem(int group, int slot, int wantedGroup, int wantedSlot)
{
    Vendor* vendor = getTradingVendor();
    if (!vendor || !inventory)
        return false;
    if (vendor->isDead())
        sendMessage("$$VendorIsDead$$", 4);
    // The shelf is seen through group 15 only; looking at it stocks it.
    if (group != vendorStockGroup)
        return false;
    vendor->greet(this);
    const float mult = vendor->getSlotPriceMult(slot);
    Item* ware = vendor->getStock(slot);
    if (!ware)
        return false;
    const bool gamble = vendor->gambler && !vendor->isBuybackSlot(slot);
    int64_t price = gamble ? int64_t(ware->getGamblePrice())
                           : int64_t(std::floor(double(ware->getValue(false)) * double(mult)));
    if (ware->perLevelCost)
        price *= int64_t(getStat(CharacterStat::Level));
    // The covenant's crystals pay for a crystal ware; without a covenant it cannot be bought.
    Covenant* payer = ware->buyWithCrystals ? getCovenant() : nullptr;
    if (ware->buyWithCrystals && !payer)
        return false;
    const int64_t purse = payer ? int64_t(payer->getStat(CovenantStat::Money)) : int64_t(getStat(CharacterStat::Money));
    if (price < 0 || price > purse)
        return false;

    // The roll comes first; what it reveals is kept only when the buyer has room.
    const bool won = gamble && Random::getInt(100, 0) < ware->count;
    const int storedCount = ware->count;
    const bool wasIdentified = ware->identified;
    if (gamble) {
        ware->count = 1;
        ware->identified = true;
    }

    int placed = Placed;
    // How the shelf changes: the ware itself went (Placed) or one piece of it (Merged).
    int taken = Placed;
    Item* offered = nullptr;
    if (ware->useOnPickup) {
        // Used at once on the buyer: one piece of the ware is spent.
        Item* piece = new Item;
        if (piece->copyFrom(*ware)) {
            piece->count = 1;
            piece->use(this, this);
            if (!piece->useSoundName.empty())
                playSound(piece->useSoundName, 100.0f, 0);
        }
        delete piece;
        taken = Merged;
    } else if (gamble && !won) {
        // A lost gamble gives the plain item the ware was made from.
        offered = Item::createFromEntry(ItemBase::getRarityBaseEntry(ware->getEntry(), ware->rarity));
    } else if (ware->maxStack > 1) {
        offered = new Item;
        if (!offered->copyFrom(*ware)) {
            delete offered;
            offered = nullptr;
        } else {
            offered->count = 1;
        }
    }
    if (!ware->useOnPickup) {
        if (offered) {
            const int result = addItemToInventory(offered, bagGroup, false);
            if (result != Placed)
                delete offered;
            placed = result == NoRoom ? NoRoom : Merged;
            taken = Merged;
        } else if (gamble && !won) {
            // The plain item could not be made: nothing changes hands.
            ware->count = storedCount;
            ware->identified = wasIdentified;
            return false;
        } else {
            placed = addItemToInventory(ware, bagGroup, false);
            taken = Placed;
        }
    }
    if (placed == NoRoom) {
        ware->count = storedCount;
        ware->identified = wasIdentified;
        sendMessage(ware->getEntryType() == DatabaseEntryType::QuestItem ? "$$AlreadyHaveAllWeNeed$$"
                                                                         : "$$NoRoomInInventory$$",
                    4);
        return false;
    }
    if (gamble) {
        foundUniqueItem(ware);
        playSound(won && ware->rarity != ItemRarity::Normal ? "Sounds/gamblingSuccess.ogg"
                                                            : "Sounds/gamblingFailure.ogg",
                  100.0f, 0);
    }
    if (!ware->useOnPickup && !offered && placed == Placed && wantedGroup < InventoryBase::groupCount &&
        wantedSlot >= 0)
        moveItem(ware->group, ware->slot, wantedGroup, wantedSlot);
    if (payer)
        payer->addMoney(-int(price));
    else
        stats.changeStat(int(CharacterStat::Money), -int(price));
    vendor->onItemBought(slot, taken, this);
    inventoryChanged();
    return true;
}
