/*
 * Shows and hides menus by name and keeps two collections of them: menuStack_, which entries leave
 * from the top or by search, and sideStack_, which is laid out in columns. The name calls go
 * through findMenu and change nothing when it gives null. A menu hears of joining or leaving
 * menuStack_ through setPushed, after the stack itself has changed.
 */
#include "ui/UISystem.h"

#include "ui/UIMenu.h"
#include "ui/UIWidget.h"

// ---- showing and hiding by name ----

void UISystem::showMenuByName(const String& name, bool show)
{
    if (UIMenu* menu = findMenu(name))
        menu->setVisible(show);
}

void UISystem::toggleMenuByName(const String& name)
{
    if (UIMenu* menu = findMenu(name))
        menu->setVisible(!menu->isVisible());
}

bool UISystem::isMenuVisibleByName(const String& name) const
{
    UIMenu* menu = findMenu(name);
    return menu && menu->isVisible();
}

// ---- the menu stack ----

void UISystem::pushMenu(UIMenu* menu)
{
    if (!menu)
        return;
    menuStack_.push(menu);
    menu->setPushed(true);
}

void UISystem::pushMenuByName(const String& name)
{
    pushMenu(findMenu(name));
}

void UISystem::popTopMenu()
{
    if (menuStack_.empty())
        return;
    UIMenu* top = menuStack_.top();
    menuStack_.pop();
    // The flag is cleared after the entry leaves, so the hide steps see the stack without it.
    if (top)
        top->setPushed(false);
}

// Parks the entries above the menu in scratchStack_, then puts them back in their old order. With
// C on B on A, removing A parks C and B, then pushes B and C again. Only the occurrence nearest
// the top goes.
void UISystem::removeMenuFromStack(UIMenu* menu)
{
    if (!menu)
        return;
    bool met = false;
    while (!menuStack_.empty()) {
        UIMenu* top = menuStack_.top();
        menuStack_.pop();
        if (top == menu) {
            met = true;
            break;
        }
        scratchStack_.push(top);
    }
    while (!scratchStack_.empty()) {
        menuStack_.push(scratchStack_.top());
        scratchStack_.pop();
    }
    // Told last, when scratchStack_ is empty and the stack whole again, so whatever setPushed sets
    // off can use both.
    if (met)
        menu->setPushed(false);
}

void UISystem::popMenuByName(const String& name)
{
    removeMenuFromStack(findMenu(name));
}

void UISystem::pushPopMenuByName(const String& name)
{
    UIMenu* menu = findMenu(name);
    if (!menu)
        return;
    if (menu->isVisible())
        removeMenuFromStack(menu);
    else
        pushMenu(menu);
}

Array<UIMenu*> UISystem::getMenuStack() const
{
    Stack<UIMenu*> copy = menuStack_;
    Array<UIMenu*> out;
    while (!copy.empty()) {
        // Inserting at the front turns the order round: the bottom entry comes first.
        out.insert(out.begin(), copy.top());
        copy.pop();
    }
    return out;
}

// ---- whole-interface operations ----

void UISystem::hideAllMenus()
{
    // Hiding runs command lines that may change the list: walk a copy.
    const Array<UIMenu*> all(menus_.begin(), menus_.end());
    for (UIMenu* menu : all) {
        // An earlier hide may have removed this menu, so it is looked up before isSubMenu touches
        // it.
        if (std::find(menus_.begin(), menus_.end(), menu) != menus_.end() && !menu->isSubMenu())
            menu->hide();
    }
}

void UISystem::resetToMainMenu()
{
    hideAllMenus();
    heldWidget_ = nullptr;
    showMenuByName("Main", true);
    showMenuByName("Help", true);
}

void UISystem::showGameMenus()
{
    for (const String& name : settings_.gameMenu)
        showMenuByName(name, true);
}

void UISystem::runStartGameCommands()
{
    runCommands(settings_.startGameCommand);
}

// ---- the side stack ----

void UISystem::addSideStackMenu(UIMenu* menu)
{
    if (!menu)
        return;
    sideStack_.push_back(menu);
    arrangeSideStack();
}

void UISystem::removeSideStackMenu(UIMenu* menu)
{
    for (auto it = sideStack_.begin(); it != sideStack_.end(); ++it) {
        if (*it == menu) {
            sideStack_.erase(it);
            break;
        }
    }
    arrangeSideStack();
}

// Fills columns upwards from sideStackStart and starts a new one to the left when a menu would
// cross y 0. With start y 400, space 10 and heights 100, 150 and 200, the first two land at y 300
// and 140; the third would need 130 - 200, so it opens a new column at y 200.
void UISystem::arrangeSideStack()
{
    float x = settings_.sideStackStart.x;
    float y = settings_.sideStackStart.y;
    float w = 0.0f;
    for (UIMenu* menu : sideStack_) {
        const Vector2 size = menu->getSize();
        if (size.y == 0.0f)
            continue;
        if (y - size.y < 0.0f) {
            x -= w + settings_.sideStackSpace.x;
            w = 0.0f;
            y = settings_.sideStackStart.y;
        }
        y -= size.y;
        menu->setPosition(Vector2(x, y));
        y -= settings_.sideStackSpace.y;
        w = std::max(w, size.x);
    }
}

// ---- the carried widget and the busy cursor ----

UIWidget* UISystem::clearHeldWidget(UIWidget* widget)
{
    // Null drops whatever is carried; a widget drops it only if it is the carried one.
    if (!widget || widget == heldWidget_)
        heldWidget_ = nullptr;
    return widget;
}

void UISystem::setBusy(bool drawLoadingScreen)
{
    if (drawLoadingScreen && environment_.drawLoadingScreen)
        environment_.drawLoadingScreen();
    if (environment_.setCursor)
        environment_.setCursor(CursorBusy, false);
}

bool UISystem::isBusy() const
{
    return environment_.getCursor && environment_.getCursor() == CursorBusy;
}
