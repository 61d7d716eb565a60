#pragma once
// A column of text rows filled from an info procedure or from the files of
// one folder, scrolled by a bar of its own; the pick goes to user
// variables, may run a command or press another widget on a double click.
// The list button runs its command followed by its list's picked value.

#include <cstdint>

#include "platform/TimerSystem.h"
#include "ui/UIButton.h"

class UIScrollBar;

struct UIListBaseItem {
    String name;
    String value;
    String highlightText;
    String highlightExtra;
    bool enabled = true;
};

class UIList : public UIWidget {
public:
    static constexpr int defaultItemHeight = 10;

    UIList();

    void draw() override;
    void update(float seconds) override;
    void refresh() override;
    void setVisible(bool visible) override;
    void clicked(int button, bool down, int x, int y) override;
    void refreshText(bool first) override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;

    int getVisibleItemCount() const;
    bool getSelectedValue(String& out) const;
    void getSelectedValues(Array<String>& out) const;
    void select(int index);
    int itemAt(int x, int y) const;

    const Array<UIListBaseItem>& getItems() const { return items_; }
    int getSelected() const { return selected_; }
    bool isFlagged(int index) const;
    int getItemHeight() const { return itemHeight_; }
    UIScrollBar* getScrollBar() const { return scrollBar_; }
    // The text a row is drawn with: its name behind the selection or disabled prefix.
    String getRowText(int index) const;

private:
    void fill();

    Array<UIListBaseItem> items_;
    String directory_;
    String extension_;
    int32_t fileType_ = 0;
    int32_t itemHeight_ = defaultItemHeight;
    int32_t selected_ = -1;
    Array<bool> selectionFlags_;
    int32_t lastClickedIndex_ = -1;
    Time lastClickTime_;
    UserVarHandle directoryVar_;
    UserVarHandle itemSelectedUserVar_;
    String infoProc_;
    bool refreshEachFrame_ = false;
    bool canSelectMultiple_ = false;
    bool runCommandOnSelect_ = false;
    UIScrollBar* scrollBar_ = nullptr;
    Vector2 scrollBarOffset_;
    Vector2 scrollBarSize_;
    bool userVarHoldsName_ = true;
    String doubleClickRedirect_;
    bool selectFirstItem_ = false;
    bool resetOnChange_ = true;
    bool resetOnShow_ = false;
};

class UIListButton : public UIButton {
public:
    void clicked(int button, bool down, int x, int y) override;
    // The list may live in another menu, which a reload deletes on its own.
    void forgetParentWidget(const UIWidget* widget) override;
    bool parseParm(const String& key, TextParser& parser) override;

    UIList* getList() const { return list_; }

private:
    UIList* list_ = nullptr;
    String listCommand_;
};

// One argument of a console line that carries any text as it is: quoted,
// with quotes and backslashes escaped.
String quoteCommandArgument(const String& value);
