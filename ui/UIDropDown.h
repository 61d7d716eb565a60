#pragma once
// Two widgets that open a column of choices under a closed box and close
// again after a choice or a click anywhere else. The drop-down box edits a
// user variable with the records of an info procedure and scrolls long
// lists with a bar of its own; the drop-down menu runs the command of one
// of the fixed choices its menu file lists. While open, each holds the
// mouse, so the next click anywhere reaches it.

#include <cstdint>

#include "foundation/CommandSystem.h"
#include "foundation/ResourceManager.h"
#include "ui/UIWidget.h"

class UIScrollBar;

class UIDropDownBox : public UIWidget {
public:
    UIDropDownBox();

    void draw() override;
    void update(float seconds) override;
    void refresh() override;
    bool mouseButton(int button, bool down, int x, int y) override;
    void clicked(int button, bool down, int x, int y) override;
    // A hot key opens the box; while open it has the keys: up and down
    // move the row, enter picks it, escape closes.
    void onPressed() override;
    bool haveFocus() const override { return open_; }
    bool keyInput(int key, bool down) override;
    void refreshText(bool first) override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;

    // ---- geometry, rows in choice indices ----
    int getVisibleRows() const;
    int getFirstVisibleRow() const;
    int getLastVisibleRow() const;
    Vector2 getRowPosition(int visibleIndex) const;
    // The choice under a UI point, -1 for none.
    int rowAt(int x, int y) const;

    // The text of the choice the user variable holds; empty when none matches.
    String getCurrentText() const;
    bool isOpen() const { return open_; }
    const Array<Info>& getChoices() const { return choices_; }
    UIScrollBar* getScrollBar() const { return scrollBar_; }
    int getKeyRow() const { return keyRow_; }
    void forgetParentWidget(const UIWidget* widget) override;

private:
    void fill();
    void open();
    void close();
    void choose(int index);
    void moveKeyRow(int delta);

    UITexture arrow_;
    UITexture closedBackground_;
    UITexture openBackground_;
    UITexture separator_;
    Vector2 baseSize_;
    Vector2 maxSize_;
    float arrowWidth_ = 0.0f;
    float arrowHeight_ = 0.0f;
    String infoProc_;
    Array<Info> choices_;
    UIScrollBar* scrollBar_ = nullptr;
    bool refreshEachFrame_ = false;
    bool open_ = false;
    Array<String> selectCommands_;
    ResourceHandle selectSound_;
    // The row the keys move, -1 until a key moves it.
    int32_t keyRow_ = -1;
    bool inMouseButton_ = false;
};

struct DropDownChoice {
    String text;
    String command;
};

class UIDropDownMenu : public UIWidget {
public:
    UIDropDownMenu();
    ~UIDropDownMenu() override;
    UIDropDownMenu(const UIDropDownMenu& other);

    void draw() override;
    bool mouseButton(int button, bool down, int x, int y) override;
    void clicked(int button, bool down, int x, int y) override;
    // A hot key opens the menu; while open up and down move the row, enter
    // runs it, escape closes.
    void onPressed() override;
    bool haveFocus() const override { return selected_; }
    bool keyInput(int key, bool down) override;
    bool parseParm(const String& key, TextParser& parser) override;

    bool isOpen() const { return selected_; }
    // The choice whose row holds a UI y, -1 for none.
    int rowAt(int y) const;
    const Array<DropDownChoice*>& getChoices() const { return choices_; }
    int getKeyRow() const { return keyRow_; }

private:
    void open();
    void close();
    void choose(int index);
    void resize();

    Vector2 baseSize_;
    Vector2 choiceSize_;
    Array<DropDownChoice*> choices_;
    ResourceHandle selectSound_;
    int32_t keyRow_ = -1;
    bool inMouseButton_ = false;
};
