// The server commands of the world: their table, the handlers that reach the
// sending player's operations, and the checks a client's line passes first.
// Commands whose systems are not built yet go to a handler that does nothing.

#include <cstdlib>

#include "covenants/Covenant.h"
#include "covenants/PlayerCovenant.h"
#include "covenants/TradeOffer.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "game/Game.h"
#include "game/GameCommands.h"
#include "game/GameLinks.h"
#include "net/ClientData.h"
#include "net/RemoteCommandLine.h"
#include "quests/QuestPlayerActions.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

using namespace GameCommandFlags;

// Short names for the flag sets of the table below. registerGameCommands takes them apart again:
// PlayerRequired and Restricted become two bools of addServerCommand, and Unchecked becomes
// FlagNoArgumentCheck.
constexpr uint32_t PR = PlayerRequired | Restricted;
// For the offer commands, whose number of words varies with the items offered. A fixed type string
// cannot describe that, so readOfferLines counts the words itself.
constexpr uint32_t PRU = PlayerRequired | Restricted | Unchecked;
// PR without Restricted. Rows with 0 drop PlayerRequired as well, so their handlers have to cope
// with a null player.
constexpr uint32_t P = PlayerRequired;

// A missing word reads as 0, and so does a word that does not start with a number. A handler that
// must tell an absent argument from a real 0 has to look at args.count() itself, as readOfferLines
// does.
int arg(const Array<String>& args, int index)
{
    return index < args.count() ? readCommandNumber(args[size_t(index)]) : 0;
}

// Falls back to 0 like arg. The word is parsed as a double and then narrowed to float.
float argFloat(const Array<String>& args, int index)
{
    return index < args.count() ? float(std::atof(args[size_t(index)].c_str())) : 0.0f;
}

// Looks the number up in the whole entity table, with no test of distance or ownership; handlers
// that need the distance tested go through reachableEntityArg. A Game must exist by the time a
// handler runs, as the instance is used without a test.
Entity* entityArg(const Array<String>& args, int index)
{
    Game* game = Game::instance();
    return game->getEntityTable().get(arg(args, index));
}

// An entity the player acts on directly must be within its own reach.
Entity* reachableEntityArg(const Array<String>& args, int index, Player* player)
{
    Entity* e = entityArg(args, index);
    // An unknown number, a null player and an entity out of reach all end as the same null, so
    // callers need one test only.
    return e && player && player->isWithinReach(e) ? e : nullptr;
}

// A rumour from the player's covenant against another live covenant, at
// one of the three levels of planning; any other level does nothing.
void onStartRumor(const Array<String>& args, ClientData*, Player* player)
{
    Game* game = Game::instance();
    Covenant* own = player->getCovenant();
    Covenant* target = game->getCovenants().get(arg(args, 0));
    const int level = arg(args, 1);
    // The level is tested before it is cast to RumorPlanning: 0, 1 and 2 pass, while -1 and 3 stop
    // here. Testing target for null comes before reading its destroyed flag.
    if (!own || !target || own == target || target->destroyed || level < 0 || level >= rumorPlanningCount)
        return;
    game->getDiplomacy().startRumor(own, target, RumorPlanning(level));
}
// A player's quests: every index is checked against the sender's own slots.
void onAcceptQuest(const Array<String>& args, ClientData*, Player* player)
{
    QuestPlayerActions::acceptQuest(player, arg(args, 0));
}
void onDeclineQuest(const Array<String>& args, ClientData*, Player* player)
{
    QuestPlayerActions::declineQuest(player, arg(args, 0));
}
void onSkipQuest(const Array<String>& args, ClientData*, Player* player)
{
    QuestPlayerActions::skipQuest(player, arg(args, 0));
}
void onSolveQuest(const Array<String>&, ClientData*, Player* player)
{
    QuestPlayerActions::solveQuest(player);
}
void onCompleteQuest(const Array<String>& args, ClientData*, Player* player)
{
    QuestPlayerActions::completeQuest(player, arg(args, 0), true);
}
void onQuestAnswer(const Array<String>& args, ClientData*, Player* player)
{
    QuestPlayerActions::answerQuestion(player, arg(args, 0));
}
// The town talk of the NPC the player has selected.
void onResetNpcIntro(const Array<String>&, ClientData*, Player* player)
{
    // The selection comes from the player object on the server, so the command carries no entity
    // number. The other handlers for the current NPC work the same way.
    player->forgetNpcIntroduction(player->getSelectedEntity());
}
void onGetNpcChat(const Array<String>&, ClientData*, Player* player)
{
    Game::instance()->townChats.sendNpcChat(player, Actor::cast(player->getSelectedEntity()));
}
// A chat line goes to every player under the sender's name; it needs no player.
void onChat(const Array<String>& args, ClientData* client, Player*)
{
    // An empty line is dropped here, or everyone would see a bare name and colon.
    if (args.empty() || args[0].empty())
        return;
    // The name is taken from the client and not from the player, which may be null as the row has
    // no PlayerRequired flag. A client called Ann who sends "hi" gives "Ann: hi"; without a client
    // the line is signed "Player".
    const String name = client ? client->name : String("Player");
    Game::instance()->getMessages().broadcastMessage(name + ": " + args[0], 7, true);
}
// Trading with another player; the deal runs once both agree to the same version.
void onRequestTrade(const Array<String>&, ClientData*, Player* player)
{
    player->requestTrade();
}
void onCancelTradeRequest(const Array<String>&, ClientData*, Player* player)
{
    player->cancelTradeRequest();
}
void onStartTrade(const Array<String>&, ClientData*, Player* player)
{
    player->startTrade();
}
void onRejectTrade(const Array<String>&, ClientData*, Player* player)
{
    player->rejectTrade();
}
void onCancelTrade(const Array<String>&, ClientData*, Player* player)
{
    player->cancelTrade(true);
}
void onFinalizeTrade(const Array<String>& args, ClientData*, Player* player)
{
    // The number, tradeCount in the table, says which version of the deal the sender agrees to, so
    // an agreement to older terms can be told from one to the present terms.
    player->finalizeTrade(arg(args, 0));
}

// The words of an offer line: kind, covenant index, then side-type-value
// triples; words left over are ignored.
bool readOfferLines(const Array<String>& args, int& kind, int& covenantIndex, Array<TradeItem>& items)
{
    // Kind and covenant index are both required. With fewer words the outputs stay as they were,
    // and both callers give up without a message to the player. Exactly two words are valid and
    // give an offer with no items.
    if (args.count() < 2)
        return false;
    kind = arg(args, 0);
    covenantIndex = arg(args, 1);
    items.clear();
    // The condition asks for a complete triple. With 7 words the pass at i = 2 reads words 2, 3
    // and 4; at i = 5 it would need word 7, so the loop ends and words 5 and 6 are dropped.
    for (int i = 2; i + 2 < args.count(); i += 3) {
        TradeItem item;
        item.side = arg(args, i);
        // The cast takes whatever number was sent, even one that matches no TradeType. onOffer
        // tests the range afterwards with isOfferLineSound, and answerOffer only compares the
        // value with that of a pending item.
        item.type = TradeType(arg(args, i + 1));
        item.value = arg(args, i + 2);
        items.push_back(item);
    }
    return true;
}

// The client's lines are words it chose: only what it holds is offered.
// `other` is the covenant the offer goes to, null in a trade between players.
bool isOfferLineSound(const TradeItem& item, const Covenant* own, const Covenant* other)
{
    const int type = int(item.type);
    // This range test has to stay ahead of the switch, whose default accepts: a type without a
    // case of its own passes once it lies between Influence and Agreement.
    if (type < int(TradeType::Influence) || type > int(TradeType::Agreement) || item.side < 0 || item.side > 2)
        return false;
    switch (item.type) {
    case TradeType::Influence:
    case TradeType::Crystals:
        return item.value >= 1;
    case TradeType::Gold:
        // Zero gold passes, unlike zero influence or crystals, which need at least 1. A negative
        // amount is refused for all three.
        return item.value >= 0;
    case TradeType::Item: {
        int group = 0, slot = 0;
        // One number carries both the group and the slot of the item; only the group is judged
        // below.
        unpackItemLocation(item.value, group, slot);
        // A computer covenant names its stash by slot alone, whatever the group.
        if (item.side == 1 && other && !other->playerControlled())
            return true;
        // The group must be one of the inventory's own, and the run from Loot to LootBag8 is cut
        // out of that range, so what lies in a loot container cannot be offered.
        return group >= 0 && group < inventoryGroupIndexCount &&
               !(group >= int(InventoryGroupIndex::Loot) && group <= int(InventoryGroupIndex::LootBag8));
    }
    case TradeType::TradeRoute:
        return item.value >= 0 && item.value < tradeRouteCount;
    case TradeType::Agreement: {
        // Two numbers share the value: the third covenant's index in the upper 16 bits and the
        // treaty in the lower 16. 196610 is 3 * 65536 + 2, so it names covenant 3 and treaty 2.
        // The shift is done unsigned so that a negative value does not drag its sign along: -1
        // gives index 65535, not -1.
        const int x = int(uint32_t(item.value) >> 16);
        const int treaty = item.value & 0xffff;
        const Covenant* third = Game::instance()->getCovenants().get(x);
        // The treaty offered is one with a third covenant, which must be live and not the sender's
        // own. The mask above already keeps the treaty number from being negative.
        return third && !third->destroyed && third != own && treaty >= 0 && treaty < covenantTreatyCount;
    }
    default:
        return true;
    }
}

// Has to be asked before a client's number is cast to TradeOfferKind, as onOffer does. It relies
// on the valid kinds running without a gap from Trade to Appraisal.
bool isOfferKind(int kind)
{
    return kind >= int(TradeOfferKind::Trade) && kind <= int(TradeOfferKind::Appraisal);
}

// The covenant a player's offer or answer goes to: another live covenant,
// and the player must have one of its own.
bool offerCovenants(Player* player, int covenantIndex, Covenant*& own, Covenant*& other)
{
    // Both references are written even when the answer is false, and either may then be null, so a
    // caller may use them only after a true.
    own = player->getCovenant();
    other = Game::instance()->getCovenants().get(covenantIndex);
    return own && other && other != own && !own->destroyed && !other->destroyed;
}

// One line serves the refusals alike: an unsound item, an unknown kind, an answer that matches no
// pending offer, and an acceptance that cannot be paid.
void refuseOffer(Player* player)
{
    Game::instance()->getMessages().sendMessage(player, "$$BadTrade$$", 4, true);
}

void onOffer(const Array<String>& args, ClientData*, Player* player)
{
    int kind = 0, covenantIndex = -1;
    Array<TradeItem> items;
    if (!readOfferLines(args, kind, covenantIndex, items))
        return;
    // The command serves two sorts of trade. With a trade partner the items go to that player, and
    // the kind and covenant index are not used; the two words must still be sent, or
    // readOfferLines fails above.
    if (player->hasTradePartner()) {
        // The items are all tested before they are handed over, so one unsound item refuses the
        // whole offer and leaves the running trade as it was.
        for (const TradeItem& item : items)
            if (!isOfferLineSound(item, player->getCovenant(), nullptr)) {
                refuseOffer(player);
                return;
            }
        player->offerFromClient(items);
        return;
    }
    Covenant* own = nullptr;
    Covenant* other = nullptr;
    if (!offerCovenants(player, covenantIndex, own, other))
        return;
    // Tested after the covenants: a wrong covenant index ends the command silently, while a wrong
    // kind earns the refusal line.
    if (!isOfferKind(kind)) {
        refuseOffer(player);
        return;
    }
    // Built up locally and handed to a covenant only after the last item has passed, so a refusal
    // in the middle of the loop leaves nothing behind.
    TradeOffer offer;
    // Stays true as long as the items all lie on side 0, which means nothing is asked in return.
    // An offer without items also keeps it true.
    bool gift = true;
    for (const TradeItem& item : items) {
        if (!isOfferLineSound(item, own, other)) {
            refuseOffer(player);
            return;
        }
        gift = gift && item.side == 0;
        offer.addToOffer(item);
    }
    // An offer that asks for nothing becomes a Gift when the client sent a kind numbered below
    // Gift; kinds from Gift upwards are kept as sent. answerOffer compares kinds exactly, so the
    // answer to a relabelled offer has to restate Gift and not the kind first sent.
    offer.kind = TradeOfferKind(gift && kind < int(TradeOfferKind::Gift) ? int(TradeOfferKind::Gift) : kind);
    // Worked out from the finished list, so it has to follow the loop that adds the items.
    offer.goodsOnly = Trades::isGoldAndItemsOnly(offer.items);
    // A computer covenant answers at once; another player answers later, and
    // only the offer kept here as pending can be accepted then. An empty
    // offer withdraws the one before.
    if (offer.isEmpty())
        own->clearPendingOffer(other->index, false);
    // sendOffer is for an offer that waits for another player's answer. An empty one has nothing
    // to wait for, so it goes straight to receiveOffer even when a player controls the other
    // covenant.
    if (other->playerControlled() && !offer.isEmpty())
        own->sendOffer(other, offer);
    else
        other->receiveOffer(own, offer);
}

// Turns the kind of the offer and the yes or no into the response its maker is told. Demands have
// a pair of their own; kinds without a special case, such as Appraisal, share the trade pair.
CovenantResponse responseTo(TradeOfferKind kind, bool accepted)
{
    if (kind == TradeOfferKind::Demand)
        return accepted ? CovenantResponse::DemandAccepted : CovenantResponse::DemandRejected;
    // Only an accepted gift has its own response. A rejected one fails this test and falls through
    // to TradeRejected.
    if (kind == TradeOfferKind::Gift && accepted)
        return CovenantResponse::GiftAccepted;
    return accepted ? CovenantResponse::TradeAccepted : CovenantResponse::TradeRejected;
}

// An answer names the offer it answers by restating it: it must be the very
// offer the covenant keeps as pending to the player's covenant, and an
// acceptance must still be payable by both sides.
void answerOffer(const Array<String>& args, Player* player, bool accepted)
{
    int kind = 0, covenantIndex = -1;
    Array<TradeItem> items;
    if (!readOfferLines(args, kind, covenantIndex, items))
        return;
    Covenant* own = nullptr;
    Covenant* other = nullptr;
    if (!offerCovenants(player, covenantIndex, own, other))
        return;
    // A pending offer is kept by the covenant that made it, under the index of the one it went to.
    // When covenant 5 answers covenant 2, other is 2 and the lookup uses index 5.
    const TradeOffer* pending = other->getPendingOffer(own->index);
    // The counts are compared before the items so that the loop below can use one index for both
    // lists.
    bool same = pending && int(pending->kind) == kind && pending->items.count() == items.count();
    // Items are compared place by place, so the same goods in another order count as a different
    // offer. Having same in the condition ends the loop at the first difference and keeps it from
    // running at all when pending is null.
    for (int i = 0; same && i < items.count(); ++i) {
        const TradeItem& a = pending->items[size_t(i)];
        const TradeItem& b = items[size_t(i)];
        same = a.side == b.side && a.type == b.type && a.value == b.value;
    }
    // An offer that was changed or withdrawn after the player saw it ends here, so nobody accepts
    // terms other than those they restated.
    if (!same) {
        refuseOffer(player);
        return;
    }
    // A copy, because pending points to what the other covenant keeps, and a computer covenant
    // clears that while it handles the response. The copy keeps the items and the kind usable
    // throughout the call.
    const TradeOffer answered = *pending;
    // Checked for an acceptance only: a rejection moves no goods and must go through even when one
    // side can no longer pay. The maker of the offer is passed first, the answering covenant
    // second.
    if (accepted && !Game::instance()->trades.canCovenantsAfford(answered.items, other, own)) {
        refuseOffer(player);
        return;
    }
    // The response goes to the maker of the offer, with the answering covenant as its sender. It
    // comes before the pending offer is cleared, since clearing it is the last step of an answer.
    other->receiveResponse(own, answered, accepted, responseTo(answered.kind, accepted));
    // A computer covenant clears its own; a player's covenant keeps none once answered.
    other->clearPendingOffer(own->index, false);
}

void onAcceptOffer(const Array<String>& args, ClientData*, Player* player)
{
    answerOffer(args, player, true);
}
void onRejectOffer(const Array<String>& args, ClientData*, Player* player)
{
    answerOffer(args, player, false);
}
// The teleport stone takes a living player home to town, once per world.
void onTeleportStone(const Array<String>&, ClientData*, Player* player)
{
    // The flag is the one use of the stone. It is tested here and cleared below, so a second
    // command from the same player stops at this line.
    if (!player->getPlayerFlag(PlayerFlag::TeleportStone) || !player->isAlive())
        return;
    Game* game = Game::instance();
    player->warpTo(game->getWorld()->getDefaultTownPosition());
    player->playSound("Sounds/Objects/teleport.wav", 300.0f, 0);
    player->addTimedAttachment("Models/Effects/teleport.mdl", "origin", 2.0f);
    // The use is recorded twice: in the flag on the player, and in the world's record with the
    // same uniqueId, whose active mark is kept in the world file.
    player->setPlayerFlag(PlayerFlag::TeleportStone, false);
    for (Game::UniquePlayer& unique : game->uniquePlayers)
        if (unique.id == player->uniqueId)
            unique.active = false;
    // The sentence differs for men and women, so there are two complete keys; the player's display
    // name fills the %s of the chosen one.
    const char* key = player->isMale() ? "UsedTeleportStoneMale" : "UsedTeleportStoneFemale";
    game->getMessages().broadcastMessage(LocSystem::buildKey(key, "%s", ServerMessages::displayName(player).c_str()), 3,
                                         true);
}

// Treaties and routes from the player's covenant to another.
void onDeclareWar(const Array<String>& args, ClientData*, Player* player)
{
    Game* game = Game::instance();
    Covenant* own = player->getCovenant();
    // The lookup serves only to show that the index names a covenant; setTreaty works with the two
    // indexes, the player's own covenant first.
    if (own && game->getCovenants().get(arg(args, 0)))
        game->getDiplomacy().setTreaty(own->index, arg(args, 0), CovenantTreaty::War, false);
}

void onCancelTreaty(const Array<String>& args, ClientData*, Player* player)
{
    Game* game = Game::instance();
    Covenant* own = player->getCovenant();
    // Cancelling has no operation of its own: it sets the treaty to Peace through the same call
    // that declares war.
    if (own && game->getCovenants().get(arg(args, 0)))
        game->getDiplomacy().setTreaty(own->index, arg(args, 0), CovenantTreaty::Peace, false);
}

void onCancelTradeRoute(const Array<String>& args, ClientData*, Player* player)
{
    Game* game = Game::instance();
    Covenant* own = player->getCovenant();
    // As with treaties, a route is cancelled by setting it to None.
    if (own && game->getCovenants().get(arg(args, 0)))
        game->getDiplomacy().setTradeRoute(own->index, arg(args, 0), TradeRoute::None, false);
}

// A raid from the player's covenant: the target's index, then recruit numbers.
void onRaid(const Array<String>& args, ClientData*, Player* player)
{
    // The words go on unread because this command carries a list: the table names one covenant
    // index followed by ten places for recruits.
    player->startRaid(args);
}

void onStopRaid(const Array<String>&, ClientData*, Player* player)
{
    player->stopRaid();
}

// The player's recruits and its party: an actor named by number must stand
// within the player's reach, a recruit number must be one of its covenant's.
void onRecruit(const Array<String>& args, ClientData*, Player* player)
{
    // Both a far entity and one that is no actor end as null here. A second word other than 0 asks
    // for the recruit to join the party at once.
    if (Actor* actor = Actor::cast(reachableEntityArg(args, 0, player)))
        player->recruit(actor, arg(args, 1) != 0);
}

void onRemoveNpc(const Array<String>& args, ClientData*, Player* player)
{
    // Uses entityArg without the reach test, so a companion that was left far behind can still be
    // removed.
    if (Actor* actor = Actor::cast(entityArg(args, 0)))
        player->removeNpc(actor);
}

void onKickOut(const Array<String>& args, ClientData*, Player* player)
{
    player->kickOut(arg(args, 0));
}

void onInvite(const Array<String>& args, ClientData*, Player* player)
{
    // The limit is read from the tuning at the moment of the invitation, so a changed value counts
    // from the next invite on.
    player->addCovenantMemberToParty(arg(args, 0), Game::instance()->getTuning().maxAdventureGroupSize);
}

// The covenant chosen for trading offers the player's covenant what it would buy.
void onSuggestTrade(const Array<String>&, ClientData*, Player* player)
{
    Covenant* own = player->getCovenant();
    Covenant* chosen = Game::instance()->getCovenants().get(player->getActionCovenant());
    // The roles are turned round: the chosen covenant is the buyer and does the acting, and the
    // player's covenant is what it is given. The last test keeps a covenant from trading with
    // itself.
    if (own && chosen && chosen != own)
        chosen->tryBuyItem(own);
}

void onStopSharedAdventure(const Array<String>&, ClientData*, Player* player)
{
    // stopSharedAdventure is called on a PlayerCovenant, hence getPlayerCovenant and not the
    // getCovenant used by the other handlers. A player without one changes nothing.
    if (PlayerCovenant* own = player->getPlayerCovenant())
        own->stopSharedAdventure(own);
}

// The player and its friendly selected entity change places when they stand close.
void onSwitchPlaces(const Array<String>&, ClientData*, Player* player)
{
    Entity* target = player->getSelectedEntity();
    if (!target || target == player)
        return;
    // Both radii plus the width of one tile. With radii of 10 and 15 and a tile of 40 the two may
    // be 65 apart.
    const float reach = player->radius + target->radius + GameRules::instance()->tileWidth;
    // The levels are compared first, as coordinates on different levels say nothing about
    // closeness. canAttack is what "friendly" means here: a target the player could attack is not
    // moved.
    if (target->position.level != player->position.level || player->distanceTo(target, false) > reach ||
        player->canAttack(target))
        return;
    // Both places are copied before anyone moves, because a warp changes position and the second
    // move would otherwise read the new one.
    const Position playerPlace = player->position;
    const Position targetPlace = target->position;
    // The target steps out to level -1 first, so its place is free when the player arrives; only
    // then does it take the place the player has left. In another order one of them would be
    // warped to a place still occupied.
    target->warpTo(Position(-1, Vector2(0.0f, 0.0f)));
    player->warpTo(targetPlace);
    target->warpTo(playerPlace);
}

void onSkipTutorial(const Array<String>&, ClientData*, Player* player)
{
    player->finishTutorial(true);
}

void onRestartTutorial(const Array<String>&, ClientData*, Player* player)
{
    player->restartTutorial();
}

void onWarpConfirm(const Array<String>& args, ClientData*, Player* player)
{
    // The level is read as a whole number and the coordinates as fractions, which is what "dff" in
    // the table stands for.
    player->confirmWarp(Position(arg(args, 0), Vector2(argFloat(args, 1), argFloat(args, 2))));
}

void onUseSkill(const Array<String>& args, ClientData*, Player* player)
{
    // The target is the third word, ahead of the aim. It may be null when the number names no
    // entity, and it is handed on together with the aim, so useSkill receives both.
    Entity* target = entityArg(args, 2);
    const Position aim(arg(args, 3), Vector2(argFloat(args, 4), argFloat(args, 5)));
    player->useSkill(arg(args, 0), arg(args, 1), aim, target);
}

void onIncAtrb(const Array<String>& args, ClientData*, Player* player)
{
    // args[0] is read without the count test that arg makes. This relies on the row asking for one
    // "s" argument without the Unchecked flag, and the same goes for onDecAtrb; keep that if the
    // rows change.
    player->increaseAttribute(args[0]);
}
void onDecAtrb(const Array<String>& args, ClientData*, Player* player)
{
    player->decreaseAttribute(args[0]);
}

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
    // Group and slot of the old place, then of the new one. The order must stay that of the names
    // in the table, as nothing else tells the four numbers apart.
    player->moveItem(arg(args, 0), arg(args, 1), arg(args, 2), arg(args, 3));
}

void onUseItem(const Array<String>& args, ClientData*, Player* player)
{
    player->useItem(arg(args, 0), arg(args, 1));
}

void onDropItem(const Array<String>& args, ClientData*, Player* player)
{
    // Two words say which item; the third argument is the player's selection as the server knows
    // it, so the client does not name an entity here.
    player->dropItem(arg(args, 0), arg(args, 1), player->getSelectedEntity());
}

void onSellItem(const Array<String>& args, ClientData*, Player* player)
{
    player->sellItem(arg(args, 0), arg(args, 1));
}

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

void onIdentifyAll(const Array<String>&, ClientData*, Player* player)
{
    player->identifyAll(false);
}
void onRepairAll(const Array<String>&, ClientData*, Player* player)
{
    player->repairAll(false);
}
void onShiftPowerupsDown(const Array<String>&, ClientData*, Player* player)
{
    player->shiftPowerupsDown();
}
void onShiftPowerupsUp(const Array<String>&, ClientData*, Player* player)
{
    player->shiftPowerupsUp();
}

// Items are given only to an entity within the player's reach.
void onForceUse(const Array<String>& args, ClientData*, Player* player)
{
    // Word 0 is the target, and the group and slot of the item follow. Out of reach, the command
    // ends before the item is touched.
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

// Rescues, escorts and deliveries: a person within the sender's own reach;
// the quest then checks that the person is its own and the sender holds it.
Actor* reachableActorArg(const Array<String>& args, Player* player)
{
    // Adds the Actor cast to the reach test and reads word 0, so the three handlers below need a
    // single null check.
    return Actor::cast(reachableEntityArg(args, 0, player));
}

void onRescue(const Array<String>& args, ClientData*, Player* player)
{
    if (Actor* npc = reachableActorArg(args, player))
        QuestPlayerActions::rescue(player, npc);
}

void onEscort(const Array<String>& args, ClientData*, Player* player)
{
    if (Actor* npc = reachableActorArg(args, player))
        QuestPlayerActions::escort(player, npc);
}

void onDelivery(const Array<String>& args, ClientData*, Player* player)
{
    if (Actor* npc = reachableActorArg(args, player))
        QuestPlayerActions::delivery(player, npc);
}

void onSwitchItemSet(const Array<String>&, ClientData*, Player* player)
{
    player->switchItemSet();
}

void onResurrect(const Array<String>&, ClientData*, Player* player)
{
    player->resurrectAtCovenant();
}

void onUseEntity(const Array<String>& args, ClientData*, Player* player)
{
    // The number goes on without a reach test, which is why getClientCommandAllowList leaves this
    // command out.
    player->useEntity(arg(args, 0));
}

void onPickupEntity(const Array<String>& args, ClientData*, Player* player)
{
    player->pickupEntity(arg(args, 0));
}

// The row has no flags, so the command can also run with neither client nor player; isHostSender
// counts that as the host.
void onEntityInfo(const Array<String>& args, ClientData* client, Player* player)
{
    // It logs any entity, so only the host may ask.
    if (!isHostSender(client, player))
        return;
    if (Entity* e = entityArg(args, 0))
        e->printDebugInfo();
}

void onConfirmWin(const Array<String>&, ClientData*, Player* player)
{
    Game::instance()->victory.handleConfirmWin(player);
}

// The offer concerns the first player's covenant and ends the game for
// everyone: only the host answers it.
void onAlliedVictoryAccept(const Array<String>&, ClientData* client, Player* player)
{
    if (isHostSender(client, player))
        Game::instance()->victory.handleAlliedVictoryAccept();
}

void onAlliedVictoryReject(const Array<String>&, ClientData* client, Player* player)
{
    Game* game = Game::instance();
    Covenant* own = player ? player->getCovenant() : nullptr;
    // Without a standing offer a refusal must do nothing, or the command would start a war with
    // everyone at will. As the offer is withdrawn next, a repeated refusal also stops here.
    if (!isHostSender(client, player) || !game->victory.alliedVictoryOffered || !own)
        return;
    // Refused: every other live covenant goes to war with the player's.
    game->victory.alliedVictoryOffered = false;
    for (Covenant* other : game->getCovenants().all())
        if (other && !other->destroyed && other != own) {
            // War is set from the other covenant's side: its index comes first and the player's
            // second, the reverse of onDeclareWar. With three other covenants of which one is
            // destroyed, this runs twice.
            game->getDiplomacy().setTreaty(other->index, own->index, CovenantTreaty::War, false);
            // The relation is moved to the war value of that covenant's own definition, so it fits
            // the new treaty. A covenant without a definition has no such value and keeps its
            // relation.
            if (other->definition)
                other->setRelation(own->index, other->definition->MaxWarRelation);
        }
}

// Travel needs the gate mode with a gate within reach, and a known entry;
// the player's operations refuse everything else.
void onGate(const Array<String>& args, ClientData*, Player* player)
{
    player->gate(arg(args, 0));
}

void onGateTown(const Array<String>& args, ClientData*, Player* player)
{
    player->gateTown(arg(args, 0));
}

void onGateToCovenant(const Array<String>& args, ClientData*, Player* player)
{
    player->gateToCovenant(arg(args, 0));
}

// The aim is sent in whole numbers, unlike that of useSkill: a word "12.7" is read as 12.
void onThrowObject(const Array<String>& args, ClientData*, Player* player)
{
    // The aim sets the damage level: it must lie on the thrower's level.
    const Position aim(arg(args, 2), Vector2(float(arg(args, 3)), float(arg(args, 4))));
    // Another level drops the command silently, with the item still in its slot. A missing level
    // word would read as 0 and pass only for a thrower on level 0.
    if (aim.level != player->position.level)
        return;
    player->throwItem(arg(args, 0), arg(args, 1), aim);
}

void onFillObject(const Array<String>& args, ClientData*, Player* player)
{
    // The target is the third word here, after the item's group and slot, where the force commands
    // have it first.
    if (Entity* target = reachableEntityArg(args, 2, player))
        player->fillObject(arg(args, 0), arg(args, 1), target);
}

void onNpcDonation(const Array<String>&, ClientData*, Player* player)
{
    player->npcDonation(Actor::cast(player->getSelectedEntity()));
}

void onNpcFight(const Array<String>&, ClientData*, Player* player)
{
    // The NPC does the acting and the player is its argument. A selection that is no actor ends
    // here.
    if (Actor* npc = Actor::cast(player->getSelectedEntity()))
        npc->requestFight(player);
}

void onPetStance(const Array<String>& args, ClientData*, Player* player)
{
    // Stored straight into the player's field: 0 gives false and other numbers give true.
    player->petStance = arg(args, 0) != 0;
}

// Fields are name, argument names, argument types, flags, help and handler. Names, types and the
// word indexes the handler reads must change together: "level x y" and "dff" of WarpConfirm belong
// to words 0, 1 and 2. The client allow list is built from these rows too, so a new row is open to
// clients at once unless it is excluded there.
const GameCommandRow rows[] = {
    {"offer", "", "", PRU, "Trade offer from the player to a covenant", onOffer},
    {"acceptOffer", "", "", PRU, "Player accepted the offer", onAcceptOffer},
    {"rejectOffer", "", "", PRU, "Player rejected the offer", onRejectOffer},
    {"cancelTreaty", "covenantIndex", "d", PR, "Cancels the current treaty with the specified covenant",
     onCancelTreaty},
    {"cancelTradeRoute", "covenantIndex", "d", PR, "Cancels the current trade route with the specified covenant",
     onCancelTradeRoute},
    {"declareWar", "covenantIndex", "d", PR, "Declares war with the specified covenant", onDeclareWar},
    {"suggestTrade", "", "", PR, "Asks the ai to suggest a trade", onSuggestTrade},
    {"alliedVictoryAccept", "", "", PR, "Accepts the allied victory", onAlliedVictoryAccept},
    {"alliedVictoryReject", "", "", PR, "Accepts the allied victory", onAlliedVictoryReject},
    {"confirmWin", "", "", PR, "Confirms the win", onConfirmWin},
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
    {"recruit", "entnum joinParty", "dd", PR, "Tries to recruit specified entity to join the covenant", onRecruit},
    {"rescue", "entnum", "d", PR, "Tries to rescue the specified entity", onRescue},
    {"delivery", "entnum", "d", PR, "Tries to delivery a package to the specified entity", onDelivery},
    {"escort", "entnum", "d", PR, "Tries to escort the specified entity", onEscort},
    {"invite", "recruitNum", "d", PR, "Invites a recruited npc to join the party", onInvite},
    {"removeNpc", "entnum", "d", PR, "Removes the specified npc from the group", onRemoveNpc},
    {"kickout", "entnum", "d", PR, "Kicks out the specified entity from the group", onKickOut},
    {"switchPlaces", "", "", PR, "Switches places with the current friendlt target", onSwitchPlaces},
    {"resurrect", "", "", PR, "Tells the server to resurrect the player back in the covenant", onResurrect},
    {"useEntity", "entnum", "d", PR, "Uses the specified entity", onUseEntity},
    {"pickupEntity", "entnum", "d", PR, "Picks up the specified entity", onPickupEntity},
    {"acceptQuest", "questIndex", "d", PR, "Accepts the quest from the current npc", onAcceptQuest},
    {"declineQuest", "questToDecline", "d", PR, "Declines the current quest", onDeclineQuest},
    {"skipQuest", "questToSkip", "d", PR, "Skips the current quest", onSkipQuest},
    {"solveQuest", "", "", PR, "Solves the quest from the current npc", onSolveQuest},
    {"completeQuest", "questIndex", "d", PR, "Completes the specified quest", onCompleteQuest},
    {"questAnswer", "answerIndex", "d", PR, "Answers the quest question", onQuestAnswer},
    {"gate", "gateNum", "d", PR, "Teleports to the specified gate", onGate},
    {"gateToCovenant", "covenantNum", "d", PR, "Teleports to the specified covenant", onGateToCovenant},
    {"gateTown", "townGateNum", "d", PR, "Teleports to the specified town gate", onGateTown},
    {"entityInfo", "entityNum", "d", 0, "Prints out info about the specified entity", onEntityInfo},
    {"Raid", "covenantIndex npc1 npc2 npc3 npc4 npc5 npc6 npc7 npc8 npc9 npc10", "iIIIIIIIIII", PR,
     "Starts a raid on the specified covenant", onRaid},
    {"stopRaid", "", "", PR, "Stops the current raid", onStopRaid},
    {"resetNpcIntro", "", "", PR, "Resets the intro on the current npc", onResetNpcIntro},
    {"getNpcChat", "", "", PR, "Gets the npc chat from the current npc", onGetNpcChat},
    {"stopSharedAdventure", "", "", P, "Stops the shared adventure", onStopSharedAdventure},
    {"startRumor", "covenantIndex rumorLevel", "dd", P, "Starts a rumor against the current covenant", onStartRumor},
    {"shiftPowerupsDown", "", "", P, "Shifts the players powerups down", onShiftPowerupsDown},
    {"shiftPowerupsUp", "", "", P, "Shifts the players powerups up", onShiftPowerupsUp},
    {"chat", "chatMessage", "s", 0, "Sends a chat message to everyone", onChat},
    {"ThrowObject", "group item level x y", "ddddd", P, "Throws the specified object", onThrowObject},
    {"FillObject", "group item target", "ddd", P, "Fills the specified object with the target", onFillObject},
    {"requestTrade", "", "", P, "Requests trade with current player target", onRequestTrade},
    {"cancelTradeRequest", "", "", P, "Cancels the outstanding trade request", onCancelTradeRequest},
    {"startTrade", "", "", P, "Starts a trade with the requester", onStartTrade},
    {"rejectTrade", "", "", P, "Rejects a trade with the requester", onRejectTrade},
    {"cancelTrade", "", "", P, "Cancels a trade with the requester", onCancelTrade},
    {"finalizeTrade", "tradeCount", "d", P, "Finalizes a trade with the requester", onFinalizeTrade},
    {"teleportStone", "", "", P, "Uses the player's teleport stone", onTeleportStone},
    {"petStance", "stance", "d", P, "Sets the pets stance", onPetStance},
    {"npcDonation", "", "", P, "Gives the current npc a donation", onNpcDonation},
    {"npcFight", "", "", P, "Stats a fight with the current npc", onNpcFight},
};

// Counted by the compiler, so a new row needs no second edit.
constexpr int rowCount = int(sizeof(rows) / sizeof(rows[0]));

}  // namespace

const GameCommandRow* getGameCommandTable(int& count)
{
    // The length goes out through count because the returned pointer carries none. The rows are
    // static, so the caller may keep the pointer and must not free it.
    count = rowCount;
    return rows;
}

void registerGameCommands()
{
    // The command system must exist before this is called; without one nothing is registered and
    // the caller is not told.
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    // addServerCommand takes the argument types before the names, while a row holds the names
    // first. Both are strings, so swapping them would still compile.
    for (const GameCommandRow& row : rows)
        commands->addServerCommand(row.name, row.handler, row.argTypes, row.argNames, row.help,
                                   (row.flags & PlayerRequired) != 0, (row.flags & Restricted) != 0,
                                   (row.flags & Unchecked) ? CommandSystem::FlagNoArgumentCheck : 0u);
}

const CommandAllowList& getClientCommandAllowList()
{
    // Filled by the lambda on the first call and kept for the rest of the run, so the returned
    // reference stays valid and later calls do not walk the table again.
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
    // The line is run only by way of the allow list; what follows merely reports a line that was
    // not run.
    if (runRemoteServerLine(line, getClientCommandAllowList(), client, player))
        return true;
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return false;
    String name;
    Array<String> args;
    // Parsed again just to get the name for the log; args is filled but not used. The origin is
    // Remote because the words come from a client.
    commands->parseCommandLine(line, name, args, CommandOrigin::Remote);
    logDeveloper("Command %s is not allowed from a client\n", name.c_str());
    return false;
}

bool isHostSender(ClientData* client, Player* player)
{
    // With neither a client nor a player the line did not come from someone who joined, and it
    // counts as the host's.
    if (!client && !player)
        return true;
    Game* game = Game::instance();
    // Otherwise the host is the first of the present players. A client without a player fails on
    // the first test, before game is used.
    return player && game->getPlayers().get(0) == player;
}

int readCommandNumber(const String& word)
{
    // Base 10 is given outright, so prefixes do not change the meaning: "010" is 10 and "0x10" is
    // 0. Reading stops at the first character that does not fit, so "12abc" is 12, and an empty
    // word is 0.
    return int(std::strtol(word.c_str(), nullptr, 10));
}
