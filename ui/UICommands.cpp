// The interface's console commands, its info proc and its user variables.
// Menus and widgets run their lines as program lines, so the menu-only
// commands here run from them and from the program, never from a typed line
// or a key binding; none is on a peer's allow list, so no remote line runs
// any of them.

#include "ui/UISystem.h"

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "items/InventoryBase.h"
#include "rules/GameRules.h"
#include "sound/SoundSystem.h"
#include "ui/UIItemSlot.h"
#include "ui/UIMenu.h"
#include "ui/UIUseSlot.h"
#include "ui/UIWidget.h"
#include "world/World.h"

namespace {

// The local player's selected target (the last one too), null without either.
EntityClient* selectedEntity()
{
    PlayerClient* player = localPlayer();
    return player ? player->getTargetEntity(true) : nullptr;
}

// A null entity or one without an entry gives an empty string, so callers can pass localPlayer()
// or selectedEntity() straight in.
String entryText(const EntityClient* entity, const char* key)
{
    const DatabaseEntry* entry = entity ? entity->getEntry() : nullptr;
    return entry ? entry->getString(key) : String();
}

int userVarInt(const String& name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getInt(name) : 0;
}

// The character level the level methods scale by.
int parsedCharacterLevel(const String& method)
{
    PlayerClient* player = localPlayer();
    // A live player's level wins; the user variable stands in only while there is no local player,
    // so the level methods also work from menus shown without one.
    int level = player ? player->getStat(CharacterStat::Level) : userVarInt("ParsedCharacterLevel");
    if (method.compareNoCase("ParsedCharacterLevelModified") == 0)
        if (const GameRules* rules = GameRules::instance())
            level += int(rules->ParsedCharacterLevelShift);
    return level;
}

// parsedCharacterLevel treats a name it does not know as the plain level, so callers use this test
// first to turn other names away. ParsedCharacterLevelNewMin is not accepted here;
// calculateUserVar checks for it separately.
bool isLevelMethod(const String& method)
{
    return method.compareNoCase("ParsedCharacterLevel") == 0 ||
           method.compareNoCase("ParsedCharacterLevelModified") == 0;
}

// The arguments from first on, each after one space.
String joinFrom(const Array<String>& args, size_t first)
{
    String out;
    // With the arguments "list", "scroll", "2" and first at 1 the result is "scroll 2". A first
    // past the end gives an empty string.
    for (size_t i = first; i < args.size(); ++i) {
        if (i > first)
            out += " ";
        out += args[i];
    }
    return out;
}

// A covenant name as part of a folder: the characters a file name may not hold are dropped.
String cleanFolderName(const String& name)
{
    String out;
    for (char c : name) {
        // find answers a negative number when the character is not in the set. Both slashes and
        // the dot are in it, so the result stays a single folder name: "Sun/Moon." becomes
        // "SunMoon".
        if (String("./\\?*<>:\"|").find(String(1, c)) < 0)
            out += c;
    }
    return out;
}

// Each entry pairs a text key with its place in the list, written as text. The place is the number
// that stands for the action, so reordering the names would change what an already stored number
// means.
void mouseWheelActions(Array<Info>& list)
{
    static const char* const names[] = {"$$MouseWheelActionZoom$$", "$$MouseWheelActionScrollEnemy$$",
                                        "$$MouseWheelActionScrollSkills$$", "$$MouseWheelActionScrollEnemyInSight$$"};
    for (int i = 0; i < 4; ++i) {
        Info info;
        info.text = names[i];
        info.value.assignFormat("%d", i);
        list.push_back(info);
    }
}

}

// ---- user variables ----

void UISystem::bindUserVars()
{
    // The values are given as text, numbers included. The getters below test their handle with
    // isValid(false) and fall back to false or 0 when it is not valid, whatever text is given
    // here.
    UIUserVars& v = userVars_;
    v.inGameHealthBars.bind("ui_inGameHealthBars", "1");
    v.playerHealthBar.bind("ui_playerHealthBar", "0");
    v.showPlayerNames.bind("ui_showPlayerNames", "1");
    hardwareCursorVar_.bind("ui_hardwareCursor", "1");
    drawUIVar_.bind("drawUI", "1");
    v.showSimpleTips.bind("ui_showSimpleTips", "1");
    v.constrainMouse.bind("ui_constrainMouse", "0");
    v.showDamageNumbers.bind("ui_showDamageNumbers", "1");
    v.showXpNumbers.bind("ui_showXpNumbers", "1");
    v.hideNumbersDuringRaids.bind("ui_hideNumbersDuringRaids", "0");
    v.showUseHints.bind("ui_showUseHints", "1");
    v.maxTextEventsShown.bind("ui_maxTextEventsShown", "10");
    v.autoAttack.bind("ui_autoAttack", "1");
    v.disablePartyMemberDialog.bind("ui_disablePartyMemberDialog", "0");
    v.canClickOnPets.bind("ui_canClickOnPets", "1");
    v.useShowItemsToggle.bind("ui_useShowItemsToggle", "0");
    v.useStayStillToggle.bind("ui_useStayStillToggle", "0");
    v.mouseWheelAction.bind("ui_mouseWheelAction", "0");
    v.pickupItemsOnlyByText.bind("ui_pickupItemsOnlyByText", "0");
    centerWidescreenVar_.bind("ui_centerWidescreenUI", "0");
    v.hideCrappyItems.bind("ui_hideCrappyItems", "0");
    v.toolTipDelay.bind("ui_toolTipDelay", "0.0");
}

namespace {

// A handle that is not valid counts as off, even for a variable bound with "1".
bool flag(const UserVarHandle& var)
{
    return var.isValid(false) && var.getBool();
}

}

// This getter and the plain ones after it, down to getHideCrappyItems, read the variable on each
// call. Nothing is cached here, so a changed setting counts from the next call on.
bool UISystem::getShowInGameHealthBars() const
{
    return flag(userVars_.inGameHealthBars);
}
bool UISystem::getShowPlayerHealthBar() const
{
    return flag(userVars_.playerHealthBar);
}
bool UISystem::getShowPlayerNames() const
{
    return flag(userVars_.showPlayerNames);
}
bool UISystem::getShowSimpleTips() const
{
    return flag(userVars_.showSimpleTips);
}
bool UISystem::getConstrainMouse() const
{
    return flag(userVars_.constrainMouse);
}
bool UISystem::getShowUseHints() const
{
    return flag(userVars_.showUseHints);
}
bool UISystem::getDisablePartyMemberDialog() const
{
    return flag(userVars_.disablePartyMemberDialog);
}
bool UISystem::getCanClickOnPets() const
{
    return flag(userVars_.canClickOnPets);
}
bool UISystem::getUseShowItemsToggle() const
{
    return flag(userVars_.useShowItemsToggle);
}
bool UISystem::getUseStayStillToggle() const
{
    return flag(userVars_.useStayStillToggle);
}
bool UISystem::getPickupItemsOnlyByText() const
{
    return flag(userVars_.pickupItemsOnlyByText);
}
bool UISystem::getHideCrappyItems() const
{
    return flag(userVars_.hideCrappyItems);
}

int UISystem::getMaxTextEventsShown() const
{
    // The fallback is 0, not the "10" the variable is bound with.
    return userVars_.maxTextEventsShown.isValid(false) ? userVars_.maxTextEventsShown.getInt() : 0;
}

int UISystem::getMouseWheelAction() const
{
    // The number is a place in the list that mouseWheelActions builds; the fallback 0 is its first
    // entry, the zoom action.
    return userVars_.mouseWheelAction.isValid(false) ? userVars_.mouseWheelAction.getInt() : 0;
}

float UISystem::getToolTipDelay() const
{
    return userVars_.toolTipDelay.isValid(false) ? userVars_.toolTipDelay.getFloat() : 0.0f;
}

// While the player's covenant raids or is raided, numbers may be hidden.
static bool hiddenDuringRaid(const UserVarHandle& hide)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* covenant = front ? front->getPlayerCovenant() : nullptr;
    // Hiding needs all of it: a front end, a covenant that raids or is raided, and the variable
    // switched on. If one is missing the numbers stay as their own setting says.
    return covenant && (covenant->beingRaided || covenant->raiding) && hide.isValid(false) && hide.getBool();
}

bool UISystem::getShowDamageNumbers() const
{
    // The raid only masks the setting and does not change it: with both variables at "1" the
    // numbers vanish while a raid flag is set and return once it clears.
    return flag(userVars_.showDamageNumbers) && !hiddenDuringRaid(userVars_.hideNumbersDuringRaids);
}

bool UISystem::getShowXpNumbers() const
{
    // Shares the one raid variable with the damage numbers, so the two kinds cannot be hidden
    // separately during a raid.
    return flag(userVars_.showXpNumbers) && !hiddenDuringRaid(userVars_.hideNumbersDuringRaids);
}

bool UISystem::getAutoAttack() const
{
    const GameRules* rules = GameRules::instance();
    // The rules can switch auto attack off for everyone, whatever the player chose. Without rules
    // the player's variable decides alone.
    return (!rules || rules->AutoAttack) && flag(userVars_.autoAttack);
}

// ---- console commands ----

void UISystem::registerConsoleCommands()
{
    // The handlers capture nothing and look up instance_ when they run, not when they are
    // registered. Those that need the interface test it for null, so a command run while there is
    // no interface leaves it alone.
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    // Passed as the internal flag of addCommand. Only reloadMenus, readAllHelpTopics and
    // resetAllHelpTopics pass false instead; a new command that acts on the highlighted widget or
    // on a menu's state belongs with the menu-only ones.
    const bool menuOnly = true;
    // Handlers such as showMenu and moveWidgetY index their arguments directly, so they rely on
    // the types string to keep out a call with too few. popMenu takes an argument that may be
    // absent and tests for it itself.
    auto add = [commands](const char* name, CommandHandler handler, const char* types, const char* argNames,
                          const char* help,
                          bool internal) { commands->addCommand(name, handler, types, argNames, help, internal); };

    add(
        "showMenu",
        [](const Array<String>& a) {
            if (instance_)
                instance_->showMenuByName(a[0], true);
        },
        "s", "menuName", "Shows a menu", menuOnly);
    add(
        "hideMenu",
        [](const Array<String>& a) {
            if (UIMenu* menu = instance_ ? instance_->findMenu(a[0]) : nullptr)
                menu->hide();
        },
        "s", "menuName", "Hides a menu", menuOnly);
    add(
        "pushMenu",
        [](const Array<String>& a) {
            if (instance_)
                instance_->pushMenuByName(a[0]);
        },
        "s", "menuName", "Pushes the menu on to the menu stack", menuOnly);
    add(
        "popMenu",
        [](const Array<String>& a) {
            if (!instance_)
                return;
            // A missing name and an empty one mean the same: the top menu goes. Otherwise the
            // named menu is popped.
            if (a.empty() || a[0].empty())
                instance_->popTopMenu();
            else
                instance_->popMenuByName(a[0]);
        },
        "S", "menuName", "Pops off the top menu on to the menu stack", menuOnly);
    add(
        "toggleMenu",
        [](const Array<String>& a) {
            if (instance_)
                instance_->toggleMenuByName(a[0]);
        },
        "s", "menuName", "toggles a menus visibility", menuOnly);
    add(
        "pushPopMenu",
        [](const Array<String>& a) {
            if (instance_)
                instance_->pushPopMenuByName(a[0]);
        },
        "s", "menuName", "toggles a menus visibility using push/pop", menuOnly);
    add(
        "refreshWidget",
        [](const Array<String>& a) {
            if (UIWidget* widget = instance_ ? instance_->findWidget(a[0]) : nullptr)
                widget->refresh();
        },
        "s", "widgetName", "Refreshes a widget", menuOnly);
    // Without a second argument, or with "0", the widget is deselected.
    add(
        "selectWidget",
        [](const Array<String>& a) {
            // The flag is written as it is, without the selection's side effects.
            if (UIWidget* widget = instance_ ? instance_->findWidget(a[0]) : nullptr)
                widget->setSelected(a.size() > 1 && a[1].toInt() != 0);
        },
        "sb", "widgetName selected", "Selects or widget (or deselects)", menuOnly);
    add(
        "setCovenantDir",
        [](const Array<String>&) {
            UserVarSystemBase* vars = UserVarSystemBase::instance();
            // The folder is worked out once from the name at this moment, so the command has to
            // run again after CovenantName changes. A name of "Sun/Moon." gives "chars/SunMoon".
            if (vars)
                vars->setString("CovenantDir", "chars/" + cleanFolderName(vars->getString("CovenantName")));
        },
        "", "", "Sets up the covenant directory", menuOnly);
    add(
        "widgetCommand",
        [](const Array<String>& a) {
            // The widget receives a whole line with the command's name put back in front: the
            // arguments "list", "scroll", "2" reach the widget list as "widgetCommand scroll 2".
            if (UIWidget* widget = instance_ ? instance_->findWidget(a[0]) : nullptr)
                widget->runCommand("widgetCommand " + joinFrom(a, 1));
        },
        "ssSSSSSS", "widgetName widgetCommand parm1 parm2 parm3 parm4 parm5 parm6", "Sends a command to a widget",
        menuOnly);
    add(
        "sendCommandToMenu",
        [](const Array<String>& a) {
            UIMenu* menu = instance_ ? instance_->findMenu(a[0]) : nullptr;
            // Unlike widgetCommand, the menu gets the bare command: the arguments after the menu's
            // name, joined by spaces. A call with no command, or an empty one, is dropped.
            if (menu && a.size() > 1 && !a[1].empty())
                menu->processCommand(joinFrom(a, 1));
        },
        "sSSSSSS", "menuName command parm1 parm2 parm3 parm4 parm5 parm6", "Sends a command to a menu", menuOnly);
    add(
        "reloadMenus",
        [](const Array<String>&) {
            if (instance_)
                instance_->reloadMenus();
        },
        "", "", "Reloads all of the menus", false);
    add(
        "setUIMode",
        [](const Array<String>& a) {
            if (instance_)
                instance_->uiMode_ = uiModeNames().nameToNum(a[0]);
        },
        "s", "modeName", "Sets the UI mode", menuOnly);
    add(
        "showHistory",
        [](const Array<String>&) {
            if (!instance_)
                return;
            // The text is chosen in steps: the item under the mouse first, then the selected
            // entity's text file. The second step also applies when there is a widget under the
            // mouse but it has no item text.
            String text;
            if (UIWidget* widget = instance_->getWidgetUnderMouse(false)) {
                text = widget->getItemText();
                // A Loot slot while a vendor is selected shows the vendor's goods: no history.
                const auto* slot = dynamic_cast<const UIItemSlot*>(widget);
                const EntityClient* selected = selectedEntity();
                if (slot && slot->getGroup() == int(InventoryGroupIndex::Loot) && selected && selected->entryIsVendor)
                    return;
            }
            if (text.empty())
                if (const EntityClient* selected = selectedEntity())
                    text = selected->textFile;
            instance_->runPushMenu(text, "Story");
        },
        "", "", "Shows the history of the highlighted item", menuOnly);
    add(
        "toggleWorldHistory",
        [](const Array<String>&) {
            if (instance_ && World::instance())
                instance_->toggleStoryText(World::instance()->getTextFile());
        },
        "", "", "Shows/hides the history for the world", menuOnly);
    add(
        "showCharHistory",
        [](const Array<String>&) {
            // The text comes from the player's database entry, not from the textFile member that
            // showHistory reads from a selected entity.
            if (instance_)
                instance_->runPushMenu(entryText(localPlayer(), "TextFile"), "StoryCharacter");
        },
        "", "", "Shows the history of the current char", menuOnly);
    add(
        "showRescueText",
        [](const Array<String>&) {
            if (instance_)
                instance_->runPushMenu(entryText(selectedEntity(), "RescueTextFile"), String());
            // The sound does not depend on the menu: it plays even without an interface, but needs
            // a selected entity, whose number goes along with it. The text above is pushed even
            // without a selection, and is then empty.
            if (const EntityClient* selected = selectedEntity(); selected && SoundSystem::instance())
                SoundSystem::instance()->playSoundNamed(entryText(selected, "RescueSound"), selected->entityNumber, -3,
                                                        false, Position3());
        },
        "", "", "Shows the rescue text from the current selected entity", menuOnly);
    add(
        "sellHighlightedItem",
        [](const Array<String>&) {
            auto* slot = instance_ ? dynamic_cast<UIItemSlot*>(instance_->getWidgetUnderMouse(false)) : nullptr;
            if (slot) {
                // One command serves both directions: the slot is asked to sell and then to buy,
                // and the handler does not test which of the two applies. The group noGroup and
                // slot -1 name no particular place for a bought item.
                slot->sellItem();
                slot->buyItem(InventoryBase::noGroup, -1);
            }
        },
        "", "", "Sells the highlighted item", menuOnly);
    add(
        "clearSlot",
        [](const Array<String>&) {
            UIWidget* widget = instance_ ? instance_->getWidgetUnderMouse(false) : nullptr;
            // The use slot is tested first, so a widget that is of both types is cleared and its
            // item is not dropped.
            if (auto* useSlot = dynamic_cast<UIUseSlot*>(widget))
                useSlot->clearSlot();
            else if (auto* itemSlot = dynamic_cast<UIItemSlot*>(widget))
                itemSlot->dropItem();
        },
        "", "", "Clears the highlighted slot", menuOnly);
    add(
        "setFocus",
        [](const Array<String>& a) {
            if (UIWidget* widget = instance_ ? instance_->findWidget(a[0]) : nullptr)
                instance_->setFocusWidget(widget);
        },
        "s", "widgetName", "Sets the focus to the specified widget", menuOnly);
    add(
        "moveWidgetY",
        [](const Array<String>& a) {
            UIWidget* widget = instance_ ? instance_->findWidget(a[0]) : nullptr;
            if (!widget)
                return;
            // Both numbers are y positions; the widget's x is left as it is.
            const int start = a[1].toInt();
            const int end = a[2].toInt();
            // Stays 0 for a method that is not a level method, which puts the widget at the start
            // position.
            float f = 0.0f;
            if (isLevelMethod(a[3])) {
                const int level = parsedCharacterLevel(a[3]);
                f = float(level > 0 ? level : 0) / 100.0f;
            }
            Vector2 p = widget->getPosition();
            // The level is a percentage of the way from start to end: from 200 to 100, level 25
            // gives 200 - 100 x 0.25 = 175. Levels below 0 count as 0, but there is no upper
            // limit, so level 120 goes past the end to 80.
            p.y = float(start) + float(end - start) * f;
            widget->setPosition(p);
        },
        "sdds", "widgetName startX endX MethodName", "Moves the widget to a different position based on the parameters",
        menuOnly);
    add(
        "calculateUserVar",
        [](const Array<String>& a) {
            const String& method = a[1];
            const bool newMin = method.compareNoCase("ParsedCharacterLevelNewMin") == 0;
            UserVarSystemBase* vars = UserVarSystemBase::instance();
            if (!vars || (!newMin && !isLevelMethod(method)))
                return;
            // The NewMin method is not the modified one, so it works from the plain level without
            // the shift.
            const int level = parsedCharacterLevel(method);
            // Rounds down to an even number: level 8 gives 8, level 7 gives 6 and level 1 gives 0.
            int v = 2 * int(float(level) * 0.5f);
            if (v < 0)
                v = 0;
            // With NewMin the variable can only rise. If it holds 6, level 7 also yields 6 and
            // nothing is written, while level 8 raises it to 8.
            if (newMin && v <= vars->getInt(a[0]))
                return;
            vars->setInt(a[0], v);
        },
        "ss", "userVarName MethodName", "Sets the user var based on the method", menuOnly);
    add(
        "addHelpTopic",
        [](const Array<String>& a) {
            if (PlayerClient* player = localPlayer(); player && !a.empty())
                player->showHelpTopic(a[0], false);
        },
        "s", "helpTopicName", "Adds a help topic so the player can read it", menuOnly);
    add(
        "readHelpTopic",
        [](const Array<String>&) {
            UserVarSystemBase* vars = UserVarSystemBase::instance();
            PlayerClient* player = localPlayer();
            // The topic is the one named by the HelpTopic variable, so that must be set before
            // this runs. The interface turns the name into the topic, and the player keeps the
            // mark.
            if (instance_ && vars && player)
                player->markHelpTopicSeen(instance_->findHelpTopic(vars->getString("HelpTopic")));
        },
        "", "", "Marks that the player has read the current help topic", menuOnly);
    add(
        "hideHelpTopicButton",
        [](const Array<String>&) {
            UserVarSystemBase* vars = UserVarSystemBase::instance();
            // A topic's button is a menu named after the topic with "Button" added: with HelpTopic
            // at "Trading" this hides the menu "TradingButton".
            if (instance_ && vars)
                instance_->showMenuByName(vars->getString("HelpTopic") + "Button", false);
        },
        "", "", "Hides the help topic button for the current help topic", menuOnly);
    add(
        "readAllHelpTopics",
        [](const Array<String>&) {
            // The two halves do not depend on each other: the marks need a player and the buttons
            // need the interface, so either is done without the other.
            if (PlayerClient* player = localPlayer())
                player->markAllHelpTopicsSeen();
            if (!instance_)
                return;
            for (UIMenu* menu : instance_->helpTopicButtons_)
                menu->setVisible(false);
        },
        "", "", "Marks that the player has read all of the help topics", false);
    add(
        "resetAllHelpTopics",
        [](const Array<String>&) {
            // Only the player's record is reset here; this handler does not show the buttons that
            // readAllHelpTopics hid.
            if (PlayerClient* player = localPlayer())
                player->resetHelpTopics();
        },
        "", "", "Marks that the player has not read any of the help topics", false);
    add(
        "repositionHelpTopics",
        [](const Array<String>&) {
            if (instance_)
                instance_->arrangeHelpTopicButtons();
        },
        "", "", "Reposition all of the help topics", menuOnly);
    add(
        "uiBusy",
        [](const Array<String>&) {
            if (instance_)
                instance_->setBusy(false);
        },
        "", "", "Tells the ui that the system is busy", menuOnly);
    add(
        "conditionalShowWidget",
        [](const Array<String>& a) {
            UIWidget* widget = instance_ ? instance_->findWidget(a[0]) : nullptr;
            if (!widget)
                return;
            const int v = userVarInt(a[1]);
            // Both ends count: with 1 and 3 the widget shows for values 1, 2 and 3 and hides for 0
            // and 4. A min above the max hides it for each value. Without a variable system the
            // value is 0.
            widget->setVisible(a[2].toInt() <= v && v <= a[3].toInt());
        },
        "ssdd", "widgetName userVarName min max", "Conditional shows or hides a widget", menuOnly);

    commands->addInfoProc("getMouseWheelActions", mouseWheelActions);
}
