// The request commands: each gathers its arguments from the client game,
// the local player, the player's covenant and user variables, writes one
// server command line and queues it for the server. A request whose sources
// are missing sends nothing and shows nothing.

#include <cmath>

#include "client/ClientCommands.h"
#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"

namespace {

// Turns typed or clicked commands into single text lines for the server. A command takes its
// numbers from its arguments, the selection, the party, the covenant or a user variable, formats
// them, and passes the line through send to GameClient::queueRequest, which hands it to the front
// end. The small senders drop a command whose target cannot be found, so the server is not sent a
// -1 for it. Throws and fills take two steps: begin stores the group and item, and a later request
// adds the place or entity and ends the pending state. The commands need a live client game.
GameClient* game()
{
    return GameClient::instance();
}

int intArg(const Array<String>& args, int index)
{
    // A missing argument reads as 0, so a command typed without its number acts on slot or value
    // 0.
    return index < args.count() ? args[size_t(index)].toInt() : 0;
}

String textArg(const Array<String>& args, int index)
{
    return index < args.count() ? args[size_t(index)] : String();
}

String userVar(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getString(name) : String();
}

void send(const String& line)
{
    // Queued, not sent on the spot. Without a front end queueRequest drops the line and the caller
    // is not told.
    game()->queueRequest(line);
}

void appendItems(String& line, const Array<ClientTradeItem>& items)
{
    // Each item begins with a space, so the list can follow any header directly. Items (0, 3, 250)
    // and (1, 2, 40) append " 0 3 250 1 2 40".
    for (const ClientTradeItem& item : items)
        line.appendFormat(" %d %d %d", item.side, item.type, item.value);
}

// The local player's selected target, or -1 (also without a player).
int selectedTarget()
{
    GameClient* client = game();
    if (!client->hasLocalPlayer() || !client->hooks().getSelectedTarget)
        return -1;
    return client->hooks().getSelectedTarget();
}

// The entity number of the party member in a slot, or -1.
int partyMember(int slot)
{
    GameClient* client = game();
    if (!client->hasLocalPlayer() || !client->hooks().getPartyMember)
        return -1;
    return client->hooks().getPartyMember(slot);
}

// The selected target's index in the covenant's recruit list, or -1.
int selectedRecruitIndex()
{
    const ClientGameHooks& hooks = game()->hooks();
    const int target = selectedTarget();
    // Ownership of a covenant is asked before the search, so the recruit list is not consulted for
    // a player who has none.
    if (target < 0 || !hooks.hasPlayerCovenant || !hooks.hasPlayerCovenant() || !hooks.findRecruitIndex)
        return -1;
    return hooks.findRecruitIndex(target);
}

void sendForTarget(const char* format)
{
    // The format must hold exactly one %d, which receives the target's entity number.
    const int target = selectedTarget();
    if (target >= 0)
        send(formatString(format, target));
}

void sendForPartyMember(const char* format, const Array<String>& args)
{
    // The first argument is a party slot, but the server is sent an entity number. With entity 57
    // in slot 2, "removeNpc 2" goes out as "removeNpc 57". An unfilled slot gives -1 and sends
    // nothing.
    const int member = partyMember(intArg(args, 0));
    if (member >= 0)
        send(formatString(format, member));
}

void sendForRecruit(const char* format)
{
    // Sends the position in the recruit list, not the entity number: target 57 found at position 3
    // makes "invite 3".
    const int recruit = selectedRecruitIndex();
    if (recruit >= 0)
        send(formatString(format, recruit));
}

// "acceptOffer" or "rejectOffer" for the selected covenant's pending offer.
void answerOffer(const char* name)
{
    GameClient* client = game();
    const ClientGameHooks& hooks = client->hooks();
    const int covenant = client->getSelectedCovenant();
    // The selection may be -1 or lie past the end of the covenant list, so it is checked against
    // both ends before the offer is looked up.
    if (!hooks.hasPlayerCovenant || !hooks.hasPlayerCovenant() || covenant < 0 ||
        covenant >= client->getCovenantCount() || !hooks.getIncomingOffer)
        return;
    int kind = 0;
    Array<ClientTradeItem> items;
    if (!hooks.getIncomingOffer(covenant, kind, items))
        return;
    // The whole offer is repeated in the answer. Kind 1 from covenant 4 with one item (0, 3, 250)
    // gives "acceptOffer 1 4 0 3 250".
    String line = formatString("%s %d %d", name, kind, covenant);
    appendItems(line, items);
    send(line);
}

}  // namespace

namespace client_requests {

void war(const Array<String>&)
{
    send(formatString("declareWar %d", game()->getSelectedCovenant()));
}

void npcRecruit(const Array<String>& args)
{
    const int target = selectedTarget();
    // The target is an entity number here, unlike in npcDirectInvite, which sends a recruit
    // position. The second number falls back to 0 when it is not given.
    if (target >= 0)
        send(formatString("recruit %d %d", target, intArg(args, 0)));
}

void npcDirectInvite(const Array<String>&)
{
    sendForRecruit("invite %d");
}
void npcRemove(const Array<String>& args)
{
    sendForPartyMember("removeNpc %d", args);
}
void clientForceFood(const Array<String>& args)
{
    sendForPartyMember("forceFood %d", args);
}
void clientForcePotion(const Array<String>& args)
{
    sendForPartyMember("forcePotion %d", args);
}
void npcDirectRemove(const Array<String>&)
{
    // Same server command as npcRemove, but the entity comes from the selection instead of a party
    // slot.
    sendForTarget("removeNpc %d");
}
void npcDirectKick(const Array<String>&)
{
    sendForRecruit("kickout %d");
}
void npcRescue(const Array<String>&)
{
    sendForTarget("rescue %d");
}
void npcDelivery(const Array<String>&)
{
    sendForTarget("delivery %d");
}
void npcEscort(const Array<String>&)
{
    sendForTarget("escort %d");
}

void startRumor(const Array<String>& args)
{
    send(formatString("startRumor %d %s", game()->getSelectedCovenant(), textArg(args, 0).c_str()));
}

void offerTrade(const Array<String>& args)
{
    game()->sendOffer(intArg(args, 0));
}

void acceptTrade(const Array<String>&)
{
    answerOffer("acceptOffer");
}
void rejectTrade(const Array<String>&)
{
    answerOffer("rejectOffer");
}

void cancelCurrentTreaty(const Array<String>&)
{
    const String which = userVar("TreatyToCancel");
    // The variable names which agreement to end, in any letter case. Any other text sends nothing.
    if (which.compareNoCase("MainTreaty") == 0)
        send(formatString("cancelTreaty %d", game()->getSelectedCovenant()));
    else if (which.compareNoCase("TradeRoute") == 0)
        send(formatString("cancelTradeRoute %d", game()->getSelectedCovenant()));
}

void incrementAttribute(const Array<String>& args)
{
    // The attribute goes out as the text that was given, with no check here. The sound plays at
    // once and does not wait for the server's answer.
    send("IncAtrb " + textArg(args, 0));
    game()->playGameSound(12, -1, -1);
}

void decrementAttribute(const Array<String>& args)
{
    send("DecAtrb " + textArg(args, 0));
    game()->playGameSound(12, -1, -1);
}

void acceptQuest(const Array<String>&)
{
    send("acceptQuest " + userVar("SelectedQuest"));
}
void declineQuest(const Array<String>&)
{
    send("declineQuest " + userVar("QuestToDecline"));
}
void skipQuest(const Array<String>&)
{
    send("skipQuest " + userVar("SelectedQuest"));
}

void skipPlayerQuest(const Array<String>&)
{
    GameClient* client = game();
    if (!client->hasLocalPlayer())
        return;
    const int slot = userVar("QuestToSkip").toInt();
    // The variable holds a slot of the player's quest list, and the server wants the quest's id.
    // Without the hook the id is -1 and the line is still sent. skipQuest differs in that it sends
    // its variable unchanged.
    const int id = client->hooks().getQuestSlotId ? client->hooks().getQuestSlotId(slot) : -1;
    send(formatString("skipQuest %d", id));
}

void switchItemSet(const Array<String>&)
{
    GameClient* client = game();
    if (!client->hasLocalPlayer())
        return;
    // The set is switched locally first, so the player sees it without waiting, and then the
    // server is told. The line goes out even when the hook is not set.
    if (client->hooks().switchItemSet)
        client->hooks().switchItemSet();
    send("switchItemSet");
}

void chat(const Array<String>& args)
{
    // A double quote would end the quoted argument early.
    String text = textArg(args, 0);
    text.replaceChar('"', '\'');
    // Typing say "hi" as the argument sends chat "say 'hi'", one quoted argument from end to end.
    send("chat \"" + text + "\"");
}

void repairAll(const Array<String>&)
{
    GameClient* client = game();
    if (!client->hasLocalPlayer())
        return;
    const ClientGameHooks& hooks = client->hooks();
    const int cost = hooks.getEquipmentRepairCost ? hooks.getEquipmentRepairCost() : 0;
    const int money = hooks.getMoney ? hooks.getMoney() : 0;
    // The test decides about the sound, not the request. With a cost of 50 and 30 in money there
    // is no sound, yet RepairAll is still sent and the server decides.
    if (cost > 0 && money >= cost)
        client->playGameSound(1, -1, -1);
    send("RepairAll");
}

void warp(const Array<String>& args)
{
    GameClient* client = game();
    const float x = args.count() > 1 ? args[1].toFloat() : 0.0f;
    const float y = args.count() > 2 ? args[2].toFloat() : 0.0f;
    // Text can parse to a NaN or an infinity, which must reach neither the local player's place
    // nor the server, so the check comes before both.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        logPrint("Notification warp refused: place %g %g\n", double(x), double(y));
        return;
    }
    if (!client->hasLocalPlayer())
        return;
    const Position place(intArg(args, 0), Vector2(x, y));
    // The local player is moved before the server hears of it. The line carries one decimal: level
    // 2, x 10.26, y 5 is sent as "warpConfirm 2 10.3 5.0", while the hook gets the unrounded
    // place.
    if (client->hooks().warpTo)
        client->hooks().warpTo(place);
    send(formatString("warpConfirm %d %.1f %.1f", place.level, double(place.x), double(place.y)));
}

}  // namespace client_requests

// ---------------------------------------------------------------- throws and fills

void GameClient::beginThrow(int group, int item)
{
    // Nothing is sent until requestThrow supplies the place. A second begin before that replaces
    // the group and item of the first.
    throwPending = true;
    throwGroup = group;
    throwItem = item;
}

void GameClient::beginFill(int group, int item)
{
    fillPending = true;
    fillGroup = group;
    fillItem = item;
}

void GameClient::requestThrow(const Position& place)
{
    if (!throwPending)
        return;
    // Truncated toward zero, as the server reads whole numbers.
    queueRequest(
        formatString("ThrowObject %d %d %d %d %d", throwGroup, throwItem, place.level, int(place.x), int(place.y)));
    // One begin allows one throw; later clicks send nothing until beginThrow runs again.
    throwPending = false;
}

void GameClient::requestFill(const Vector2& screenPoint)
{
    if (!fillPending || !hasLocalPlayer())
        return;
    const int entity = gameHooks.pickEntity ? gameHooks.pickEntity(screenPoint) : -1;
    // Cleared before the entity is checked, so a click on nothing also ends the fill. Without a
    // local player the function has already returned and the fill stays pending.
    fillPending = false;
    if (entity >= 0)
        queueRequest(formatString("FillObject %d %d %d", fillGroup, fillItem, entity));
}

void GameClient::queueRequest(const String& line) const
{
    if (ClientFrontEnd* front = ClientFrontEnd::instance())
        front->queueCommand(line);
}
