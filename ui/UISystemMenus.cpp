/*
 * Turns the menu files of the UI directory into live menus and takes menus apart again without
 * leaving pointers to them behind. loadMenus lists and checks the files and hands each text to
 * loadMenuText, which picks a class from the type tables, parses the text and then keeps the menu
 * or merges it into another. A reload empties the menu stack first and rebuilds it by menu name at
 * the end. Menus are deleted through deleteMenu, which clears the system's shared lists and
 * pointers before it frees anything. The settings and help topics come from the database.
 */
#include "ui/UISystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/ClientFrontEnd.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/DebugSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextCheck.h"
#include "foundation/TextParser.h"
#include "ui/UIBagMenu.h"
#include "ui/UIButton.h"
#include "ui/UIDropDown.h"
#include "ui/UIFilePicker.h"
#include "ui/UIHelp.h"
#include "ui/UIItemSlot.h"
#include "ui/UIList.h"
#include "ui/UIMenu.h"
#include "ui/UIModelWidget.h"
#include "ui/UIRelationsMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISkillSlot.h"
#include "ui/UIStatBar.h"
#include "ui/UIStatusEffectIcons.h"
#include "ui/UIText.h"
#include "ui/UITextureList.h"
#include "ui/UIUseSlot.h"
#include "ui/UIWidget.h"

namespace {

using WidgetMaker = UIWidget* (*)();
using MenuMaker = UIMenu* (*)();

UIWidget* makePlainWidget()
{
    return new UIWidget();
}

// Gives each widget class a plain function of the type WidgetMaker, so that the table below can
// hold its address. The caller owns the new widget.
template <class T>
UIWidget* make()
{
    return new T();
}

UIMenu* makePlainMenu()
{
    return new UIMenu();
}

// The widget type names of menu files, tried in this order. A class that is
// not built yet makes a plain widget; its own keys then read as unknown.
struct WidgetType {
    // Compared whole and without regard to case, so "List" does not catch "ListButton".
    const char* name;
    WidgetMaker make;
};
// clang-format off
const WidgetType widgetTypes[] = {
    {"Widget", makePlainWidget},
    {"UseSlot", make<UIUseSlot>},
    {"ItemSlot", make<UIItemSlot>},
    {"Help", make<UIHelp>},
    {"StatBar", make<UIStatBar>},
    {"StatusEffectIcons", make<UIStatusEffectIcons>},
    {"StatWidget", make<UIStatWidget>},
    {"StatValue", make<UIStatValue>},
    {"TextInput", make<UITextInput>},
    {"List", make<UIList>},
    {"ListButton", make<UIListButton>},
    {"SkillSlot", make<UISkillSlot>},
    {"SkillSlotRecruit", make<UISkillSlotRecruit>},
    {"SkillSlotIncrease", make<UISkillSlotIncrease>},
    {"SkillSlotDecrease", make<UISkillSlotDecrease>},
    {"DropDownMenu", make<UIDropDownMenu>},
    {"DropDownBox", make<UIDropDownBox>},
    {"TextureList", make<UITextureList>},
    {"FilePicker", make<UIFilePicker>},
    {"ScrollBar", make<UIScrollBar>},
    {"Text", make<UIText>},
    {"CheckBox", make<UICheckBox>},
    {"Slider", make<UISlider>},
    {"VirtualKeyInput", make<UIVirtualKeyInput>},
    {"ModelWidget", make<UIModelWidget>},
    {"Button", make<UIButton>},
};
// clang-format on

struct MenuType {
    const char* name;
    MenuMaker make;
};
// A lambda without captures converts to a MenuMaker. The return type has to be written out,
// because a lambda returning UIRelationsMenu* would not convert.
const MenuType menuTypes[] = {
    {"Menu", makePlainMenu},
    {"RelationsMenu", []() -> UIMenu* { return new UIRelationsMenu(); }},
    {"BagMenu", []() -> UIMenu* { return new UIBagMenu(); }},
};

// Reads two numbers parted by white space. "12 30" gives (12, 30), "12" gives (12, 0), and an
// empty text gives (0, 0).
Vector2 parseVector(const String& text)
{
    float x = 0.0f;
    float y = 0.0f;
    if (std::sscanf(text.c_str(), "%f %f", &x, &y) < 2)
        y = 0.0f;
    // sscanf also accepts "inf" and "nan" for %f. Such a value would spread through every position
    // computed from it, so it becomes 0.
    if (!std::isfinite(x))
        x = 0.0f;
    if (!std::isfinite(y))
        y = 0.0f;
    return Vector2(x, y);
}

// An empty text means black, while a missing colour system gives a default Color.
Color parseColorValue(const String& text)
{
    if (text.empty())
        return Color(int(ColorType::Black));
    ColorSystem* colors = ColorSystem::instance();
    return colors ? colors->parseColor(text) : Color();
}

// Does for single numbers what parseVector does for pairs: infinity and NaN become 0.
float finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Falls back to the log when there is no debug system. The text is passed as an argument and not
// as the format, so a percent sign in it prints as it stands.
void printConsoleError(const String& text)
{
    if (DebugSystem* debug = DebugSystem::instance())
        debug->printError(text);
    else
        logPrint("%s", text.c_str());
}

}

// ---- the "UISystem" entry ----

void UISystem::readSettings()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("UISystem") : nullptr;
    // Without the entry all settings keep the values they have.
    if (!entry)
        return;
    UISettings& s = settings_;
    // These two helpers read the positions and float values below, so that none of them can be
    // infinite or NaN.
    auto vec = [entry](const char* key) { return parseVector(entry->getString(key)); };
    auto num = [entry](const char* key) { return finite(entry->getFloat(key)); };
    s.centerTextPosition = vec("CenterTextPosition");
    s.relationChangeTextPosition = vec("RelationChangeTextPosition");
    s.eventsTextPosition = vec("EventsTextPosition");
    s.fullUseSlotsOffset = vec("FullUseSlotsOffset");
    s.helpTopicBasePosition = vec("HelpTopicBasePosition");
    s.helpTopicButtonOffset = num("HelpTopicButtonOffset");
    s.helpTopicButtonSize = num("HelpTopicButtonSize");
    s.miniMapMaskPosition = vec("MiniMapMaskPosition");
    s.miniMapMaskSize = vec("MiniMapMaskSize");
    s.minRelationForColoring = num("MinRelationForColoring");
    s.maxRelationForColoring = num("MaxRelationForColoring");
    s.worldMapKeyPosition = vec("WorldMapKeyPosition");
    s.worldMapKeyLineSpace = num("WorldMapKeyLineSpace");
    s.worldMapKeyMarkerSize = num("WorldMapKeyMarkerSize");
    s.worldMapKeyTextOffset = num("WorldMapKeyTextOffset");
    s.worldMapKeyFontName = entry->getString("WorldMapKeyFontName");
    // A bare name such as "small" is put under Fonts and given the extension fnt, while one that
    // already starts with "Fonts", in any case, keeps its directory. An empty name is left empty,
    // because a directory and extension would make it look like a real font.
    if (!s.worldMapKeyFontName.empty()) {
        if (!s.worldMapKeyFontName.startsWithNoCase("Fonts"))
            s.worldMapKeyFontName = FileSystem::prependDirectory("Fonts", s.worldMapKeyFontName);
        FileSystem::ensureExtension("fnt", s.worldMapKeyFontName);
    }
    s.scrollbarUp = entry->getString("ScrollbarUp");
    s.scrollbarDown = entry->getString("ScrollbarDown");
    s.scrollbarLeft = entry->getString("ScrollbarLeft");
    s.scrollbarRight = entry->getString("ScrollbarRight");
    s.scrollbarBar = entry->getString("ScrollbarBar");
    s.scrollbarBackground = entry->getString("ScrollbarBackground");
    s.scrollbarBarHoriz = entry->getString("ScrollbarBarHoriz");
    s.scrollbarBackgroundHoriz = entry->getString("ScrollbarBackgroundHoriz");
    s.defaultHoverColor = parseColorValue(entry->getString("DefaultHoverColor"));
    s.defaultSelectedColor = parseColorValue(entry->getString("DefaultSelectedColor"));
    s.minBusyFrames = entry->getInt("MinBusyFrames");
    entry->getValues("GameMenu", s.gameMenu);
    s.mouseFirstRepeatTime = num("MouseFirstRepeatTime");
    s.mouseOtherRepeatTime = num("MouseOtherRepeatTime");
    s.relationsCenter = vec("RelationsCenter");
    s.relationsRadius = num("RelationsRadius");
    s.sideStackStart = vec("SideStackStart");
    s.sideStackSpace = vec("SideStackSpace");
    s.spaceBetweenTextLines = num("SpaceBetweenTextLines");
    s.relationPicturePos = vec("RelationPicturePos");
    s.relationNamePos = vec("RelationNamePos");
    s.showItemRarityOutlines = entry->getBool("ShowItemRarityOutlines");
    entry->getValues("StartGameCommand", s.startGameCommand);
    s.eventTextOnTopOfUI = entry->getBool("EventTextOnTopOfUI");
    s.loadingScreenScale = num("LoadingScreenScale");
    // connectProgram may have run before the settings were read, so the text places are handed
    // over again.
    applyTextEventPlaces();
}

// Reads the topic names and, for each, the topic that follows it. The topic "Move" looks under the
// key "NextHelpTopicMove".
void UISystem::readHelpTopics()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("HelpTopics") : nullptr;
    // Topics from an earlier load stay in place when the entry is missing.
    if (!entry) {
        printConsoleError("HelpTopics database entry not found!");
        return;
    }
    entry->getValues("HelpTopic", helpTopicNames_);
    startHelpTopic_ = entry->getString("StartHelpTopic");
    // Entry i belongs to entry i of helpTopicNames_. Without the clear, a reload would append to
    // the old list and the two would no longer match.
    nextHelpTopics_.clear();
    for (const String& topic : helpTopicNames_)
        nextHelpTopics_.push_back(entry->getString("NextHelpTopic" + topic));
    entry->getValues("QuickTip", quickTips_);
}

// ---- factories ----

UIMenu* UISystem::createMenu(const String& className) const
{
    for (const MenuType& type : menuTypes) {
        if (className.compareNoCase(type.name) == 0)
            return type.make();
    }
    // Null tells the caller that the type is unknown; loadMenuText then logs the name and gives up
    // on the file.
    return nullptr;
}

// Returns a new widget that the caller owns, or null for a name that is not in the table.
UIWidget* UISystem::createWidget(const String& typeName) const
{
    for (const WidgetType& type : widgetTypes) {
        if (typeName.compareNoCase(type.name) == 0)
            return type.make();
    }
    return nullptr;
}

// Copies a widget with the copy constructor of its own class, since a copy made through UIWidget
// would keep only the UIWidget part. A dynamic_cast also succeeds for derived classes, so a new
// widget class needs its test ahead of any class it derives from. The caller owns the copy.
UIWidget* UISystem::cloneWidget(const UIWidget* widget) const
{
    if (!widget)
        return nullptr;
    // The first class in this order that the widget is decides; a list
    // button is tested before the button it derives from, and a plain
    // button clones as a plain widget.
    if (auto* w = dynamic_cast<const UIItemSlot*>(widget))
        return new UIItemSlot(*w);
    if (auto* w = dynamic_cast<const UISkillSlot*>(widget))
        return new UISkillSlot(*w);
    if (auto* w = dynamic_cast<const UIUseSlot*>(widget))
        return new UIUseSlot(*w);
    if (auto* w = dynamic_cast<const UISkillSlotIncrease*>(widget))
        return new UISkillSlotIncrease(*w);
    if (auto* w = dynamic_cast<const UISkillSlotDecrease*>(widget))
        return new UISkillSlotDecrease(*w);
    if (auto* w = dynamic_cast<const UIHelp*>(widget))
        return new UIHelp(*w);
    if (auto* w = dynamic_cast<const UIStatusEffectIcons*>(widget))
        return new UIStatusEffectIcons(*w);
    if (auto* w = dynamic_cast<const UIStatBar*>(widget))
        return new UIStatBar(*w);
    if (auto* w = dynamic_cast<const UIStatWidget*>(widget))
        return new UIStatWidget(*w);
    if (auto* w = dynamic_cast<const UIStatValue*>(widget))
        return new UIStatValue(*w);
    if (auto* w = dynamic_cast<const UITextInput*>(widget))
        return new UITextInput(*w);
    if (auto* w = dynamic_cast<const UIList*>(widget))
        return new UIList(*w);
    if (auto* w = dynamic_cast<const UIListButton*>(widget))
        return new UIListButton(*w);
    if (auto* w = dynamic_cast<const UIDropDownMenu*>(widget))
        return new UIDropDownMenu(*w);
    if (auto* w = dynamic_cast<const UIDropDownBox*>(widget))
        return new UIDropDownBox(*w);
    if (auto* w = dynamic_cast<const UITextureList*>(widget))
        return new UITextureList(*w);
    if (auto* w = dynamic_cast<const UIFilePicker*>(widget))
        return new UIFilePicker(*w);
    if (auto* w = dynamic_cast<const UIScrollBar*>(widget))
        return new UIScrollBar(*w);
    if (auto* w = dynamic_cast<const UIText*>(widget))
        return new UIText(*w);
    if (auto* w = dynamic_cast<const UICheckBox*>(widget))
        return new UICheckBox(*w);
    if (auto* w = dynamic_cast<const UISlider*>(widget))
        return new UISlider(*w);
    if (auto* w = dynamic_cast<const UIVirtualKeyInput*>(widget))
        return new UIVirtualKeyInput(*w);
    return new UIWidget(*widget);
}

// ---- menu files ----

UIMenu* UISystem::findMenuByFile(const String& path) const
{
    for (UIMenu* m : menus_) {
        // The match is exact, so the path has to be written as loadMenus builds it, with "UI/" in
        // front.
        if (m->getSourceFile() == path)
            return m;
    }
    return nullptr;
}

// Goes over the text up to three times: once for the menu type, once to fill the new menu, and
// once more to fill the merge target if the file names one.
void UISystem::loadMenuText(const String& path, const char* text, int length, bool reload)
{
    UIMenu* old = reload ? findMenuByFile(path) : nullptr;
    TextParser parser;
    parser.setBuffer(text, length, false);
    // A file that does not begin with MenuType gets the plain menu class. Only the first token is
    // looked at.
    String className = "Menu";
    String first;
    if (parser.readToken(first, true) && first.compareNoCase("MenuType") == 0)
        className = parser.getToken(false);
    // Made before the old menu is touched, so a reload with an unknown type leaves the old menu in
    // place.
    UIMenu* menu = createMenu(className);
    if (!menu) {
        logError("Unknown menu type %s", className.c_str());
        return;
    }
    // The visible state has to be copied first, because deleteMenu frees the old menu.
    if (old) {
        menu->setVisible(old->isVisible());
        deleteMenu(old);
    }
    // From here on the menu is in menus_, so each later exit that drops it goes through
    // deleteMenu.
    menus_.push_back(menu);
    menu->setSourceFile(path);
    // The look at the type has used up tokens. Setting the buffer again lets parse start at the
    // top of the file.
    parser.setBuffer(text, length, false);
    menu->parse(parser);
    // A file that gave no menu a name (damaged, or not a menu file at all)
    // can never be shown: it is dropped, and the log says which file it was.
    if (menu->getName().empty() && !menu->hasMergeWith()) {
        logError("Menu file %s could not be read: it names no menu\n", path.c_str());
        deleteMenu(menu);
        return;
    }
    menu->collectSubMenuTabs();
    // This menu served only to learn the name of its target. The same text is then parsed into the
    // target, which has to be loaded already, and this menu is deleted whether or not a target was
    // found.
    if (menu->hasMergeWith()) {
        UIMenu* target = findMenu(menu->getMergeWith());
        // The menu is itself in menus_ by now, so a file that names its own menu as target could
        // find itself here.
        if (target && target != menu) {
            parser.setBuffer(text, length, false);
            target->parse(parser);
        }
        deleteMenu(menu);
    }
}

// Loads the menu files, either for the first time or again over the menus in use.
void UISystem::loadMenus(bool reload)
{
    Array<String> pushedNames;
    // The stack holds pointers to menus that are about to be deleted, so it is remembered by name.
    // Names are taken from the top down: with A below B the list is B, A, and walking it backwards
    // at the end pushes A and then B.
    if (reload) {
        sideStack_.clear();
        helpTopicButtons_.clear();
        while (!menuStack_.empty()) {
            if (UIMenu* top = menuStack_.top())
                pushedNames.push_back(top->getName());
            popTopMenu();
        }
    }
    Array<String> names;
    if (FileSystem* files = FileSystem::instance())
        files->listFiles("UI", "mnu", names, DirAssets, false, false, true, false);
    // Sorting and reversing gives a fixed descending order, whatever order the files were listed
    // in. It matters for merging, because a target has to be loaded before the file that merges
    // into it.
    std::sort(names.begin(), names.end(), NonCaseStringCompare());
    std::reverse(names.begin(), names.end());
    for (const String& name : names) {
        const String path = "UI/" + name;
        if (reload) {
            UIMenu* old = findMenuByFile(path);
            // Such a menu stays as it is, with its widgets and state, and its file is not read
            // again.
            if (old && !old->isAllowedToReload())
                continue;
        }
        // Owned by this loop: it is freed with delete[] once the menu is parsed, or at once if the
        // text is damaged.
        char* buffer = nullptr;
        int length = 0;
        if (FileSystem* files = FileSystem::instance())
            files->readWholeFile(path, buffer, length, DirAssets);
        if (!buffer) {
            logError("Couldn't load menu %s", path.c_str());
            continue;
        }
        // A damaged menu is left out, as a missing one is. A block cut short
        // keeps what it read, so braces are not counted.
        TextCheckLimits limits;
        limits.braces = false;
        const String damage = findTextDamage(buffer, length, limits);
        // An empty description means that no damage was found.
        if (!damage.empty()) {
            logError("Menu %s is damaged and was not loaded: %s\n", path.c_str(), damage.c_str());
            delete[] buffer;
            continue;
        }
        loadMenuText(path, buffer, length, reload);
        delete[] buffer;
    }
    readHelpTopics();
    // Deleting the old menus has set the kept help pointers to null, so they are looked up after
    // all files are loaded.
    findHelpMenus();
    if (!reload)
        return;
    // The callbacks find the new menus in place, but the menu stack is still empty.
    for (const auto& callback : reloadCallbacks_)
        callback();
    // The player's use hints point at widgets of the menus just replaced.
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        if (PlayerClient* player = client->getPlayer())
            player->clearAllUseHints();
    // The former bottom of the stack goes back first.
    for (auto it = pushedNames.rbegin(); it != pushedNames.rend(); ++it)
        pushMenu(findMenu(*it));
}

// Keeps pointers to the help menus and the bottom help widget. The cast gives null if the widget
// is missing or of another class.
void UISystem::findHelpMenus()
{
    helpBottomMenu_ = findMenu("HelpBottom");
    helpBottomHelp_ = dynamic_cast<UIHelp*>(findWidget("HelpBottom::Help"));
    helpTopMenu_ = findMenu("HelpTop");
    findWidget("HelpTop::Help");
}

// ---- deleting safely ----

void UISystem::forgetWidget(const UIWidget* widget)
{
    if (!widget)
        return;
    // One widget can be held, focused and highlighted at the same time, so each pointer is tested
    // on its own.
    if (heldWidget_ == widget)
        heldWidget_ = nullptr;
    if (repeatWidget_ == widget)
        repeatWidget_ = nullptr;
    if (focusWidget_ == widget)
        focusWidget_ = nullptr;
    if (highlightedWidget_ == widget)
        highlightedWidget_ = nullptr;
    if (helpBottomHelp_ == widget)
        helpBottomHelp_ = nullptr;
    releaseMouseWidget(widget);
    // A widget of another menu may have this one as its parent, so the search covers all menus.
    for (UIMenu* menu : menus_) {
        for (UIWidget* other : menu->getWidgets())
            other->forgetParentWidget(widget);
    }
}

// Each widget of the menu is searched for among the widgets of all menus. With 50 widgets here and
// 2000 in all, that makes 100000 calls, so deleting is not something to do in every frame.
void UISystem::forgetWidgetsOf(const UIMenu* menu)
{
    if (!menu)
        return;
    for (const UIWidget* widget : menu->getWidgets())
        forgetWidget(widget);
}

// Takes the menu out of each list and pointer that the system keeps. The casts are there only
// because the lists hold non-const pointers; the menu itself is not changed.
void UISystem::forgetMenu(const UIMenu* menu)
{
    menus_.remove(const_cast<UIMenu*>(menu));
    sideStack_.remove(const_cast<UIMenu*>(menu));
    helpTopicButtons_.remove(const_cast<UIMenu*>(menu));
    // The stack keeps its order without the menu.
    while (!menuStack_.empty()) {
        // Moving the entries to the scratch stack reverses them, and moving them back restores the
        // order. With A, B, C and C on top, forgetting B puts C and then A on the scratch stack,
        // and A and then C go back. A menu pushed twice loses both places.
        if (menuStack_.top() != menu)
            scratchStack_.push(menuStack_.top());
        menuStack_.pop();
    }
    while (!scratchStack_.empty()) {
        menuStack_.push(scratchStack_.top());
        scratchStack_.pop();
    }
    if (helpBottomMenu_ == menu)
        helpBottomMenu_ = nullptr;
    if (helpTopMenu_ == menu)
        helpTopMenu_ = nullptr;
    for (UIMenu* other : menus_)
        other->forgetSubMenu(menu);
    // The entries are set to null first and removed together afterwards, which also drops any that
    // were null before.
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (orderedMenus_[i] == menu)
            orderedMenus_[i] = nullptr;
    }
    orderedMenus_.erase(std::remove(orderedMenus_.begin(), orderedMenus_.end(), nullptr), orderedMenus_.end());
    fullScreenScratch_.erase(std::remove(fullScreenScratch_.begin(), fullScreenScratch_.end(), menu),
                             fullScreenScratch_.end());
}

// The way to delete a menu that is in use. Both forget steps come before the delete, because they
// read the menu's widget list and compare pointers to living objects. It changes menus_, so it
// must not be called from inside a loop over that list.
void UISystem::deleteMenu(UIMenu* menu)
{
    if (!menu)
        return;
    forgetWidgetsOf(menu);
    forgetMenu(menu);
    delete menu;
}
