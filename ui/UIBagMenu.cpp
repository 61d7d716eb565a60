/*
 * Fits a bag's window to the bag item itself. parseParm collects the group and the pairs of size
 * and template; getBagSize finds the item behind the group, and applyTemplate copies the widgets
 * of the matching menu when its name differs from currentTemplate_. onShown does this once and
 * joins the side stack, update repeats it while the menu is visible so that a swapped or removed
 * bag is noticed, and specificProcessHide leaves the stack again.
 */
#include "ui/UIBagMenu.h"

#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/TextParser.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "ui/UIItemSlot.h"
#include "ui/UISystem.h"

namespace {

// getBagSize subtracts the first value of a range from the group, so the groups must be numbered
// without gaps, in the order of the slots that hold the bags.
constexpr int firstBag = int(InventoryGroupIndex::Bag1);
constexpr int lastBag = int(InventoryGroupIndex::Bag4);
constexpr int firstLootBag = int(InventoryGroupIndex::LootBag1);
constexpr int lastLootBag = int(InventoryGroupIndex::LootBag8);

}

void UIBagMenu::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("group") == 0) {
        setGroup(inventoryGroupIndexFromName(parser.getToken(false)));
    } else if (key.compareNoCase("bagTemplate") == 0) {
        // The size is read in a statement of its own because C++ does not fix the order in which
        // the arguments of a call are evaluated.
        const int size = parser.getInt(false);
        addTemplate(size, parser.getToken(false));
    } else {
        UIMenu::parseParm(key, parser);
    }
}

void UIBagMenu::addTemplate(int size, const String& menuName)
{
    bagSizes_.push_back(size);
    templateNames_.push_back(menuName);
}

void UIBagMenu::setGroup(InventoryGroupIndex group)
{
    group_ = group;
    // The template's slots hold any item of this bag, each keeping its place.
    for (UIWidget* widget : getWidgets())
        if (auto* slot = dynamic_cast<UIItemSlot*>(widget)) {
            slot->setGroup(int(group_));
            slot->setSlotType(ItemSlotType::General);
        }
}

int UIBagMenu::getBagSize() const
{
    const PlayerClient* player = localPlayer();
    if (!player || !player->inventory)
        return 0;
    const int group = int(group_);
    int holderGroup = int(InventoryGroupIndex::Main);
    int holderSlot = 0;
    if (group >= firstBag && group <= lastBag) {
        holderSlot = group - firstBag;
    } else if (group >= firstLootBag && group <= lastLootBag) {
        holderGroup = int(InventoryGroupIndex::Loot);
        holderSlot = group - firstLootBag;
    }
    const ItemBase* bag = player->inventory->getItem(holderGroup, holderSlot);
    return bag ? bag->size : 0;
}

String UIBagMenu::getTemplateName(int size) const
{
    for (size_t i = 0; i < bagSizes_.size(); ++i)
        if (bagSizes_[i] == size)
            return templateNames_[i];
    return String();
}

void UIBagMenu::applyTemplate(int size)
{
    const String name = getTemplateName(size);
    if (name == currentTemplate_)
        return;
    // Stored before the lookup, so a template that is not found is not searched for again on each
    // update; the widgets already there stay.
    currentTemplate_ = name;
    UISystem* system = UISystem::instance();
    const UIMenu* source = system ? system->findMenu(name) : nullptr;
    if (!source || source == this)
        return;
    copyWidgetsFrom(source);
    setSize(source->getSize());
    // The copied slots come from the template and must be pointed at this bag's group.
    setGroup(group_);
}

void UIBagMenu::onShown(bool first)
{
    UIMenu::onShown(first);
    applyTemplate(getBagSize());
    if (UISystem* system = UISystem::instance())
        system->addSideStackMenu(this);
}

void UIBagMenu::update(float seconds)
{
    UIMenu::update(seconds);
    if (!isVisible())
        return;
    const int size = getBagSize();
    if (size == 0) {
        // The bag is gone: the menu closes itself.
        if (UISystem* system = UISystem::instance())
            system->removeMenuFromStack(this);
        if (isVisible())
            setVisible(false);
        return;
    }
    // Must run before the loop, since a new template brings new slots. With a bag of 12 and a
    // template of 16, indexes 0 to 11 show and 12 to 15 hide.
    applyTemplate(size);
    // A template larger than the bag shows only the bag's places.
    for (UIWidget* widget : getWidgets())
        if (auto* slot = dynamic_cast<UIItemSlot*>(widget))
            slot->setVisible(slot->getIndex() >= 0 && slot->getIndex() < size);
}

void UIBagMenu::specificProcessHide()
{
    UIMenu::specificProcessHide();
    if (UISystem* system = UISystem::instance())
        system->removeSideStackMenu(this);
}
