#pragma once
// The menu that shows the contents of one bag: a bag item in a bag slot of
// the pack or of the loot window opens one inventory group. The menu has no
// widgets of its own; it copies the item slots of the template menu made
// for the bag's size, points them at its group, hides the slots past the
// bag's size, and stands in the side stack beside the other open bags. It
// closes itself when its bag is gone.
//   "group" InventoryGroupIndex name
//   "bagTemplate" size menuName   (one line per size; the first of a size counts)

#include "rules/GameEnums.h"
#include "ui/UIMenu.h"

class UIBagMenu : public UIMenu {
public:
    void update(float seconds) override;
    void onShown(bool first) override;
    void specificProcessHide() override;
    void parseParm(const String& key, TextParser& parser) override;

    void setGroup(InventoryGroupIndex group);
    InventoryGroupIndex getGroup() const { return group_; }
    // The number of slots of the bag the group stands for; 0 without one.
    int getBagSize() const;
    // The template of the first pair of that size; empty for none.
    String getTemplateName(int size) const;
    void applyTemplate(int size);
    void addTemplate(int size, const String& menuName);
    const String& getCurrentTemplate() const { return currentTemplate_; }

private:
    InventoryGroupIndex group_ = InventoryGroupIndex::Main;
    Array<int32_t> bagSizes_;
    Array<String> templateNames_;
    String currentTemplate_;
};
