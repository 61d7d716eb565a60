#pragma once
// The base of the widgets that show one piece of the local player's content:
// an item in an inventory slot (UIItemSlot) or a skill of a tree
// (UISkillSlot). The quick-use slots (UIUseSlot) hold, store, re-find, use
// and drop either through these operations without knowing which it is.
//
// Carrying: a left press on a slot makes the slot itself the UI system's
// held widget; nothing is copied. The next press lands on another slot, a
// party member or the world, and the slot classes turn that into a command
// line for the server, which decides every change of the inventory.

#include <cstdint>

#include "ui/UIWidget.h"

class EntityClient;

// The kind of a slot's content, and of a quick-use slot's record.
enum class SlotContent : int { Item = 0, Skill = 1, Nothing = 2 };

class UISlotBase : public UIWidget {
public:
    UISlotBase();
    UISlotBase(const UISlotBase& other) = default;

    // ---- the slot protocol ----
    virtual void getSlotInfo(int& kind, int& first, int& second) const = 0;
    virtual void setSlot(int first, int second) = 0;
    virtual void resetSlot() = 0;
    virtual int getSlotDatabaseIndex() const = 0;
    virtual void setSlotDatabaseIndex(int id) = 0;
    // True when the slot shows its content, after looking for it elsewhere if need be.
    virtual bool locateContent() = 0;
    virtual bool dropOnTarget(EntityClient* entity)
    {
        (void)entity;
        return false;
    }
    virtual void addedToHotbar() {}
    virtual bool useContent(bool repeat) = 0;

    // ---- the widget's operations ----
    // A press outside every menu while this slot is carried.
    void dropHeld() override;
    // Only a one-character key name fits on a slot.
    int getKeyNameMaxDisplayLength() const override { return 1; }

    bool isFullDisplay() const { return fullDisplay && !isDrawingAsHeld(); }
    void setFullDisplay(bool on) { fullDisplay = on; }
    void setShowUseHint(bool on) { showUseHint = on; }

protected:
    // Raises a use hint once each time the content becomes ready.
    void updateUseHint(bool ready);

    bool fullDisplay = true;
    bool showUseHint = false;
    bool useHintRaised = true;
};
