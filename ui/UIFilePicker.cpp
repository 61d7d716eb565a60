/*
 * Lists the folders and files under a base path, or the records of an info procedure, and turns a
 * click, a typed name or a button press into one stored choice. parseParm sets the options,
 * addedToMenu builds the child widgets from them, and fill rebuilds entries_ when the text is
 * refreshed or the folder changes. Buttons come back as command lines through runCommand, mouse
 * presses through clicked; either can lead to enterFolder or confirm. selectedEntry_ is -1 or an
 * index into entries_, and its users check only for a negative value, so code that shortens the
 * list must correct it too.
 */
#include "ui/UIFilePicker.h"

#include <algorithm>

#include "client/GameClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "ui/UIMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISystem.h"
#include "ui/UIText.h"

namespace {

// The named colours of the rows.
constexpr int selectedColor = 1;
constexpr int hoveredColor = 2;
constexpr int folderColor = 5;
constexpr int fileColor = 0;
// Room for the path line above the rows and for the buttons below them.
constexpr float pathLineHeight = 30.0f;
constexpr float buttonRowHeight = 30.0f;

UISystem* ui()
{
    return UISystem::instance();
}

// Without a UI system the time stays at its default; clicked asks for the system again before it
// compares times, so that default is not taken for a double click.
Time runningTime()
{
    Time t;
    if (ui())
        t.setSeconds(float(ui()->getRunningSeconds()));
    return t;
}

// Strictly less, as std::sort demands: names that differ only in case count as equal, and neither
// sorts before the other.
bool lessNoCase(const String& a, const String& b)
{
    return a.compareNoCase(b) < 0;
}

// "town.old.bsp" gives "bsp"; a name without a dot, or with its only dot at the very end, gives an
// empty string.
String afterLastDot(const String& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? String() : String(name.substr(dot + 1));
}

}

UIFilePicker::UIFilePicker()
{
    internalName_ = "FilePicker";
    canClick_ = true;
}

// addExtension may come several times and adds to the list each time, whereas a repeated
// baseDirectory or successCommand replaces the earlier value. useIdentifier reads no value: its
// presence sets the flag. Keys handled here return false, others get the base class's answer.
bool UIFilePicker::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("baseDirectory")) {
        baseDirectory_ = readValue(parser);
    } else if (is("addExtension")) {
        extensions_.push_back(readValue(parser));
    } else if (is("pickingFile")) {
        pickingFile_ = readFlag(parser);
    } else if (is("successCommand")) {
        successCommand_ = readValue(parser);
    } else if (is("tempUserVar")) {
        tempUserVar_.bind(readValue(parser), String());
    } else if (is("textBox")) {
        textBox_ = readFlag(parser);
    } else if (is("infoProc")) {
        infoProc_ = readValue(parser);
    } else if (is("useIdentifier")) {
        useIdentifier_ = true;
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

UIWidget* UIFilePicker::makeButton(const Vector2& at, const char* text, const char* command)
{
    auto* button = new UIWidget();
    button->setPosition(at);
    button->setSize(Vector2(50.0f, 15.0f));
    button->setCanClick(true);
    button->setText(text);
    button->setHoverColor(Color(int(ColorType::Green)));
    GameRules* rules = GameRules::instance();
    button->setClickSound(rules ? rules->getString("SoundNameUISelect") : String());
    // The line addresses this picker by menu name and internalName_, so both must be settled
    // before a button is made. For "ok" in a menu called Load it reads "widgetCommand
    // Load::FilePicker ok".
    button->addCommand(formatString("widgetCommand %s::%s %s", getMenuName().c_str(), internalName_.c_str(), command));
    button->setDrawOrder(drawOrder_ + 1.0f);
    menu_->addWidget(button);
    return button;
}

// The options are consulted once, here: a text box, variable or info procedure set afterwards adds
// or removes no widgets.
void UIFilePicker::addedToMenu()
{
    if (!menu_)
        return;
    const float x0 = position_.x + 10.0f;
    // For a picker at 0,0 sized 300 by 200 the buttons start at y 185, at x 10, 80 and 150, and
    // the typed name's line starts at 170. The rows end no lower than 170, because getVisibleRows
    // leaves out the same 30 units.
    const float yb = position_.y + size_.y - 15.0f;
    if (textBox_) {
        auto* label = new UIWidget();
        label->setPosition(Vector2(x0, yb - 15.0f));
        label->setSize(Vector2(50.0f, 15.0f));
        label->setText("$$FileName$$:");
        label->setDrawOrder(drawOrder_ + 1.0f);
        menu_->addWidget(label);
        // Without a usable variable the label stands alone, since the input would have nowhere to
        // keep its text.
        if (tempUserVar_.isValid(false)) {
            textInput_ = new UITextInput();
            textInput_->setPosition(Vector2(x0 + 70.0f, yb - 15.0f));
            textInput_->setSize(Vector2(50.0f, 20.0f));
            textInput_->bindUserVar(tempUserVar_.getName(), String());
            textInput_->setDrawOrder(drawOrder_ + 1.0f);
            menu_->addWidget(textInput_);
        }
    }
    // Records form a flat list with no folder to climb out of, so an info procedure gets no Back
    // button.
    if (infoProc_.empty())
        backButton_ = makeButton(Vector2(x0, yb), "$$Back$$", "back");
    cancelButton_ = makeButton(Vector2(x0 + 70.0f, yb), "$$Cancel$$", "cancel");
    okButton_ = makeButton(Vector2(x0 + 140.0f, yb), "$$Ok$$", "ok");
    scrollBar_ = new UIScrollBar();
    scrollBar_->setPosition(Vector2(position_.x + size_.x - UIScrollBar::thickness, position_.y));
    scrollBar_->setSize(Vector2(UIScrollBar::thickness, size_.y));
    scrollBar_->setHideIfNotNeeded(true);
    scrollBar_->setParentWidget(this);
    scrollBar_->setDrawOrder(drawOrder_ + 1.0f);
    menu_->addWidget(scrollBar_);
}

// Clearing the matching pointer makes the null checks in fill, rowAt, draw, enterFolder and
// clicked skip the widget from then on, so none of them follows a stale pointer.
void UIFilePicker::forgetParentWidget(const UIWidget* widget)
{
    UIWidget::forgetParentWidget(widget);
    if (widget == cancelButton_)
        cancelButton_ = nullptr;
    if (widget == okButton_)
        okButton_ = nullptr;
    if (widget == backButton_)
        backButton_ = nullptr;
    if (widget == textInput_)
        textInput_ = nullptr;
    if (widget == scrollBar_)
        scrollBar_ = nullptr;
}

// A height of 200 leaves (200 - 30 - 30) / 15 = 9.33, so 9 whole rows; with an info procedure
// there is no path line and 11 fit. A very low picker would give a negative count, hence the floor
// of 0.
int UIFilePicker::getVisibleRows() const
{
    const float top = infoProc_.empty() ? pathLineHeight : 0.0f;
    return std::max(int((size_.y - top - buttonRowHeight) / rowHeight), 0);
}

// Only the height decides. x is ignored, so a caller has to know already that the point lies over
// the picker.
int UIFilePicker::rowAt(int x, int y) const
{
    (void)x;
    const float top = getScreenPosition(false).y + (infoProc_.empty() ? pathLineHeight : 0.0f);
    const float d = float(y) - top;
    // Tested before the cast below: int() truncates toward zero, so a point just above the rows
    // would otherwise land in row 0.
    if (d < 0.0f)
        return -1;
    const int row = int(d / rowHeight);
    if (row >= getVisibleRows())
        return -1;
    // Rows count from the top of the view, entries from the start of the list. With the scroll bar
    // at 4, row 2 is entry 6.
    const int index = row + (scrollBar_ ? std::max(scrollBar_->getPosition(), 0) : 0);
    return index < int(entries_.size()) ? index : -1;
}

void UIFilePicker::fill()
{
    // Cleared before anything can fail, so a refused path or an absent system leaves an empty list
    // and not the rows of the previous folder.
    entries_.clear();
    if (!infoProc_.empty()) {
        Array<Info> records;
        if (CommandSystem* commands = CommandSystem::instance())
            commands->getInfo(infoProc_, records);
        for (const Info& record : records)
            entries_.push_back(FileDesc{record.text, record.value, false});
    } else if (FileSystem* files = FileSystem::instance()) {
        const String path = baseDirectory_ + currentFolder_;
        if (!UITexture::isSafePath(path)) {
            logWarning("Refused the file picker's folder %s: it leaves the asset folders\n", path.c_str());
        } else {
            Array<String> folders;
            files->listDirectory(path, folders, 0);
            // Folders and files are sorted separately and appended one after the other, which
            // keeps the folders on top.
            std::sort(folders.begin(), folders.end(), lessNoCase);
            for (const String& folder : folders)
                entries_.push_back(FileDesc{folder, String(), true});
            Array<String> names;
            for (const String& extension : extensions_) {
                Array<String> found;
                files->listFiles(path, extension, found, 0, false, false, false, false);
                names.insert(names.end(), found.begin(), found.end());
            }
            // Sorted after the extensions are merged, so a.tga comes before b.jpg even if jpg was
            // added first.
            std::sort(names.begin(), names.end(), lessNoCase);
            for (const String& name : names)
                entries_.push_back(FileDesc{name, String(), false});
        }
    }
    // The old index may lie past the end of a shorter list, where draw's helpers and ok would read
    // outside the array.
    if (selectedEntry_ >= int(entries_.size()))
        selectedEntry_ = -1;
    if (scrollBar_)
        scrollBar_->setRange(int(entries_.size()), getVisibleRows());
}

void UIFilePicker::refreshText(bool first)
{
    UIWidget::refreshText(first);
    fill();
}

// From the base folder "maps" gives "/maps", and "town" then gives "/maps/town"; goBack takes this
// apart one slash at a time.
void UIFilePicker::enterFolder(const String& name)
{
    if (currentFolder_.empty() || currentFolder_.back() != '/')
        currentFolder_ += "/";
    currentFolder_ += name;
    fill();
    // An index kept from the old folder would mark an unrelated row of the new one, and the next
    // click there could pass for the second half of a double click.
    selectedEntry_ = -1;
    lastClickTime_ = Time();
    if (okButton_)
        okButton_->setText("Ok");
}

void UIFilePicker::reset()
{
    selectedEntry_ = -1;
    lastClickTime_ = Time();
    currentFolder_.clear();
}

// "/maps/town" becomes "/maps" and then an empty string, which is the base folder itself. With no
// slash left the folder stays as it is, so Back stops at the base.
void UIFilePicker::goBack()
{
    const size_t slash = currentFolder_.find_last_of('/');
    if (slash != std::string::npos)
        currentFolder_ = currentFolder_.substr(0, slash);
    fill();
    selectedEntry_ = -1;
    lastClickTime_ = Time();
}

// name changes only when a listed file matches: a typed "TOWN.bsp" becomes the listed "town.bsp".
// A name that matches nothing is left alone and still returns true, so true does not mean that the
// file exists.
bool UIFilePicker::resolveTypedName(String& name) const
{
    // A name typed by the player stays in the folder it is typed in.
    if (name.empty() || name[0] == '/' || !UITexture::isSafePath(name))
        return false;
    for (const FileDesc& entry : entries_) {
        if (!entry.isDirectory && entry.name.compareNoCase(name) == 0) {
            name = entry.name;
            break;
        }
    }
    return true;
}

// In "/maps" a chosen town.bsp gives "/maps/town.bsp", in the base folder just "town.bsp"; an
// empty string means no usable choice. With a text box the typed name decides and the selected row
// is not consulted.
String UIFilePicker::getResult() const
{
    const bool haveFile = selectedEntry_ >= 0 && !entries_[size_t(selectedEntry_)].isDirectory;
    if (!textBox_ && !haveFile)
        return String();
    String result = currentFolder_;
    if (!currentFolder_.empty())
        result += "/";
    if (textBox_) {
        String typed = tempUserVar_.isValid(false) ? tempUserVar_.getString() : String();
        if (!resolveTypedName(typed))
            return String();
        result += typed;
    } else {
        const FileDesc& entry = entries_[size_t(selectedEntry_)];
        // Only the info procedure branch of fill sets identifier, so useIdentifier belongs
        // together with infoProc.
        result += useIdentifier_ ? entry.identifier : entry.name;
    }
    return result;
}

bool UIFilePicker::isValidChoice() const
{
    if (textBox_) {
        String typed = tempUserVar_.isValid(false) ? tempUserVar_.getString() : String();
        if (!resolveTypedName(typed))
            return false;
        const String extension = afterLastDot(typed);
        // Compared without case and without the dot: "town.BSP" passes if "bsp" was added. With no
        // extensions added, no typed name passes.
        for (const String& allowed : extensions_) {
            if (allowed.compareNoCase(extension) == 0)
                return true;
        }
        return false;
    }
    return selectedEntry_ >= 0 && !entries_[size_t(selectedEntry_)].isDirectory;
}

// The value is stored first, because getResult needs the folder and selection that reset clears.
// The success command comes next and can already read the variable. When folders are being picked,
// the stored value is the folder now open.
void UIFilePicker::confirm()
{
    if (userVar_.isValid(false))
        setUserVarValue(pickingFile_ ? getResult() : currentFolder_);
    if (!successCommand_.empty())
        runCommand(successCommand_);
    reset();
    runCommand("menuCommand hide");
}

void UIFilePicker::ok()
{
    if (pickingFile_ && !isValidChoice()) {
        if (textBox_ && tempUserVar_.isValid(false)) {
            // A copy, because resolveTypedName may rewrite its argument. Only a name that was
            // really typed and then refused is logged, not an empty one.
            String typed = tempUserVar_.getString();
            if (!typed.empty() && !resolveTypedName(typed))
                logWarning("Refused the typed file name %s: it leaves its folder\n", tempUserVar_.getString().c_str());
        }
        if (GameClient* game = GameClient::instance())
            game->showCenterMessage("$$NothingSelected$$", false);
        return;
    }
    // When folders are being picked, Ok on a selected folder steps into it; with no folder
    // selected it confirms the one that is open.
    if (selectedEntry_ >= 0 && entries_[size_t(selectedEntry_)].isDirectory) {
        // Copied: entering refills the entries.
        const String name = entries_[size_t(selectedEntry_)].name;
        enterFolder(name);
        return;
    }
    confirm();
}

// The line is parsed only to recognise a widgetCommand; anything else is handed on whole. Without
// a command system the name stays empty, so every line takes that way. Unknown words after
// widgetCommand do nothing.
void UIFilePicker::runCommand(const String& line)
{
    CommandSystem* commands = CommandSystem::instance();
    String name;
    Array<String> args;
    if (commands)
        commands->parseCommandLine(line, name, args, CommandOrigin::Program);
    if (name.compareNoCase("widgetCommand") != 0) {
        UIWidget::runCommand(line);
        return;
    }
    if (args.empty())
        return;
    if (args[0].compareNoCase("back") == 0) {
        goBack();
    } else if (args[0].compareNoCase("cancel") == 0) {
        reset();
        UIWidget::runCommand("menuCommand hide");
    } else if (args[0].compareNoCase("ok") == 0) {
        ok();
    }
}

void UIFilePicker::clicked(int button, bool down, int x, int y)
{
    if (button != 0 || !down)
        return;
    const int row = rowAt(x, y);
    const Time now = runningTime();
    // The second click must hit the entry the first one selected, so quick clicks on two different
    // rows only move the selection.
    if (row >= 0 && row == selectedEntry_ && ui() && ui()->isDoubleClick(now, lastClickTime_)) {
        const FileDesc& entry = entries_[size_t(row)];
        if (entry.isDirectory) {
            const String name = entry.name;
            enterFolder(name);
            return;
        }
        // When folders are being picked, a double click on a file falls through and merely selects
        // it again.
        if (pickingFile_) {
            confirm();
            return;
        }
    }
    // A press off the rows gives -1 here and so clears the selection.
    selectedEntry_ = row;
    lastClickTime_ = now;
    if (row < 0)
        return;
    // update compares this variable with the selected entry's name; if it still held another name,
    // the new selection would be dropped at the next update.
    if (textBox_ && tempUserVar_.isValid(false))
        tempUserVar_.setString(entries_[size_t(row)].name);
    if (entries_[size_t(row)].isDirectory && okButton_)
        okButton_->setText("Open");
}

void UIFilePicker::update(float seconds)
{
    (void)seconds;
    if (!textBox_ || selectedEntry_ < 0 || !tempUserVar_.isValid(false))
        return;
    // Typing another name drops the clicked row.
    if (entries_[size_t(selectedEntry_)].name != tempUserVar_.getString()) {
        selectedEntry_ = -1;
        lastClickTime_ = Time();
    }
}

void UIFilePicker::draw()
{
    if (!isVisible(false))
        return;
    ScreenDrawing* drawing = screen();
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // A texture that is not a Shader casts to null, and the picker is then drawn without a
    // background.
    const Shader* background = graphics ? dynamic_cast<const Shader*>(graphics->getNamedTexture(1).getResource())
                                        : nullptr;
    if (drawing && background)
        drawing->drawImage(background, p.x, p.y, p.x + s.x, p.y + s.y, Color(1.0f, 1.0f, 1.0f), 1.0f, false, true,
                           false, false);
    float top = p.y;
    if (infoProc_.empty()) {
        drawText(p, baseDirectory_ + currentFolder_, Color(1.0f, 1.0f, 1.0f), useTextBackdrop_);
        top += pathLineHeight;
    }
    int hovered = -1;
    if (isMouseOver() && ui()) {
        int mx = 0;
        int my = 0;
        ui()->getMousePosition(mx, my);
        // rowAt already adds the scroll position, so hovered can be compared directly with index
        // below.
        hovered = rowAt(mx, my);
    }
    const int first = scrollBar_ ? std::max(scrollBar_->getPosition(), 0) : 0;
    const int rows = getVisibleRows();
    // With 20 entries, 9 rows and the bar at 15, entries 15 to 19 are drawn and the loop stops at
    // the end of the list.
    for (int j = 0; j < rows && first + j < int(entries_.size()); ++j) {
        const int index = first + j;
        const FileDesc& entry = entries_[size_t(index)];
        // The first match wins: selected, hovered, folder, file. A selected folder therefore loses
        // its folder colour.
        int named = fileColor;
        if (index == selectedEntry_)
            named = selectedColor;
        else if (index == hovered)
            named = hoveredColor;
        else if (entry.isDirectory)
            named = folderColor;
        drawText(Vector2(p.x, top + rowHeight * float(j)), entry.name, Color(named), useTextBackdrop_);
    }
}
