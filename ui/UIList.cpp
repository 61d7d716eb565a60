/*
 * Builds rows from an info procedure or a folder's file names and turns presses into a pick, a
 * flag or a command. fill() rebuilds the rows; refresh() calls it and keeps the pick by row
 * number, while refreshText() calls it and drops the pick. draw() and itemAt() both start from the
 * scroll bar's position, so a press lands on the row that was painted there. select() sets the
 * pick and writes the user variables. The scroll bar is created in addedToMenu(), after the
 * parameters are read, so other methods test it for null. The list button appends its list's
 * picked value, quoted, to its own command.
 */
#include "ui/UIList.h"

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "ui/UIMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISystem.h"

namespace {

// The named colours of a picked and of a disabled row.
constexpr int selectedRowColor = 1;
constexpr int disabledRowColor = 4;
constexpr int directoryKindUser = 4;

// May return null, so callers here test it before use.
UISystem* ui()
{
    return UISystem::instance();
}

Time runningTime()
{
    Time t;
    if (ui())
        t.setSeconds(float(ui()->getRunningSeconds()));
    return t;
}

// A dot before the last slash belongs to a folder name: "old.maps/town" stays whole, while
// "maps/town.txt" becomes "maps/town".
String withoutExtension(const String& name)
{
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

}

String quoteCommandArgument(const String& value)
{
    String out = "\"";
    for (char c : value) {
        // Where char is signed the byte 0xFF reads as -1 and would not match the 0xFF it is tested
        // against.
        const unsigned char u = static_cast<unsigned char>(c);
        // Line ends and 0xFF end a line for the splitter: they travel as blanks.
        if (u == '\n' || u == '\r' || u == 0xFF)
            c = ' ';
        // The backslash goes in ahead of the character it escapes: the three characters a"b leave
        // as "a\"b" with the outer quotes.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// ---- list ----

UIList::UIList() = default;

// Keys match without regard to case. A key handled here returns false; for any other the answer is
// the base class's.
bool UIList::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("itemHeight")) {
        itemHeight_ = readIntValue(parser);
        // itemAt() and getVisibleItemCount() divide by the height, so zero and negative values
        // fall back to 10.
        if (itemHeight_ < 1)
            itemHeight_ = defaultItemHeight;
    } else if (is("directoryVar")) {
        directoryVar_.bind(readValue(parser), String());
    } else if (is("ItemSelectedUserVar")) {
        itemSelectedUserVar_.bind(readValue(parser), String());
    } else if (is("directory")) {
        directory_ = readValue(parser);
    } else if (is("extension")) {
        extension_ = readValue(parser);
    } else if (is("fileType")) {
        // Any word other than "user" selects kind 0.
        fileType_ = readValue(parser).compareNoCase("user") == 0 ? directoryKindUser : 0;
    } else if (is("infoProc")) {
        infoProc_ = readValue(parser);
    } else if (is("refreshEachFrame")) {
        refreshEachFrame_ = readFlag(parser);
    } else if (is("canSelectMultiple")) {
        canSelectMultiple_ = readFlag(parser);
    } else if (is("runCommandOnSelect")) {
        runCommandOnSelect_ = readFlag(parser);
    } else if (is("userVarHoldsName")) {
        userVarHoldsName_ = readFlag(parser);
    } else if (is("doubleClickRedirect")) {
        doubleClickRedirect_ = readValue(parser);
    } else if (is("selectFirstItem")) {
        selectFirstItem_ = readFlag(parser);
    } else if (is("scrollBarOffset")) {
        scrollBarOffset_ = readVector(parser);
    } else if (is("scrollBarSize")) {
        scrollBarSize_ = readVector(parser);
    } else if (is("resetOnChange")) {
        resetOnChange_ = readFlag(parser);
    } else if (is("resetOnShow")) {
        resetOnShow_ = readFlag(parser);
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

int UIList::getVisibleItemCount() const
{
    // Rounds down to whole rows: a list 95 high with rows of 10 shows 9. The scroll bar gets the
    // same number as its visible range.
    return itemHeight_ > 0 ? int(getSize().y / float(itemHeight_)) : 0;
}

bool UIList::isFlagged(int index) const
{
    return index >= 0 && size_t(index) < selectionFlags_.size() && selectionFlags_[size_t(index)];
}

void UIList::fill()
{
    items_.clear();
    if (!infoProc_.empty()) {
        Array<Info> infos;
        if (CommandSystem* commands = CommandSystem::instance())
            commands->getInfo(infoProc_, infos);
        for (const Info& info : infos)
            items_.push_back(UIListBaseItem{info.text, info.value, info.description, info.compareText, info.enabled});
    } else {
        // A valid variable wins over the fixed "directory" key and is read at each fill, so a
        // changed folder shows up at the next refresh.
        if (directoryVar_.isValid(false))
            directory_ = directoryVar_.getString();
        FileSystem* files = FileSystem::instance();
        // The folder can come from a user variable, so it is checked at each fill; a refused one
        // leaves the list empty.
        if (!directory_.empty() && !UITexture::isSafePath(directory_)) {
            logWarning("Refused the list folder %s: it leaves its folders\n", directory_.c_str());
        } else if (files) {
            Array<String> names;
            files->listFiles(directory_, extension_, names, fileType_, false, false, false, false);
            // File rows carry just a name. With userVarHoldsName_ at its default of true, select()
            // still has text to write.
            for (const String& name : names)
                items_.push_back(UIListBaseItem{withoutExtension(name), String(), String(), String(), true});
        }
    }
    // Flags belong to row numbers, not to row contents: rows added at the end start unflagged, and
    // a shorter list loses the flags of its tail.
    if (canSelectMultiple_)
        selectionFlags_.resize(items_.size(), false);
    if (scrollBar_)
        scrollBar_->setRange(int(items_.size()), getVisibleItemCount());
}

void UIList::select(int index)
{
    // An index outside the rows keeps the earlier pick and writes nothing.
    if (index < 0 || size_t(index) >= items_.size())
        return;
    selected_ = index;
    const UIListBaseItem& item = items_[size_t(index)];
    setUserVarValue(userVarHoldsName_ ? item.name : item.value);
    // "1" tells scripts that something is picked; refreshText() puts it back to "0".
    if (itemSelectedUserVar_.isValid(false))
        itemSelectedUserVar_.setString("1");
}

void UIList::refresh()
{
    fill();
    if (items_.empty()) {
        selected_ = -1;
        return;
    }
    // The cast turns -1 into a huge number, so the second test is what keeps "no pick" from
    // becoming the last row. If 8 rows shrink to 5 with row 7 picked, the pick moves to row 4.
    if (size_t(selected_) >= items_.size() && selected_ >= 0)
        selected_ = int(items_.size()) - 1;
    // The row at this number may hold new text after the fill, so the user variables are written
    // again.
    if (selected_ >= 0)
        select(selected_);
}

void UIList::refreshText(bool first)
{
    (void)first;
    fill();
    if (itemSelectedUserVar_.isValid(false))
        itemSelectedUserVar_.setString("0");
    selected_ = -1;
    // Must follow the "0" above, because select() sets the variable to "1". On an empty list it
    // does nothing.
    if (selectFirstItem_)
        select(0);
}

void UIList::update(float seconds)
{
    (void)seconds;
    if (refreshEachFrame_)
        refresh();
}

int UIList::itemAt(int x, int y) const
{
    if (!containsPoint(x, y) || itemHeight_ <= 0)
        return -1;
    const int top = int(getScreenPosition(false).y);
    // With the top at 100, rows of 10 and the bar at 3, a press at y 125 gives 25 / 10 = 2, plus
    // 3, so row 5.
    const int index = (y - top) / itemHeight_ + (scrollBar_ ? scrollBar_->getPosition() : 0);
    return index >= 0 && size_t(index) < items_.size() ? index : -1;
}

void UIList::clicked(int button, bool down, int x, int y)
{
    if (button != 0 || !down)
        return;
    const int index = itemAt(x, y);
    if (index < 0 || !items_[size_t(index)].enabled)
        return;
    // Command lists come first and keep no pick; lists with multiple selection just toggle a flag;
    // what remains is the single pick.
    if (runCommandOnSelect_) {
        // The row's value is the whole line: only for lists of lines this program wrote.
        runCommand(items_[size_t(index)].value);
        return;
    }
    if (canSelectMultiple_) {
        if (size_t(index) < selectionFlags_.size())
            selectionFlags_[size_t(index)] = !selectionFlags_[size_t(index)];
        return;
    }
    select(index);
    const Time now = runningTime();
    // The row was already picked by the first press, so the second one can press the other widget
    // with the pick in place.
    if (!doubleClickRedirect_.empty() && index == lastClickedIndex_ && ui() &&
        ui()->isDoubleClick(now, lastClickTime_)) {
        if (UIWidget* target = ui()->findWidget(doubleClickRedirect_)) {
            target->simulateClick(0, true);
            target->simulateClick(0, false);
        }
    }
    lastClickTime_ = now;
    lastClickedIndex_ = selected_;
}

String UIList::getRowText(int index) const
{
    if (index < 0 || size_t(index) >= items_.size())
        return String();
    const UIListBaseItem& item = items_[size_t(index)];
    // A list with multiple selection shows its flags and ignores selected_.
    const bool picked = canSelectMultiple_ ? isFlagged(index) : index == selected_;
    if (picked)
        return ColorSystem::getColorCode(selectedRowColor) + makeTextCode('l', 0) + item.name;
    if (!item.enabled)
        return ColorSystem::getColorCode(disabledRowColor) + item.name;
    return item.name;
}

void UIList::draw()
{
    if (!isVisible(false))
        return;
    const Vector2 p = getScreenPosition(false);
    const float bottom = p.y + getSize().y;
    const int rows = getVisibleItemCount();
    int index = scrollBar_ ? scrollBar_->getPosition() : 0;
    if (index < 0)
        index = 0;
    for (int drawn = 0; drawn < rows && size_t(index) < items_.size(); ++drawn, ++index) {
        const float y = p.y + float(drawn * itemHeight_);
        if (y + float(itemHeight_) > bottom)
            break;
        drawText(Vector2(p.x, y), getRowText(index), color_, useTextBackdrop_);
    }
}

bool UIList::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    // Without its own offset and size the bar is given the list's bounds, so points on it must not
    // count as rows.
    if (scrollBar_ && scrollBar_->isShown() && scrollBar_->containsPoint(x, y))
        return false;
    const int index = itemAt(x, y);
    if (index < 0)
        return false;
    text = items_[size_t(index)].highlightText;
    secondText = items_[size_t(index)].highlightExtra;
    return true;
}

void UIList::setVisible(bool visible)
{
    // The bar is a separate widget of the menu and would stay on screen if it were not switched
    // along with the list.
    UIWidget::setVisible(visible);
    if (scrollBar_)
        scrollBar_->setVisible(visible);
}

void UIList::addedToMenu()
{
    if (!menu_)
        return;
    scrollBar_ = new UIScrollBar();
    // One non-zero number among the four is enough to place the bar by itself, relative to the
    // list's position.
    if (scrollBarOffset_.x != 0.0f || scrollBarOffset_.y != 0.0f || scrollBarSize_.x != 0.0f ||
        scrollBarSize_.y != 0.0f) {
        scrollBar_->setPosition(Vector2(position_.x + scrollBarOffset_.x, position_.y + scrollBarOffset_.y));
        scrollBar_->setSize(scrollBarSize_);
    } else {
        scrollBar_->setBounds(position_, size_);
    }
    // A higher draw order paints the bar above the list and, since menus offer input in reverse
    // order, gives it the press first.
    scrollBar_->setDrawOrder(drawOrder_ + 1.0f);
    scrollBar_->setHideIfNotNeeded(true);
    scrollBar_->setParentWidget(this);
    scrollBar_->setResetOnRefresh(resetOnShow_);
    scrollBar_->setResetOnRangeChange(resetOnChange_);
    // The menu takes ownership and deletes the bar with its other widgets; scrollBar_ is a plain
    // pointer.
    menu_->addWidget(scrollBar_);
}

// ---- list button ----

bool UIListButton::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("listCommand") == 0) {
        listCommand_ = readValue(parser);
    } else if (key.compareNoCase("list") == 0) {
        const String path = readValue(parser);
        // The list must exist when this key is read. A missing widget or one of another kind gives
        // null, and the button then sends nothing.
        list_ = ui() ? dynamic_cast<UIList*>(ui()->findWidget(path)) : nullptr;
    } else {
        return UIButton::parseParm(key, parser);
    }
    return false;
}

void UIListButton::forgetParentWidget(const UIWidget* widget)
{
    UIButton::forgetParentWidget(widget);
    // The pointer is not owned, so it is cleared before it can outlive the list.
    if (list_ == widget)
        list_ = nullptr;
}

void UIListButton::clicked(int button, bool down, int x, int y)
{
    UIButton::clicked(button, down, x, y);
    if (button != 0 || !list_)
        return;
    String value;
    // With the command "load" and the value my map, the line is: load "my map".
    if (list_->getSelectedValue(value))
        runCommand(listCommand_ + " " + quoteCommandArgument(value));
}

// Returns false and leaves out untouched when nothing is picked.
bool UIList::getSelectedValue(String& out) const
{
    if (selected_ < 0 || size_t(selected_) >= items_.size())
        return false;
    out = items_[size_t(selected_)].value;
    return true;
}

void UIList::getSelectedValues(Array<String>& out) const
{
    out.clear();
    if (canSelectMultiple_) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (isFlagged(int(i)))
                out.push_back(items_[i].value);
        return;
    }
    // A single-pick list yields exactly one entry, an empty one when nothing is picked; a list
    // with multiple selection may yield none.
    String value;
    getSelectedValue(value);
    out.push_back(value);
}
