// The client game's registrations, in their one order, and the handlers of
// the notifications and of the client's own verbs. The request commands'
// handlers are in ClientRequests.cpp.

#include "client/ClientCommands.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "client/CharacterExport.h"
#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/DiplomacyClient.h"
#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/TradeClient.h"
#include "client/UserProfile.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "ui/UISystem.h"
#include "world/Level.h"
#include "world/World.h"

// Request handlers (ClientRequests.cpp).
namespace client_requests {
// These are declared here and not in a header, so each signature has to match its definition by
// hand. They take the word list and return nothing, which is the shape guarded needs to wrap them
// for the table below.
void war(const Array<String>& args);
void npcRecruit(const Array<String>& args);
void npcDirectInvite(const Array<String>& args);
void npcRemove(const Array<String>& args);
void clientForceFood(const Array<String>& args);
void clientForcePotion(const Array<String>& args);
void npcDirectRemove(const Array<String>& args);
void npcDirectKick(const Array<String>& args);
void npcRescue(const Array<String>& args);
void npcDelivery(const Array<String>& args);
void npcEscort(const Array<String>& args);
void startRumor(const Array<String>& args);
void offerTrade(const Array<String>& args);
void acceptTrade(const Array<String>& args);
void rejectTrade(const Array<String>& args);
void cancelCurrentTreaty(const Array<String>& args);
void incrementAttribute(const Array<String>& args);
void decrementAttribute(const Array<String>& args);
void acceptQuest(const Array<String>& args);
void declineQuest(const Array<String>& args);
void skipPlayerQuest(const Array<String>& args);
void skipQuest(const Array<String>& args);
void switchItemSet(const Array<String>& args);
void chat(const Array<String>& args);
void repairAll(const Array<String>& args);
void warp(const Array<String>& args);
}  // namespace client_requests

namespace {

// The pointer is fetched at each use and not kept, because the registrations live longer than the
// client. It can be null, so code that does not run behind guarded has to test it, as
// runNotification does.
GameClient* game()
{
    return GameClient::instance();
}

// The story voice's sound id: the sound system plays it in its dialog category.
constexpr int storySoundId = -3;

// A word that is missing reads as 0, so a handler cannot tell "no word" from "0" by the result.
// Only the upper bound is tested: callers pass a fixed index of 0 or more.
int intArg(const Array<String>& args, int index)
{
    return index < args.count() ? args[size_t(index)].toInt() : 0;
}

// Same rule as intArg: a word past the end of the line reads as 0.0. A value that is not finite is
// not caught here; rows that take a float add a finiteIn check for that.
float floatArg(const Array<String>& args, int index)
{
    return index < args.count() ? args[size_t(index)].toFloat() : 0.0f;
}

// The word itself, not a copy: a notification's text goes on by reference.
const String& textArg(const Array<String>& args, int index)
{
    // The function returns a reference, so the text for a missing word has to outlive the call; a
    // local String would be gone by then. For a word that is there, the reference is good for as
    // long as the caller's word list.
    static const String missing;
    return index < args.count() ? args[size_t(index)] : missing;
}

// A server's value outside what it may be: the line is dropped.
void refuse(const char* command, const char* what, double value)
{
    // The value is printed with %g, which keeps six significant digits: entity 70000 prints as
    // 70000, but 1234567 prints as 1.23457e+06.
    logPrint("Notification %s refused: %s %g\n", command, what, value);
}

// Both ends are allowed, so maxEntityNumber itself is a good number. -1 fails here, which is why
// runNotification looks for it before it runs the checks.
bool isEntityNumber(int number)
{
    return number >= 0 && number <= client_commands::maxEntityNumber;
}

// The count is read at the time of the call, since the number of covenants belongs to the running
// game. Without a game client no index is good.
bool isCovenantIndex(int index)
{
    return game() && index >= 0 && index < game()->getCovenantCount();
}

// The hooks are optional callbacks that the game client holds. An unset hook is skipped, so a
// notification has no effect through it instead of failing. A hook whose result is needed, such as
// getSelectedTarget, cannot go through here, because the result is dropped; such callers test the
// hook themselves.
template <typename F, typename... A>
void callHook(const F& hook, A&&... args)
{
    if (hook)
        hook(std::forward<A>(args)...);
}

// ---------------------------------------------------------------- notifications

// A server's line names one row of this table: its letters (checked by the
// command system before the row runs), the checks its values must pass, what
// a refusal names, and the call it makes. One walker runs every row, so each
// notification drops a bad value in the same way.

// The words of a notification; a missing word reads as 0 or the empty text.
struct NotificationArgs {
    // Held by reference: this view must not outlive the word list the command system passed in.
    // The calls in the table use it and return, and a call that keeps a text for later has to make
    // its own copy.
    const Array<String>& words;
    int i(int index) const { return intArg(words, index); }
    float f(int index) const { return floatArg(words, index); }
    const String& s(int index) const { return textArg(words, index); }
};

// The kinds of test a row can ask for. A new kind needs a case in passes, and one in checkedValue
// too if the value to log is not a whole number read from the word.
enum class Check {
    None,
    Entity,      // an entity number; -1 names nobody and drops the line quietly
    Covenant,    // one of the game's covenants
    Range,       // low..high
    Finite,      // a finite number
    WordGroups,  // at least low words, those past low in groups of high
};

// One test on one word. low and high mean different things by kind: the two bounds for Range, the
// smallest count and the group size for WordGroups, and nothing for the rest.
struct ValueCheck {
    Check check = Check::None;
    // Index of the word to test, counted from 0 after the command's name. WordGroups looks at the
    // number of words and does not use it.
    int arg = 0;
    int low = 0;
    int high = 0;
};

// Who must be there for the call to be made; a line without them does nothing.
enum class Needs {
    Nothing,
    LocalPlayer,
    Entity,  // the replica of the entity in the first word
};

using NotificationCall = void (*)(GameClient& client, const NotificationArgs& args);
using RefusedValue = double (*)(const NotificationArgs& args);

// One notification. The table is constexpr, so names and texts are pointers to literals and the
// call is a plain function pointer; a lambda in a row must therefore capture nothing.
struct NotificationRow {
    const char* name;
    // One letter for each word, checked by the command system. An empty string together with the
    // unchecked flag marks a line whose number of words varies.
    const char* argTypes;
    const char* argNames;
    const char* help;
    uint32_t flags;
    // A row has exactly two places, and one it does not need is filled with none, which passes.
    // They run in this order, and the first one also supplies the value for the log.
    ValueCheck checks[2];
    // The refusal's log names this, with the value of the first check (for a
    // word count, the number of words) unless refusedValue gives another.
    const char* refused;
    // Needed where one number would not tell enough. usedSkill packs both of its words into one:
    // tree 2 and slot 5 are logged as 2 * 100 + 5 = 205.
    RefusedValue refusedValue;
    // Tested after the values, so a bad value is logged even when nobody is there to receive the
    // call.
    Needs needs;
    NotificationCall call;
};

// For lines of varying length, where fixed argument letters cannot describe the words. The row's
// own checks and the bounds of its loop then have to deal with a short line.
constexpr uint32_t unchecked = CommandSystem::FlagNoArgumentCheck;
constexpr ValueCheck none{};

// The helpers below build a check so that a row reads as a rule. The argument is the index of the
// word, so entityIn(0) tests the first word after the name.
constexpr ValueCheck entityIn(int arg)
{
    return {Check::Entity, arg, 0, 0};
}
constexpr ValueCheck covenantIn(int arg)
{
    return {Check::Covenant, arg, 0, 0};
}
// Both bounds are included. A count of things numbered from 0 is therefore passed as count - 1, as
// warpDir does, while itemTimer numbers from 1 and passes its count as it is.
constexpr ValueCheck rangeIn(int arg, int low, int high)
{
    return {Check::Range, arg, low, high};
}
constexpr ValueCheck finiteIn(int arg)
{
    return {Check::Finite, arg, 0, 0};
}
// Accepts first words, then whole groups. wordGroups(1, 3) would take 1, 4 or 7 words;
// wordGroups(2, 1) takes any number from 2 up. The group must not be 0, because passes divides by
// it.
constexpr ValueCheck wordGroups(int first, int group)
{
    return {Check::WordGroups, 0, first, group};
}

// The message goes out under its own type first, and types 2 and 6 are then added a second time as
// type 3. Without game rules the copy is made; it is left out only when rules exist and
// SendOnlyChatMessages is set.
void addMessage(GameClient& client, const NotificationArgs& a)
{
    const int type = a.i(0);
    const String& text = a.s(1);
    const bool journal = a.i(2) != 0;
    client.addMessage(type, text, false, journal);
    const GameRules* rules = GameRules::instance();
    // Announcements and relation changes are copied into the event log.
    if ((type == 2 || type == 6) && !(rules && rules->SendOnlyChatMessages))
        client.addMessage(3, text, true, journal);
}

// The current profile counts a kill or death before the local player does.
void addKill(GameClient& c, const NotificationArgs& a)
{
    // The row asks for a local player, so without one neither the profile nor the hook counts the
    // kill. A missing profile does not stop the hook.
    if (UserProfile* profile = c.getUserProfile())
        profile->addKill(a.i(0));
    callHook(c.hooks().addKill, a.i(0));
}

// Works as addKill does, with the same order and the same conditions, but on the death counters.
void addDeath(GameClient& c, const NotificationArgs& a)
{
    if (UserProfile* profile = c.getUserProfile())
        profile->addDeath(a.i(0));
    callHook(c.hooks().addDeath, a.i(0));
}

// The row needs no local player, so an unlock can arrive before the player does. Without a current
// profile there is nowhere to keep it and the line has no effect.
void addUnlock(GameClient& c, const NotificationArgs& a)
{
    if (UserProfile* profile = c.getUserProfile())
        profile->addUnlock(a.s(0));
}

// The two steps are independent. The timer starts only if the entity's replica is here, while a
// timer of type 8 for the local player closes the PlayerDead menu whether or not its replica is.
// The entity check has already dropped -1, so that value cannot match a player number here.
void startTimer(GameClient& client, const NotificationArgs& a)
{
    const int entity = a.i(0);
    const int type = a.i(2);
    if (client.getEntity(entity))
        callHook(client.hooks().startTimer, entity, a.f(1), type);
    if (entity == client.getLocalPlayerEntnum() && type == 8)
        callHook(client.hooks().popMenu, String("PlayerDead"));
}

// The rows keep their packed layout, a notification to a row or two.
// clang-format off
constexpr NotificationRow notificationRows[] = {
    {"msg", "dsd", "messageType message logMessage", "Adds a message to the message queue", 0, {none, none},
     nullptr, nullptr, Needs::Nothing, addMessage},
    {"dipRes", "dd", "responseIndex covenantIndex", "Sets the diplomacy response string", 0, {covenantIn(1), none},
     "covenant", nullptr, Needs::Nothing,
     [](GameClient& c, const NotificationArgs& a) { c.showDiplomacyText(a.i(0), a.i(1)); }},
    // An incomplete group of three at the end of an offer, or an unpaired word of a
    // trade update, is left out.
    {"offerToPlayer", "", "", "Trade offer to the player covenant", unchecked, {covenantIn(1), wordGroups(2, 1)},
     "covenant", nullptr, Needs::Nothing,
     [](GameClient& c, const NotificationArgs& a) {
         // The front end or its player covenant may be missing. That stops only an ordinary offer:
         // a suggestion goes into the client's own trade items and needs no covenant object.
         ClientFrontEnd* front = ClientFrontEnd::instance();
         PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
         ClientCovenantOffer offer;
         offer.kind = a.i(0);
         // Items start at word 2, after the kind and the covenant, and take three words each. With
         // 8 words, w = 2 and w = 5 give two items. With 7 words, w = 5 fails because 5 + 2 is not
         // below 7, so one item is kept and the last two words are dropped.
         for (int w = 2; w + 2 < a.words.count(); w += 3)
             offer.items.push_back({a.i(w), a.i(w + 1), a.i(w + 2)});
         // The covenant's answer to a request for a suggestion is the trade to work on.
         if (offer.kind == trade_client::offerKindSuggestion)
             c.replaceTradeItems(offer.items);
         else if (own)
             own->setIncomingOffer(a.i(1), offer);
     }},
    {"offerExpired", "i", "covenantIndex", "Trade offer to the player covenant has expired", 0, {covenantIn(0), none},
     "covenant", nullptr, Needs::Nothing,
     [](GameClient& c, const NotificationArgs& a) { callHook(c.hooks().clearIncomingOffer, a.i(0)); }},
    {"updateTrade", "", "", "Update player trade", unchecked, {none, none}, nullptr, nullptr,
     Needs::Nothing,
     [](GameClient& c, const NotificationArgs& a) {
         // The line carries the partner's whole side, so the list is built anew and replaces the
         // old one. A line without words hands over an empty list.
         Array<ClientTradeItem> items;
         // Each pair of words makes one item, with a fixed 1 in front. Five words give pairs at 0
         // and 2; at 4 there is no second word left, so the fifth is ignored.
         for (int w = 0; w + 1 < a.words.count(); w += 2)
             items.push_back({1, a.i(w), a.i(w + 1)});
         c.setPartnerTradeItems(items);
     }},
    {"dmg", "is", "entityNum damage", "Tells the client about a damage event", 0, {entityIn(0), none}, "entity",
     nullptr, Needs::Entity,
     [](GameClient& c, const NotificationArgs& a) { callHook(c.hooks().addDamageText, a.i(0), a.s(1)); }},
    {"kill", "d", "databaseIndex", "Report of a kill", 0, {none, none}, nullptr, nullptr, Needs::LocalPlayer, addKill},
    {"death", "d", "databaseIndex", "Report of a death", 0, {none, none}, nullptr, nullptr, Needs::LocalPlayer,
     addDeath},
    {"timer", "ifi", "entityNum time timerType", "Tells the client about a timer event", 0,
     {entityIn(0), finiteIn(1)}, "entity", nullptr, Needs::Nothing, startTimer},
    {"warpDir", "d", "direction", "Warps the player to the specified direction", 0,
     {rangeIn(0, 0, client_commands::facingDirections - 1), none}, "direction", nullptr, Needs::LocalPlayer,
     [](GameClient& c, const NotificationArgs& a) { callHook(c.hooks().setFacing, a.i(0)); }},
    {"usedSkill", "ddd", "skillTreeIndex skillIndex used", "Tells the client that a skill was used (or not used)", 0,
     {rangeIn(0, 0, client_commands::skillTrees - 1), rangeIn(1, 0, client_commands::skillSlots - 1)},
     "tree and slot", [](const NotificationArgs& a) { return double(a.i(0) * 100 + a.i(1)); }, Needs::LocalPlayer,
     [](GameClient& c, const NotificationArgs& a) { callHook(c.hooks().setSkillTimer, a.i(0), a.i(1), a.i(2) != 0); }},
    {"itemTimer", "df", "itemTimerIndex time", "Tells the client that a item timer needs to be started", 0,
     {rangeIn(0, 1, client_commands::itemTimerCount), finiteIn(1)}, "index", nullptr, Needs::LocalPlayer,
     [](GameClient& c, const NotificationArgs& a) { callHook(c.hooks().startItemTimer, a.i(0), a.f(1)); }},
    {"npcChat", "s", "chatText", "Chat text from npc", 0, {none, none}, nullptr, nullptr, Needs::Nothing,
     [](GameClient& c, const NotificationArgs& a) {
         // The same text serves twice: it is shown, and it is what the client looks up the voice
         // by.
         c.setNpcChatText(a.s(0));
         c.playDialogueVoice(a.s(0));
     }},
    {"wonGameText", "s", "text", "Sets the won game text", 0, {none, none}, nullptr, nullptr, Needs::Nothing,
     [](GameClient& c, const NotificationArgs& a) { c.setWonGameText(a.s(0)); }},
    {"unlock", "s", "unlockName", "Unlocks the specified thing", 0, {none, none}, nullptr, nullptr, Needs::Nothing,
     addUnlock},
    {"shake", "ff", "strength time", "Shakes the screen", 0, {finiteIn(0), finiteIn(1)}, "strength", nullptr,
     Needs::Nothing, [](GameClient& c, const NotificationArgs& a) { c.startShake(a.f(0), a.f(1)); }},
};
// clang-format on

// The value a check reads, for the refusal's log line.
double checkedValue(const ValueCheck& check, const NotificationArgs& a)
{
    // This has to read the word the same way passes does, or the log would show a value other than
    // the one refused. Entity, Covenant and Range all read a whole number and share the default
    // case.
    switch (check.check) {
    case Check::Finite:
        return a.f(check.arg);
    case Check::WordGroups:
        return a.words.count();
    default:
        return a.i(check.arg);
    }
}

// True if the words satisfy one check. It only answers; the quiet drop of -1 and the logging
// belong to runNotification, so the order in which that function does things decides what gets
// logged.
bool passes(const ValueCheck& check, const NotificationArgs& a)
{
    switch (check.check) {
    case Check::None:
        return true;
    case Check::Entity:
        return isEntityNumber(a.i(check.arg));
    case Check::Range:
        return a.i(check.arg) >= check.low && a.i(check.arg) <= check.high;
    case Check::Covenant:
        return isCovenantIndex(a.i(check.arg));
    case Check::Finite:
        return std::isfinite(a.f(check.arg));
    case Check::WordGroups:
        // The count has to reach low before the remainder is taken, so the subtraction cannot go
        // below zero. With low 2 and group 1 the remainder is 0 for each count, and only the
        // minimum matters.
        return a.words.count() >= check.low && (a.words.count() - check.low) % check.high == 0;
    }
    // Reached only by a value outside the enum, since each listed kind returns above. Refusing is
    // the answer here, so an unknown kind does not let a line through.
    return false;
}

// The path of each table row: client present, quiet drop, value checks, the needed player or
// replica, then the call. When row.call runs, the checked words are known to be within their
// bounds, so the calls in the table do not test them again.
void runNotification(const NotificationRow& row, const Array<String>& words)
{
    GameClient* client = game();
    if (!client)
        return;
    const NotificationArgs a{words};
    // A separate pass before the checks, so that -1 in an entity word ends the line before another
    // check can log it. A timer line for entity -1 with a time that is not finite is dropped
    // without a word.
    for (const ValueCheck& check : row.checks)
        if (check.check == Check::Entity && a.i(check.arg) == -1)
            return;
    for (const ValueCheck& check : row.checks) {
        if (!passes(check, a)) {
            // Whichever check failed, the log carries the row's one label and one value. A timer
            // for entity 12 with a time that is not finite is logged as "entity 12", which still
            // tells which line it was.
            refuse(row.name, row.refused, row.refusedValue ? row.refusedValue(a) : checkedValue(row.checks[0], a));
            return;
        }
    }
    if (row.needs == Needs::LocalPlayer && !client->hasLocalPlayer())
        return;
    // Uses word 0 whatever the checks look at, so a row with Needs::Entity must have its entity as
    // the first word, as dmg does.
    if (row.needs == Needs::Entity && !client->getEntity(a.i(0)))
        return;
    row.call(*client, a);
}

// A command handler receives the words and nothing else, so it cannot be told at run time which
// row it serves. The row's index is part of the function's type instead, and each row gets a
// handler of its own.
template <size_t index>
void onNotification(const Array<String>& args)
{
    runNotification(notificationRows[index], args);
}

// Expands to one onNotification for each index, in rising order. Entry i of the array therefore
// runs row i of the table, which the lookup by index further down depends on.
template <size_t... index>
constexpr std::array<CommandHandler, sizeof...(index)> notificationHandlers(std::index_sequence<index...>)
{
    return {onNotification<index>...};
}

// The length comes from the table itself, so adding a row also adds its handler. The row still has
// to be pushed in buildRegistrations before the command system learns of it.
constexpr auto notificationHandler = notificationHandlers(std::make_index_sequence<std::size(notificationRows)>());

// ---------------------------------------------------------------- the client's own verbs

void onCalculateSkillLevel(const Array<String>& args)
{
    // Missing words read as 0, and a cost of 0 with 0 points gives level 1: the first level costs
    // nothing and the next costs 1.
    logPrint("Skill level = %d\n", client_commands::calculateSkillLevel(intArg(args, 0), intArg(args, 1)));
}

// The models are reloaded before the levels reset their collision, so the reset happens with the
// new models already in place. The two halves do not depend on each other: without a resource
// manager the levels are still reset. A level index may yield null and is skipped.
void onReloadCollision(const Array<String>&)
{
    if (ResourceManager* resources = ResourceManager::instance())
        resources->reloadExtension("mdl", true, -1);
    if (World* world = World::instance())
        for (int i = 0; i < world->getLevelCount(); ++i)
            if (Level* level = world->getLevel(i))
                level->resetCollision();
}

// A trade between two players, on the local player.
void onFinalizeTradeClient(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->finalizeTrade();
}

void onChangeMindAboutTrade(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->withdrawTradeAgreement();
}

void onRequestTradeClient(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->requestTrade();
}

void onCancelTradeRequestClient(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->cancelTradeRequest();
}

// Null without a front end, and also while the front end has no player covenant, so callers test
// the result before they use it.
PlayerCovenantClient* ownCovenant()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerCovenant() : nullptr;
}

// The person an item is compared with: a guard or relic slot, or the player
// (-1) and then each recruit in turn; nothing without a player covenant.
void cycleComparison(int step)
{
    PlayerClient* player = localPlayer();
    const PlayerCovenantClient* covenant = ownCovenant();
    if (!player || !covenant)
        return;
    if (player->comparedItemType == 19 || player->comparedItemType == 20) {
        // A reference to the field that belongs to the compared type, so one line of arithmetic
        // below serves both kinds.
        int32_t& slot = player->comparedItemType == 19 ? player->guardCompareSlot : player->relicCompareSlot;
        // The second + 4 is there because % keeps the sign in C++. Stepping back from slot 0: -1 %
        // 4 is -1, plus 4 is 3, and 3 % 4 stays 3. Stepping on from 3 gives 4 % 4 = 0.
        slot = ((slot + step) % 4 + 4) % 4;
        return;
    }
    const int count = covenant->getRecruitSlotCount();
    int& person = player->comparisonRecruit;
    // The ring has count + 1 places: -1 for the player and one for each recruit slot. Empty slots
    // are stepped over, and -1 is accepted without a lookup, so the walk ends there at the latest.
    // With 3 slots and only slot 1 filled, stepping on from 1 passes the empty 2, wraps from 3 to
    // -1 and stops at the player.
    for (int tries = 0; tries <= count + 1; ++tries) {
        person += step;
        // This also repairs an old value after the covenant has shrunk: with 3 slots left and
        // person at 9, a step back gives 8, which is past the end and becomes -1.
        if (person >= count)
            person = -1;
        else if (person < -1)
            person = count - 1;
        if (person == -1 || covenant->getRecruit(person))
            return;
    }
    person = -1;
}

void onPrevItemComparison(const Array<String>&)
{
    cycleComparison(-1);
}
void onNextItemComparison(const Array<String>&)
{
    cycleComparison(1);
}

// Another human player or an NPC shows its equipment.
void onNpcEquipment(const Array<String>&)
{
    PlayerClient* player = localPlayer();
    // A target without an archetype is still possible, so the entry is fetched only if there is
    // one. Another human player passes on that fact alone and needs no entry; anything else has to
    // have the Npc flag in its database entry.
    const EntityClient* target = player ? player->getTargetEntity(false) : nullptr;
    if (!target)
        return;
    const DatabaseEntry* archetype = target->archetype ? target->archetype->getEntry() : nullptr;
    if (target->isOtherHumanPlayer() || (archetype && archetype->getBool("Npc")))
        player->doInteraction(Interaction::NpcEquipment, false);
}
// The recruits whose replicas are in sight, in slot order; the selection
// steps through them from the selected one and wraps.
void selectRecruit(int step)
{
    GameClient* client = game();
    const PlayerCovenantClient* covenant = ownCovenant();
    if (!client || !covenant || !client->hooks().setSelectedTarget)
        return;
    // Holds entity numbers and not slots, because the selection is kept as an entity number and is
    // looked up in this list below.
    Array<int> present;
    for (int slot = 0; slot < covenant->getRecruitSlotCount(); ++slot)
        if (const RecruitClient* recruit = covenant->getRecruit(slot);
            recruit && client->getEntity(recruit->entityNumber))
            present.push_back(recruit->entityNumber);
    // Besides having nothing to select, an empty list would make the remainder below divide by
    // zero.
    if (present.empty())
        return;
    const int selected = client->hooks().getSelectedTarget ? client->hooks().getSelectedTarget() : -1;
    // -1 stands for "no place to step from": a step of 0 asks for that on purpose, and a selection
    // that is not one of these recruits leads to it too.
    const int at = step == 0 ? -1 : present.find(selected);
    const int n = present.count();
    // Without a starting place, a step back picks the last recruit and anything else the first.
    // With {12, 30, 31} and 12 selected, a step back gives (-1 % 3 + 3) % 3 = 2, so 31; a step on
    // from 31 gives 3 % 3 = 0, so 12.
    const int next = at == -1 ? (step < 0 ? n - 1 : 0) : ((at + step) % n + n) % n;
    client->hooks().setSelectedTarget(present[size_t(next)]);
}

void onSelectPrevRecruit(const Array<String>&)
{
    selectRecruit(-1);
}
void onSelectNextRecruit(const Array<String>&)
{
    selectRecruit(1);
}
void onSelectFirstRecruit(const Array<String>&)
{
    selectRecruit(0);
}

// Target cycling on the local player.
void onNextEnemy(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->selectNextTarget(true, 0.0f, false);
}

void onNextEnemyInSight(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->selectNextTarget(false, 500.0f, true);
}

void onNextAlly(const Array<String>&)
{
    if (PlayerClient* player = localPlayer())
        player->selectNextAlly();
}

void onSelectLifestone(const Array<String>& args)
{
    PlayerClient* player = localPlayer();
    // Used below without a test because the registration wraps this handler in guarded, which has
    // already found a client.
    GameClient* client = game();
    if (!player)
        return;
    const int covenant = intArg(args, 0);
    // Looks at each entity number in turn, since a covenant's lifestone has no direct lookup here.
    // Numbers without a replica give null and are passed over, so a lifestone that is not present
    // on this client is not found. A missing word asks for covenant 0.
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        EntityClient* entity = client->getEntity(number);
        if (entity && entity->isLifeStone && entity->covenantId == covenant)
            player->interactWith(entity, false);
    }
}

// The item in slot 0 of the main group is the current powerup.
void onUseCurrentPowerup(const Array<String>&)
{
    const PlayerClient* player = localPlayer();
    if (!player || !player->inventory)
        return;
    // The cast is not tested at run time: it depends on the inventory of a client's player holding
    // ItemClient objects. An empty slot gives null, and then nothing is requested.
    if (const auto* item = static_cast<const ItemClient*>(player->inventory->getItem(0, 0)))
        item->requestUse(0, 0);
}

// The record of end is set aside, each slot from end toward start takes its
// neighbour's on the start side, and start takes the one set aside.
void onRotateUserSlots(const Array<String>& args)
{
    PlayerClient* player = localPlayer();
    if (!player)
        return;
    const int start = intArg(args, 0);
    const int end = intArg(args, 1);
    // Slot numbers come from menus and key bindings: the player's own bound holds them.
    if (start < 0 || end < 0 || start >= PlayerClient::maxUseSlots || end >= PlayerClient::maxUseSlots || start == end)
        return;
    // The walk goes from end toward start, so the step is the opposite of the direction from start
    // to end. For start 2 and end 5, slot 5 takes 4, 4 takes 3, 3 takes 2, and 2 takes what 5
    // held. With 5 and 2 the step is +1 and the records move the other way.
    const int step = end > start ? -1 : 1;
    int kind = 0, a = 0, b = 0, c = 0;
    // Has to be read before the loop, whose first round overwrites this slot.
    player->getUseSlotInfo(end, kind, a, b, c);
    for (int slot = end; slot != start; slot += step) {
        int k = 0, x = 0, y = 0, z = 0;
        // slot + step stays within the range, because the loop stops before slot reaches start and
        // start has passed the bound above.
        player->getUseSlotInfo(slot + step, k, x, y, z);
        player->setUseSlotInfo(slot, k, x, y, z);
    }
    player->setUseSlotInfo(start, kind, a, b, c);
    // Told once, after the last write, so the interface does not see a half-rotated row.
    if (UISystem* ui = UISystem::instance())
        ui->playerChanged();
}
void onIgnoreTrade(const Array<String>&)
{
    GameClient* client = game();
    PlayerCovenantClient* covenant = ownCovenant();
    // -1 without a client, which also keeps the last part of the test below from using a null
    // client: the comparison with 0 fails first.
    const int selected = client ? client->getSelectedCovenant() : -1;
    if (covenant && selected >= 0 && selected < client->getCovenantCount())
        covenant->ignoreOffer(selected);
}
// The story voice of the adventure a user variable names, in place of the one
// playing. A muted voice stops that one and starts none unless forced.
void onPlayStoryVoice(const Array<String>& args)
{
    // Both words are needed before anything happens, so a short line does not even stop the voice
    // that is playing.
    if (args.count() < 2)
        return;
    GameClient* client = game();
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    Database* database = Database::instance();
    // A lookup in two steps: the first word names a user variable, and the value of that variable
    // names the database entry. A missing database or variable system gives no entry, and then the
    // playing voice is stopped and no new one starts.
    const DatabaseEntry* entry = database && vars ? database->getEntry(vars->getString(args[0])) : nullptr;
    const int owner = client->hasLocalPlayer() ? client->getLocalPlayerEntnum() : -1;
    // Comes before the mute test and before the test for a voice file, so the old voice ends even
    // when no new one follows. It has to come before playSound as well, because both use the same
    // owner and sound id.
    callHook(client->hooks().stopSound, owner, storySoundId);
    const bool forced = args[1].toInt() != 0;
    // The force word outweighs the user's mute setting. Without a variable system there is no such
    // setting to ask, and the voice counts as not muted.
    if (!forced && vars && vars->getBool("s_muteVoice"))
        return;
    // An entry with an empty VoiceFile has no voice to play, so the hook is not called with an
    // empty name.
    if (entry && !entry->getString("VoiceFile").empty() && client->hooks().playSound)
        client->hooks().playSound(-1, entry->getString("VoiceFile"), owner, storySoundId);
}

// Loads every effect file once, so that their processors log each faulty one;
// they stay loaded for the rest of the run.
void onTestCheckFiles(const Array<String>&)
{
    FileSystem* files = FileSystem::instance();
    ResourceManager* resources = ResourceManager::instance();
    if (!files || !resources)
        return;
    for (const char* extension : {"eff", "bem", "swp"}) {
        Array<String> names;
        files->listFiles("Effects", extension, names, DirAssets, false, false, false, false);
        for (const String& name : names) {
            // A new handle for each file. It is moved to the game client right after loading; if
            // it were left to end with this scope, nothing here would hold on to the resource.
            ResourceHandle handle;
            resources->acquireResource("Effects/" + FileSystem::stripPath(name), handle);
            game()->holdResource(std::move(handle));
        }
    }
}

// This wrapper and the ones after it exist because a command handler must take the word list,
// while the functions they call take no arguments.
void onRandomPlayerName(const Array<String>&)
{
    GameClient::randomPlayerName();
}
void onRandomPlayerOptions(const Array<String>&)
{
    GameClient::randomPlayerOptions();
}
void onParseCharacter(const Array<String>&)
{
    GameClient::parseCharacter();
}
void onDeleteCharacter(const Array<String>&)
{
    GameClient::deleteCharacter();
}
void onUpdateParsedCharacter(const Array<String>&)
{
    GameClient::updateParsedCharacter();
}
void onPickRandomHybrid(const Array<String>&)
{
    GameClient::pickRandomHybrid();
}
void onStartNewWorld(const Array<String>&)
{
    GameClient::startNewWorld();
}

// The preview needs a class and a gender together. The command brings the part that has just
// changed, and the other part is read from its user variable. A missing word or variable system
// stands as an empty text.
void onUpdateNewCharacterClass(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    GameClient::updateNewCharacterPreview(args.empty() ? String() : args[0],
                                          vars ? vars->getString("PlayerGender") : String());
}

// The counterpart of onUpdateNewCharacterClass: here the gender is the new part and the class
// comes from PlayerClassBase.
void onUpdateNewCharacterGender(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    GameClient::updateNewCharacterPreview(vars ? vars->getString("PlayerClassBase") : String(),
                                          args.empty() ? String() : args[0]);
}

// Both words are names of user variables and neither has a default, so a shorter line is ignored.
void onUpdateStory(const Array<String>& args)
{
    if (args.count() >= 2)
        GameClient::updateStory(args[0], args[1]);
}

// The newest unlocked name that begins with the unlock text, else the default.
void onSelectBestAdventure(const Array<String>& args)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars || args.count() < 3)
        return;
    // The words are, in order, the variable to write, the beginning of the unlock names to look
    // for, and the default. Without a profile, or when no unlock matches, the search text stays
    // empty and the default is written, so the variable is set in both cases.
    const UserProfile* profile = game()->getUserProfile();
    const String best = profile ? profile->findLastUnlockWithPrefix(args[1]) : String();
    vars->setString(args[0], best.empty() ? args[2] : best);
}

// The current user's own saved adventure: its map, character and world files.
void onDeleteUserSaveAdventure(const Array<String>&)
{
    const String user = game()->getUserName();
    FileSystem* files = FileSystem::instance();
    // The user's name is the whole file name here, so without one there would be no file of that
    // user to name.
    if (user.empty() || !files)
        return;
    for (const char* extension : {"map", "chr", "wld"})
        files->removeFile(FileSystem::makeFileName("Chars", user, extension, true), DirWritableUser);
}
void onCheckUnlocks(const Array<String>&)
{
    game()->checkUnlocks();
}

// The export's confirmation shows only after a whole write; otherwise its failure.
void showExportResult(bool written, const char* confirmation)
{
    // The result is only a message on screen: without a graphics system the export has still run
    // and its outcome goes unseen. Both texts are translation keys.
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->addTextEvent(written ? confirmation : "$$CharacterExportFailed$$", 320.0f, 240.0f, 1.0f, 0, 1, false);
}

void onExportHtml(const Array<String>& args)
{
    // The word is passed on as typed, since the export tells its subjects apart by exact case. A
    // missing word goes on as an empty name.
    showExportResult(character_export::exportHtmlByName(args.empty() ? String() : args[0]),
                     "$$CharacterExportedToHTML$$");
}

void onExportVbulletin(const Array<String>&)
{
    showExportResult(character_export::exportCharacterForumText(), "$$CharacterExportedToVbulletin$$");
}

// Unlike the two exports above, this call returns no result, so no confirmation or failure is
// shown from here.
void onEmailCharHtml(const Array<String>&)
{
    character_export::emailCharHtml();
}

void onDeleteUser(const Array<String>&)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // The name comes from the UserName variable, so what is deleted follows that variable and not
    // the profile that is loaded.
    game()->deleteUser(vars ? vars->getString("UserName") : String());
}

// Undoes what the unlock notification does, on the same current profile. Without a profile or a
// word nothing changes.
void onCheatLock(const Array<String>& args)
{
    if (UserProfile* profile = game()->getUserProfile(); profile && !args.empty())
        profile->removeUnlock(args[0]);
}

void onSelectPlayer(const Array<String>&)
{
    // The player's number is read only after this test, so the selection is not set from a number
    // that belongs to nobody.
    if (game()->hasLocalPlayer())
        callHook(game()->hooks().setSelectedTarget, game()->getLocalPlayerEntnum());
}

void onSelectPartyMember(const Array<String>& args)
{
    GameClient* client = game();
    if (!client->hasLocalPlayer() || !client->hooks().getPartyMember)
        return;
    // Turns a place in the party into an entity number. A negative answer means there is nobody at
    // that place, and the present selection is then left alone.
    const int member = client->hooks().getPartyMember(intArg(args, 0));
    if (member >= 0)
        callHook(client->hooks().setSelectedTarget, member);
}

void onSelectClientEntity(const Array<String>& args)
{
    GameClient* client = game();
    ClientFrontEnd* front = ClientFrontEnd::instance();
    // Turns the index of a player on the server into an entity number. That player may exist
    // without a replica here, and the message below covers this case; the selection then stays as
    // it was.
    const int entity = front ? front->getServerPlayerEntnum(intArg(args, 0)) : -1;
    if (!client->getEntity(entity)) {
        client->showCenterMessage("$$NotCloseEnough$$", false);
        return;
    }
    if (client->hasLocalPlayer())
        callHook(client->hooks().setSelectedTarget, entity);
}

// Only the text is emptied here. The voice that npcChat started has a command of its own,
// stopNpcChatSound.
void onClearNpcChat(const Array<String>&)
{
    game()->setNpcChatText(String());
}

void onStopNpcChatSound(const Array<String>&)
{
    game()->stopDialogueVoice();
}

// Any number other than 0 turns the mode on; 0 or a missing word turns it off.
void onRepairItemMode(const Array<String>& args)
{
    game()->setRepairItemMode(intArg(args, 0) != 0);
}

void onNextQuickTip(const Array<String>&)
{
    const ClientGameHooks& hooks = game()->hooks();
    const String tip = hooks.getNextQuickTip ? hooks.getNextQuickTip() : String();
    // An empty tip means the hook is unset or has nothing to show. A real one is added as type 3,
    // the type under which addMessage makes its event log copies, and is not marked for the
    // journal.
    if (!tip.empty())
        game()->addMessage(3, tip, true, false);
}

// Lets a name be registered without an effect, so a menu or a binding that uses it still finds a
// command.
void onNothing(const Array<String>&)
{
}

void onAdventureWon(const Array<String>&)
{
    game()->setAdventureWonHere();
}

void onAdventureLost(const Array<String>&)
{
    game()->setAdventureLostHere();
}

void onStopStoryVoice(const Array<String>&)
{
    callHook(game()->hooks().stopSound, -1, storySoundId);
}

// ---------------------------------------------------------------- providers and validators

// A provider whose screen is not built fills no list.
void emptyList(Array<Info>& list)
{
    // Cleared and not just left alone, so entries from an earlier fill by another provider do not
    // stay on show.
    list.clear();
}

// The answer for a validator name that has no function in builtProcs: whatever is asked counts as
// not verified.
bool notVerified()
{
    return false;
}

// One entry per profile file: the profile's name shown, the file's name kept.
void availableUsers(Array<Info>& list)
{
    list.clear();
    FileSystem* files = FileSystem::instance();
    Array<String> names;
    if (files)
        files->listFiles("chars", "usr", names, DirWritableUser, false, false, false, false);
    // Taken by value, because the path and the extension are cut off in place below. What is left
    // is the bare file name, which both loads the profile and serves as the entry's value.
    for (String name : names) {
        name = FileSystem::stripPath(name);
        FileSystem::removeExtension(name);
        // A new profile for each file, so nothing from one user's file can show up in the next
        // entry.
        UserProfile profile;
        profile.load(name);
        Info entry;
        entry.text = profile.getName();
        entry.value = name;
        list.push_back(entry);
    }
}

void worldNames(Array<Info>& list)
{
    GameClient::getAdventureNames(list, true, true, false);
}
void userWorldNames(Array<Info>& list)
{
    GameClient::getAdventureNames(list, false, true, true);
}

// The recruits of the local player's covenant: name shown, slot kept.
void npcList(Array<Info>& list)
{
    // Cleared first, so the list is empty and not stale when there is no front end or no player
    // covenant.
    list.clear();
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    if (const PlayerCovenantClient* covenant = front ? front->getPlayerCovenant() : nullptr)
        covenant->getRecruitList(list);
}

// The gates the local player knows.
void gateList(Array<Info>& list)
{
    list.clear();
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    if (const PlayerClient* player = front ? front->getPlayer() : nullptr)
        player->getGateList(list);
}

void classNames(Array<Info>& list)
{
    GameClient::getClassList(list, true, true, true, false);
}
void userClassNames(Array<Info>& list)
{
    GameClient::getClassList(list, false, true, true, true);
}

// The providers and validators that are built; any other name keeps the empty one.
struct BuiltProc {
    // Looked up by exact text. Each entry sets one of the two functions and leaves the other null,
    // so the users of the table test the one they need before they take it.
    const char* name;
    InfoProc info;
    VerifyProc verify;
};
const BuiltProc builtProcs[] = {
    {"getNpcList", npcList, nullptr},
    {"getGateList", gateList, nullptr},
    {"getAvailableCharacters", GameClient::getAvailableCharacters, nullptr},
    {"getAvailableQuests", GameClient::getAvailableQuestsList, nullptr},
    {"getNumCovenantOptions", GameClient::getNumCovenantOptions, nullptr},
    {"getWorldNames", worldNames, nullptr},
    {"getUserWorldNames", userWorldNames, nullptr},
    {"getClassNames", classNames, nullptr},
    {"getUserClassNames", userClassNames, nullptr},
    {"getAvailablePaceWorldModifiers", GameClient::getAvailablePaceWorldModifiers, nullptr},
    {"getAvailableNpcPaceWorldModifiers", GameClient::getAvailableNpcPaceWorldModifiers, nullptr},
    {"getAvailableWorldSizes", GameClient::getAvailableWorldSizes, nullptr},
    {"verifyCharName", nullptr, GameClient::verifyCharName},
    {"verifyClass", nullptr, GameClient::verifyClass},
    {"getAvailableUsers", availableUsers, nullptr},
    {"verifyUserName", nullptr, UserProfile::verifyNewUserName},
    {"getHallOfRecords", GlobalStats::hallOfRecords, nullptr},
};

// The trade screens are asked before the diplomacy screens, so a name found in both would get the
// trade one. Null means that neither has the name, and infoProc then falls back to builtProcs.
InfoProc screenProvider(const char* name)
{
    for (const trade_client::Provider& provider : trade_client::providers())
        if (String(name) == provider.name)
            return provider.proc;
    for (const diplomacy_client::Provider& provider : diplomacy_client::providers())
        if (String(name) == provider.name)
            return provider.proc;
    return nullptr;
}

const BuiltProc* builtProc(const char* name)
{
    // name and proc.name are both plain character pointers, and comparing those would compare
    // addresses. Making a String of one compares the text.
    for (const BuiltProc& proc : builtProcs)
        if (String(name) == proc.name)
            return &proc;
    return nullptr;
}

// ---------------------------------------------------------------- the table

using Kind = ClientRegistration::Kind;

// The handlers reach the client game through its process-wide pointer; the
// registrations outlive it at shut-down, when a line then does nothing.
template <CommandHandler handler>
void guarded(const Array<String>& args)
{
    // Because of this test, the handlers registered through guarded use game() without testing it.
    // A handler put into the table without this wrapper must do its own test, as the rows do
    // through runNotification.
    if (GameClient::instance())
        handler(args);
}

ClientRegistration command(const char* name, CommandHandler handler, const char* types, const char* argNames,
                           const char* help, bool internal = true, uint32_t flags = 0)
{
    ClientRegistration r;
    r.kind = Kind::Command;
    r.name = name;
    r.handler = handler;
    r.argTypes = types;
    r.argNames = argNames;
    r.help = help;
    r.internal = internal;
    r.flags = flags;
    return r;
}

ClientRegistration notification(const char* name, CommandHandler handler, const char* types, const char* argNames,
                                const char* help, uint32_t flags = 0)
{
    // Built as an ordinary internal command and then marked. The mark is what notificationNames
    // looks for, so a notification registered with command() instead would be missing from that
    // list.
    ClientRegistration r = command(name, handler, types, argNames, help, true, flags);
    r.notification = true;
    return r;
}

// The row of the table above with this name; a name without one stops the build.
consteval size_t rowOf(std::string_view name)
{
    for (size_t i = 0; i < std::size(notificationRows); ++i)
        if (name == notificationRows[i].name)
            return i;
    // A throw cannot be part of a constant expression, and a consteval function has to be one. A
    // misspelt name is thus caught by the compiler, with no lookup left for run time.
    throw "no notification row of this name";
}

// One index serves both arrays, which works because the handlers were generated in the order of
// the rows.
ClientRegistration notification(size_t index)
{
    const NotificationRow& row = notificationRows[index];
    return notification(row.name, notificationHandler[index], row.argTypes, row.argNames, row.help, row.flags);
}

ClientRegistration infoProc(const char* name)
{
    ClientRegistration r;
    r.kind = Kind::Info;
    r.name = name;
    const BuiltProc* built = builtProc(name);
    const InfoProc screen = screenProvider(name);
    // A screen's own provider comes first, then one from builtProcs, then emptyList. infoProc is
    // therefore set for any name, and a name nobody provides gives an empty list.
    r.infoProc = screen ? screen : built && built->info ? built->info : emptyList;
    return r;
}

ClientRegistration verifyProc(const char* name)
{
    ClientRegistration r;
    r.kind = Kind::Verify;
    r.name = name;
    const BuiltProc* built = builtProc(name);
    // Tests the function as well as the entry, since an entry found by name may be a provider
    // without a validator.
    r.verifyProc = built && built->verify ? built->verify : notVerified;
    return r;
}

// Only records the name and its default as text. The variable is bound later, in registerAll, and
// only if a game client exists by then.
ClientRegistration userVar(const char* name, const char* defaultText)
{
    ClientRegistration r;
    r.kind = Kind::UserVar;
    r.name = name;
    r.defaultText = defaultText;
    return r;
}

// The order of these calls is the order of registration, which matters where a name is claimed
// twice. Rows are fetched by name through rowOf, so the rows of notificationRows can be moved
// without changing this order.
Array<ClientRegistration> buildRegistrations()
{
    namespace rq = client_requests;
    Array<ClientRegistration> t;
    // rowOf runs in the compiler, so only the index is left at run time.
    t.push_back(notification(rowOf("msg")));
    t.push_back(notification(rowOf("dipRes")));
    t.push_back(command("calculateSkillLevel", guarded<onCalculateSkillLevel>, "dd", "baseCost skillPoints",
                        "Gets the skill level from for the given data", false));
    t.push_back(command("reloadCollision", guarded<onReloadCollision>, "", "",
                        "Reloads collision data for models/levels", false));
    // clang-format off
    for (const char* name :
         {"getTradePlayerMoneyInfluence", "getTradeOtherMoneyInfluence", "getTradePlayerInfluence",
          "getTradeOtherInfluence", "getTradePlayerCrystals", "getTradeOtherCrystals", "getTradePlayerGold",
          "getTradeOtherGold", "getTradePlayerAllMoney", "getTradeOtherAllMoney", "getTradePlayerItems",
          "getTradeOtherItems", "getTradePlayerTreaties", "getTradeOtherTreaties", "getTradePlayerOffer",
          "getTradeOtherOffer", "getIncomingTradePlayerOffer", "getIncomingTradeOtherOffer", "getCurrentTreaties",
          "getCovenantsForAgreement", "getNpcList", "getGateList", "getAvailableQuests", "getAvailableCharacters",
          "getNumCovenantOptions", "getWorldNames", "getUserWorldNames", "getClassNames", "getUserClassNames"})
        t.push_back(infoProc(name));
    // clang-format on
    t.push_back(command("clearOffer", guarded<trade_client::clearOffer>, "", "", "Clear the current trade offer"));
    t.push_back(command("clearTradeOurSide", guarded<trade_client::clearTradeOurSide>, "", "",
                        "Clear our side of the current trade offer"));
    t.push_back(
        command("chooseGoldAmount", guarded<trade_client::chooseGoldAmount>, "i", "side", "Choose gold amount"));
    t.push_back(command("addGoldToOffer", guarded<trade_client::addGoldToOffer>, "", "",
                        "Adds gold to the current trade offer"));
    t.push_back(command("chooseInfluenceAmount", guarded<trade_client::chooseInfluenceAmount>, "i", "side",
                        "Choose influence amount"));
    t.push_back(command("addInfluenceToOffer", guarded<trade_client::addInfluenceToOffer>, "", "",
                        "Adds influence to the current trade offer"));
    t.push_back(command("chooseCrystalsAmount", guarded<trade_client::chooseCrystalsAmount>, "i", "side",
                        "Choose crystals amount"));
    t.push_back(command("addCrystalsToOffer", guarded<trade_client::addCrystalsToOffer>, "", "",
                        "Adds crystals to the current trade offer"));
    t.push_back(command("chooseOtherCovenant", guarded<diplomacy_client::chooseOtherCovenant>, "ii",
                        "agreementType tradeSide", "Choose other covenant"));
    t.push_back(command("addAgreementToOffer", guarded<diplomacy_client::addAgreementToOffer>, "", "",
                        "Adds an agreement to the current trade offer"));
    t.push_back(command("addAdventureToOffer", guarded<diplomacy_client::addAdventureToOffer>, "", "",
                        "Adds adventure to the current trade offer"));
    t.push_back(command("addItemToOffer", guarded<trade_client::addItemToOffer>, "ii", "side itemIndex",
                        "Adds item to the current trade offer"));
    t.push_back(command("addTradeRouteToOffer", guarded<diplomacy_client::addTradeRouteToOffer>, "i", "tradeRouteType",
                        "Adds trade route to the current trade offer"));
    t.push_back(
        command("addToOffer", guarded<trade_client::addToOffer>, "ii", "side type", "Adds to the current trade offer"));
    t.push_back(command("removeFromOffer", guarded<trade_client::removeFromOffer>, "i", "offerIndex",
                        "Removes the trade item at the index specified from the trade offer"));
    t.push_back(command("offerTrade", guarded<rq::offerTrade>, "i", "tradeType", "Offers the current trade"));
    t.push_back(command("cancelCurrentTreaty", guarded<rq::cancelCurrentTreaty>, "", "",
                        "Cancels the currently selected treaty"));
    t.push_back(notification(rowOf("offerToPlayer")));
    t.push_back(notification(rowOf("offerExpired")));
    t.push_back(notification(rowOf("updateTrade")));
    t.push_back(command("finalizeTradeClient", guarded<onFinalizeTradeClient>, "", "", "Finalizes the current trade"));
    t.push_back(command("changeMindAboutTrade", guarded<onChangeMindAboutTrade>, "", "", "Change mind about trade"));
    t.push_back(command("requestTradeClient", guarded<onRequestTradeClient>, "", "", "Requests a trade"));
    t.push_back(command("cancelTradeRequestClient", guarded<onCancelTradeRequestClient>, "", "",
                        "Cancels the outstanding trade request"));
    t.push_back(command("acceptTrade", guarded<rq::acceptTrade>, "", "", "Accepts the current trade"));
    t.push_back(command("ignoreTrade", guarded<onIgnoreTrade>, "", "", "Ignores the current trade"));
    // The server's own rejectTrade (a player's trade request) is registered first and keeps
    // that name; the covenant offer's rejection is reached under this one.
    t.push_back(command("rejectTradeClient", guarded<rq::rejectTrade>, "", "", "Rejects the current trade"));
    t.push_back(command("ClientAcceptQuest", guarded<rq::acceptQuest>, "", "", "Accepts the current quest"));
    t.push_back(command("ClientDeclineQuest", guarded<rq::declineQuest>, "", "", "Declines the current quest"));
    t.push_back(command("ClientSkipPlayerQuest", guarded<rq::skipPlayerQuest>, "", "", "Skips the current quest"));
    t.push_back(command("ClientSkipQuest", guarded<rq::skipQuest>, "", "", "Skips the current quest"));
    t.push_back(command("ClientIncrementAttribute", guarded<rq::incrementAttribute>, "s", "AttributeName",
                        "Increments the named attribute"));
    t.push_back(command("ClientDecrementAttribute", guarded<rq::decrementAttribute>, "s", "AttributeName",
                        "Decrements the named attribute"));
    t.push_back(command("War", guarded<rq::war>, "", "", "Declares war on current covenant"));
    t.push_back(command("PrevItemComparision", guarded<onPrevItemComparison>, "", "",
                        "Goes to the previous item comparision person"));
    t.push_back(command("NextItemComparision", guarded<onNextItemComparison>, "", "",
                        "Goes to the next item comparision person"));
    t.push_back(command("switchItemSetClient", guarded<rq::switchItemSet>, "", "", "Switches the players item set"));
    t.push_back(command("selectPlayer", guarded<onSelectPlayer>, "", "", "Selects the player"));
    t.push_back(notification(rowOf("dmg")));
    t.push_back(notification(rowOf("kill")));
    t.push_back(notification(rowOf("death")));
    t.push_back(notification(rowOf("timer")));
    t.push_back(command("npcRecruit", guarded<rq::npcRecruit>, "b", "joinParty",
                        "Tries to recruit the currently selected npc to join the covenant/party"));
    t.push_back(
        command("npcDirectInvite", guarded<rq::npcDirectInvite>, "", "", "Invites a recruited npc to the party"));
    t.push_back(command("npcRemove", guarded<rq::npcRemove>, "d", "partyMemberNumber", "Removes a npc from the party"));
    t.push_back(command("clientForceFood", guarded<rq::clientForceFood>, "d", "partyMemberNumber",
                        "Forces the npc to use player's food"));
    t.push_back(command("clientForcePotion", guarded<rq::clientForcePotion>, "d", "partyMemberNumber",
                        "Forces the npc to use player's potion"));
    t.push_back(command("npcDirectRemove", guarded<rq::npcDirectRemove>, "", "", "Removes a npc from the party"));
    t.push_back(
        command("npcDirectKick", guarded<rq::npcDirectKick>, "", "", "Kicks out the specified npc from the covenant"));
    t.push_back(
        command("npcEquipment", guarded<onNpcEquipment>, "", "", "Shows the currently selected npcs equipment"));
    t.push_back(command("npcRescue", guarded<rq::npcRescue>, "", "", "Tries to rescue the currently selected npc"));
    t.push_back(command("npcDelivery", guarded<rq::npcDelivery>, "", "",
                        "Tries to deliver a package to the currently selected npc"));
    t.push_back(command("npcEscort", guarded<rq::npcEscort>, "", "", "Tries to escort the currently selected npc"));
    t.push_back(command("selectPartyMember", guarded<onSelectPartyMember>, "d", "partyMemberIndex",
                        "Selects the specified party member"));
    t.push_back(command("selectClientEntity", guarded<onSelectClientEntity>, "d", "clientIndex",
                        "Selects the specified client entity"));
    // The one notification without a row in the table: its handler is among the request handlers.
    // It does not pass through runNotification, so it needs guarded, and none of the row checks
    // apply to its words.
    t.push_back(
        notification("warp", guarded<rq::warp>, "dff", "level x y", "Warps the player to the specified coordinates"));
    t.push_back(notification(rowOf("warpDir")));
    t.push_back(notification(rowOf("usedSkill")));
    t.push_back(notification(rowOf("itemTimer")));
    t.push_back(command("exportHtml", guarded<onExportHtml>, "s", "whatToExport",
                        "Exports something to html (character, covenant, or global stats)", false));
    t.push_back(
        command("exportVbulletin", guarded<onExportVbulletin>, "", "", "Exports character to vbulletin format", false));
    t.push_back(command("emailCharHtml", guarded<onEmailCharHtml>, "", "",
                        "Exports and sets up email with character html", false));
    t.push_back(command("randomPlayerName", guarded<onRandomPlayerName>, "", "", "Generates a random player name"));
    t.push_back(command("randomPlayerOptions", guarded<onRandomPlayerOptions>, "", "", "Picks random player options"));
    t.push_back(command("parseCharacter", guarded<onParseCharacter>, "", "", "parses character to get some info"));
    t.push_back(command("deleteCharacter", guarded<onDeleteCharacter>, "", "", "Deletes the current character"));
    t.push_back(
        command("updateParsedCharacter", guarded<onUpdateParsedCharacter>, "", "", "Updates the parsed character"));
    t.push_back(command("updateNewCharacterClass", guarded<onUpdateNewCharacterClass>, "s", "class",
                        "Updates the new character class info"));
    t.push_back(command("updateNewCharacterGender", guarded<onUpdateNewCharacterGender>, "s", "gender",
                        "Updates the new character class info"));
    t.push_back(command("clearNpcChat", guarded<onClearNpcChat>, "", "", "Clears the chat text from npc"));
    t.push_back(notification(rowOf("npcChat")));
    t.push_back(command("chatClient", guarded<rq::chat>, "s", "chatText", "Chat text"));
    t.push_back(command("stopNpcChatSound", guarded<onStopNpcChatSound>, "", "", "Stops the current npc chat sound"));
    t.push_back(command("selectPrevRecruit", guarded<onSelectPrevRecruit>, "", "", "Selects the previous recruit"));
    t.push_back(command("selectNextRecruit", guarded<onSelectNextRecruit>, "", "", "Selects the next recruit"));
    t.push_back(command("selectFirstRecruit", guarded<onSelectFirstRecruit>, "", "", "Selects the first recruit"));
    t.push_back(command("nextEnemy", guarded<onNextEnemy>, "", "", "Selects the next enemy"));
    t.push_back(command("nextEnemyInSight", guarded<onNextEnemyInSight>, "", "", "Selects the next enemy in sight"));
    t.push_back(command("nextAlly", guarded<onNextAlly>, "", "", "Selects the next ally"));
    t.push_back(command("startRumorClient", guarded<rq::startRumor>, "d", "rumorLevel",
                        "Starts a rumor against the current covenant"));
    t.push_back(command("selectLifestone", guarded<onSelectLifestone>, "d", "covenantIndex",
                        "Selects the specified covenant's lifestone"));
    t.push_back(
        command("RepairItemMode", guarded<onRepairItemMode>, "d", "onOrOff", "Turns repair item mode on or off"));
    t.push_back(notification(rowOf("wonGameText")));
    t.push_back(command("nextQuickTip", guarded<onNextQuickTip>, "", "", "Shows the next quick tip"));
    t.push_back(verifyProc("verifyCharName"));
    t.push_back(verifyProc("verifyClass"));
    t.push_back(userVar("autoSaveTime", "300.0"));
    t.push_back(userVar("ui_drawPlayerHelmet", "1"));
    t.push_back(userVar("ui_colorCodeEquipment", "1"));
    t.push_back(userVar("ui_canShakeScreen", "1"));
    // No user profile ever becomes current: these two do nothing.
    t.push_back(command("newUser", guarded<onNothing>, "", "", "Creates a new user"));
    t.push_back(command("loadUser", guarded<onNothing>, "", "", "Loads a user"));
    t.push_back(command("deleteUser", guarded<onDeleteUser>, "", "", "Deletes the current user"));
    t.push_back(command("deleteUserSaveAdventure", guarded<onDeleteUserSaveAdventure>, "", "",
                        "Deletes the current user adventure save"));
    t.push_back(notification(rowOf("unlock")));
    t.push_back(command("adventureWon", guarded<onAdventureWon>, "", "", "Adventure won"));
    t.push_back(command("adventureLost", guarded<onAdventureLost>, "", "", "Adventure lost"));
    t.push_back(command("cheat_lock", guarded<onCheatLock>, "s", "unlockName", "Locks the specified thing", false));
    t.push_back(command("selectBestAdventure", guarded<onSelectBestAdventure>, "sss",
                        "worldUuserVar unlockText defaultValue", "Selects the best adventure available"));
    t.push_back(command("updateStory", guarded<onUpdateStory>, "ss", "userVar storyUserVar", "Updates the story"));
    t.push_back(command("playStoryVoice", guarded<onPlayStoryVoice>, "sB", "userVar force", "Play the story dialog"));
    t.push_back(command("stopStoryVoice", guarded<onStopStoryVoice>, "", "", "Stops the story dialog"));
    t.push_back(command("useCurrentPowerup", guarded<onUseCurrentPowerup>, "", "", "Uses the current powerup"));
    t.push_back(command("pickRandomHybrid", guarded<onPickRandomHybrid>, "", "", "Pick a random hybrid class"));
    t.push_back(
        command("rotateUserSlots", guarded<onRotateUserSlots>, "dd", "start end", "Rotates the specified user slots"));
    t.push_back(command("startNewWorld", guarded<onStartNewWorld>, "", "", "Starts a new world"));
    t.push_back(notification(rowOf("shake")));
    t.push_back(command("ClientRepairAll", guarded<rq::repairAll>, "", "", "Repair all items"));
    t.push_back(command("test_checkFiles", guarded<onTestCheckFiles>, "", "",
                        "Checks some files to make sure everything is ok", false));
    t.push_back(command("checkUnlocks", guarded<onCheckUnlocks>, "", "", "Updates unlocks", false));
    t.push_back(verifyProc("verifyUserName"));
    // Resolved in the same way as the longer list above; these stand apart only to keep their
    // place in the order.
    for (const char* name : {"getAvailableUsers", "getHallOfRecords", "getAvailablePaceWorldModifiers",
                             "getAvailableNpcPaceWorldModifiers", "getAvailableWorldSizes"})
        t.push_back(infoProc(name));
    return t;
}

}  // namespace

namespace client_commands {

const Array<ClientRegistration>& registrations()
{
    // Built at the first call and then kept until the process ends, so the reference stays good
    // and later calls get the same table. A provider list that changes after the first call is not
    // seen.
    static const Array<ClientRegistration> table = buildRegistrations();
    return table;
}

// Derived from the registrations and not kept as a second list, so a notification added to the
// table turns up here by itself, in registration order.
Array<String> notificationNames()
{
    Array<String> names;
    for (const ClientRegistration& r : registrations())
        if (r.notification)
            names.push_back(r.name);
    return names;
}

// Hands each entry to the call for its kind, in table order. A new kind needs a case here, or its
// entries are passed over.
void registerAll(CommandSystem& commands)
{
    for (const ClientRegistration& r : registrations()) {
        switch (r.kind) {
        case Kind::Command:
            commands.addCommand(r.name, r.handler, r.argTypes, r.argNames, r.help, r.internal, r.flags);
            break;
        case Kind::Info:
            commands.addInfoProc(r.name, r.infoProc);
            break;
        case Kind::Verify:
            commands.addVerifyProc(r.name, r.verifyProc);
            break;
        case Kind::UserVar:
            // User variables belong to the game client and not to the command system. Without a
            // client at this moment they are skipped, and nothing in this function binds them
            // later.
            if (GameClient* client = GameClient::instance())
                client->bindUserVariable(r.name, r.defaultText);
            break;
        }
    }
}

// Each level costs one point more than the one before, and the result is the number of levels the
// points pay for in full. With a first cost of 3 and 12 points, 3 + 4 + 5 uses up all 12 and gives
// level 3; with 11 points it is level 2, and the 4 left over are lost.
int calculateSkillLevel(int baseCost, int skillPoints)
{
    // A negative first cost would buy levels for about 2^31 rounds.
    if (baseCost < 0)
        return 0;
    int64_t points = skillPoints;
    // Wider than int, because a first cost near the top of int would overflow when it is raised
    // after a level.
    int64_t cost = baseCost;
    int level = 0;
    // Ends because the points shrink while the cost grows: from a first cost of 1, even the
    // largest int buys 65535 levels. Negative points buy none, since the cost is at least 0. With
    // a first cost of 0, the first level is free even at 0 points.
    while (points >= cost) {
        ++level;
        points -= cost;
        ++cost;
    }
    return level;
}

}  // namespace client_commands
