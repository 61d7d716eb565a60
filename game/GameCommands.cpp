// The server commands of the world: their table, the handlers that reach the
// sending player's operations, and the checks a client's line passes first.
// Commands whose systems are not built yet go to a handler that does nothing.

#include <cstdlib>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LogSystem.h"
#include "game/Game.h"
#include "game/GameCommands.h"
#include "net/ClientData.h"
#include "net/RemoteCommandLine.h"

namespace {

using namespace GameCommandFlags;

constexpr uint32_t PR = PlayerRequired | Restricted;
constexpr uint32_t PRU = PlayerRequired | Restricted | Unchecked;
constexpr uint32_t P = PlayerRequired;

int arg(const Array<String>& args, int index)
{
    return index < args.count() ? readCommandNumber(args[size_t(index)]) : 0;
}

float argFloat(const Array<String>& args, int index)
{
    return index < args.count() ? float(std::atof(args[size_t(index)].c_str())) : 0.0f;
}

Entity* entityArg(const Array<String>& args, int index)
{
    Game* game = Game::instance();
    return game->getEntity(arg(args, index));
}

// An entity the player acts on directly must be within its own reach.
Entity* reachableEntityArg(const Array<String>& args, int index, Player* player)
{
    Entity* e = entityArg(args, index);
    return e && player && player->isWithinReach(e) ? e : nullptr;
}

// Commands whose systems are not built yet: each does nothing.
// LATER(covenants): offers, treaties, wars, raids, rumours and the party of recruits.
void waitsForCovenants(const Array<String>&, ClientData*, Player*) {}
// LATER(victory): the confirmed win.
void waitsForVictory(const Array<String>&, ClientData*, Player*) {}
// LATER(quests): taking, declining, skipping, solving and answering quests.
void waitsForQuests(const Array<String>&, ClientData*, Player*) {}
// LATER(town chats): an NPC's introduction and chat.
void waitsForTownChats(const Array<String>&, ClientData*, Player*) {}
// A chat line goes to every player under the sender's name; it needs no player.
void onChat(const Array<String>& args, ClientData* client, Player*)
{
    if (args.empty() || args[0].empty())
        return;
    const String name = client ? client->name : String("Player");
    Game::instance()->broadcastMessage(name + ": " + args[0], 7, true);
}
// LATER(trades): trades between players.
void waitsForTrades(const Array<String>&, ClientData*, Player*) {}
// LATER(player gates): the teleport stone's gate pair.
void waitsForPlayerGates(const Array<String>&, ClientData*, Player*) {}

void onSkipTutorial(const Array<String>&, ClientData*, Player* player)
{
    player->setPlayerFlag(PlayerFlag::TutorialFinished, true);
}

void onRestartTutorial(const Array<String>&, ClientData*, Player* player)
{
    player->setPlayerFlag(PlayerFlag::TutorialFinished, false);
}

void onWarpConfirm(const Array<String>& args, ClientData*, Player* player)
{
    player->confirmWarp(Position(arg(args, 0), Vector2(argFloat(args, 1), argFloat(args, 2))));
}

void onUseSkill(const Array<String>& args, ClientData*, Player* player)
{
    Entity* target = entityArg(args, 2);
    const Position aim(arg(args, 3), Vector2(argFloat(args, 4), argFloat(args, 5)));
    player->useSkill(arg(args, 0), arg(args, 1), aim, target);
}

void onIncAtrb(const Array<String>& args, ClientData*, Player* player) { player->increaseAttribute(args[0]); }
void onDecAtrb(const Array<String>& args, ClientData*, Player* player) { player->decreaseAttribute(args[0]); }

void onIncreaseSkill(const Array<String>& args, ClientData*, Player* player)
{
    player->increaseSkill(arg(args, 0), arg(args, 1));
}

void onDecreaseSkill(const Array<String>& args, ClientData*, Player* player)
{
    player->decreaseSkill(arg(args, 0), arg(args, 1), true, false);
}

void onMoveItem(const Array<String>& args, ClientData*, Player* player)
{
    player->moveItem(arg(args, 0), arg(args, 1), arg(args, 2), arg(args, 3));
}

void onUseItem(const Array<String>& args, ClientData*, Player* player) { player->useItem(arg(args, 0), arg(args, 1)); }

void onDropItem(const Array<String>& args, ClientData*, Player* player)
{
    player->dropItem(arg(args, 0), arg(args, 1), player->getSelectedEntity());
}

void onSellItem(const Array<String>& args, ClientData*, Player* player) { player->sellItem(arg(args, 0), arg(args, 1)); }

void onBuyItem(const Array<String>& args, ClientData*, Player* player)
{
    player->buyItem(arg(args, 0), arg(args, 1), arg(args, 2), arg(args, 3));
}

void onRepairItem(const Array<String>& args, ClientData*, Player* player)
{
    player->repairItem(arg(args, 0), arg(args, 1));
}

void onSplitItem(const Array<String>& args, ClientData*, Player* player)
{
    player->splitItem(arg(args, 0), arg(args, 1));
}

void onIdentifyAll(const Array<String>&, ClientData*, Player* player) { player->identifyAll(false); }
void onRepairAll(const Array<String>&, ClientData*, Player* player) { player->repairAll(false); }
void onShiftPowerupsDown(const Array<String>&, ClientData*, Player* player) { player->shiftPowerupsDown(); }
void onShiftPowerupsUp(const Array<String>&, ClientData*, Player* player) { player->shiftPowerupsUp(); }

// Items are given only to an entity within the player's reach.
void onForceUse(const Array<String>& args, ClientData*, Player* player)
{
    if (Entity* target = reachableEntityArg(args, 0, player))
        player->forceUseItem(target, arg(args, 1), arg(args, 2));
}

void onForceFood(const Array<String>& args, ClientData*, Player* player)
{
    if (Entity* target = reachableEntityArg(args, 0, player))
        player->forceFood(target);
}

void onForcePotion(const Array<String>& args, ClientData*, Player* player)
{
    if (Entity* target = reachableEntityArg(args, 0, player))
        player->forcePotion(target);
}

// Recruiting, rescues, escorts, deliveries and removals act only on an
// entity within the player's reach.
// LATER(quests): rescues, escorts and deliveries. LATER(covenants): recruiting and removals.
void onReachedEntityCommand(const Array<String>& args, ClientData*, Player* player)
{
    if (!reachableEntityArg(args, 0, player))
        return;
}

void onSwitchItemSet(const Array<String>&, ClientData*, Player* player) { player->switchItemSet(); }

void onResurrect(const Array<String>&, ClientData*, Player* player) { player->resurrectAtCovenant(); }

void onUseEntity(const Array<String>& args, ClientData*, Player* player) { player->useEntity(arg(args, 0)); }

void onPickupEntity(const Array<String>& args, ClientData*, Player* player) { player->pickupEntity(arg(args, 0)); }

void onEntityInfo(const Array<String>& args, ClientData* client, Player* player)
{
    // It logs any entity, so only the host may ask.
    if (!isHostSender(client, player))
        return;
    if (Entity* e = entityArg(args, 0))
        e->printDebugInfo();
}

void onHostOnly(const Array<String>&, ClientData* client, Player* player)
{
    // LATER(victory): the host's answer to the allied victory offer reaches the victory code.
    if (!isHostSender(client, player))
        return;
}

// Travel needs the gate mode with a gate within reach, and a known entry;
// the player's operations refuse everything else.
void onGate(const Array<String>& args, ClientData*, Player* player) { player->gate(arg(args, 0)); }

void onGateTown(const Array<String>& args, ClientData*, Player* player) { player->gateTown(arg(args, 0)); }

void onGateToCovenant(const Array<String>& args, ClientData*, Player* player) { player->gateToCovenant(arg(args, 0)); }

void onThrowObject(const Array<String>& args, ClientData*, Player* player)
{
    // The aim sets the damage level: it must lie on the thrower's level.
    const Position aim(arg(args, 2), Vector2(float(arg(args, 3)), float(arg(args, 4))));
    if (aim.level != player->position.level)
        return;
    player->throwItem(arg(args, 0), arg(args, 1), aim);
}

void onFillObject(const Array<String>& args, ClientData*, Player* player)
{
    if (Entity* target = reachableEntityArg(args, 2, player))
        player->fillObject(arg(args, 0), arg(args, 1), target);
}

void onNpcDonation(const Array<String>&, ClientData*, Player* player)
{
    player->npcDonation(Actor::cast(player->getSelectedEntity()));
}

void onNpcFight(const Array<String>&, ClientData*, Player* player)
{
    if (Actor* npc = Actor::cast(player->getSelectedEntity()))
        npc->requestFight(player);
}

void onPetStance(const Array<String>& args, ClientData*, Player* player) { player->petStance = arg(args, 0) != 0; }

const GameCommandRow rows[] = {
    {"offer", "", "", PRU, "Trade offer from the player to a covenant", waitsForCovenants},
    {"acceptOffer", "", "", PRU, "Player accepted the offer", waitsForCovenants},
    {"rejectOffer", "", "", PRU, "Player rejected the offer", waitsForCovenants},
    {"cancelTreaty", "covenantIndex", "d", PR, "Cancels the current treaty with the specified covenant",
     waitsForCovenants},
    {"cancelTradeRoute", "covenantIndex", "d", PR, "Cancels the current trade route with the specified covenant",
     waitsForCovenants},
    {"declareWar", "covenantIndex", "d", PR, "Declares war with the specified covenant", waitsForCovenants},
    {"suggestTrade", "", "", PR, "Asks the ai to suggest a trade", waitsForCovenants},
    {"alliedVictoryAccept", "", "", PR, "Accepts the allied victory", onHostOnly},
    {"alliedVictoryReject", "", "", PR, "Accepts the allied victory", onHostOnly},
    {"confirmWin", "", "", PR, "Confirms the win", waitsForVictory},
    {"switchItemSet", "", "", PR, "Switches the player items", onSwitchItemSet},
    {"IdentifyAll", "", "", PR, "Identifies all of the players items", onIdentifyAll},
    {"RepairAll", "", "", PR, "Repairds all of the players items", onRepairAll},
    {"SkipTutorial", "", "", PR, "Skips the tutorial", onSkipTutorial},
    {"RestartTutorial", "", "", PR, "Restart the tutorial", onRestartTutorial},
    {"WarpConfirm", "level x y", "dff", PR, "Confirms the warp", onWarpConfirm},
    {"useSkill", "skillTreeIndex skillIndex targetEntnum mouseLevel mouseX mouseY", "ddddff", PR,
     "Uses the specifiec skill", onUseSkill},
    {"IncAtrb", "attributeName", "s", PR, "Increases the named attribute", onIncAtrb},
    {"DecAtrb", "attributeName", "s", PR, "Decreases the named attribute", onDecAtrb},
    {"increaseSkill", "skillTreeIndex skillIndex", "dd", PR, "Increases the specified skill", onIncreaseSkill},
    {"decreaseSkill", "skillTreeIndex skillIndex", "dd", PR, "Decreases the specified skill", onDecreaseSkill},
    {"moveItem", "oldGroup oldSlot newGroup newSlot", "dddd", PR, "Moves items around", onMoveItem},
    {"useItem", "group slot", "dd", PR, "Uses the specified item", onUseItem},
    {"dropItem", "group slot", "dd", PR, "Drop the specified item", onDropItem},
    {"sellItem", "group slot", "dd", PR, "Sell the specified item", onSellItem},
    {"buyItem", "group slot newGroup newSlot", "dddd", PR, "Buy the specified item", onBuyItem},
    {"repairItem", "group slot", "dd", PR, "Repairs the specified item", onRepairItem},
    {"splitItem", "group slot", "dd", PR, "Splits the specified item", onSplitItem},
    {"forceUse", "entnum group slot", "ddd", PR, "Forces the entity to use the players item", onForceUse},
    {"forceFood", "entnum", "d", PR, "Forces the entity to use the players food", onForceFood},
    {"forcePotion", "entnum", "d", PR, "Forces the entity to use the players potion", onForcePotion},
    {"recruit", "entnum joinParty", "dd", PR, "Tries to recruit specified entity to join the covenant",
     onReachedEntityCommand},
    {"rescue", "entnum", "d", PR, "Tries to rescue the specified entity", onReachedEntityCommand},
    {"delivery", "entnum", "d", PR, "Tries to delivery a package to the specified entity", onReachedEntityCommand},
    {"escort", "entnum", "d", PR, "Tries to escort the specified entity", onReachedEntityCommand},
    {"invite", "recruitNum", "d", PR, "Invites a recruited npc to join the party", waitsForCovenants},
    {"removeNpc", "entnum", "d", PR, "Removes the specified npc from the group", onReachedEntityCommand},
    {"kickout", "entnum", "d", PR, "Kicks out the specified entity from the group", waitsForCovenants},
    {"switchPlaces", "", "", PR, "Switches places with the current friendlt target", waitsForCovenants},
    {"resurrect", "", "", PR, "Tells the server to resurrect the player back in the covenant", onResurrect},
    {"useEntity", "entnum", "d", PR, "Uses the specified entity", onUseEntity},
    {"pickupEntity", "entnum", "d", PR, "Picks up the specified entity", onPickupEntity},
    {"acceptQuest", "questIndex", "d", PR, "Accepts the quest from the current npc", waitsForQuests},
    {"declineQuest", "questToDecline", "d", PR, "Declines the current quest", waitsForQuests},
    {"skipQuest", "questToSkip", "d", PR, "Skips the current quest", waitsForQuests},
    {"solveQuest", "", "", PR, "Solves the quest from the current npc", waitsForQuests},
    {"completeQuest", "questIndex", "d", PR, "Completes the specified quest", waitsForQuests},
    {"questAnswer", "answerIndex", "d", PR, "Answers the quest question", waitsForQuests},
    {"gate", "gateNum", "d", PR, "Teleports to the specified gate", onGate},
    {"gateToCovenant", "covenantNum", "d", PR, "Teleports to the specified covenant", onGateToCovenant},
    {"gateTown", "townGateNum", "d", PR, "Teleports to the specified town gate", onGateTown},
    {"entityInfo", "entityNum", "d", 0, "Prints out info about the specified entity", onEntityInfo},
    {"Raid", "covenantIndex npc1 npc2 npc3 npc4 npc5 npc6 npc7 npc8 npc9 npc10", "iIIIIIIIIII", PR,
     "Starts a raid on the specified covenant", waitsForCovenants},
    {"stopRaid", "", "", PR, "Stops the current raid", waitsForCovenants},
    {"resetNpcIntro", "", "", PR, "Resets the intro on the current npc", waitsForTownChats},
    {"getNpcChat", "", "", PR, "Gets the npc chat from the current npc", waitsForTownChats},
    {"stopSharedAdventure", "", "", P, "Stops the shared adventure", waitsForCovenants},
    {"startRumor", "covenantIndex rumorLevel", "dd", P, "Starts a rumor against the current covenant",
     waitsForCovenants},
    {"shiftPowerupsDown", "", "", P, "Shifts the players powerups down", onShiftPowerupsDown},
    {"shiftPowerupsUp", "", "", P, "Shifts the players powerups up", onShiftPowerupsUp},
    {"chat", "chatMessage", "s", 0, "Sends a chat message to everyone", onChat},
    {"ThrowObject", "group item level x y", "ddddd", P, "Throws the specified object", onThrowObject},
    {"FillObject", "group item target", "ddd", P, "Fills the specified object with the target", onFillObject},
    {"requestTrade", "", "", P, "Requests trade with current player target", waitsForTrades},
    {"cancelTradeRequest", "", "", P, "Cancels the outstanding trade request", waitsForTrades},
    {"startTrade", "", "", P, "Starts a trade with the requester", waitsForTrades},
    {"rejectTrade", "", "", P, "Rejects a trade with the requester", waitsForTrades},
    {"cancelTrade", "", "", P, "Cancels a trade with the requester", waitsForTrades},
    {"finalizeTrade", "tradeCount", "d", P, "Finalizes a trade with the requester", waitsForTrades},
    {"teleportStone", "", "", P, "Uses the player's teleport stone", waitsForPlayerGates},
    {"petStance", "stance", "d", P, "Sets the pets stance", onPetStance},
    {"npcDonation", "", "", P, "Gives the current npc a donation", onNpcDonation},
    {"npcFight", "", "", P, "Stats a fight with the current npc", onNpcFight},
};

constexpr int rowCount = int(sizeof(rows) / sizeof(rows[0]));

}  // namespace

const GameCommandRow* getGameCommandTable(int& count)
{
    count = rowCount;
    return rows;
}

void registerGameCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    for (const GameCommandRow& row : rows)
        commands->addServerCommand(row.name, row.handler, row.argTypes, row.argNames, row.help,
                                   (row.flags & PlayerRequired) != 0, (row.flags & Restricted) != 0,
                                   (row.flags & Unchecked) ? CommandSystem::FlagNoArgumentCheck : 0u);
}

const CommandAllowList& getClientCommandAllowList()
{
    static const CommandAllowList list = [] {
        CommandAllowList l;
        // useEntity finishes any object's use from anywhere: no client sends it.
        for (const GameCommandRow& row : rows)
            if (String(row.name) != "useEntity")
                l.allow(row.name);
        return l;
    }();
    return list;
}

bool runClientCommand(const String& line, ClientData* client, Player* player)
{
    if (runRemoteServerLine(line, getClientCommandAllowList(), client, player))
        return true;
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return false;
    String name;
    Array<String> args;
    commands->parseCommandLine(line, name, args, CommandOrigin::Remote);
    logDeveloper("Command %s is not allowed from a client\n", name.c_str());
    return false;
}

bool isHostSender(ClientData* client, Player* player)
{
    if (!client && !player)
        return true;
    Game* game = Game::instance();
    return player && game->getPlayer(0) == player;
}

int readCommandNumber(const String& word)
{
    return int(std::strtol(word.c_str(), nullptr, 10));
}
