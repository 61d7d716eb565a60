/*
 * Draws and drives two pull-down widgets: a box that stores the picked value in its user variable,
 * and a menu that runs the picked command. A closed widget opens through clicked or onPressed;
 * open() then starts a repeat, and while repeating_ is set mouseButton bypasses the base class and
 * passes presses straight to clicked, which turns the pointer position into a row through rowAt
 * and hands it to choose(). The keys reach the same choose() through keyRow_. Both paths end in
 * close(), which must undo what open() did: the size, the selected flag, the key row and the
 * repeat.
 */
#include "ui/UIDropDown.h"

#include <algorithm>

#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "sound/SoundSystem.h"
#include "ui/UIMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISystem.h"

namespace {

constexpr int keyEscape = 1;
constexpr int keyEnter = 28;
constexpr int keyPadEnter = 156;
constexpr int keyUp = 200;
constexpr int keyDown = 208;

UISystem* ui()
{
    return UISystem::instance();
}

// Gives an empty string when no GameRules instance exists, so the constructors can run without
// one.
String rulesString(const char* key)
{
    GameRules* rules = GameRules::instance();
    return rules ? rules->getString(key) : String();
}

void playSelectSound(const ResourceHandle& sound)
{
    SoundSystem::playInterfaceSound(sound);
}

// Skips the piece when the screen or the shader is null, which lets the draw methods pass
// getShader() results on unchecked.
void drawPiece(ScreenDrawing* drawing, const Shader* shader, float x1, float y1, float x2, float y2)
{
    if (drawing && shader)
        drawing->drawImage(shader, x1, y1, x2, y2, Color(1.0f, 1.0f, 1.0f), 1.0f, false, true, false, false);
}

}

// ---- drop-down box ----

UIDropDownBox::UIDropDownBox()
{
    arrow_.set("Textures/UI/scrollbar_downarrow.tga", false);
    closedBackground_.set("Textures/UI/dropdown_bg.tga", false);
    openBackground_.set("Textures/UI/dropdown_menu.tga", false);
    separator_.set("Textures/UI/rows01.tga", false);
    selectSound_.loadResource(rulesString("SoundNameUISelect"));
    canClick_ = true;
    if (ui())
        setHoverColor(ui()->getSettings().defaultHoverColor);
}

bool UIDropDownBox::parseParm(const String& key, TextParser& parser)
{
    // Keys match without regard to case. A key handled here returns false; any other gets the base
    // class's answer.
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("baseSize")) {
        baseSize_ = readVector(parser);
    } else if (is("maxSize")) {
        maxSize_ = readVector(parser);
    } else if (is("infoProc")) {
        infoProc_ = readValue(parser);
    } else if (is("refreshEachFrame")) {
        refreshEachFrame_ = readFlag(parser);
    } else if (is("addSelectCommand")) {
        selectCommands_.push_back(readValue(parser));
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

// Needs baseSize_ and maxSize_ already parsed, because the bar is laid out from them once. It sits
// at the right edge of the open box, below the closed part: with a maxSize_ of 200 by 110 and a
// base height of 20, it starts 20 down and is 90 high. The menu receives the bar as a widget of
// its own, and this class never deletes it.
void UIDropDownBox::addedToMenu()
{
    if (!menu_)
        return;
    size_ = baseSize_;
    arrowWidth_ = arrowHeight_ = baseSize_.y;
    scrollBar_ = new UIScrollBar();
    scrollBar_->setPosition(Vector2(position_.x + maxSize_.x - UIScrollBar::thickness, position_.y + baseSize_.y));
    scrollBar_->setSize(Vector2(UIScrollBar::thickness, maxSize_.y - baseSize_.y));
    scrollBar_->setDrawOrder(drawOrder_ + 1.0f);
    scrollBar_->setHideIfNotNeeded(true);
    scrollBar_->setVisible(false);
    scrollBar_->setParentWidget(this);
    menu_->addWidget(scrollBar_);
}

// Drops the pointer if the bar is the widget named. The other methods test scrollBar_ for null, so
// the box goes on working without a bar, with its first visible row fixed at 0.
void UIDropDownBox::forgetParentWidget(const UIWidget* widget)
{
    UIWidget::forgetParentWidget(widget);
    if (scrollBar_ == widget)
        scrollBar_ = nullptr;
}

// Counts only whole rows below the closed part, each as high as the closed box: heights of 110 and
// 20 give (110 - 20) / 20 = 4.5, so 4 rows. A base height of zero gives 0 instead of a division by
// zero.
int UIDropDownBox::getVisibleRows() const
{
    const float h = baseSize_.y;
    return h > 0.0f ? int((maxSize_.y - h) / h) : 0;
}

int UIDropDownBox::getFirstVisibleRow() const
{
    const int first = scrollBar_ ? scrollBar_->getPosition() : 0;
    return std::max(first, 0);
}

// Inclusive, and cut off at the end of the list: first row 2 with 4 visible rows and 5 choices
// gives min(5, 4) = 4. An empty list gives -1, so loops from first to last do not run.
int UIDropDownBox::getLastVisibleRow() const
{
    return std::min(getFirstVisibleRow() + getVisibleRows() - 1, int(choices_.size()) - 1);
}

// Takes a position counted from the first visible row, not a choice index; draw() subtracts the
// first row before calling.
Vector2 UIDropDownBox::getRowPosition(int visibleIndex) const
{
    const Vector2 p = getScreenPosition(false);
    const float h = baseSize_.y;
    return Vector2(p.x, p.y + h + float(visibleIndex) * h);
}

// With the box at y 100, a row height of 20 and the bar at 2, a point at y 165 gives int(45 / 20)
// + 2 = choice 4. The closed part and anything beside the base width give -1, as does a row past
// the last visible one.
int UIDropDownBox::rowAt(int x, int y) const
{
    const float h = baseSize_.y;
    if (h <= 0.0f)
        return -1;
    const Vector2 p = getScreenPosition(false);
    const float fx = float(x);
    const float fy = float(y);
    if (fx < p.x || fx > p.x + baseSize_.x || fy < p.y + h || fy > p.y + h + maxSize_.y)
        return -1;
    const int row = int((fy - p.y - h) / h) + getFirstVisibleRow();
    return row > getLastVisibleRow() ? -1 : row;
}

// Rebuilds the list from the info procedure; without one the list stays empty. It can run while
// the box is open, so whatever depends on the number of choices is brought back into line here.
void UIDropDownBox::fill()
{
    choices_.clear();
    if (!infoProc_.empty()) {
        if (CommandSystem* commands = CommandSystem::instance())
            commands->getInfo(infoProc_, choices_);
    }
    // A record without a value stands for its own text, so matching and storing need to look at
    // value alone.
    for (Info& choice : choices_) {
        if (choice.value.empty())
            choice.value = choice.text;
    }
    // A shorter list may have lost the marked row; -1 keeps keyRow_ a valid index or none.
    if (keyRow_ >= int(choices_.size()))
        keyRow_ = -1;
    if (scrollBar_)
        scrollBar_->setRange(int(choices_.size()), getVisibleRows());
}

void UIDropDownBox::refresh()
{
    fill();
}

void UIDropDownBox::refreshText(bool first)
{
    UIWidget::refreshText(first);
    // A menu shown again starts with the box closed.
    if (open_)
        close();
    fill();
}

void UIDropDownBox::update(float seconds)
{
    (void)seconds;
    // The mouse was taken from the box (its menu hidden, another widget's capture): it closes.
    if (open_ && !repeating_)
        close();
    if (refreshEachFrame_)
        fill();
}

String UIDropDownBox::getCurrentText() const
{
    if (!userVar_.isValid(false))
        return String();
    const String value = userVar_.getString();
    for (const Info& choice : choices_) {
        if (choice.value.compareNoCase(value) == 0)
            return choice.text;
    }
    return String();
}

void UIDropDownBox::open()
{
    size_ = maxSize_;
    selected_ = true;
    open_ = true;
    keyRow_ = -1;
    // The key row starts on the choice the variable already holds, so the arrows move from there.
    // The loop stops at the first match, as getCurrentText does.
    if (userVar_.isValid(false)) {
        const String value = userVar_.getString();
        for (size_t i = 0; i < choices_.size() && keyRow_ < 0; ++i) {
            if (choices_[i].value.compareNoCase(value) == 0)
                keyRow_ = int(i);
        }
    }
    if (scrollBar_)
        scrollBar_->setVisible(true);
    startRepeating(false);
}

void UIDropDownBox::close()
{
    size_ = baseSize_;
    selected_ = false;
    open_ = false;
    keyRow_ = -1;
    if (scrollBar_)
        scrollBar_->setVisible(false);
    stopRepeating();
}

// An index outside the list, such as the -1 rowAt gives for a click elsewhere, changes nothing and
// just closes the box.
void UIDropDownBox::choose(int index)
{
    if (index >= 0 && size_t(index) < choices_.size()) {
        // Set before the commands run, so that they can read the new value.
        setUserVarValue(choices_[size_t(index)].value);
        runCommands(selectCommands_);
        playSelectSound(selectSound_);
    }
    close();
}

bool UIDropDownBox::mouseButton(int button, bool down, int x, int y)
{
    if (!repeating_) {
        // The base press runs onPressed before clicked: the press opens through clicked only.
        inMouseButton_ = true;
        const bool used = UIWidget::mouseButton(button, down, x, y);
        inMouseButton_ = false;
        return used;
    }
    if (!isVisible(true)) {
        close();
        return false;
    }
    // The release of a press the bar took ends its scrolling.
    if (!down && scrollBar_ && scrollBar_->isRepeating())
        scrollBar_->mouseButton(button, down, x, y);
    clicked(button, down, x, y);
    return true;
}

void UIDropDownBox::clicked(int button, bool down, int x, int y)
{
    (void)x;
    (void)y;
    if (button != 0 || !down)
        return;
    if (!open_) {
        open();
        return;
    }
    // The pointer is read from the UI system; the x and y passed in are not used.
    int mx = 0;
    int my = 0;
    if (ui())
        ui()->getMousePosition(mx, my);
    // The bar is asked before the rows, so a press it takes does not count as a choice or close
    // the box.
    if (scrollBar_ && scrollBar_->mouseButton(0, true, mx, my)) {
        // The bar took the mouse for its own repeat; the box keeps it, and hands the release on.
        startRepeating(true);
        return;
    }
    choose(rowAt(mx, my));
}

// If this also opened during a mouse press, clicked would then find the box open and take the same
// press as a choice, closing it at once.
void UIDropDownBox::onPressed()
{
    if (!open_ && !inMouseButton_)
        open();
}

void UIDropDownBox::moveKeyRow(int delta)
{
    const int count = int(choices_.size());
    // Also protects the clamp below, whose upper bound would be -1 for an empty list.
    if (count == 0)
        return;
    // With no row marked, down starts at the first choice and up at the last; after that the row
    // stops at either end without wrapping.
    keyRow_ = keyRow_ < 0 ? (delta > 0 ? 0 : count - 1) : std::clamp(keyRow_ + delta, 0, count - 1);
    if (!scrollBar_)
        return;
    // The bar follows so that the row stays in view.
    const int first = getFirstVisibleRow();
    const int rows = std::max(getVisibleRows(), 1);
    // Scrolls by the least amount needed: with rows 0 to 3 in view, moving to row 4 sets the bar
    // to 4 - 4 + 1 = 1, which shows rows 1 to 4.
    if (keyRow_ < first)
        scrollBar_->setPosition(keyRow_);
    else if (keyRow_ >= first + rows)
        scrollBar_->setPosition(keyRow_ - rows + 1);
}

bool UIDropDownBox::keyInput(int key, bool down)
{
    // While the box is open, releases and keys without a meaning here also return true; while it
    // is closed the answer is false.
    if (!open_ || !down)
        return open_;
    if (key == keyUp)
        moveKeyRow(-1);
    else if (key == keyDown)
        moveKeyRow(1);
    else if (key == keyEnter || key == keyPadEnter)
        choose(keyRow_);
    else if (key == keyEscape)
        close();
    return true;
}

void UIDropDownBox::draw()
{
    if (!isVisible(false))
        return;
    ScreenDrawing* drawing = screen();
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    drawPiece(drawing, (open_ ? openBackground_ : closedBackground_).getShader(), p.x, p.y, p.x + s.x, p.y + s.y);
    drawText(p, getCurrentText(), color_, useTextBackdrop_);
    // Placed from the current width, so the arrow moves to the right edge of maxSize_ when the box
    // opens.
    drawPiece(drawing, arrow_.getShader(), p.x + s.x - arrowWidth_, p.y, p.x + s.x, p.y + arrowHeight_);
    if (!open_)
        return;
    const float h = baseSize_.y;
    drawPiece(drawing, separator_.getShader(), p.x, p.y + h - 1.0f, p.x + baseSize_.x, p.y + h + 0.5f);
    int hovered = -1;
    if (hasHoverColor_ && ui() && ui()->isHighlightedWidget(this)) {
        int mx = 0;
        int my = 0;
        ui()->getMousePosition(mx, my);
        hovered = rowAt(mx, my);
    }
    const int first = getFirstVisibleRow();
    const int last = getLastVisibleRow();
    for (int row = first; row <= last; ++row) {
        const bool lit = row == hovered || row == keyRow_;
        drawText(getRowPosition(row - first), choices_[size_t(row)].text, lit ? hoverColor_ : Color(1.0f, 1.0f, 1.0f),
                 useTextBackdrop_);
    }
}

// ---- drop-down menu ----

UIDropDownMenu::UIDropDownMenu()
{
    selectSound_.loadResource(rulesString("SoundNameUISelect"));
    canClick_ = true;
}

UIDropDownMenu::~UIDropDownMenu()
{
    for (DropDownChoice* choice : choices_)
        delete choice;
}

// The destructor deletes the choices, so a copy needs its own; sharing the pointers would delete
// them twice. A field added to the class must be added to this list too, or copies get its
// default.
UIDropDownMenu::UIDropDownMenu(const UIDropDownMenu& other)
    : UIWidget(other),
      baseSize_(other.baseSize_),
      choiceSize_(other.choiceSize_),
      selectSound_(other.selectSound_),
      keyRow_(other.keyRow_)
{
    for (const DropDownChoice* choice : other.choices_)
        choices_.push_back(new DropDownChoice(*choice));
}

bool UIDropDownMenu::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("baseSize")) {
        baseSize_ = readVector(parser);
        // The closed size applies at once, since this widget has no later layout step that would
        // set it.
        size_ = baseSize_;
    } else if (is("choiceSize")) {
        choiceSize_ = readVector(parser);
    } else if (is("addChoice")) {
        auto* choice = new DropDownChoice();
        choice->text = parser.getToken(false);
        choice->command = parser.getToken(false);
        choices_.push_back(choice);
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

// The open height is the closed one plus a row for each choice: 20 with three choices of 18 gives
// 74. selected_ must be updated before the call.
void UIDropDownMenu::resize()
{
    size_ = baseSize_;
    if (selected_)
        size_.y += float(choices_.size()) * choiceSize_.y;
}

// Row 0 starts one choice height below the top, leaving that first strip to the label. With a row
// height of 20 and the widget at y 100, a y of 145 is 45 down and gives row 1; exactly 40 down
// still belongs to row 0.
int UIDropDownMenu::rowAt(int y) const
{
    const float r = choiceSize_.y;
    if (r <= 0.0f)
        return -1;
    const float d = float(y) - getScreenPosition(false).y;
    for (size_t i = 0; i < choices_.size(); ++i) {
        if (d > float(i + 1) * r && d <= float(i + 2) * r)
            return int(i);
    }
    return -1;
}

void UIDropDownMenu::open()
{
    selected_ = true;
    keyRow_ = -1;
    resize();
    startRepeating(false);
}

void UIDropDownMenu::close()
{
    selected_ = false;
    keyRow_ = -1;
    resize();
    stopRepeating();
}

void UIDropDownMenu::choose(int index)
{
    if (index >= 0 && size_t(index) < choices_.size()) {
        // Copied: the command may reload the menus and delete this widget's choices.
        const String command = choices_[size_t(index)]->command;
        // Closing and the sound come before the command, so nothing touches this widget once the
        // command has run.
        close();
        playSelectSound(selectSound_);
        runCommand(command);
        return;
    }
    close();
}

void UIDropDownMenu::clicked(int button, bool down, int x, int y)
{
    (void)x;
    (void)y;
    if (button != 0 || !down)
        return;
    if (!selected_) {
        open();
        return;
    }
    int mx = 0;
    int my = 0;
    if (ui())
        ui()->getMousePosition(mx, my);
    choose(rowAt(my));
}

bool UIDropDownMenu::mouseButton(int button, bool down, int x, int y)
{
    if (!repeating_) {
        // Keeps onPressed from opening the menu during this press, as in the drop-down box;
        // clicked does the opening.
        inMouseButton_ = true;
        const bool used = UIWidget::mouseButton(button, down, x, y);
        inMouseButton_ = false;
        return used;
    }
    clicked(button, down, x, y);
    return true;
}

void UIDropDownMenu::onPressed()
{
    if (!selected_ && !inMouseButton_)
        open();
}

bool UIDropDownMenu::keyInput(int key, bool down)
{
    if (!selected_ || !down)
        return selected_;
    const int count = int(choices_.size());
    // From no marked row, up goes to the last choice and down to the first; the ends do not wrap.
    // Enter with no row marked passes -1 to choose(), which only closes.
    if (key == keyUp && count > 0)
        keyRow_ = keyRow_ < 0 ? count - 1 : std::max(keyRow_ - 1, 0);
    else if (key == keyDown && count > 0)
        keyRow_ = keyRow_ < 0 ? 0 : std::min(keyRow_ + 1, count - 1);
    else if (key == keyEnter || key == keyPadEnter)
        choose(keyRow_);
    else if (key == keyEscape)
        close();
    return true;
}

void UIDropDownMenu::draw()
{
    if (!isVisible(false))
        return;
    const Vector2 p = getScreenPosition(false);
    const bool over = isMouseOver();
    if (!selected_) {
        drawText(p, text_, over && hasHoverColor_ ? hoverColor_ : color_, useTextBackdrop_);
        return;
    }
    ScreenDrawing* drawing = screen();
    const float r = choiceSize_.y;
    float widest = 0.0f;
    // The background is as wide as the longest choice text, measured anew on each draw.
    for (const DropDownChoice* choice : choices_)
        widest = std::max(widest, drawing ? drawing->getTextSize(textFont(), choice->text).x : 0.0f);
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // The cast gives null if the resource is not a Shader, and drawPiece then leaves the
    // background out.
    const Shader* background = graphics ? dynamic_cast<const Shader*>(graphics->getNamedTexture(1).getResource())
                                        : nullptr;
    drawPiece(drawing, background, p.x, p.y + r, p.x + widest, p.y + r + float(choices_.size()) * r);
    drawText(p, text_, Color(int(ColorType::Red)), useTextBackdrop_);
    int mx = 0;
    int my = 0;
    if (ui())
        ui()->getMousePosition(mx, my);
    const int hovered = over ? rowAt(my) : -1;
    for (size_t i = 0; i < choices_.size(); ++i) {
        const bool lit = (int(i) == hovered || int(i) == keyRow_) && hasHoverColor_;
        drawText(Vector2(p.x, p.y + float(i + 1) * r), choices_[i]->text, lit ? hoverColor_ : color_, useTextBackdrop_);
    }
}
