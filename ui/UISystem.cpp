/*
 * Puts the menus in order and passes frames, input events and tooltip questions through them.
 * getVisibleMenusInOrder lists the menus front to back: input and tooltip questions go down the
 * list until one menu answers, while drawing walks it backwards so that the front menu ends on
 * top. Many methods write that list into the shared member orderedMenus_, so a nested call can
 * refill it in the middle of a loop. The single instance comes from create and is set up by
 * registerCommands. Mouse, clock and game state arrive through the callbacks in environment_, each
 * tested before use.
 */
#include "ui/UISystem.h"

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/DebugSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"
#include "sound/SoundSystem.h"
#include "ui/MiniMap.h"
#include "ui/UIHelp.h"
#include "ui/UIMenu.h"
#include "ui/UIWidget.h"
#include "ui/WorldMap.h"

UISystem* UISystem::instance_ = nullptr;

namespace {

constexpr float standardAspect = 1.3333334f;

// Falls back to the log when there is no debug system. The text goes through "%s", so a percent
// sign in a menu name is not read as a format.
void printConsoleError(const String& text)
{
    if (DebugSystem* debug = DebugSystem::instance())
        debug->printError(text);
    else
        logPrint("%s", text.c_str());
}

}

// ---- life cycle ----

UISystem::UISystem()
{
    // The name tables fill on first use; touching them here keeps that out of the frame.
    uiConditionNames();
    uiEntityNames();
    uiColorSourceNames();
    uiModeNames();
    uiTextSourceNames();
}

UISystem::~UISystem()
{
    // These may point at widgets inside the menus deleted below, so they are dropped first.
    heldWidget_ = nullptr;
    repeatWidget_ = nullptr;
    // Each menu leaves the list before it is deleted, so whatever its destructor asks of this
    // object never meets the dying menu in menus_.
    while (!menus_.empty()) {
        UIMenu* menu = menus_.front();
        menus_.pop_front();
        delete menu;
    }
}

void UISystem::create()
{
    // A second call keeps the existing instance and its menus.
    if (!instance_)
        instance_ = new UISystem();
}

void UISystem::destroy()
{
    UISystem* system = instance_;
    // Menus deleted by the destructor still ask the instance to forget them.
    delete system;
    instance_ = nullptr;
}

void UISystem::registerCommands()
{
    // While this is false, refreshHighlightedWidget does nothing, so loading menus cannot start a
    // widget search over a half-built list.
    initialised_ = false;
    readSettings();
    loadMenus(false);
    bindUserVars();
    resetToMainMenu();
    registerConsoleCommands();
    if (const GameRules* rules = GameRules::instance())
        newHelpTopicSound_.loadResource(rules->getString("SoundNameNewHelpTopic"));
    initialised_ = true;
}

// bindUserVars and registerConsoleCommands are in UICommands.cpp.

// ---- environment ----

void UISystem::getMousePosition(int& x, int& y) const
{
    // Without a mouse callback the caller gets the point 0, 0 rather than unset values.
    x = 0;
    y = 0;
    if (environment_.mousePosition)
        environment_.mousePosition(x, y);
}

bool UISystem::isGameStarted() const
{
    return environment_.isGameStarted && environment_.isGameStarted();
}

bool UISystem::isPaused() const
{
    return environment_.isPaused && environment_.isPaused();
}

void UISystem::setAutoPause(bool paused)
{
    if (environment_.setAutoPause)
        environment_.setAutoPause(paused);
}

double UISystem::getRunningSeconds() const
{
    return environment_.runningSeconds ? environment_.runningSeconds() : 0.0;
}

bool UISystem::getDrawUI() const
{
    // The interface counts as drawn until the variable is bound; the hardware cursor below has the
    // opposite default, off.
    return !drawUIVar_.isValid(false) || drawUIVar_.getBool();
}

bool UISystem::getUseHardwareCursor() const
{
    return hardwareCursorVar_.isValid(false) && hardwareCursorVar_.getInt() != 0;
}

bool UISystem::isWidescreenCentered() const
{
    if (!centerWidescreenVar_.isValid(false) || !centerWidescreenVar_.getBool() || !environment_.screenAspect)
        return false;
    // Strictly wider than 4:3: an aspect of 1.78 is centred, 1.25 is not.
    return environment_.screenAspect() > standardAspect;
}

// ---- input order ----

void UISystem::getVisibleMenusInOrder(bool stopAtFullScreen, bool includeAlwaysHandleInput, Array<UIMenu*>& out)
{
    // Four groups follow, front to back: always-on-top menus, the menu stack from its top,
    // ordinary menus, always-on-bottom menus. Pushed menus come only from the stack, so none is
    // listed twice, and sub menus are left out of the other three groups.
    out.clear();
    auto qualifies = [includeAlwaysHandleInput](const UIMenu* m) {
        return m->isVisible() || (includeAlwaysHandleInput && m->handlesInputAlways());
    };
    for (UIMenu* m : menus_) {
        if (!m->isPushed() && !m->isSubMenu() && m->isAlwaysOnTop() && qualifies(m))
            out.push_back(m);
    }
    bool stopped = false;
    // The stack is read by popping, with each menu parked in scratchStack_. Menus A, B, C, bottom
    // first, are listed as C, B, A. Stacked menus are listed without the visibility test.
    while (!menuStack_.empty()) {
        UIMenu* m = menuStack_.top();
        menuStack_.pop();
        scratchStack_.push(m);
        out.push_back(m);
        if (stopAtFullScreen && m->isVisible() && m->isFullScreen()) {
            stopped = true;
            break;
        }
    }
    // Pouring the parked menus back reverses them a second time, which restores the old order.
    // After an early stop only the popped ones return, on top of those never touched.
    while (!scratchStack_.empty()) {
        menuStack_.push(scratchStack_.top());
        scratchStack_.pop();
    }
    if (stopped)
        return;
    for (UIMenu* m : menus_) {
        if (m->isPushed() || m->isSubMenu() || m->isAlwaysOnTop() || m->isAlwaysOnBottom() || !qualifies(m))
            continue;
        out.push_back(m);
        // Ends this group only; the always-on-bottom menus still follow, whereas a full-screen
        // menu in the stack ends the whole list.
        if (stopAtFullScreen && m->isVisible() && m->isFullScreen())
            break;
    }
    for (UIMenu* m : menus_) {
        if (!m->isPushed() && !m->isSubMenu() && m->isAlwaysOnBottom() && qualifies(m))
            out.push_back(m);
    }
}

// ---- frame ----

void UISystem::drawHelpBottom(float seconds)
{
    if (!helpBottomMenu_)
        return;
    // Visible just for this update and draw. Hidden again afterwards, the menu stays out of lists
    // that ask for visible menus, which is why handleMouseButton hands presses to helpBottomHelp_
    // itself.
    helpBottomMenu_->setVisible(true, true);
    helpBottomMenu_->update(seconds);
    helpBottomMenu_->draw();
    helpBottomMenu_->setVisible(false, true);
}

void UISystem::drawHelpTop(float seconds)
{
    if (!helpTopMenu_)
        return;
    // The same show, draw and hide steps as for the bottom help, but run after updateAndDraw, so
    // this one lies over the menus.
    helpTopMenu_->setVisible(true, true);
    helpTopMenu_->update(seconds);
    helpTopMenu_->draw();
    helpTopMenu_->setVisible(false, true);
}

void UISystem::update(float seconds)
{
    getVisibleMenusInOrder(true, false, orderedMenus_);
    // This search refills orderedMenus_ with the input order, which can include hidden menus that
    // always take input; the list must be built again before the updates.
    UIWidget* under = getWidgetUnderMouse(false);
    if (under != highlightedWidget_) {
        if (under)
            under->playHoverSound();
        highlightedWidget_ = under;
    }
    // The list may be refilled by what an update runs: walk by index.
    getVisibleMenusInOrder(true, false, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i)
        orderedMenus_[i]->update(seconds);
    if (!repeatWidget_)
        return;
    repeatTimer_ += seconds;
    // The first repeat waits longer or shorter than the later ones by its own setting. With
    // settings of 0.5 and 0.1, a held button repeats at about 0.5, 0.6 and 0.7 seconds.
    const float threshold = repeatCount_ == 0 ? settings_.mouseFirstRepeatTime : settings_.mouseOtherRepeatTime;
    if (repeatTimer_ > threshold) {
        // Counter and timer are settled before the click, because the click may call
        // setRepeatingWidget or clearRepeatingWidget. Changing them afterwards would disturb a
        // repeat that has just begun for another widget.
        UIWidget* widget = repeatWidget_;
        ++repeatCount_;
        // Subtracting instead of zeroing keeps the overshoot: 0.52 against 0.5 leaves 0.02 towards
        // the next repeat. At most one click runs per update.
        repeatTimer_ -= threshold;
        widget->simulateClick(repeatButton_, true);
    }
}

void UISystem::updateAndDraw(float seconds)
{
    update(seconds);
    // Built again because the updates and the repeated click may have shown or hidden menus.
    // Updates run even when the interface is not drawn.
    getVisibleMenusInOrder(true, false, orderedMenus_);
    if (!getDrawUI())
        return;
    const size_t count = orderedMenus_.size();
    for (size_t i = count; i > 0; --i) {
        // A draw may refill the list with fewer menus, so the index is tested against the present
        // size, not the count taken at the start.
        if (i - 1 < orderedMenus_.size())
            orderedMenus_[i - 1]->draw();
    }
}

void UISystem::getOpaqueCovers(Array<Bounds2>& out)
{
    out.clear();
    // A repeating click may run a line that hides a menu before the draw.
    if (!getDrawUI() || repeatWidget_)
        return;
    // The menus updateAndDraw will draw, as it finds them.
    getVisibleMenusInOrder(true, false, coverScratch_);
    // coverScratch_ is a list of its own, so this question leaves orderedMenus_ untouched.
    for (const UIMenu* menu : coverScratch_)
        menu->addOpaqueCovers(out);
}

void UISystem::drawHeldWidget()
{
    int mx = 0;
    int my = 0;
    getMousePosition(mx, my);
    if (heldWidget_) {
        UIWidget* held = heldWidget_;
        const Vector2 position = held->getPosition();
        UIMenu* menu = held->getMenu();
        const Vector2 size = held->getSize();
        // Centres the widget on the mouse: a 32 by 32 widget with the mouse at 200, 100 is placed
        // at 184, 84. Its position and menu are put back after the draw, so carrying it does not
        // alter its place in the layout.
        held->setPosition(Vector2(float(mx) - size.x * 0.5f, float(my) - size.y * 0.5f));
        held->setMenu(nullptr);
        held->setDrawingAsHeld(true);
        held->draw();
        held->setPosition(position);
        held->setMenu(menu);
        held->setDrawingAsHeld(false);
        if (environment_.setCursor)
            environment_.setCursor(CursorCarried, true);
        return;
    }
    const int kind = getCursorKind();
    if (environment_.setCursor)
        environment_.setCursor(kind, true);
    // The software cursor: the graphics system decides whether the platform shows it.
    if (environment_.drawCursorImage) {
        // The kind is read back from the graphics system where possible, so the image follows what
        // that system reports and not just the request above.
        const int shown = environment_.getCursor ? environment_.getCursor() : kind;
        // The talk cursor is drawn 16 units up and left of the mouse; the other kinds start at the
        // mouse point itself.
        if (shown == 6)
            environment_.drawCursorImage(shown, mx - 16, my - 16);
        else
            environment_.drawCursorImage(shown, mx, my);
    }
}

int UISystem::getCursorKind()
{
    PointerState state;
    state.carrying = heldWidget_ != nullptr;
    // A label under the mouse comes before the hovered object.
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    EntityClient* pointed = helpBottomHelp_ ? helpBottomHelp_->getLabelEntityUnderMouse() : nullptr;
    if (!pointed && client)
        pointed = client->getHoverEntity();
    state.interaction = getPointedInteraction(pointed);
    if (const WorldMap* map = WorldMap::instance(); map && map->isOpen()) {
        state.worldMapOpen = true;
        state.worldMapGrab = map->isDragging();
    }
    if (const GameClient* game = GameClient::instance()) {
        state.repairMode = game->isRepairItemMode();
        state.throwPending = game->isThrowPending();
        state.fillPending = game->isFillPending();
    }
    // The widget search is run only when its answer can matter: in the other states
    // chooseCursorKind returns before it reads overInterface.
    if (!state.carrying && !state.worldMapOpen && !state.repairMode && !state.throwPending && !state.fillPending)
        state.overInterface = getWidgetUnderMouse(false) != nullptr || isFullScreenMenuShown();
    return chooseCursorKind(state);
}

int UISystem::chooseCursorKind(const PointerState& state)
{
    // The order of the tests is the priority. In repair mode over an entity of type 2 the cursor
    // is CursorRepair, not CursorAttack.
    if (state.carrying)
        return CursorCarried;
    if (state.worldMapOpen)
        return state.worldMapGrab ? CursorGrabbed : CursorNormal;
    if (state.repairMode)
        return CursorRepair;
    if (state.throwPending)
        return CursorThrow;
    if (state.fillPending)
        return CursorFill;
    if (state.overInterface)
        return CursorNormal;
    // Types that no test below names, such as 0, 16 and 17, end at the normal cursor.
    const int type = state.interaction;
    if (type == 2)
        return CursorAttack;
    if (type == 10 || type == 11 || type == 23)
        return CursorLoot;
    if ((type >= 12 && type <= 15) || (type >= 18 && type <= 21))
        return CursorUse;
    if ((type >= 5 && type <= 9) || type == 22 || (type >= 24 && type <= 29))
        return CursorTalk;
    return CursorNormal;
}

int UISystem::getPointedInteraction(const EntityClient* entity)
{
    if (!entity || entity->isSecret || !entity->isInLineOfSight())
        return 0;
    // The kind the click acts on, so that the pointer promises what a click does.
    return PlayerClient::getInteractionKind(entity, true, false);
}

// ---- input ----

bool UISystem::handleKey(int key, bool down, bool repeat)
{
    // Escape cancels one pending action per event, the throw before the fill, and the menus do not
    // see that event.
    if (key == KeyEscape) {
        if (GameClient* game = GameClient::instance()) {
            if (game->isThrowPending()) {
                game->cancelThrow();
                return true;
            }
            if (game->isFillPending()) {
                game->cancelFill();
                return true;
            }
        }
    }
    getVisibleMenusInOrder(true, true, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (orderedMenus_[i]->handleKey(key, down, repeat))
            return true;
    }
    return false;
}

bool UISystem::handleMouseButton(int button, bool down, int x, int y)
{
    // Read before anything handles the press: a press that finds a special mode ends it, while a
    // mode the press itself switches on from Normal stays.
    const bool pressInMode = down && uiMode_ != UIMode::Normal;
    getVisibleMenusInOrder(true, true, orderedMenus_);
    bool used = false;
    bool fullScreenSeen = false;
    // A carried widget is offered to the widget under the mouse before any menu sees the press.
    if (down && heldWidget_)
        used = heldWidget_->dropOnWidget(getWidgetUnderMouse(false));
    if (!used) {
        // The search and the attempted drop may have changed the list or the menus, so it is built
        // afresh.
        getVisibleMenusInOrder(true, true, orderedMenus_);
        for (size_t i = 0; i < orderedMenus_.size(); ++i) {
            UIMenu* m = orderedMenus_[i];
            if (m->isVisible() && m->isFullScreen())
                fullScreenSeen = true;
            if (m->handleMouseButton(button, down, x, y)) {
                used = true;
                break;
            }
        }
        // The help menus take no input; a press on an object's label goes to the bottom help.
        if (!used && !fullScreenSeen && !heldWidget_ && helpBottomHelp_)
            used = helpBottomHelp_->mouseButton(button, down, x, y);
        // A press that neither a menu nor the bottom help took drops the carried widget outside
        // the interface, unless a full-screen menu was passed on the way. It counts as used, so
        // the caller does not also act on it.
        if (!used && !fullScreenSeen && down && heldWidget_) {
            heldWidget_->dropHeld();
            used = true;
        }
    }
    if (pressInMode)
        uiMode_ = UIMode::Normal;
    return used;
}

bool UISystem::handleMouseWheel(bool up)
{
    getVisibleMenusInOrder(true, true, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (orderedMenus_[i]->handleMouseWheel(up))
            return true;
    }
    return false;
}

// ---- queries ----

UIWidget* UISystem::getWidgetUnderMouse(bool mustBlockHighlight)
{
    int mx = 0;
    int my = 0;
    getMousePosition(mx, my);
    // The first menu with a widget at the point wins. Callers that are using orderedMenus_ must
    // build it again after this call.
    getVisibleMenusInOrder(true, true, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (UIWidget* w = orderedMenus_[i]->getWidgetAt(mx, my, mustBlockHighlight))
            return w;
    }
    return nullptr;
}

void UISystem::refreshHighlightedWidget()
{
    // Unlike update, this changes the highlight without playing the hover sound.
    if (initialised_)
        highlightedWidget_ = getWidgetUnderMouse(false);
}

// The first source with an answer wins: an open world map, then the menus, then the entity under
// the pointer, then the mini map. Entity and map marker answers leave backdropAlpha as the caller
// set it.
bool UISystem::getHighlightInfo(String& text, String& secondText, Vector2& areaPosition, Vector2& areaSize,
                                float& backdropAlpha)
{
    text.clear();
    secondText.clear();
    // An open world map answers alone: its marker, else its own widgets.
    const WorldMap* worldMap = WorldMap::instance();
    if (worldMap && worldMap->isOpen()) {
        float scale = 1.0f;
        if (worldMap->getHighlightInfo(text, areaPosition, areaSize, scale))
            return true;
        int mx = 0, my = 0;
        getMousePosition(mx, my);
        UIMenu* window = findMenu("WorldMap");
        return window && window->getHighlightInfo(mx, my, text, secondText, areaPosition, areaSize, backdropAlpha);
    }
    int mx = 0;
    int my = 0;
    getMousePosition(mx, my);
    getVisibleMenusInOrder(true, false, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (orderedMenus_[i]->getHighlightInfo(mx, my, text, secondText, areaPosition, areaSize, backdropAlpha))
            return true;
    }
    // A widget that blocks highlights ends the search here, so objects behind the interface get no
    // tooltip.
    if (getWidgetUnderMouse(true))
        return false;
    // The entity under the pointer, when the player can see it.
    ClientFrontEnd* client = ClientFrontEnd::instance();
    const EntityClient* hovered = client ? client->getHoverEntity() : nullptr;
    if (!hovered || hovered->isSecret || !hovered->isInLineOfSight()) {
        // The mini map's marker under the pointer, when no entity answers.
        float scale = 1.0f;
        const MiniMap* miniMap = MiniMap::instance();
        return miniMap && miniMap->getHighlightInfo(text, areaPosition, areaSize, scale);
    }
    const PlayerClient* player = client->getPlayer();
    constexpr float detailDistance = 150.0f;
    // The limit itself is outside: 149 counts as near, 150 does not.
    const bool near = player && player->distanceTo(hovered, false) < detailDistance;
    // Built into the caller's text: the tooltip is asked for every frame.
    hovered->getHoverText(text, false, true, true, near);
    if (hovered->isStash) {
        // A stash gets a 32 by 32 area that starts 64 units above its screen point: 300, 200 gives
        // 300, 136. Other entities report an empty area at 0, 0.
        const Vector2 at = client->worldToScreen(hovered->position, true, false);
        areaPosition = Vector2(at.x, at.y - 64.0f);
        areaSize = Vector2(32.0f, 32.0f);
    } else {
        areaPosition = Vector2(0.0f, 0.0f);
        areaSize = Vector2(0.0f, 0.0f);
    }
    return !text.empty();
}

bool UISystem::isFullScreenMenuShown()
{
    // Uses its own scratch list, so a loop over orderedMenus_ may ask this without losing its
    // place.
    getVisibleMenusInOrder(true, false, fullScreenScratch_);
    for (UIMenu* m : fullScreenScratch_) {
        if (m->isVisible() && m->isFullScreen())
            return true;
    }
    return false;
}

bool UISystem::hasFullScreenMenu() const
{
    // Looks through the owned menus directly, sub menus included, and fills no list, which lets
    // the method be const.
    for (const UIMenu* m : menus_) {
        if (m->isVisible() && m->isFullScreen())
            return true;
    }
    return false;
}

bool UISystem::menusUsingEffects()
{
    getVisibleMenusInOrder(true, false, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (orderedMenus_[i]->usingEffects())
            return true;
    }
    return false;
}

const String& UISystem::getMenuMusic()
{
    // Static because the method returns a reference, which must outlive the call. Otherwise the
    // frontmost listed menu with music decides.
    static const String none;
    getVisibleMenusInOrder(true, false, orderedMenus_);
    for (size_t i = 0; i < orderedMenus_.size(); ++i) {
        if (!orderedMenus_[i]->getMusic().empty())
            return orderedMenus_[i]->getMusic();
    }
    return none;
}

bool UISystem::isBlinkOn(float period) const
{
    // Written as a negated comparison so that NaN is refused along with zero and negative periods,
    // before the division.
    if (!(period > 0.0f))
        return false;
    const double t = getRunningSeconds();
    // The period is the length of one phase, not of a full cycle. With 0.5, time 0.2 gives 0 and
    // is on, 0.7 gives 1 and is off, 1.2 gives 2 and is on. Without a clock the time stays 0 and
    // the phase stays on.
    return int64_t(std::floor(t / double(period))) % 2 == 0;
}

String UISystem::getBlinkingCursor() const
{
    return isBlinkOn(0.5f) ? "_" : "";
}

bool UISystem::isDoubleClick(const Time& now, const Time& lastClick) const
{
    // A gap exactly as long as doubleClickTime_ no longer counts.
    return doubleClickTime_ > now - lastClick;
}

void UISystem::setRepeatingWidget(UIWidget* widget, int button)
{
    // Naming the same widget again keeps its running timer, count and button; otherwise repeated
    // calls would hold the first repeat off.
    if (widget == repeatWidget_)
        return;
    repeatTimer_ = 0.0f;
    repeatCount_ = 0;
    repeatWidget_ = widget;
    repeatButton_ = button;
}

void UISystem::clearRepeatingWidget(UIWidget* widget)
{
    // Only the widget that is repeating can stop the repeat; a call for another one changes
    // nothing.
    if (widget == repeatWidget_)
        repeatWidget_ = nullptr;
}

bool UISystem::isShowItemsKeyDown() const
{
    return helpBottomHelp_ && helpBottomHelp_->isShowItemsKeyDown();
}

void UISystem::executeCommand(const String& line)
{
    // Menus and widgets run program lines: menu-only commands allowed.
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand(line, CommandOrigin::Program);
}

void UISystem::runCommands(const Array<String>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        executeCommand(lines[i]);
}

UIMenu* UISystem::findMenu(const String& name) const
{
    for (UIMenu* m : menus_) {
        if (m->getName() == name)
            return m;
    }
    return nullptr;
}

UIWidget* UISystem::findWidgetInMenu(const String& menuName, const String& widgetName) const
{
    UIMenu* menu = findMenu(menuName);
    if (!menu) {
        printConsoleError(formatString("Could not find menu %s\n", menuName.c_str()));
        return nullptr;
    }
    UIWidget* widget = menu->findWidget(widgetName);
    if (!widget)
        printConsoleError(formatString("Could not find widget %s\n", widgetName.c_str()));
    return widget;
}

UIWidget* UISystem::findWidget(const String& path) const
{
    const int split = path.find("::");
    // "Main::Play" names widget "Play" in menu "Main". Without the separator the whole path is the
    // menu name and the widget name is empty.
    if (split < 0)
        return findWidgetInMenu(path, String());
    return findWidgetInMenu(path.substr(0, size_t(split)), path.substr(size_t(split) + 2));
}

void UISystem::playerChanged()
{
    // Goes to every owned menu, hidden ones too, so none shows old player data when it is opened
    // later.
    for (UIMenu* m : menus_)
        m->playerChanged();
}

void UISystem::playerClassChanged(int value)
{
    for (UIMenu* m : menus_)
        m->playerClassChanged(value);
}
