#pragma once
// One slot of an inventory: the local player's pack, equipment and bags, an
// opened stash, or the vendor's shelf. It draws the item with its state
// (cooldown, unmet requirements, stack count, bag fill, rarity outline,
// unidentified, broken) and turns presses into server requests: pick up,
// move or swap, split, buy, sell, drop, use, force-use, repair, open a bag.
// The client's checks are advice: each failed one shows its message and
// sends nothing, and the server checks everything again.

#include <cstdint>

#include "rules/GameEnums.h"
#include "ui/UISlotBase.h"
#include "ui/UITexture.h"

class DatabaseEntry;
class EntityClient;
class ItemClient;
class ItemBase;
class PlayerClient;
struct ItemDescriptionFlags;

class UIItemSlot : public UISlotBase {
public:
    UIItemSlot();
    UIItemSlot(const UIItemSlot& other) = default;

    // ---- the widget's operations ----
    void draw() override;
    void update(float seconds) override;
    void clicked(int button, bool down, int x, int y) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    void addedToMenu() override;
    void dropHeld() override;
    bool parseParm(const String& key, TextParser& parser) override;
    String getItemText() const override;
    bool dropOnWidget(UIWidget* target) override;

    // ---- the slot protocol ----
    void getSlotInfo(int& kind, int& first, int& second) const override;
    void setSlot(int first, int second) override;
    void resetSlot() override;
    int getSlotDatabaseIndex() const override;
    void setSlotDatabaseIndex(int id) override;
    bool locateContent() override;
    bool dropOnTarget(EntityClient* entity) override;
    bool useContent(bool repeat) override;

    // ---- what other parts call ----
    // The item the slot shows, or null.
    ItemClient* getItem() const;
    void buyItem(int group, int index);
    void sellItem();
    void dropItem();
    int getGroup() const { return inventoryGroup; }
    int getIndex() const { return inventoryIndex; }
    void setGroup(int group) { inventoryGroup = group; }
    ItemSlotType getSlotType() const { return itemSlotType; }
    void setSlotType(ItemSlotType type) { itemSlotType = type; }
    bool isVendorSlot() const { return vendorSlot; }

    // ---- the checks, public for the quick-use slots and the tests ----
    bool canAccept(const ItemBase* item) const;
    bool canTakeFrom() const;
    bool bagHasRoom(const UIItemSlot* carried) const;
    bool mustStayInInventory(const ItemBase* item) const;
    bool canAfford() const;
    bool isGambleSlot() const;
    // The group a bag in this slot opens; InventoryBase::noGroup for none.
    int getBagGroup() const;
    String getIconTexture() const;

private:
    void refreshContent();
    void drawDropHighlight(const ItemBase* carried);
    bool isHiddenGamble(const ItemBase* item) const;
    void leftPress();
    void rightPress();
    void dropCarriedHere(UIItemSlot* carried);
    void refuse(const String& message) const;
    void buildItemTooltip(const ItemClient& item, const PlayerClient& owner, const ItemDescriptionFlags& flags,
                          int cooldownSeconds);

    int32_t inventoryGroup = 0;
    int32_t inventoryIndex = -1;
    ItemSlotType itemSlotType = ItemSlotType::General;
    bool vendorSlot = false;
    bool repurchaseSlot = false;
    UITexture slotHighlight;
    UITexture badSlotHighlight;
    UITexture itemOutline;
    UITexture unidentifiedMark;
    UITexture almostBrokenMark;
    UITexture brokenMark;
    DatabaseEntry* rememberedEntry = nullptr;
    DatabaseEntry* shownEntry = nullptr;
    bool onlyDrop = false;
    String emptyTexture;
    Color normalColor{1.0f, 1.0f, 1.0f};
    bool hideIfEmpty = true;
    bool canMove = true;

    // What the item's tooltip was built from. The pointer rests on a slot for
    // many frames: the text is built again only when one of these changes
    // (a server update, the vendor, the cooldown's second), into the same buffers.
    struct TooltipSource {
        const ItemClient* item = nullptr;
        const DatabaseEntry* entry = nullptr;
        const PlayerClient* owner = nullptr;
        const EntityClient* selected = nullptr;
        int32_t group = 0;
        int32_t serverFrame = 0;
        int32_t cooldownSeconds = 0;
        int32_t comparisonRecruit = -1;
        bool forSale = false;
        bool gamble = false;
        bool atVendor = false;
        bool showHints = false;
        bool operator==(const TooltipSource&) const = default;
    };
    TooltipSource tooltipSource;
    bool tooltipBuilt = false;
    String tooltipText;
    String tooltipSecond;
};
