// Whether a character may wear, place or use an item, and which slots take it.

#include "foundation/Stats.h"
#include "items/InventoryBase.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"

namespace {

// A small membership test on the raw group number, so callers need not cast each enum value
// themselves.
bool isOneOf(int group, InventoryGroupIndex a, InventoryGroupIndex b, InventoryGroupIndex c)
{
    return group == int(a) || group == int(b) || group == int(c);
}

}  // namespace

// Bags, usable items and items with key names are exempt; otherwise a cursed user may take only
// cursed items. Without a user nothing is refused here.
bool ItemBase::isRefusedInCursedMode(const InventoryOwner* user) const
{
    return user && user->isCursed() && !cursed && !isBag() && !canBeUsed && keyNames.empty();
}

// The limit is inclusive: VeryRare itself is refused and only rarities numbered above it pass.
// This relies on the order of ItemRarity, so a rarity inserted below VeryRare is refused as well.
bool ItemBase::isRefusedInPrimaDonnaMode(const InventoryOwner* user) const
{
    return user && user->isPrimaDonnaMode() && int(rarity) <= int(ItemRarity::VeryRare) && !isBag() && !canBeUsed &&
           keyNames.empty();
}

// The two modes and the item requirement bind even where allowUnidentified lets an unidentified
// item past its level and attribute requirements. A null user fails.
bool ItemBase::meetsRequirements(const InventoryOwner* user, bool allowUnidentified) const
{
    if (!user || isRefusedInCursedMode(user) || isRefusedInPrimaDonnaMode(user))
        return false;
    if (!user->meetsItemRequirement(itemRequirement))
        return false;
    // The requirements of an item not yet identified are not held against the user.
    if (allowUnidentified && isUnidentified())
        return true;
    const Stats* userStats = user->getStats();
    // A user without stats cannot be measured, so only an item that does not ask for the full
    // check passes.
    if (!userStats)
        return !useFullRequirementsCheck();
    const int level = userStats->getStat(int(CharacterStat::Level));
    if (level < levelRequirement || level < egoLevelRequirement)
        return false;
    // Relies on the attribute stats following Strength in the order of attributeRequirements.
    for (int a = 0; a < attributeCount; ++a) {
        const int stat = int(CharacterStat::Strength) + a;
        // An item that lowers an attribute by n needs n + 1 of it, so wearing it leaves 1.
        const int64_t own = getStat(CharacterStat(stat));
        // Held in 64 bits so that negating the lowest int cannot overflow. With a requirement of
        // 3, a stat of -5 gives max(3, 6) = 6 and a stat of +5 gives max(3, -5) = 3.
        const int64_t need = std::max<int64_t>(attributeRequirements[a], own < 0 ? -own + 1 : -own);
        if (need > userStats->getStat(stat))
            return false;
    }
    return true;
}

ItemSlotType ItemBase::getSlotType(int group, int slot)
{
    // The main group counts as bag slots whatever the slot number, which sends canGoInSlotType
    // into its bag branch.
    if (group == int(InventoryGroupIndex::Main))
        return ItemSlotType::Bag;
    if (group != int(InventoryGroupIndex::Equipment))
        return ItemSlotType::General;
    // Locations from 0 through Feet share their numbers with ItemSlotType, so the cast holds only
    // while both enums keep the same order.
    if (slot >= 0 && slot <= int(EquipedLocation::Feet))
        return ItemSlotType(slot);
    switch (EquipedLocation(slot)) {
    case EquipedLocation::Ring1:
    case EquipedLocation::Ring2:
        return ItemSlotType::Ring;
    case EquipedLocation::Jewelry1:
    case EquipedLocation::Jewelry2:
        return ItemSlotType::Jewelry;
    case EquipedLocation::HandPrimary:
        return ItemSlotType::HandPrimary;
    case EquipedLocation::HandSecondary:
        return ItemSlotType::HandSecondary;
    case EquipedLocation::Ranged:
        return ItemSlotType::Ranged;
    case EquipedLocation::None:
        return ItemSlotType::None;
    default:
        return ItemSlotType::General;
    }
}

bool ItemBase::fitsSlotType(ItemSlotType type) const
{
    const int t = int(type);
    // From Head through Jewelry, slot types and item types share numbers as well; one comparison
    // serves the whole range.
    if (t >= int(ItemSlotType::Head) && t <= int(ItemSlotType::Jewelry))
        return int(itemType) == t;
    switch (type) {
    case ItemSlotType::HandPrimary:
        return itemType == ItemType::HandPrimary || itemType == ItemType::HandEither || itemType == ItemType::HandBoth;
    case ItemSlotType::HandSecondary:
        return itemType == ItemType::HandSecondary || itemType == ItemType::HandEither;
    case ItemSlotType::Ranged:
        return itemType == ItemType::Ranged;
    case ItemSlotType::Bag:
        return itemType == ItemType::Bag;
    case ItemSlotType::Guard:
        return itemType == ItemType::Guard;
    case ItemSlotType::Relic:
        return itemType == ItemType::Relic;
    case ItemSlotType::Tome:
        return itemType == ItemType::Tome;
    case ItemSlotType::General:
        return true;
    default:
        return false;
    }
}

bool ItemBase::canGoInSlotType(ItemSlotType type, const InventoryOwner* user, int toGroup, int toSlot) const
{
    // General slots accept before any look at the user, so an item the user may not wear can still
    // be stored. Past the None test a null user fails in meetsRequirements.
    if (type == ItemSlotType::General)
        return true;
    if (type == ItemSlotType::None)
        return false;
    if (user && !user->canUseInventoryGroup(type))
        return false;
    // Passing false holds the requirements against an unidentified item too.
    if (!meetsRequirements(user, false))
        return false;
    // Dropped on a bag: the item goes into the bag when it has room.
    if (type == ItemSlotType::Bag && !isBag()) {
        // The target slot is looked up first: with no bag lying there, the plain type test at the
        // end decides.
        const ItemBase* holder = user ? user->getInventoryItem(toGroup, toSlot) : nullptr;
        if (holder && holder->isBag())
            return user->hasFreeSlot(InventoryBase::getBagGroup(toGroup, toSlot));
    }
    return fitsSlotType(type);
}

bool ItemBase::canGoInSlot(int toGroup, int toSlot, const InventoryOwner* user) const
{
    return canGoInSlotType(getSlotType(toGroup, toSlot), user, toGroup, toSlot);
}

bool ItemBase::isInContainerGroup() const
{
    // An item used on pickup never counts as lying in a container, whatever its group.
    return !useOnPickup &&
           isOneOf(group, InventoryGroupIndex::Loot, InventoryGroupIndex::Stash, InventoryGroupIndex(27));
}

bool ItemBase::canEquipFromBag() const
{
    const bool inBag = (group >= 2 && group <= 5) || (group >= 7 && group <= 14) || (group >= 28 && group <= 35);
    if (!inBag)
        return false;
    // These kinds are not equipped from a bag. A kind added later counts as equippable unless it
    // is listed here.
    switch (itemType) {
    case ItemType::Tome:
    case ItemType::Relic:
    case ItemType::QuestStart:
    case ItemType::Food:
    case ItemType::Drink:
    case ItemType::Potion:
    case ItemType::Other:
        return false;
    default:
        return true;
    }
}

bool ItemBase::hasRightClickAction() const
{
    // Container items, unidentified items and equippable items have an action even when canBeUsed
    // is false.
    if (isInContainerGroup() || isUnidentified() || canEquipFromBag())
        return true;
    return canBeUsed;
}
