#pragma once
// One slot of the quick-use bar: a reference to an item of the player's
// inventory or to one of the player's skills, kept by number in the local
// player's records (saved with the character). It owns a private item or
// skill slot built from that record, uses it on a right press or its hot
// key, and never moves items: it records where the item is and which kind
// it is, so that it finds the next stack of that kind once one runs out.

#include <cstdint>

#include "ui/UIWidget.h"

class UISlotBase;

class UIUseSlot : public UIWidget {
public:
    UIUseSlot();
    // A copy starts empty: each use slot owns its own content, rebuilt from the record.
    UIUseSlot(const UIUseSlot& other);
    ~UIUseSlot() override;

    void draw() override;
    bool drawsOnlyImagesAndText() const override;
    void update(float seconds) override;
    void onPressed() override { use(false); }
    void clicked(int button, bool down, int x, int y) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    void playerChanged() override;
    void addedToMenu() override { playerChanged(); }
    void dropHeld() override;
    bool parseParm(const String& key, TextParser& parser) override;
    bool dropOnWidget(UIWidget* target) override;
    int getKeyNameMaxDisplayLength() const override { return 1; }

    // Uses the content; true when a skill should be used again next frame.
    virtual bool use(bool repeat);

    void assign(int kind, int first, int second, int entryId, bool announce);
    void storeInfo();
    void releaseContent();
    // "clearSlot" on the slot under the mouse.
    void clearSlot();

    int getIndex() const { return index; }
    // A number outside the player's records (0 to PlayerClient::maxUseSlots - 1) is refused, with a log line.
    bool setIndex(int value);
    UISlotBase* getContent() const { return content; }
    // An item content whose stack ran out.
    bool hasRunOut() const;

private:
    UISlotBase* content = nullptr;  // owned
    int32_t index = -1;
    bool hotKeyHeld = false;
};
