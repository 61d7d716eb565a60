/*
 * Shows one inventory place as a widget and turns presses on it into queued commands. A group and
 * an index name the place, and getItem() looks the item up through them at each call, so the slot
 * keeps no pointer to it. update() refreshes texture and color when the item's entry changes, and
 * draw() lays marks over them. A drag takes two presses: the first makes a slot the UI's held
 * widget, the second lets the slot under it choose between a move, a purchase and a sale. The
 * tooltip is kept until one of its inputs differs.
 */
#include "ui/UIItemSlot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/ItemClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/UserVarSystem.h"
#include "items/InventoryBase.h"
#include "items/ItemDescription.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "rules/GameRules.h"
#include "ui/UISlotShared.h"
#include "ui/UISystem.h"

namespace {

using slot_shared::namedColor;
using slot_shared::namedTexture;
using slot_shared::player;
using slot_shared::playGameSound;
using slot_shared::queue;

constexpr int mainGroup = int(InventoryGroupIndex::Main);
constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);
constexpr int lootGroup = int(InventoryGroupIndex::Loot);
constexpr int firstLootBag = int(InventoryGroupIndex::LootBag1);
constexpr int lastLootBag = int(InventoryGroupIndex::LootBag8);
// locateContent() walks every group from mainGroup up to this one, and mustStayInInventory()
// treats higher numbers as foreign, so the player's own groups must stay one unbroken run in the
// enum.
constexpr int lastOwnGroup = int(InventoryGroupIndex::Bag4);
constexpr int noGroup = InventoryBase::noGroup;
constexpr unsigned leftShift = InputSystem::KeyLeftShift, rightShift = InputSystem::KeyRightShift;

// The local player's covenant as the server last sent it; null without one.
const PlayerCovenantClient* playerCovenant()
{
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    return client ? client->getPlayerCovenant() : nullptr;
}

// The covenant's own stores, shown through an opened covenant stash.
ItemClient* getCovenantStashItem(int group, int slot)
{
    const PlayerCovenantClient* covenant = playerCovenant();
    if (!covenant || !covenant->inventory)
        return nullptr;
    // The cast is unchecked, so it relies on the covenant's inventory holding ItemClient objects.
    return static_cast<ItemClient*>(covenant->inventory->getItem(group, slot));
}

// The game sounds a slot plays.
constexpr int soundItemPickup = 0, soundBuyItem = 8, soundSellItem = 9;

EntityClient* selected()
{
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    return client ? client->getSelectedEntity() : nullptr;
}

// A selected townsperson as the owner of the Loot slots that show its
// equipment: its statistics when it is one of the covenant's recruits (the
// client holds none of any other NPC's), and the player's Loot group, where
// the server mirrors what it wears.
class SelectedNpcOwner final : public InventoryOwner {
public:
    // Both pointers are borrowed, and stats may be null. canAccept() makes the object on the stack
    // for a single check.
    SelectedNpcOwner(const Stats* stats, InventoryBase* shown) : stats_(stats), shown_(shown) {}
    const Stats* getStats() const override { return stats_; }
    InventoryBase* getInventory() const override { return shown_; }

private:
    const Stats* stats_;
    InventoryBase* shown_;
};

bool vendorSelected()
{
    const EntityClient* entity = selected();
    return entity && entity->entryIsVendor;
}

// A number when the token starts with a digit, or a sign and a digit.
bool looksNumeric(const String& token)
{
    if (token.empty())
        return false;
    // A lone sign leads on to the string's terminator, which is no digit, so "-" is looked up as a
    // name while "-1" is read as a number.
    const char* c = token.c_str();
    if (*c == '-' || *c == '+')
        ++c;
    return *c >= '0' && *c <= '9';
}

// A number far outside any group reads as the nearest int, which is then refused.
int clampedNumber(const String& token)
{
    // strtoll stops at the limits of long long, so clamping before the narrowing cast is enough:
    // 99999999999 becomes 2147483647 and does not wrap round to a small index that would pass the
    // range check.
    const long long value = std::strtoll(token.c_str(), nullptr, 10);
    return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool userVarOn(const String& name)
{
    const UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars && vars->getBool(name);
}

// Made once: a name this long would be allocated at every ask.
const String& simpleTipsVar()
{
    static const String name("ui_showSimpleTips");
    return name;
}

// A creature the item could be used on: a living character. The server decides.
bool acceptsForcedUse(const EntityClient* entity)
{
    if (!entity || entity->isDead() || entity->maxHealth <= 0)
        return false;
    const DatabaseEntryType type = entity->getEntryType();
    return type == DatabaseEntryType::Class || type == DatabaseEntryType::MonsterType;
}

}  // namespace

UIItemSlot::UIItemSlot()
{
    fontType_ = FontType::SmallDefault;
    // Without rules the marks get no texture. The drawing code therefore asks each one for its
    // shader before using it.
    if (const GameRules* rules = GameRules::instance()) {
        slotHighlight.set(rules->getString("TextureNameEquipmentSlotHighlight"), false);
        badSlotHighlight.set(rules->getString("TextureNameEquipmentSlotHighlightBad"), false);
        itemOutline.set(rules->getString("TextureNameItemOutline"), false);
        unidentifiedMark.set(rules->getString("TextureNameUnidentifiedItem"), false);
        almostBrokenMark.set(rules->getString("TextureNameAlmostBrokenItem"), false);
        brokenMark.set(rules->getString("TextureNameBrokenItem"), false);
    }
}

// ---------------------------------------------------------------- keys

bool UIItemSlot::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("inventorySlot") == 0) {
        // The name lookups log an unknown name themselves.
        inventoryGroup = int(inventoryGroupIndexFromName(readValue(parser)));
        const String index = readValue(parser);
        // The place may be given as a number or as the name of an equipment location. An index of
        // -1 passes the range check below and stands for no place at all.
        inventoryIndex = looksNumeric(index) ? clampedNumber(index) : int(equipedLocationFromName(index));
        // No group is sent with more places than this: a slot past them could never show an item.
        if (inventoryIndex < -1 || inventoryIndex >= InventoryBase::networkSlots) {
            logPrint("Item slot %s: index %d refused\n", getInternalName().c_str(), inventoryIndex);
            inventoryIndex = -1;
        }
    } else if (key.compareNoCase("itemSlotType") == 0) {
        itemSlotType = itemSlotTypeFromName(readValue(parser));
    } else if (key.compareNoCase("vendorSlot") == 0) {
        vendorSlot = readFlag(parser);
    } else if (key.compareNoCase("repurchaseSlot") == 0) {
        repurchaseSlot = readFlag(parser);
    } else if (key.compareNoCase("onlyDrop") == 0) {
        onlyDrop = readFlag(parser);
    } else if (key.compareNoCase("texture") == 0) {
        // The name is kept because an item's icon later replaces the texture, and refreshContent()
        // needs it again once the place is empty.
        emptyTexture = readValue(parser);
        setTexture(emptyTexture);
    } else if (key.compareNoCase("color") == 0) {
        color_ = readColor(parser);
        // Kept for the same reason: an item's own color overwrites color_ while it is shown.
        normalColor = color_;
    } else if (key.compareNoCase("hideIfEmpty") == 0) {
        hideIfEmpty = readFlag(parser);
    } else if (key.compareNoCase("canMove") == 0) {
        canMove = readFlag(parser);
    } else {
        return UISlotBase::parseParm(key, parser);
    }
    // Each key handled above answers false; an unknown key gets the base class's answer instead.
    return false;
}

void UIItemSlot::addedToMenu()
{
    if (!hideIfEmpty)
        setTexture("Textures/black.tga");
}

// ---------------------------------------------------------------- the slot protocol

void UIItemSlot::getSlotInfo(int& kind, int& first, int& second) const
{
    kind = int(SlotContent::Item);
    first = inventoryGroup;
    second = inventoryIndex;
}

void UIItemSlot::setSlot(int first, int second)
{
    inventoryGroup = first;
    inventoryIndex = second;
    const ItemClient* item = getItem();
    // The entry outlives the item's stay in this place, so locateContent() can look for another
    // item of the same kind after this one has moved or been used up.
    rememberedEntry = item ? item->getEntry() : nullptr;
}

void UIItemSlot::resetSlot()
{
    // Only the place is reset. rememberedEntry stays, so getSlotDatabaseIndex() goes on reporting
    // the last entry.
    inventoryGroup = mainGroup;
    inventoryIndex = -1;
}

int UIItemSlot::getSlotDatabaseIndex() const
{
    return rememberedEntry ? rememberedEntry->getId() : -1;
}

void UIItemSlot::setSlotDatabaseIndex(int id)
{
    // -1 is what getSlotDatabaseIndex() gives for no entry, and it leaves the present entry alone.
    // Any other id replaces the entry, with null when there is no database.
    if (id == -1)
        return;
    const Database* database = Database::instance();
    rememberedEntry = database ? database->getEntryById(id) : nullptr;
}

bool UIItemSlot::locateContent()
{
    // The present place is preferred: while it still holds the remembered kind, the slot does not
    // jump to another stack.
    const ItemClient* item = getItem();
    if (item && item->getEntry() == rememberedEntry)
        return true;
    const PlayerClient* p = player();
    if (!p || !p->inventory || !rememberedEntry)
        return false;
    // Groups and slots are searched in rising order and the first match is taken, so of two equal
    // stacks the one in the lower group wins. Without a match the group and index stay as they
    // were.
    for (int group = mainGroup; group <= lastOwnGroup; ++group) {
        for (int slot = 0; slot < p->inventory->getNumSlots(group); ++slot) {
            const ItemBase* found = p->inventory->getItem(group, slot);
            if (found && found->getEntry() == rememberedEntry) {
                inventoryGroup = group;
                inventoryIndex = slot;
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- the item and the checks

ItemClient* UIItemSlot::getItem() const
{
    const PlayerClient* p = player();
    if (inventoryIndex == -1 || !p || !p->inventory)
        return nullptr;
    int group = inventoryGroup;
    // Only the local copy of the group is shifted. inventoryGroup keeps the loot bag's number, and
    // that is what the queued commands carry.
    if (group >= firstLootBag && group <= lastLootBag) {
        // The loot bags show the opened stash.
        const EntityClient* target = p->getTargetEntity(false);
        if (!target || !target->isStash)
            return nullptr;
        // The kind of stash decides the source: the player's own bags lie 9 groups lower, those of
        // the shared stash 12 higher, and any other stash is read from the covenant's inventory,
        // also 9 lower. These shifts depend on the spacing of the group enum.
        if (target->isPlayerStash)
            group -= 9;
        else if (target->isSharedStash)
            group += 12;
        else
            return getCovenantStashItem(group - 9, inventoryIndex);
    }
    return static_cast<ItemClient*>(p->inventory->getItem(group, inventoryIndex));
}

int UIItemSlot::getBagGroup() const
{
    if (inventoryIndex < 0)
        return noGroup;
    // A bag's place gives the group of its contents: place 3 of the main group leads to group 5,
    // place 3 of the loot group to group 19. The slot's type is not looked at here, so
    // canTakeFrom(), bagHasRoom(), draw() and sellItem() also test for a Bag slot.
    if (inventoryGroup == mainGroup)
        return inventoryIndex + 2;
    if (inventoryGroup == lootGroup)
        return inventoryIndex + 16;
    return noGroup;
}

bool UIItemSlot::canAccept(const ItemBase* item) const
{
    const PlayerClient* p = player();
    if (!p)
        return false;
    // Nothing fits anywhere. dropCarriedHere() relies on this when it asks the carried slot about
    // an empty target, as a move to a free place would fail otherwise.
    if (!item)
        return true;
    // A selected townsperson's equipment is seen through the Loot slots: it
    // is the one who would wear the item.
    const EntityClient* npc = inventoryGroup == lootGroup ? selected() : nullptr;
    if (npc && npc->isNpc) {
        const RecruitClient* recruit = GameClient::getRecruitForEntity(npc);
        // The owner carries the townsperson's statistics but the player's inventory, and its
        // statistics are null when the townsperson is no recruit.
        const SelectedNpcOwner owner(recruit ? &recruit->stats : nullptr, p->inventory);
        return item->canGoInSlotType(itemSlotType, &owner, inventoryGroup, inventoryIndex);
    }
    return item->canGoInSlotType(itemSlotType, p, inventoryGroup, inventoryIndex);
}

bool UIItemSlot::canTakeFrom() const
{
    const PlayerClient* p = player();
    if (!p)
        return false;
    if (inventoryGroup == lootGroup) {
        const EntityClient* entity = selected();
        // With a vendor selected, anything in the Loot group may be taken at once, even a bag, so
        // the contents check further down is skipped.
        if (!entity || !entity->entryIsVendor) {
            // A player's stash and the shared stash open the player's own
            // places, whoever's town they stand in.
            const bool ownPlaces = entity && entity->isStash && (entity->isPlayerStash || entity->isSharedStash);
            // Without a selected entity nothing can be taken from the Loot group. With one, its
            // covenant must be the player's unless it is a stash of the player's own places.
            if (!entity || (entity->covenantId != p->covenantId && !ownPlaces))
                return false;
        } else {
            return true;
        }
    }
    // A bag that still holds items may not be lifted. It can still be dropped on, which
    // leftPress() finds out through bagHasRoom().
    const int bag = getBagGroup();
    if (itemSlotType == ItemSlotType::Bag && bag != noGroup && p->inventory && p->inventory->countItems(bag) > 0)
        return false;
    return true;
}

bool UIItemSlot::bagHasRoom(const UIItemSlot* carried) const
{
    const PlayerClient* p = player();
    const int bag = getBagGroup();
    if (!carried || !p || !p->inventory || itemSlotType != ItemSlotType::Bag || bag == noGroup)
        return false;
    // A full bag, say 12 of 12, also passes when the carried item comes from that same bag.
    // dropCarriedHere() then deals with the case, and the press is not turned away as a full bag.
    return p->inventory->countItems(bag) < p->inventory->getNumSlots(bag) || carried->inventoryGroup == bag;
}

bool UIItemSlot::mustStayInInventory(const ItemBase* item) const
{
    if (!player())
        return true;
    // This is asked of the slot an item would move to, not the one it lies in: an item marked
    // noDrop may go to any of the player's own groups but to none beyond them. Without a player
    // every move is refused.
    return item && item->noDrop && inventoryGroup > lastOwnGroup;
}

bool UIItemSlot::isGambleSlot() const
{
    const EntityClient* entity = selected();
    // Only the selection and the index count here, and places 22 and 23 are excepted. A caller
    // that means the vendor's shelf must test the group itself, as isHiddenGamble() does.
    return entity && entity->isGambler && inventoryIndex != 22 && inventoryIndex != 23;
}

bool UIItemSlot::isHiddenGamble(const ItemBase* item) const
{
    // All the conditions must hold, so an ordinary ware of a gambler is shown as it is and only
    // one of set quality or better is disguised.
    return item && inventoryGroup == lootGroup && vendorSelected() && isGambleSlot() && item->isSetOrBetter();
}

bool UIItemSlot::canAfford() const
{
    const ItemClient* item = getItem();
    const PlayerClient* p = player();
    if (!item || !p)
        return false;
    const GameRules* rules = GameRules::instance();
    // Only a repurchase scales the price, and without rules the factor stays 1.
    const float factor = repurchaseSlot && rules ? rules->getSellPercent(item->getValue(false)) : 1.0f;
    // A gamble has its own price and ignores the factor. Otherwise fractions are cut off: a value
    // of 250 at a factor of 0.25 gives 62.5 and so costs 62.
    const int64_t price = isGambleSlot() ? int64_t(item->getGamblePrice())
                                         : int64_t(std::floor(double(item->getValue(false)) * double(factor)));
    // An item bought with crystals is paid from the covenant's money.
    if (item->buyWithCrystals) {
        const PlayerCovenantClient* covenant = playerCovenant();
        // Without a covenant there is no such money, so the item counts as too dear.
        return covenant && price <= int64_t(covenant->getStat(CovenantStat::Money));
    }
    return price <= int64_t(p->stats.getStat(int(CharacterStat::Money)));
}

String UIItemSlot::getIconTexture() const
{
    const ItemClient* item = getItem();
    if (!item)
        return String();
    if (isHiddenGamble(item)) {
        // A gamble shows only what the ware was made from.
        if (const DatabaseEntry* base = item->getBaseItemEntry()) {
            const String& name = base->getString("TextureName");
            if (!name.empty())
                return name;
        }
    }
    // A hidden gamble also ends here when its base entry is missing or names no texture.
    return item->textureName;
}

String UIItemSlot::getItemText() const
{
    const ItemClient* item = getItem();
    return item ? item->textFile : String();
}

// ---------------------------------------------------------------- per frame

void UIItemSlot::refreshContent()
{
    // A held slot stands for its place, not for one item. If the hold outlasted a change of
    // content, the next press would move whatever lies here now.
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(this);
    if (const ItemClient* item = getItem()) {
        // Storing the entry is what stops update() from refreshing again on the next frame.
        shownEntry = item->getEntry();
        setTexture(getIconTexture());
        color_ = item->color;
        return;
    }
    // An empty place shows its configured texture first, then nothing if it hides when empty, and
    // black otherwise.
    if (!emptyTexture.empty())
        setTexture(emptyTexture);
    else if (hideIfEmpty)
        clearTexture();
    else
        setTexture("Textures/black.tga");
    color_ = normalColor;
    shownEntry = nullptr;
}

void UIItemSlot::update(float seconds)
{
    UISlotBase::update(seconds);
    // A slot without a place is not refreshed, so it keeps the texture it has.
    if (inventoryIndex == -1)
        return;
    const ItemClient* item = getItem();
    // Entries are compared, not items, so one item replaced by another of the same entry causes no
    // refresh. The second half catches an item that has gone.
    if ((item && item->getEntry() != shownEntry) || (!item && shownEntry))
        refreshContent();
    if (!showUseHint || !item || !item->showSkillHint)
        return;
    const PlayerClient* p = player();
    // An item without a timer is always ready, and so is one whose timer cannot be asked for
    // because there is no player.
    const bool ready = item->itemTimerTime <= 0.0f || !p || p->getItemTimerLeft(int(item->itemTimer)) <= 0.0f;
    updateUseHint(ready);
}

// ---------------------------------------------------------------- drawing

void UIItemSlot::draw()
{
    if (!isVisible(false))
        return;
    // The base class draws first so that the marks below end up on top of it.
    UISlotBase::draw();
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const ItemClient* item = getItem();
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const float x2 = p.x + s.x, y2 = p.y + s.y;
    const PlayerClient* owner = player();
    if (item && item->itemTimerTime > 0.0f && owner) {
        // The overlay takes the share of the wait that remains: 3 seconds left of 12 give 0.25.
        // The test above keeps the divisor above zero.
        const float left = owner->getItemTimerLeft(int(item->itemTimer)) / item->itemTimerTime;
        if (left > 0.0f)
            drawing->drawCooldownOverlay(namedTexture(1), p.x, p.y, x2, y2, namedColor(ColorType::Black), 0.5f, left);
    }
    if (!owner)
        return;
    if (item && !item->meetsRequirements(owner, true))
        drawing->drawImage(namedTexture(0), p.x, p.y, x2, y2, namedColor(ColorType::Red), 0.25f, false, true, false,
                           false);
    if (item && item->maxStack > 1 && isFullDisplay()) {
        const String count = formatString("%d", item->count);
        // The count is measured so that it can end one unit inside the right edge: with the edge
        // at 200 and a text 12 wide, it starts at 187.
        const Vector2 t = drawing->getTextSize(FontType(3), count);
        const Color& white = namedColor(ColorType::White);
        drawing->drawText(FontType(3), count, x2 - t.x - 1.0f, y2 - t.y + 2.0f, white, true, 1.0f);
        drawing->drawText(FontType(3), count, x2 - t.x - 1.0f, y2 - t.y + 2.0f, white, false, 1.0f);
    }
    const int bag = getBagGroup();
    if (item && itemSlotType == ItemSlotType::Bag && bag != noGroup && owner->inventory && isFullDisplay()) {
        // The numbers are places used and places in all, so a bag with 3 items and 12 places reads
        // 3/12.
        const String fill = formatString("%d/%d", owner->inventory->countItems(bag),
                                         owner->inventory->getNumSlots(bag));
        const Vector2 t = drawing->getTextSize(textFont(), fill);
        drawing->drawText(textFont(), fill, p.x + s.x * 0.5f - t.x * 0.5f, y2 - t.y, namedColor(ColorType::White), true,
                          1.0f);
    }
    const UISystem* ui = UISystem::instance();
    // The held widget may be something other than an item slot; the cast then gives null and the
    // slot draws as if nothing were carried.
    const auto* carried = ui ? dynamic_cast<const UIItemSlot*>(ui->getHeldWidget()) : nullptr;
    const ItemBase* carriedItem = carried ? carried->getItem() : nullptr;
    // While an item is carried, the drop highlight takes the place of the rarity outline. A hidden
    // gamble gets no outline, since its color would give the rarity away.
    if (carriedItem) {
        drawDropHighlight(carriedItem);
    } else if (item && ui && ui->getSettings().showItemRarityOutlines && !isHiddenGamble(item)) {
        const GameRules* rules = GameRules::instance();
        if (const Shader* outline = itemOutline.getShader(); outline && rules)
            drawing->drawImage(outline, p.x, p.y, x2, y2, namedColor(rules->getItemRarityColorType(item->rarity)), 1.0f,
                               false, true, false, false);
    }
    if (!item)
        return;
    const Color& white = namedColor(ColorType::White);
    if (item->isUnidentified() && !isHiddenGamble(item) && unidentifiedMark.getShader())
        drawing->drawImage(unidentifiedMark.getShader(), p.x, p.y, x2, y2, white, 1.0f, false, true, false, false);
    // The two wear marks exclude each other. A broken item never gets the low durability mark,
    // even when the broken mark has no shader.
    if (item->isBroken() && brokenMark.getShader())
        drawing->drawImage(brokenMark.getShader(), p.x, p.y, x2, y2, white, 0.6f, false, true, false, false);
    else if (!item->isBroken() && item->isDurabilityLow() && almostBrokenMark.getShader())
        drawing->drawImage(almostBrokenMark.getShader(), p.x, p.y, x2, y2, white, 0.6f, false, true, false, false);
}

void UIItemSlot::drawDropHighlight(const ItemBase* carried)
{
    const bool ownPlace = inventoryGroup == mainGroup || inventoryGroup == equipmentGroup ||
                          inventoryGroup == int(InventoryGroupIndex::House) ||
                          inventoryGroup == int(InventoryGroupIndex::Bookshelf);
    using T = ItemSlotType;
    const T t = itemSlotType;
    // In the Loot group only bag places and the types a townsperson may wear take part, so the
    // general places there stay without a mark.
    const bool lootPlace = inventoryGroup == lootGroup &&
                           (t == T::Chest || t == T::Hands || t == T::Legs || t == T::Feet || t == T::HandPrimary ||
                            t == T::HandSecondary || t == T::Bag);
    if (!(ownPlace || lootPlace) || !carried->fitsSlotType(itemSlotType))
        return;
    // -1 means the item is bound to no place; any other number allows the highlight only on the
    // slot with that index.
    if (carried->forcedItemSlot != -1 && carried->forcedItemSlot != inventoryIndex)
        return;
    // Slots of the wrong type have already returned, so the bad mark means that the type fits but
    // canAccept() still says no, for instance because of the wearer.
    const UITexture& mark = canAccept(carried) ? slotHighlight : badSlotHighlight;
    ScreenDrawing* drawing = screen();
    if (!drawing || !mark.getShader())
        return;
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    drawing->drawImage(mark.getShader(), p.x, p.y, p.x + s.x, p.y + s.y, namedColor(ColorType::White), 1.0f, false,
                       true, false, false);
}

// ---------------------------------------------------------------- presses

void UIItemSlot::refuse(const String& message) const
{
    // This only reports. It does not stop the caller, which must itself see that no command is
    // queued.
    logDeveloper("Item slot: %s\n", message.c_str());
    if (GameClient* game = GameClient::instance())
        game->showCenterMessage(message, false);
}

void UIItemSlot::clicked(int button, bool down, int x, int y)
{
    (void)x, (void)y;
    if (!down)
        return;
    const GameRules* rules = GameRules::instance();
    // Under this rule a left press is handled as a right press, so leftPress() is not reached from
    // here and no drag can start on the slot.
    if (button == 0 && rules && rules->EitherButtonToUseItem)
        button = 1;
    if (button == 0)
        leftPress();
    else if (button == 1)
        rightPress();
}

void UIItemSlot::leftPress()
{
    UISystem* ui = UISystem::instance();
    auto* carried = ui ? dynamic_cast<UIItemSlot*>(ui->getHeldWidget()) : nullptr;
    ItemClient* item = getItem();
    // Repair mode comes before everything else and lasts for one press, even when that press lands
    // on an empty slot.
    if (GameClient* game = GameClient::instance(); game && game->isRepairItemMode()) {
        game->setRepairItemMode(false);
        if (item)
            item->requestRepair(inventoryGroup, inventoryIndex);
        return;
    }
    const InputSystem* input = InputSystem::instance();
    // The split is queued ahead of the canMove and canTakeFrom() checks, so neither holds it back.
    // On a vendor's slot shift has no meaning and the press goes on as a plain one.
    if (input && (input->getKeyState(leftShift, false) || input->getKeyState(rightShift, false)) && !vendorSlot) {
        queue(formatString("splitItem %d %d", inventoryGroup, inventoryIndex));
        return;
    }
    if (!canMove)
        return;
    // Both tests must fail before the press is refused: a bag with items inside cannot be lifted,
    // but while it has room something can still be put into it.
    if (!canTakeFrom() && !bagHasRoom(carried)) {
        if (carried && carried->getItem())
            refuse("$$BagIsFull$$");
        else if (itemSlotType == ItemSlotType::Bag)
            refuse("$$CantPickupBagsWithItems$$");
        else
            refuse("$$CantTakeThisItem$$");
        return;
    }
    if (!carried) {
        // A slot marked onlyDrop takes items but gives none. The empty icon name stands for an
        // empty place.
        if (onlyDrop || getIconTexture().empty())
            return;
        // The widget is held, not the item, which stays in its place until a later press queues a
        // command.
        if (ui)
            ui->setHeldWidget(this);
        playGameSound(soundItemPickup);
        return;
    }
    dropCarriedHere(carried);
}

void UIItemSlot::dropCarriedHere(UIItemSlot* carried)
{
    // Fetched before the hold is cleared, because the drop sound at the end still needs it.
    ItemClient* source = carried->getItem();
    // Exactly one vendor side makes a trade: an own item dropped on the shelf is sold, and a ware
    // dropped on an own place is bought into that place. With both or neither on the vendor's side
    // it is a move.
    if (vendorSlot && !carried->vendorSlot) {
        carried->sellItem();
    } else if (carried->vendorSlot && !vendorSlot) {
        carried->buyItem(inventoryGroup, inventoryIndex);
    } else {
        const ItemClient* target = getItem();
        // A move is a swap, so each slot must accept what the other holds.
        if (carried->canAccept(target) && canAccept(source)) {
            // A bag must not end up inside itself. The bag in place 3 of the main group owns group
            // 5, so a swap between that place and any place of group 5 is refused, whichever of
            // the two was picked up first.
            if (carried->getBagGroup() == inventoryGroup || getBagGroup() == carried->inventoryGroup)
                refuse("$$CantMoveItemHere$$");
            else if (carried->mustStayInInventory(target) || mustStayInInventory(source))
                refuse("$$ItemMustStayInInventory$$");
            else
                queue(formatString("moveItem %d %d %d %d", carried->inventoryGroup, carried->inventoryIndex,
                                   inventoryGroup, inventoryIndex));
        } else if (source && !source->fitsSlotType(itemSlotType)) {
            // The type is named only when it is the obstacle. If canAccept() refused for another
            // reason, no message appears here.
            refuse(formatString("$$SlotCanOnlyHold$$ $$%sOnlyHold$$!", itemSlotTypeName(itemSlotType).c_str()));
        } else if (target && !target->fitsSlotType(carried->itemSlotType)) {
            refuse(
                formatString("$$SlotCanOnlyHold$$ $$%sOnlyHold$$!", itemSlotTypeName(carried->itemSlotType).c_str()));
        }
    }
    // The hold ends whatever the outcome, so after a refusal the item has to be picked up again.
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(nullptr);
    if (source)
        source->playDropSound();
}

void UIItemSlot::rightPress()
{
    if (vendorSlot) {
        // No destination is named here, unlike a purchase made by dragging the ware onto a place.
        buyItem(noGroup, -1);
        return;
    }
    if (itemSlotType != ItemSlotType::Bag) {
        useContent(false);
        return;
    }
    String line;
    // The index becomes part of the menu's name, so place 2 of the main group runs "pushPopMenu
    // bag2". A Bag slot in any other group leaves the line empty and the press does nothing.
    if (inventoryGroup == mainGroup)
        line = formatString("pushPopMenu bag%d", inventoryIndex);
    else if (inventoryGroup == lootGroup)
        line = formatString("pushPopMenu stashBag%d", inventoryIndex);
    if (!line.empty())
        if (CommandSystem* commands = CommandSystem::instance())
            commands->executeCommand(line, CommandOrigin::Program);
}

void UIItemSlot::buyItem(int group, int index)
{
    if (!vendorSlot)
        return;
    if (canAfford()) {
        queue(formatString("buyItem %d %d %d %d", inventoryGroup, inventoryIndex, group, index));
        playGameSound(soundBuyItem);
    } else if (getItem()) {
        // canAfford() is false for an empty shelf place too. This test keeps such a press silent.
        refuse("$$CantAffordItem$$");
    }
}

void UIItemSlot::sellItem()
{
    const ItemClient* item = getItem();
    const EntityClient* entity = selected();
    const UISystem* ui = UISystem::instance();
    // A sale needs a selected vendor of either kind and the Buy-sell menu open. Otherwise the drop
    // ends without any message.
    if (!item || !entity || !(entity->entryIsVendor || entity->isGuardVendor) || !ui ||
        !ui->isMenuVisibleByName("Buy-sell"))
        return;
    // The Loot group shows the vendor's own shelf.
    if (inventoryGroup == lootGroup)
        return;
    const PlayerClient* p = player();
    const int bag = getBagGroup();
    // The first reason that applies is the one shown. Linked items go only to guard vendors and
    // all others only to ordinary ones, so one of the last two refusals meets every mismatch.
    if (item->noDrop)
        refuse("$$CantSellItem$$");
    else if (itemSlotType == ItemSlotType::Bag && bag != noGroup && p && p->inventory &&
             p->inventory->countItems(bag) > 0)
        refuse("$$CantSellBagsWithItems$$");
    else if (item->hasLinkedEntry() && !entity->isGuardVendor)
        refuse("$$CanOnlySellGuardsToGuardVendor$$");
    else if (!item->hasLinkedEntry() && entity->isGuardVendor)
        refuse("$$CanOnlySellItemsToVendor$$");
    else {
        queue(formatString("sellItem %d %d", inventoryGroup, inventoryIndex));
        playGameSound(soundSellItem);
    }
}

void UIItemSlot::dropItem()
{
    queue(formatString("dropItem %d %d", inventoryGroup, inventoryIndex));
}

void UIItemSlot::dropHeld()
{
    ItemClient* item = getItem();
    if (!item)
        return;
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(nullptr);
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    // A creature under the mouse comes first: an item that can be used on it is used, not dropped.
    // This comes before the noDrop test, so an item that may not be dropped can still be used this
    // way.
    if (dropOnTarget(client ? client->getHoverEntity() : nullptr))
        return;
    if (item->noDrop)
        refuse("$$CantDropItem$$");
    else
        dropItem();
}

bool UIItemSlot::dropOnTarget(EntityClient* entity)
{
    const ItemClient* item = getItem();
    // False tells the caller that nothing was queued and the item still has to be dealt with.
    if (!item || !item->canForceUse || !acceptsForcedUse(entity))
        return false;
    queue(formatString("forceUse %d %d %d", entity->entityNumber, inventoryGroup, inventoryIndex));
    return true;
}

bool UIItemSlot::dropOnWidget(UIWidget* target)
{
    if (!target || target->getEntityType() != UIEntity::PartyMember)
        return false;
    // The hold is cleared only after the use has been queued, so on false the item is still being
    // carried.
    if (!dropOnTarget(target->getEntity()))
        return false;
    if (UISystem* ui = UISystem::instance())
        ui->clearHeldWidget(nullptr);
    return true;
}

bool UIItemSlot::useContent(bool repeat)
{
    (void)repeat;
    ItemClient* item = getItem();
    if (!item)
        return false;
    // The kinds are tried in a fixed order, tome, thrown, filled, then plain use, and each one
    // ends the call. A tome on a vendor's shelf cannot be read before it is bought.
    if (item->itemType == ItemType::Tome) {
        if (inventoryGroup == lootGroup && vendorSelected())
            return false;
        if (UISystem* ui = UISystem::instance())
            ui->runPushMenu(item->textFile, "Story");
        return false;
    }
    GameClient* game = GameClient::instance();
    // Throwing and filling only begin here: the game is told the place, and no use is requested.
    // Filling below works alike.
    if (item->canBeThrown) {
        if (game)
            game->beginThrow(inventoryGroup, inventoryIndex);
        return false;
    }
    if (item->canBeFilled) {
        if (game)
            game->beginFill(inventoryGroup, inventoryIndex);
        return false;
    }
    if (!item->hasRightClickAction())
        return false;
    // An item about to be put on from a bag sounds as if it had been dropped into place. An
    // unidentified one goes without the sound, though its use is still requested.
    if (!item->isInContainerGroup() && item->identified && item->canEquipFromBag())
        item->playDropSound();
    item->requestUse(inventoryGroup, inventoryIndex);
    return false;
}

// ---------------------------------------------------------------- the tooltip

bool UIItemSlot::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    const PlayerClient* p = player();
    if (!p)
        return false;
    const ItemClient* item = getItem();
    if (!item) {
        // Forgetting the tooltip makes the next item that lands here build its own.
        tooltipBuilt = false;
        if (inventoryGroup == lootGroup && vendorSelected()) {
            UISlotBase::getHighlightInfo(x, y, text, secondText);
            return false;
        }
        // An empty general place explains itself only while simple tips are on; the other types
        // always name what they hold.
        if (itemSlotType == ItemSlotType::General && !userVarOn(simpleTipsVar()))
            return false;
        text = formatString("$$%sItemSlot$$", itemSlotTypeName(itemSlotType).c_str());
        return true;
    }
    const EntityClient* vendor = selected();
    ItemDescriptionFlags flags;
    flags.atVendor = vendor && vendor->entryIsVendor;
    flags.forSale = inventoryGroup == lootGroup && flags.atVendor;
    flags.gamble = isGambleSlot();
    flags.repurchase = repurchaseSlot;
    flags.showHints = userVarOn(simpleTipsVar());
    // Rounded up, so 0.2 seconds left still reads as 1 and the line goes away only when the timer
    // has run out.
    const int cooldownSeconds = item->itemTimerTime > 0.0f ? int(std::ceil(p->getItemTimerLeft(int(item->itemTimer))))
                                                           : 0;
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    // Everything the kept text depends on belongs in this record. An input left out of it would
    // let an old tooltip stay up after that input changed.
    TooltipSource source;
    source.item = item;
    source.entry = item->getEntry();
    source.owner = p;
    source.selected = vendor;
    source.group = inventoryGroup;
    // The frame number makes the text follow each new server frame, as the item or its owner may
    // have changed with it.
    source.serverFrame = client ? client->getLastServerFrame() : 0;
    source.cooldownSeconds = cooldownSeconds;
    source.comparisonRecruit = p->comparisonRecruit;
    source.forSale = flags.forSale;
    source.gamble = flags.gamble;
    source.atVendor = flags.atVendor;
    source.showHints = flags.showHints;
    // The flag is needed besides the comparison, because an emptied slot clears it while
    // tooltipSource still describes the last item.
    if (!tooltipBuilt || !(source == tooltipSource)) {
        buildItemTooltip(*item, *p, flags, cooldownSeconds);
        tooltipSource = source;
        tooltipBuilt = true;
    }
    text = tooltipText;
    if (inventoryGroup != int(InventoryGroupIndex::Equipment))
        secondText = tooltipSecond;
    // The base class is called for its other effects alone: it writes into strings that are thrown
    // away, so the item's own texts stand.
    String base, baseSecond;
    UISlotBase::getHighlightInfo(x, y, base, baseSecond);
    return true;
}

void UIItemSlot::buildItemTooltip(const ItemClient& item, const PlayerClient& owner, const ItemDescriptionFlags& flags,
                                  int cooldownSeconds)
{
    // Both strings are reused between builds. The second must be emptied here because a worn item
    // does not fill it again below.
    tooltipText.clear();
    tooltipSecond.clear();
    // Prices in crystals are weighed against the player's covenant.
    appendItemDescription(item, owner, playerCovenant(), flags, tooltipText);
    // One second has its own wording, and zero adds no line. Both branches end with another color
    // code, so text added later does not stay red.
    if (cooldownSeconds == 1)
        tooltipText += ColorSystem::getColorCode(ColorType::Red) + "\nCan't use for another 1 second" +
                       ColorSystem::getColorCode(145);
    else if (cooldownSeconds > 1)
        tooltipText += ColorSystem::getColorCode(ColorType::Red) +
                       formatString("\nCan't use for another %d seconds", cooldownSeconds) +
                       ColorSystem::getColorCode(145);
    // Beside an item not worn: what is worn in its place.
    if (inventoryGroup != int(InventoryGroupIndex::Equipment))
        owner.getItemComparisonText(&item, flags, tooltipSecond);
}
