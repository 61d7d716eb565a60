/*
 * Owns a set of widgets kept in ascending draw order and passes drawing, updates, input, showing
 * and hiding on to them. Drawing walks the list forward and input walks it backward, so of two
 * overlapping widgets the one painted later is offered the press first. A menu counts as shown
 * through either of two flags, shown and pushed, and a change of either runs onShow() or onHide()
 * with the script's command lines. Sub-menus are not owned: the selected one is drawn, updated and
 * offered mouse presses after the menu's own widgets. Command lines climb the chain of parents and
 * run in the topmost menu.
 */
#include "ui/UIMenu.h"

#include <cmath>
#include <typeinfo>

#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "sound/SoundSystem.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

UISystem* ui()
{
    return UISystem::instance();
}

// A missing or unreadable number counts as false, any number but 0 as true.
bool readFlag(TextParser& parser)
{
    int value = 0;
    return parser.readInt(value, false) && value != 0;
}

Vector2 readVector(TextParser& parser)
{
    float x = 0.0f;
    float y = 0.0f;
    // Each half falls back to 0 by itself, so a bad x does not cost a good y. NaN and infinity are
    // turned away because they would spoil every later position and hit test.
    if (!parser.readFloat(x, false) || !std::isfinite(x))
        x = 0.0f;
    if (!parser.readFloat(y, false) || !std::isfinite(y))
        y = 0.0f;
    return Vector2(x, y);
}

}

UIMenu::~UIMenu()
{
    // The widgets go while the UI system still knows this menu; the menu itself is forgotten after
    // that.
    deleteWidgets();
    if (ui())
        ui()->forgetMenu(this);
}

void UIMenu::deleteWidgets()
{
    // The UI system has to let go of its pointers to these widgets before they are deleted.
    if (ui())
        ui()->forgetWidgetsOf(this);
    // The list is emptied first, so nothing that a deletion asks walks half-deleted widgets.
    LinkedList<UIWidget*> doomed;
    doomed.swap(widgets_);
    // The tabs are plain pointers to widgets from the same list and would dangle after the loop.
    subMenuTabs_.clear();
    for (UIWidget* widget : doomed) {
        // Cut off first, so a widget's destructor finds no menu to call back into.
        widget->setMenu(nullptr);
        delete widget;
    }
}

// ---- drawing and update ----

void UIMenu::draw()
{
    if (!isVisible())
        return;
    // Widgets that draw images and text alone let their images join others
    // of one shader (a bar's slots, frames and keys); any other widget draws
    // after what waits.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    ScreenDrawing* screen = graphics ? graphics->getScreenDrawing() : nullptr;
    for (UIWidget* widget : widgets_) {
        // Set anew for each widget, since one that draws anything else must not join the images
        // before it.
        if (screen)
            screen->setJoining(widget->drawsOnlyImagesAndText());
        widget->draw();
    }
    // Switched off so that whatever draws after this menu does not inherit the setting of its last
    // widget.
    if (screen)
        screen->setJoining(false);
    // Drawn last, so the selected sub-menu lies above this menu's own widgets.
    if (UIMenu* sub = getSelectedSubMenu())
        sub->draw();
}

void UIMenu::addOpaqueCovers(Array<Bounds2>& out) const
{
    // Kinds of menu that draw their own way may leave widgets out.
    if (typeid(*this) != typeid(UIMenu) || !isVisible())
        return;
    // Reused for each widget and read just after getOpaqueCover() returned true. The results are
    // appended to out, which is not cleared, so several menus can share one array.
    Bounds2 area;
    for (const UIWidget* widget : widgets_)
        if (widget->getOpaqueCover(area))
            out.push_back(area);
}

void UIMenu::update(float seconds)
{
    if (!isVisible())
        return;
    for (UIWidget* widget : widgets_)
        widget->update(seconds);
    if (UIMenu* sub = getSelectedSubMenu())
        sub->update(seconds);
    // Asked for again at each update: when another pausing menu closes, its onHide() switches the
    // pause off, and this brings it back while this menu is still visible.
    if (pausesGame_ && ui())
        ui()->setAutoPause(true);
}

// ---- input ----

bool UIMenu::handleKey(int key, bool down, bool repeat)
{
    // alwaysHandleInput_ lets a menu that is not visible receive keys, wheel turns and presses.
    if (!isVisible() && !alwaysHandleInput_)
        return false;
    // The first widget that returns true ends the walk. Keys and the wheel are not passed on to
    // the selected sub-menu; presses are.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        if ((*it)->handleKey(key, down, repeat))
            return true;
    }
    return false;
}

bool UIMenu::handleMouseWheel(bool up)
{
    if (!isVisible() && !alwaysHandleInput_)
        return false;
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        if ((*it)->mouseWheel(up))
            return true;
    }
    return false;
}

bool UIMenu::handleMouseButton(int button, bool down, int x, int y)
{
    if (!isVisible() && !alwaysHandleInput_)
        return false;
    // A click may run a command that changes this menu's widgets (a reload,
    // a bag's template); the walk stops when its list changed under it.
    const size_t count = widgets_.size();
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        if ((*it)->mouseButton(button, down, x, y))
            return true;
        if (widgets_.size() != count)
            return false;
    }
    // Reached when none of this menu's own widgets took the press. The sub-menu applies its own
    // visibility test.
    if (UIMenu* sub = getSelectedSubMenu())
        return sub->handleMouseButton(button, down, x, y);
    return false;
}

UIWidget* UIMenu::getWidgetAt(int x, int y, bool blockingOnly)
{
    // Looks at visibility alone: a hidden menu with alwaysHandleInput_ still takes presses but
    // reports no widget here.
    if (!isVisible())
        return nullptr;
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        UIWidget* w = *it;
        // With blockingOnly set, widgets that do not block the highlight are looked through, and
        // the search goes on below them.
        if (w->isVisible(false) && w->canClick() && w->containsPoint(x, y) && (!blockingOnly || w->blocksHighlight()))
            return w;
    }
    if (UIMenu* sub = getSelectedSubMenu())
        return sub->getWidgetAt(x, y, blockingOnly);
    return nullptr;
}

bool UIMenu::getHighlightInfo(int x, int y, String& text, String& secondText, Vector2& areaPosition, Vector2& areaSize,
                              float& backdropAlpha)
{
    if (!isVisible())
        return false;
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        UIWidget* w = *it;
        // A widget that has nothing to say is passed over, so one beneath it can still supply the
        // text; a list returns false over its own scroll bar, for example.
        if (!w->isUnderPoint(x, y) || !w->showsHighlightInfo() || !w->getHighlightInfo(x, y, text, secondText))
            continue;
        // The area handed back is the widget's protected zone if it has one, otherwise its full
        // bounds.
        if (w->hasHighlightProtectedZone()) {
            areaPosition = w->getHighlightZonePosition();
            areaSize = w->getHighlightZoneSize();
        } else {
            areaPosition = w->getScreenPosition(false);
            areaSize = w->getSize();
        }
        backdropAlpha = w->getHighlightBackgroundAlpha();
        return true;
    }
    if (UIMenu* sub = getSelectedSubMenu())
        return sub->getHighlightInfo(x, y, text, secondText, areaPosition, areaSize, backdropAlpha);
    return false;
}

// ---- visibility ----

bool UIMenu::isVisible() const
{
    // Without a UI system a menu meant for the game stays hidden, whereas the pause test at the
    // end then hides nothing.
    if (inGameOnly_ && !(ui() && ui()->isGameStarted()))
        return false;
    // One flag is enough: a menu both shown and pushed stays visible until both are cleared.
    if (!shown_ && !pushed_)
        return false;
    return !(hideWhenPaused_ && ui() && ui()->isPaused());
}

void UIMenu::setVisible(bool shown, bool noRefresh)
{
    // Asking for the state it already has must not run the show or hide commands a second time.
    if (shown_ == shown)
        return;
    if (shown)
        onShow();
    else
        onHide();
    // Changed after onShow() or onHide(), so the commands they run still see the earlier value of
    // the flag.
    shown_ = shown;
    // The widget under the pointer may have changed with the menu; noRefresh lets the caller leave
    // this step out.
    if (!noRefresh && ui())
        ui()->refreshHighlightedWidget();
}

void UIMenu::setPushed(bool pushed)
{
    if (pushed_ == pushed)
        return;
    if (pushed)
        onShow();
    else
        onHide();
    pushed_ = pushed;
    if (ui())
        ui()->refreshHighlightedWidget();
}

void UIMenu::hide()
{
    // A pushed menu has to leave through the UI system, which keeps the stack. Its shown_ flag is
    // not changed on this path.
    if (pushed_ && ui())
        ui()->removeMenuFromStack(this);
    else
        setVisible(false);
}

void UIMenu::onShow()
{
    // Read before the flag is set, so onShown() and the widgets can tell the first showing from
    // later ones.
    const bool first = !hasBeenShown_;
    hasBeenShown_ = true;
    // The order matters to scripts: start commands can set variables that the widgets read in
    // refreshText(), and end commands run once the widgets are up to date.
    runCommands(showStartCommands_);
    onShown(first);
    for (UIWidget* widget : widgets_)
        widget->refreshText(first);
    runCommands(showEndCommands_);
    if (SoundSystem* sound = SoundSystem::instance())
        sound->playSound(loopSound_, sound->host().getPlayerEntnum(), 0, true, Position3(), 0.0f, 0.0f);
    // Pauses at once instead of waiting for the first update().
    if (pausesGame_ && ui())
        ui()->setAutoPause(true);
    if (stopsLoadingScreen_)
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            graphics->endLoadingScreen();
}

void UIMenu::onHide()
{
    // Hide commands run before the widgets hear of the hiding, so they still find them as they
    // were on screen.
    runCommands(hideCommands_);
    specificProcessHide();
    for (UIWidget* widget : widgets_)
        widget->onMenuHidden();
    if (pausesGame_ && ui())
        ui()->setAutoPause(false);
    // Ends the loop that onShow() started.
    if (SoundSystem* sound = SoundSystem::instance())
        sound->stopSoundResource(loopSound_);
}

// ---- reading ----

void UIMenu::parse(TextParser& parser)
{
    String token;
    while (parser.readToken(token, true)) {
        // Each word is tried as a kind of widget first; the rest are read as the menu's own keys.
        UIWidget* widget = ui() ? ui()->createWidget(token) : nullptr;
        if (widget) {
            // The widget reads its own settings before it joins, because addWidget() sorts by its
            // draw order and addedToMenu() may use its position and size.
            widget->parse(parser);
            addWidget(widget);
        } else {
            parseParm(token, parser);
        }
    }
}

void UIMenu::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("name")) {
        name_ = parser.getToken(false);
    } else if (is("position")) {
        position_ = readVector(parser);
    } else if (is("size")) {
        size_ = readVector(parser);
    } else if (is("alwaysOnTop")) {
        alwaysOnTop_ = readFlag(parser);
    } else if (is("alwaysOnBottom")) {
        alwaysOnBottom_ = readFlag(parser);
    } else if (is("visible")) {
        // Takes effect on the spot: with a true value the show commands and widgets read above
        // this key take part in onShow(), those below it do not.
        setVisible(readFlag(parser));
    } else if (is("addShowCommand") || is("addShowStartCommand")) {
        showStartCommands_.push_back(parser.getToken(false));
    } else if (is("addShowEndCommand")) {
        showEndCommands_.push_back(parser.getToken(false));
    } else if (is("addHideCommand")) {
        hideCommands_.push_back(parser.getToken(false));
    } else if (is("addPlayerChangedCommand")) {
        playerChangedCommands_.push_back(parser.getToken(false));
    } else if (is("addSubMenu")) {
        const String name = parser.getToken(false);
        // The named menu must already be loaded; a null result is ignored by addSubMenu().
        addSubMenu(ui() ? ui()->findMenu(name) : nullptr);
    } else if (is("fullScreen")) {
        fullScreen_ = readFlag(parser);
    } else if (is("subMenu")) {
        subMenu_ = readFlag(parser);
    } else if (is("allowedToReload")) {
        allowedToReload_ = readFlag(parser);
    } else if (is("externalName")) {
        externalName_ = parser.getToken(false);
    } else if (is("inGameOnly")) {
        // This key takes no value; its presence is enough.
        inGameOnly_ = true;
    } else if (is("parent")) {
        const String name = parser.getToken(false);
        UIMenu* parent = ui() ? ui()->findMenu(name) : nullptr;
        // A menu may not route its lines through itself or through a chain back to it.
        for (UIMenu* m = parent; m; m = m->parent_) {
            if (m == this) {
                // If A already has B as its parent and B now names A, the walk from A reaches B,
                // and B is left without a parent.
                parent = nullptr;
                break;
            }
        }
        parent_ = parent;
    } else if (is("alwaysHandleInput")) {
        alwaysHandleInput_ = readFlag(parser);
    } else if (is("pausesGame")) {
        pausesGame_ = readFlag(parser);
    } else if (is("hideWhenPaused")) {
        hideWhenPaused_ = readFlag(parser);
    } else if (is("MenuType")) {
        // The value is read and dropped so that parse() does not take it for the next key.
        parser.getToken(false);
    } else if (is("Music")) {
        music_ = parser.getToken(false);
    } else if (is("loopSound")) {
        loopSound_.loadResource(parser.getToken(false));
    } else if (is("mergeWith")) {
        mergeWith_ = parser.getToken(false);
    } else if (is("StopsLoadingScreen")) {
        stopsLoadingScreen_ = true;
    } else {
        logPrint("Unknown menu parm %s\n", key.c_str());
    }
}

// ---- command routing ----

void UIMenu::runCommands(const Array<String>& lines)
{
    // The topmost parent runs the lines, so a "hide" among a sub-menu's commands closes the whole
    // menu and not just that page.
    if (parent_) {
        parent_->runCommands(lines);
        return;
    }
    // A line may hide or delete nothing of this menu's lists, but it may run
    // a command that adds to them: walk by index.
    for (size_t i = 0; i < lines.size(); ++i)
        processCommand(lines[i]);
}

void UIMenu::processCommand(const String& line)
{
    if (parent_) {
        parent_->processCommand(line);
        return;
    }
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    String name;
    Array<String> args;
    // Split here just to learn the command's name; a line for anyone else is passed on whole, as
    // it was written.
    commands->parseCommandLine(line, name, args, CommandOrigin::Program);
    if (name != "menuCommand") {
        if (ui())
            ui()->executeCommand(line);
        return;
    }
    if (args.empty())
        return;
    const String& sub = args[0];
    if (sub.compareNoCase("selectSubMenu") == 0) {
        // Counts from 0: "menuCommand selectSubMenu 1" opens the second page. Without a number
        // nothing happens.
        if (args.size() > 1)
            selectSubMenu(args[1].toInt());
    } else if (sub.compareNoCase("hide") == 0) {
        hide();
    } else if (sub.compareNoCase("unselectAll") == 0) {
        unselectAll();
    } else if (sub.compareNoCase("saveUserVars") == 0) {
        saveUserVars();
    } else if (sub.compareNoCase("applyUserVars") == 0) {
        applyUserVars();
    } else if (sub.compareNoCase("restoreUserVars") == 0) {
        restoreUserVars();
    } else if (sub.compareNoCase("resetToDefaultUserVars") == 0) {
        resetToDefaultUserVars();
    }
}

// ---- widgets ----

void UIMenu::addWidget(UIWidget* widget)
{
    if (!widget)
        return;
    // Ownership passes to the menu here. The widget must be in the list and know its menu before
    // addedToMenu(), where it may add further widgets, as a list does with its scroll bar.
    insertWidget(widget);
    widget->setMenu(this);
    widget->addedToMenu();
}

void UIMenu::insertWidget(UIWidget* widget)
{
    auto it = widgets_.begin();
    // Stops at the first widget whose order is equal or higher, so a newcomer goes in front of its
    // equals: a new 2 added to 1, 2, 2 lands second, is painted below the older two and is offered
    // input after them.
    while (it != widgets_.end() && (*it)->getDrawOrder() < widget->getDrawOrder())
        ++it;
    widgets_.insert(it, widget);
}

// Needed after a widget's draw order changes, since the list is sorted just at insertion. A widget
// that is not in this menu is ignored.
void UIMenu::resortWidget(UIWidget* widget)
{
    for (auto it = widgets_.begin(); it != widgets_.end(); ++it) {
        if (*it == widget) {
            widgets_.erase(it);
            insertWidget(widget);
            return;
        }
    }
}

void UIMenu::copyWidgetsFrom(const UIMenu* other)
{
    // Copying from itself would delete the source before the first clone.
    if (!other || other == this)
        return;
    deleteWidgets();
    for (const UIWidget* widget : other->widgets_) {
        // Clones go through addWidget(), so each gets this menu and its addedToMenu() call; a
        // widget that cannot be cloned is left out.
        if (UIWidget* copy = ui() ? ui()->cloneWidget(widget) : nullptr)
            addWidget(copy);
    }
}

UIWidget* UIMenu::findWidget(const String& internalName) const
{
    for (UIWidget* widget : widgets_) {
        // If two widgets share a name, the one earlier in draw order is found.
        if (widget->getInternalName() == internalName)
            return widget;
    }
    return nullptr;
}

// Compares addresses without following them, so the pointer asked about may belong to a widget
// that is already gone.
bool UIMenu::ownsWidget(const UIWidget* widget) const
{
    for (const UIWidget* w : widgets_) {
        if (w == widget)
            return true;
    }
    return false;
}

// ---- sub-menus ----

void UIMenu::addSubMenu(UIMenu* menu)
{
    if (!menu)
        return;
    // A menu inside its own chain of parents would draw itself for ever.
    for (UIMenu* m = this; m; m = m->parent_) {
        if (m == menu)
            return;
    }
    subMenus_.push_back(menu);
    // Set before the showing below, so the new sub-menu's show commands already run through this
    // menu.
    menu->parent_ = this;
    // Sub-menus keep their shown flag on; which of them appears is decided by the selection.
    menu->setVisible(true);
}

UIMenu* UIMenu::getSubMenu(int index) const
{
    if (index < 0 || index >= int(subMenus_.size()))
        return nullptr;
    return subMenus_[size_t(index)];
}

void UIMenu::selectSubMenu(int index)
{
    if (index < 0 || index >= int(subMenus_.size()))
        return;
    selectedSubMenu_ = index;
    // Tab and sub-menu are matched by number: tab 0 lights up for sub-menu 0. An index out of
    // range returned earlier and leaves the tabs as they were.
    for (size_t i = 0; i < subMenuTabs_.size(); ++i)
        subMenuTabs_[i]->setSelected(int(i) == index);
}

// Tabs are numbered by their place in draw order, so this must run again after widgets are added,
// removed or resorted. It also goes back to the first sub-menu.
void UIMenu::collectSubMenuTabs()
{
    subMenuTabs_.clear();
    for (UIWidget* widget : widgets_) {
        if (widget->isSubMenuTab())
            subMenuTabs_.push_back(widget);
    }
    selectSubMenu(0);
}

void UIMenu::forgetSubMenu(const UIMenu* menu)
{
    // The index stays put after an erase, because the next entry has moved into that place.
    for (size_t i = 0; i < subMenus_.size();) {
        if (subMenus_[i] == menu)
            subMenus_.erase(subMenus_.begin() + long(i));
        else
            ++i;
    }
    // With three sub-menus and the last selected, removing one leaves index 2 past the end, and
    // the first becomes selected; -1 means none are left.
    if (selectedSubMenu_ >= int(subMenus_.size()))
        selectedSubMenu_ = subMenus_.empty() ? -1 : 0;
    if (parent_ == menu)
        parent_ = nullptr;
}

// ---- other operations ----

void UIMenu::refreshAllWidgets()
{
    // The chain of selected sub-menus, bounded in case files make it a loop.
    UIMenu* menu = this;
    for (int depth = 0; menu && depth < 32; ++depth) {
        for (UIWidget* widget : menu->widgets_)
            widget->refresh();
        menu = menu->getSelectedSubMenu();
    }
}

void UIMenu::unselectAll()
{
    for (UIWidget* widget : widgets_)
        widget->setSelected(false);
}

void UIMenu::saveUserVars()
{
    // Names and values are kept in two arrays matched by index, so both are cleared and filled
    // together.
    savedUserVarNames_.clear();
    savedUserVarValues_.clear();
    for (UIWidget* widget : widgets_) {
        const UserVarHandle& var = widget->getUserVar();
        if (!var.isValid(false))
            continue;
        savedUserVarNames_.push_back(var.getName());
        savedUserVarValues_.push_back(var.getString());
    }
}

void UIMenu::applyUserVars()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    for (size_t i = 0; i < savedUserVarNames_.size(); ++i) {
        UserVar* var = vars->find(savedUserVarNames_[i], String(), false);
        // The widgets' variables already hold the new values; comparing them with the saved ones
        // tells whether one that needs a video restart has changed.
        if (var && var->isVidRestart() && var->getString().compareNoCase(savedUserVarValues_[i]) != 0) {
            processCommand("vidRestart");
            // One restart covers all the changed variables.
            return;
        }
    }
}

void UIMenu::restoreUserVars()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    // Before the first saveUserVars() the arrays are empty, and this changes nothing.
    for (size_t i = 0; i < savedUserVarNames_.size(); ++i)
        vars->setString(savedUserVarNames_[i], savedUserVarValues_[i]);
}

void UIMenu::resetToDefaultUserVars()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    // Touches just the variables named by the last save. The saved values stay, so
    // restoreUserVars() can still undo the reset.
    for (const String& name : savedUserVarNames_) {
        if (UserVar* var = vars->find(name, String(), false))
            var->resetToDefault();
    }
}

void UIMenu::playerClassChanged(int classIndex)
{
    for (UIWidget* widget : widgets_)
        widget->playerClassChanged(classIndex);
}

void UIMenu::playerChanged()
{
    // The script's commands run first, so the widgets see whatever they changed.
    runCommands(playerChangedCommands_);
    for (UIWidget* widget : widgets_)
        widget->playerChanged();
}

bool UIMenu::usingEffects() const
{
    if (!isVisible())
        return false;
    // Asks this menu's own widgets; the selected sub-menu is not included in the answer.
    for (const UIWidget* widget : widgets_) {
        if (widget->usingEffects())
            return true;
    }
    return false;
}
