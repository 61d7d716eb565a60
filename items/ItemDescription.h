#pragma once
// The text shown for an item: in a slot's tooltip, at a vendor, for a gamble
// offer, in comparisons and in character exports. Three forms: a gamble
// offer, an unidentified magic item, and every other item line by line. The
// text is translation placeholders, literal text and colour and font codes;
// it is translated where it is shown. Shared by the server and the client.

#include "foundation/String.h"

class CovenantBase;
class InventoryOwner;
class ItemBase;

// How the item is being looked at.
struct ItemDescriptionFlags {
    bool forSale = false;          // offered to the user: buy hint, price in red when unaffordable
    bool gamble = false;           // with forSale: a gamble offer
    bool repurchase = false;       // in a vendor's buy-back list
    bool atVendor = false;         // a vendor is open: sell hint, sell value, repair cost
    bool listing = false;          // a listing, not a pointer tooltip: no click hints, prices always
    bool tomeOnBookshelf = false;  // the bookshelf already holds this tome
    bool ownContainer = false;     // stash and loot belong to the user
    bool showSellValue = false;
    bool showHints = false;
};

// Appends the description of the item as the user sees it; covenant is the
// user's or null. Nothing for a user without statistics or inventory.
void appendItemDescription(const ItemBase& item, const InventoryOwner& user, const CovenantBase* covenant,
                           const ItemDescriptionFlags& flags, String& text);
