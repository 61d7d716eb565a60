/*
 * Lays out long text in a scrolling window, edits a single line of typed text, and captures a key
 * or button for a binding. For long text, update picks the source, layoutText breaks it into
 * lines_, and updateTextSource copies the lines at the scroll bar's position into the drawn text.
 * The entry field and the key capture exchange their state with the rest of the program through
 * user variables. A key handler here returns true when it has used the key and false to let it
 * pass on.
 */
#include "ui/UIText.h"

#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/TextParser.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "ui/UIMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISystem.h"

namespace {

// Key codes of the input system.
constexpr int keyEscape = 1;
constexpr int keyBackspace = 14;
constexpr int keyTab = 15;
constexpr int keyEnter = 28;
constexpr int keyConsole = 41;
constexpr int keyPadEnter = 156;
constexpr int keyHome = 199;
constexpr int keyUp = 200;
constexpr int keyPageUp = 201;
constexpr int keyEnd = 207;
constexpr int keyDown = 208;
constexpr int keyPageDown = 209;

// Can be null, so each use below tests it first.
UISystem* ui()
{
    return UISystem::instance();
}

}

// ---- long text ----

UIText::UIText()
{
    ignoreRepeatedKeys_ = false;
}

// A key known here returns false; any other gets the answer of UIWidget::parseParm.
bool UIText::parseParm(const String& key, TextParser& parser)
{
    // A font or size read from the menu changes how the text lays out.
    localizedValid_ = false;
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("scrollBarOffset"))
        scrollBarOffset_ = readVector(parser);
    else if (is("scrollBarSize"))
        scrollBarSize_ = readVector(parser);
    else if (is("text"))
        setLocalizedText(readValue(parser));
    else if (is("keyboardControl"))
        keyboardControl_ = readFlag(parser);
    else if (is("resetOnShow"))
        resetOnShow_ = readFlag(parser);
    else if (is("onlyUpdateOnShow"))
        onlyUpdateOnShow_ = readFlag(parser);
    else
        return UIWidget::parseParm(key, parser);
    return false;
}

// A measure given by setTextMeasure wins over the screen's font. With neither, the width is 0, and
// in a box at least lineMargin wide only newlines break the text.
float UIText::measureWidth(const UCString& text) const
{
    if (measure_)
        return measure_(text, false);
    ScreenDrawing* drawing = screen();
    return drawing ? drawing->getTextSizeWide(textFont(), text).x : 0.0f;
}

float UIText::measureHeight(const UCString& text) const
{
    if (measure_)
        return measure_(text, true);
    ScreenDrawing* drawing = screen();
    return drawing ? drawing->getTextSizeWide(textFont(), text).y : 0.0f;
}

void UIText::setTextMeasure(TextMeasure measure)
{
    measure_ = measure;
    localizedValid_ = false;
}

// Runs from update for sources that are not files. The new source text is built in
// localizedScratch_ and compared, with the text version and the box size, against what the last
// layout used; a change in one of them is enough to lay out again.
void UIText::setLocalizedSourceText()
{
    localizedScratch_.clear();
    appendTextSourceText(textSource_, localizedScratch_);
    // Updated every frame: the same words translated the same way in the
    // same box lay out the same, so they are not translated and measured again.
    const LocSystem* loc = LocSystem::instance();
    const int textVersion = loc ? loc->getTextVersion() : 0;
    const Vector2 size = getSize();
    if (localizedValid_ && localizedScratch_ == localizedSource_ && textVersion == localizedTextVersion_ &&
        size == localizedSize_)
        return;
    setLocalizedText(localizedScratch_);
    localizedSource_ = localizedScratch_;
    localizedTextVersion_ = textVersion;
    localizedSize_ = size;
    // Without a way to measure, the lines are a guess: lay them out again next time.
    localizedValid_ = measure_ || screen();
}

// Breaks text greedily into lines_: word grows a character at a time, and when line plus word gets
// too wide, line is stored and the word carries on alone. In a box 124 wide the limit is 100, so
// with "one two " at 80, the letter of "three" that takes the sum past 100 sends "one two " off as
// a finished line.
void UIText::layoutText(const UCString& text)
{
    // Any other text laid out here is no longer the one remembered.
    localizedValid_ = false;
    layoutChanged_ = true;
    // No longer matches the position last shown, so updateTextSource rebuilds the drawn text even
    // if the scroll bar has not moved.
    shownPosition_ = -1;
    lines_.clear();
    const Vector2 s = getSize();
    if (text.empty())
        return;
    UCString line;
    UCString word;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t') {
            line += word;
            line += c;
            word.clear();
        } else if (c == L'\r') {
            continue;
        } else if (c == L'\n') {
            // A newline stores the line even when it is empty, which keeps blank lines between
            // paragraphs.
            line += word;
            word.clear();
            lines_.push_back(line);
            line.clear();
        } else {
            word += c;
            // A word too wide for any line is left whole on a line of its own.
            if (!line.empty() && measureWidth(line + word) > s.x - lineMargin) {
                lines_.push_back(line);
                line.clear();
            }
        }
    }
    // Stores the last line when no newline ended it. Text that does end in a newline gets no extra
    // blank line: "a\n" gives one line.
    if (!word.empty() || !line.empty()) {
        line += word;
        lines_.push_back(line);
    }
    const float lineHeight = measureHeight(UCString(L"Test")) +
                             (ui() ? ui()->getSettings().spaceBetweenTextLines : 0.0f);
    // Only whole lines count: a box 210 high with lines of 16 plus 4 spacing shows 10.
    visibleLines_ = lineHeight > 0.0f ? int(s.y / lineHeight) : 0;
}

void UIText::setLocalizedText(const String& text)
{
    UCString wide;
    if (LocSystem* loc = LocSystem::instance())
        loc->translate(text, wide);
    else
        wide.setFromText(text.data(), int(text.size()), false);
    // Done after translation, so escaped newlines that come with the translated text become line
    // breaks too.
    wide.unescapeNewlines();
    layoutText(wide);
}

void UIText::loadTextFile(const String& name)
{
    if (name.empty())
        return;
    // Kept even if the name is then refused or not found. The name comparisons in update then
    // match, and the same failing file is not tried and logged again each frame.
    textFileName_ = name;
    // A name from a menu, a definition or a user variable stays inside the asset folders.
    if (!UITexture::isSafePath(name)) {
        logWarning("Refused the text file name %s: it leaves the asset folders\n", name.c_str());
        return;
    }
    FileSystem* files = FileSystem::instance();
    ResourceManager* resources = ResourceManager::instance();
    if (!files || !resources || !files->fileExists(name, DirAssets))
        return;
    ResourceHandle handle;
    resources->acquireResource(name, handle);
    const auto* text = dynamic_cast<const TextResource*>(resources->getResource(handle));
    // A resource of another type leaves the old lines in place, but the handle is still released
    // below.
    if (text) {
        UCString wide;
        wide.setFromText(text->getData(), text->getDataSize(), true);
        UCString translated;
        if (LocSystem* loc = LocSystem::instance())
            loc->translate(wide, translated);
        else
            translated = wide;
        translated.unescapeNewlines();
        layoutText(translated);
    }
    resources->releaseResource(handle);
}

// Without onlyUpdateOnShow_ the source is looked at on each call. With it, one pass clears
// needsUpdate_ and nothing more happens until refreshText sets it again.
void UIText::update(float seconds)
{
    (void)seconds;
    if (!needsUpdate_)
        return;
    switch (getFirstTextSource()) {
    case UITextSource::TextFile:
        if (ui() && textFileName_ != ui()->getCurrentTextFile())
            loadTextFile(ui()->getCurrentTextFile());
        break;
    case UITextSource::TextFileDirect:
        loadTextFile(getFirstTextSourceText());
        break;
    case UITextSource::TextFileUserVar:
        if (userVar_.isValid(false) && userVar_.getString() != textFileName_)
            loadTextFile(userVar_.getString());
        break;
    case UITextSource::None:
        break;
    default:
        setLocalizedSourceText();
        break;
    }
    if (onlyUpdateOnShow_)
        needsUpdate_ = false;
}

void UIText::refreshText(bool first)
{
    (void)first;
    needsUpdate_ = true;
}

// Does nothing until addedToMenu has made the scroll bar. A new layout gives the bar its range
// before the position is read, so the window is taken from a bar that knows the new line count.
void UIText::updateTextSource()
{
    if (!scrollBar_)
        return;
    if (layoutChanged_) {
        scrollBar_->setRange(int(lines_.size()), visibleLines_);
        layoutChanged_ = false;
    }
    const int p = scrollBar_->getPosition();
    if (p == shownPosition_)
        return;
    UCString shown;
    for (int i = p < 0 ? 0 : p; i < p + visibleLines_ && i < int(lines_.size()); ++i) {
        shown += lines_[size_t(i)];
        shown += L'\n';
    }
    setWideText(shown);
    shownPosition_ = p;
}

void UIText::addedToMenu()
{
    if (!menu_)
        return;
    scrollBar_ = new UIScrollBar();
    // One non-zero part of the offset or size is enough to use both values from the menu; with all
    // four at 0 the bar gets the text's own bounds.
    if (scrollBarOffset_.x != 0.0f || scrollBarOffset_.y != 0.0f || scrollBarSize_.x != 0.0f ||
        scrollBarSize_.y != 0.0f) {
        scrollBar_->setPosition(scrollBarOffset_);
        scrollBar_->setSize(scrollBarSize_);
    } else {
        scrollBar_->setBounds(position_, size_);
    }
    scrollBar_->setDrawOrder(drawOrder_ + 1.0f);
    scrollBar_->setHideIfNotNeeded(true);
    scrollBar_->setParentWidget(this);
    if (resetOnShow_)
        scrollBar_->setResetOnRefresh(true);
    menu_->addWidget(scrollBar_);
}

void UIText::setVisible(bool visible)
{
    UIWidget::setVisible(visible);
    if (scrollBar_)
        scrollBar_->setVisible(visible);
}

bool UIText::keyInput(int key, bool down)
{
    if (!keyboardControl_ || !down || !scrollBar_)
        return false;
    switch (key) {
    case keyUp:
        scrollBar_->scrollBy(-1);
        return true;
    case keyDown:
        scrollBar_->scrollBy(1);
        return true;
    case keyPageUp:
        // A page moves one line less than is visible, so a line of the old page stays in sight:
        // with 10 visible, it moves by 9.
        scrollBar_->scrollBy(1 - visibleLines_);
        return true;
    case keyPageDown:
        scrollBar_->scrollBy(visibleLines_ - 1);
        return true;
    case keyHome:
        scrollBar_->setPosition(0);
        return true;
    case keyEnd:
        scrollBar_->setPosition(int(lines_.size()));
        return true;
    default:
        return false;
    }
}

// ---- text input ----

UITextInput::UITextInput()
{
    canClick_ = true;
    ignoreRepeatedKeys_ = false;
}

bool UITextInput::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("onlyAllowNumbers"))
        onlyAllowNumbers_ = readFlag(parser);
    else if (is("allowTabs"))
        allowTabs_ = readFlag(parser);
    else if (is("enterRedirect"))
        enterRedirect_ = readValue(parser);
    else if (is("tabRedirect"))
        tabRedirect_ = readValue(parser);
    else if (is("maxCharacters"))
        maxCharacters_ = readIntValue(parser);
    else if (is("masked"))
        masked_ = readFlag(parser);
    else
        return UIWidget::parseParm(key, parser);
    return false;
}

void UITextInput::clicked(int button, bool down, int x, int y)
{
    (void)down;
    (void)x;
    (void)y;
    if (button == 0 && ui())
        ui()->setFocusWidget(this);
}

// The bound user variable is the master copy: it overwrites edited_ on each update, and typeKey
// writes edits back to it. Stars and the blinking cursor go only into the drawn text, never into
// edited_.
void UITextInput::update(float seconds)
{
    (void)seconds;
    if (userVar_.isValid(false))
        edited_ = userVar_.getString();
    // A password shows as one star a character, for anyone looking on.
    const String shown = masked_ ? String(edited_.size(), '*') : edited_;
    if (ui() && ui()->isFocusWidget(this))
        setText(shown + ui()->getBlinkingCursor());
    else
        setText(shown);
}

bool UITextInput::isAcceptedCharacter(char ch) const
{
    // Read as unsigned, since a char above 127 may be negative and would fail the test against 32.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127)
        return false;
    ScreenDrawing* drawing = screen();
    const FontResource* font = drawing ? drawing->getFont(textFont()) : nullptr;
    return !font || ScreenDrawing::getFontCharIndex(*font, wchar_t(c)) >= 0;
}

bool UITextInput::keyInput(int key, bool down)
{
    InputSystem* input = InputSystem::instance();
    return typeKey(key, down, input ? input->getKeyChar(key, false) : 0);
}

// Releases and refused characters still return true, so they go no further; only Escape is let
// through. Tab moves the focus when tabRedirect_ is set, and allowTabs_ counts only when it is
// not.
bool UITextInput::typeKey(int key, bool down, char ch)
{
    if (!down)
        return true;
    if (key == keyEscape)
        return false;
    if (key == keyBackspace) {
        if (!edited_.empty())
            edited_.pop_back();
    } else if (key == keyEnter || key == keyPadEnter) {
        if (!enterRedirect_.empty() && ui())
            if (UIWidget* target = ui()->findWidget(enterRedirect_))
                target->simulateClick(0, true);
    } else if (key == keyTab && !tabRedirect_.empty()) {
        if (ui())
            if (UIWidget* target = ui()->findWidget(tabRedirect_))
                ui()->setFocusWidget(target);
    } else if (key == keyTab || ch != 0) {
        // The length is tested before adding: with maxCharacters_ 8, the eighth character meets a
        // size of 7 and goes in, the ninth is refused. 0 or less, as in the default -1, means no
        // limit.
        const bool refused = (key == keyTab && !allowTabs_) || (key != keyTab && !isAcceptedCharacter(ch)) ||
                             (onlyAllowNumbers_ && (ch < '0' || ch > '9')) ||
                             (maxCharacters_ > 0 && int(edited_.size()) >= maxCharacters_);
        if (refused)
            return true;
        edited_ += key == keyTab ? '\t' : ch;
    }
    setUserVarValue(edited_);
    return true;
}

// ---- key capture ----

UIVirtualKeyInput::UIVirtualKeyInput()
{
    canClick_ = true;
}

bool UIVirtualKeyInput::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("ShowUserVar"))
        showUserVar_.bind(readValue(parser), String());
    else if (is("VirtualKeyUserVar"))
        virtualKeyUserVar_.bind(readValue(parser), String());
    else if (is("DuplicateMenuName"))
        duplicateMenuName_ = readValue(parser);
    else
        return UIWidget::parseParm(key, parser);
    return false;
}

void UIVirtualKeyInput::capture(int code, bool isButton)
{
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    const String name = virtualKeyUserVar_.isValid(false) ? virtualKeyUserVar_.getString() : String();
    // setMapping binds even on a clash; false then says another binding holds the key.
    if (keys && !name.empty() && keys->findVirtualKey(name, false) >= 0 && !keys->setMapping(name, code, isButton) &&
        !duplicateMenuName_.empty() && ui())
        ui()->pushMenuByName(duplicateMenuName_);
    if (showUserVar_.isValid(false))
        showUserVar_.setString("0");
}

// Only presses count. The console key passes on unbound, and Escape closes the prompt by writing
// "0" without binding anything.
bool UIVirtualKeyInput::keyInput(int key, bool down)
{
    if (!down || key == keyConsole)
        return false;
    if (key != keyEscape)
        capture(key, false);
    else if (showUserVar_.isValid(false))
        showUserVar_.setString("0");
    return true;
}

bool UIVirtualKeyInput::mouseButton(int button, bool down, int x, int y)
{
    (void)x;
    (void)y;
    // Position is ignored: while the prompt is visible, a press anywhere that reaches it is bound.
    if (!isVisible(false) || !down)
        return false;
    capture(button, true);
    return true;
}
