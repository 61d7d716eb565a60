// Treaties, trade routes and raids between covenants: both sides kept equal,
// third covenants drawn in by their pacts, the news to the players and the
// sounds. The covenants' own reactions are theirs (covenants/Covenant.h).

#include "game/Diplomacy.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/CovenantRegistry.h"
#include "covenants/TradeOffer.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/GameClock.h"
#include "game/ServerMessages.h"
#include "rules/GameRules.h"

namespace {

// Null counts as not live, so the result of a covenant lookup can be passed in unchecked.
bool isLive(const Covenant* covenant)
{
    return covenant && !covenant->destroyed;
}

// The treaties whose end is reported as a cancellation; peace, war and raids are not among them.
bool isPact(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::NonAggressionPact || treaty == CovenantTreaty::MutualProtectionPact ||
           treaty == CovenantTreaty::Alliance;
}

bool isHostile(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

String nameOf(const Covenant* covenant)
{
    return GameRules::instance()->getCovenantNameText(covenant);
}

String treatyText(CovenantTreaty treaty)
{
    return GameRules::instance()->getTreatyText(treaty);
}

// News texts are built only when some player will read them: a war that
// draws in many covenants would otherwise format and quote lines for nobody.
bool anyPlayer(const Array<Entity*>& players)
{
    for (const Entity* player : players)
        if (player)
            return true;
    return false;
}

// The first index from `from` on whose bit is in the set; the count of
// covenant slots when none is.
int nextIndexIn(uint32_t bits, int from)
{
    if (from < 0)
        from = 0;
    // Must come before the shift, as shifting a 32-bit value by 32 or more is undefined.
    if (from >= CovenantBase::maxCovenants)
        return CovenantBase::maxCovenants;
    // The mask clears the bits below from. With bits 1 and 4 set and from at 2, only bit 4 is left
    // and the answer is 4.
    const uint32_t rest = bits & (~0u << from);
    return rest ? std::countr_zero(rest) : CovenantBase::maxCovenants;
}

}  // namespace

// Null for a slot out of range or without a player, so callers can test slot 0 without checking
// the list first.
Covenant* Diplomacy::playerCovenant(int slot) const
{
    const Entity* player = slot >= 0 && slot < players.count() ? players[size_t(slot)] : nullptr;
    return player ? player->getCovenant() : nullptr;
}

// In use means that some player is in the covenant action mode with this covenant's index as its
// target.
bool Diplomacy::isCovenantInUse(const Covenant* covenant) const
{
    if (!covenant)
        return false;
    for (Entity* entity : players) {
        const Player* player = Player::cast(entity);
        if (player && player->getActionMode() == ActionMode::Covenant && player->getActionCovenant() == covenant->index)
            return true;
    }
    return false;
}

bool Diplomacy::isPlayerCovenant(const Covenant* covenant) const
{
    if (!covenant)
        return false;
    for (int slot = 0; slot < players.count(); ++slot)
        if (playerCovenant(slot) == covenant)
            return true;
    return false;
}

// Writes the treaty on both sides, then sends the news, then runs the consequences, which may call
// this again for other pairs. forced holds back only the news; cancellation notices and
// consequences still happen.
void Diplomacy::setTreaty(int a, int b, CovenantTreaty treaty, bool forced)
{
    Covenant* first = covenants.get(a);
    Covenant* second = covenants.get(b);
    if (!isLive(first) || !isLive(second) || first == second)
        return;
    // Looks only at the first covenant, the one that acts, so a change made towards a player's
    // covenant does not begin the adventure.
    if (!owner.adventureBegun && isPlayerCovenant(first))
        owner.adventureBegun = true;
    // Both old values are kept before anything is written, as the cancellation notice and the
    // peace news depend on them.
    const CovenantTreaty oldAB = first->getTreaty(b);
    const CovenantTreaty oldBA = second->getTreaty(a);
    // A war where either side already raids the other is that raid.
    if (treaty == CovenantTreaty::War && (first->raidTarget == b || second->raidTarget == a)) {
        // If 2 already raids 5, War between them is passed on as Raid. The nested call asks for
        // Raid, so it cannot come back through this branch.
        setTreaty(a, b, CovenantTreaty::Raid, forced);
        return;
    }
    // This ends the cascades: a pair that already holds the treaty on both sides is left alone. If
    // only one side holds it, the change goes on and makes the two equal.
    if (treaty == oldAB && treaty == oldBA)
        return;
    // Sent before the writes, so covenants that look up the treaty in their handler still find the
    // old one. Going from one pact to another is not a cancellation.
    if (isPact(oldBA) && (treaty == CovenantTreaty::Peace || isHostile(treaty)))
        notifyTreatyCancelled(a, b, oldBA);
    // Both sides must be written before the consequences run, because the nested changes read
    // these treaties to decide who joins and where to stop.
    first->setTreaty(b, treaty, clock.time);
    second->setTreaty(a, treaty, clock.time);

    if (!forced && anyPlayer(players)) {
        switch (treaty) {
        case CovenantTreaty::Peace:
            // Peace after a pact is a step down and is told as a cancelled treaty; after anything
            // else it is told as peace declared.
            if (isPact(oldAB))
                messages.broadcastMessage(LocSystem::buildKey("XCancelledTreatyWithY", "%s %s %s",
                                                              nameOf(first).c_str(), treatyText(oldAB).c_str(),
                                                              nameOf(second).c_str()),
                                          3, true);
            else
                messages.broadcastMessage(LocSystem::buildKey("XAndYDeclarePeace", "%s %s", nameOf(first).c_str(),
                                                              nameOf(second).c_str()),
                                          3, true);
            break;
        case CovenantTreaty::War:
            announceCovenantNews(LocSystem::buildKey("XDeclaresWarOnY", "%s %s %s", nameOf(first).c_str(),
                                                     treatyText(CovenantTreaty::War).c_str(), nameOf(second).c_str()),
                                 0, second);
            break;
        case CovenantTreaty::NonAggressionPact:
        case CovenantTreaty::MutualProtectionPact:
            messages.broadcastMessage(LocSystem::buildKey("XAndYHaveSignedZTreaty", "%s %s %s", nameOf(first).c_str(),
                                                          nameOf(second).c_str(), treatyText(treaty).c_str()),
                                      3, true);
            break;
        case CovenantTreaty::Alliance:
            messages.broadcastMessage(LocSystem::buildKey("XAndYHaveForgedAnAlliance", "%s %s %s",
                                                          nameOf(first).c_str(), nameOf(second).c_str(),
                                                          treatyText(treaty).c_str()),
                                      3, true);
            break;
        // A raid ends up here without text, since startCovenantRaid sends its own line before it
        // asks for the treaty.
        default:
            break;
        }
    }

    // A raid has the same consequences as a war. A non-aggression pact matches no branch and draws
    // nobody in.
    if (isHostile(treaty))
        applyWarConsequences(first, second);
    else if (treaty == CovenantTreaty::Peace)
        endHostilities(first, second);
    else if (treaty == CovenantTreaty::MutualProtectionPact)
        applyProtectionPactConsequences(first, second);
    else if (treaty == CovenantTreaty::Alliance)
        applyAllianceConsequences(first, second);
}

// Here a is the aggressor and b the victim. Each covenant drawn in goes through setTreaty and so
// comes back here as the aggressor of its own war, which can draw in more.
void Diplomacy::applyWarConsequences(Covenant* a, Covenant* b)
{
    if (!a || !b)
        return;
    // Silent, so no trade news is added to that of the war; the covenants are still notified if a
    // route was cancelled.
    setTradeRoute(a->index, b->index, TradeRoute::None, true);
    b->warDeclaredBy(a);
    // Those sworn to protect the victim turn on the aggressor. The list is
    // read by index: the cascade below may run the whole treaty change again.
    for (int i = 0; i < covenants.count(); ++i) {
        // Only the victim's protectors and allies can be drawn in; the sets are
        // read afresh for each, as the cascade changes them, and the indices
        // outside them are passed over at once.
        const uint32_t shields = b->getTreatyBits(CovenantTreaty::MutualProtectionPact) |
                                 b->getTreatyBits(CovenantTreaty::Alliance);
        // Moves the loop's own counter. With bits 1 and 6 set, i goes from 0 to 1, then from 2 to
        // 6, then from 7 to the slot count, where the check below leaves the loop.
        i = nextIndexIn(shields, i);
        if (i >= covenants.count())
            break;
        Covenant* third = covenants.get(i);
        // A covenant already hostile to the aggressor is skipped, including one that an earlier
        // nested change has just turned against it.
        if (!isLive(third) || third == a || third == b || isHostile(a->getTreaty(i)))
            continue;
        // Taken before setTreaty, because the news below names the treaty being honoured and the
        // cascade may have changed it by then.
        const CovenantTreaty withVictim = b->getTreaty(i);
        const CovenantTreaty withAggressor = a->getTreaty(i);
        // A protection pact with the victim gives way to a protection pact or alliance with the
        // aggressor, while an alliance with the victim gives way only to an alliance. So an ally
        // of b that has a protection pact with a still attacks a. A non-aggression pact with a
        // holds nobody back.
        const bool protects = withVictim == CovenantTreaty::MutualProtectionPact &&
                              withAggressor != CovenantTreaty::MutualProtectionPact &&
                              withAggressor != CovenantTreaty::Alliance;
        const bool allied = withVictim == CovenantTreaty::Alliance && withAggressor != CovenantTreaty::Alliance;
        if (!protects && !allied)
            continue;
        // The third covenant is the one declaring, so a becomes the victim of the nested war and
        // its own protectors may answer. It is forced because the line below replaces the usual
        // war news.
        setTreaty(i, a->index, CovenantTreaty::War, true);
        // announceCovenantNews drops the text when the first slot has no covenant, so testing here
        // saves formatting it.
        if (playerCovenant(0))
            announceCovenantNews(LocSystem::buildKey("DeclareWarHonorTreaty", "%s %s %s %s %s", nameOf(third).c_str(),
                                                     treatyText(withVictim).c_str(), nameOf(b).c_str(),
                                                     treatyText(CovenantTreaty::War).c_str(), nameOf(a).c_str()),
                                 0, a);
    }
    // The aggressor's allies join it.
    for (int i = 0; i < covenants.count(); ++i) {
        // Only alliances count on the aggressor's side; a protection pact does not oblige anyone
        // to join an attack. The bits are read again on each pass because the wars declared below
        // can change them.
        i = nextIndexIn(a->getTreatyBits(CovenantTreaty::Alliance), i);
        if (i >= covenants.count())
            break;
        Covenant* third = covenants.get(i);
        if (!isLive(third) || third == a || third == b)
            continue;
        // An ally of both sides stays out, and one already hostile to the victim has nothing to
        // change. A protection pact with the victim does not keep the aggressor's ally from
        // joining.
        if (a->getTreaty(i) != CovenantTreaty::Alliance || b->getTreaty(i) == CovenantTreaty::Alliance ||
            isHostile(b->getTreaty(i)))
            continue;
        setTreaty(i, b->index, CovenantTreaty::War, true);
        if (playerCovenant(0))
            announceCovenantNews(LocSystem::buildKey("DeclareWarHonorTreaty", "%s %s %s %s %s", nameOf(third).c_str(),
                                                     treatyText(CovenantTreaty::Alliance).c_str(), nameOf(a).c_str(),
                                                     treatyText(CovenantTreaty::War).c_str(), nameOf(b).c_str()),
                                 0, b);
    }
    if (anyPlayer(players))
        playSoundForAllPlayers("Sounds/declaredWar.ogg", 0, 0);
}

// Each partner takes on the wars the other already has. The third covenant is passed as the
// declaring side, and the change is not forced, so players read of each such war.
void Diplomacy::applyAllianceConsequences(Covenant* a, Covenant* b)
{
    if (!a || !b)
        return;
    for (int i = 0; i < covenants.count(); ++i) {
        Covenant* third = covenants.get(i);
        if (!isLive(third) || third == a || third == b)
            continue;
        // A third covenant allied with the new partner is left out, so an alliance never turns an
        // existing ally into an enemy here.
        if (third->isAtWarWith(b->index) && a->getTreaty(i) != CovenantTreaty::Alliance)
            setTreaty(i, a->index, CovenantTreaty::War, false);
        // Reads the treaties afresh, since the call above may already have changed them.
        if (third->isAtWarWith(a->index) && b->getTreaty(i) != CovenantTreaty::Alliance)
            setTreaty(i, b->index, CovenantTreaty::War, false);
    }
}

// Weaker than an alliance: only a raid under way against one partner brings the other in, not a
// plain war.
void Diplomacy::applyProtectionPactConsequences(Covenant* a, Covenant* b)
{
    if (!a || !b)
        return;
    // A raider bound to the other partner by a protection pact or an alliance is not set against
    // it.
    auto shields = [](CovenantTreaty t) {
        return t == CovenantTreaty::MutualProtectionPact || t == CovenantTreaty::Alliance;
    };
    for (int i = 0; i < covenants.count(); ++i) {
        Covenant* third = covenants.get(i);
        if (!isLive(third) || third == a || third == b)
            continue;
        // Say 4 raids 2, and 2 signs with 1. Then 4 goes to war with 1, and as its raid target is
        // 2, setTreaty keeps that as War unless 1 is itself raiding 4.
        if (third->raidTarget == b->index && !shields(a->getTreaty(i)))
            setTreaty(i, a->index, CovenantTreaty::War, false);
        if (third->raidTarget == a->index && !shields(b->getTreaty(i)))
            setTreaty(i, b->index, CovenantTreaty::War, false);
    }
}

void Diplomacy::endHostilities(Covenant* a, Covenant* b)
{
    if (!a || !b)
        return;
    a->forgetEnemyCovenant(b);
    b->forgetEnemyCovenant(a);
}

// Writes the route on both sides, reports a cancellation to the covenants, then tells the players.
// silent holds back only the last step.
void Diplomacy::setTradeRoute(int a, int b, TradeRoute route, bool silent)
{
    Covenant* first = covenants.get(a);
    Covenant* second = covenants.get(b);
    if (!isLive(first) || !isLive(second) || first == second)
        return;
    // Read before the writes, as both the cancellation test and the news compare the new route
    // with what stood before.
    const TradeRoute oldAB = first->getTradeRoute(b);
    const TradeRoute oldBA = second->getTradeRoute(a);
    first->setTradeRoute(b, route, clock.time);
    second->setTradeRoute(a, route, clock.time);
    // A route on either side is enough to count as cancelled, while setting None where there was
    // none is not, and so reports nothing.
    const bool cancelled = route == TradeRoute::None && (oldAB != TradeRoute::None || oldBA != TradeRoute::None);
    if (cancelled)
        notifyTradeRouteCancelled(a, b, oldAB);
    if (silent || !playerCovenant(0))
        return;
    GameRules* rules = GameRules::instance();
    if (cancelled)
        announceCovenantNews(LocSystem::buildKey("XCancelledYTradeRouteWithZ", "%s %s %s", nameOf(first).c_str(),
                                                 rules->getTradeRouteText(oldAB).c_str(), nameOf(second).c_str()),
                             0, first);
    else if (route != oldAB || route != oldBA)
        announceCovenantNews(LocSystem::buildKey("XAndYStartZTradeRoute", "%s %s %s", nameOf(first).c_str(),
                                                 nameOf(second).c_str(), rules->getTradeRouteText(route).c_str()),
                             0, first);
}

// Kinds 0 and 1 ask for the final kind to be worked out here, and other values go out unchanged.
// Nothing is sent while the first slot has no covenant.
void Diplomacy::announceCovenantNews(const String& text, int kind, Covenant* about)
{
    // Whether news concerns the player is judged by the first slot's covenant.
    Covenant* reference = playerCovenant(0);
    if (!reference)
        return;
    // Kind 0 gives 2 when the news is about the first player's own covenant, and 3 for another.
    if (kind == 0)
        kind = about == reference ? 2 : 3;
    else if (kind == 1) {
        // Kind 1 also counts covenants sworn to the first player's. News about an ally of that
        // covenant goes out as 2 here, but would be 3 under kind 0.
        const bool shielded = about && (about->getTreaty(reference->index) == CovenantTreaty::MutualProtectionPact ||
                                        about->getTreaty(reference->index) == CovenantTreaty::Alliance);
        kind = about == reference || shielded ? 2 : 3;
    }
    messages.broadcastMessage(text, kind, true);
}

// Silent from 0.5 up. A fraction of 0.4, or exactly 0.25, reads as threatened, and 0.2 as in
// danger. Nothing is remembered between calls, so each call below the limit sends a line.
void Diplomacy::announceLifestoneDanger(int index, float healthFraction)
{
    Covenant* covenant = covenants.get(index);
    GameRules* rules = GameRules::instance();
    if (!covenant || covenant->destroyed || healthFraction >= 0.5f)
        return;
    // Each key named where it is built, so the check that every key the code
    // writes has a text sees both.
    const String warning = healthFraction < 0.25f ? LocSystem::buildKey("CovenantsLifestoneInDanger")
                                                  : LocSystem::buildKey("CovenantsLifestoneIsThreatened");
    messages.broadcastMessage(rules->getCovenantNameText(covenant) + " " + warning, 3, true);
}

// Each player gets the sound at their own position, so it does not depend on where the event took
// place.
void Diplomacy::playSoundForAllPlayers(const String& name, int first, int second)
{
    (void)second;
    for (Entity* player : players)
        if (player)
            messages.playSound(name, player->entityNumber, player->position, 0.0f, first, player);
}

// Goes to every live covenant, the two parties included, so that outsiders can also judge the one
// who broke the treaty.
void Diplomacy::notifyTreatyCancelled(int a, int b, CovenantTreaty old)
{
    for (Covenant* covenant : covenants.all())
        if (isLive(covenant))
            covenant->treatyCancelledBy(a, b, old);
}

// Unlike the treaty notice, this is sent after the new route is written, so the old route is known
// to the handlers only through the argument.
void Diplomacy::notifyTradeRouteCancelled(int a, int b, TradeRoute old)
{
    for (Covenant* covenant : covenants.all())
        if (isLive(covenant))
            covenant->tradeRouteCancelledBy(a, b, old);
}

// ---------------------------------------------------------------- raids

void Diplomacy::startCovenantRaid(int a, int b)
{
    Covenant* raider = covenants.get(a);
    Covenant* target = covenants.get(b);
    if (!raider || !target || raider == target)
        return;
    // Kind 1, so a raid on a covenant sworn to the first player's is marked like one on the
    // player's own.
    if (playerCovenant(0))
        announceCovenantNews(
            LocSystem::buildKey("XIsRaidingY", "%s %s", nameOf(raider).c_str(), nameOf(target).c_str()), 1, target);
    target->raidStartedBy(a);
    // Going through setTreaty ends the trade route and calls in protectors and allies, just as a
    // war does.
    setTreaty(a, b, CovenantTreaty::Raid, false);
    playSoundForAllPlayers("Sounds/startedRaid.ogg", 0, 0);
}

void Diplomacy::stopCovenantRaid(int a, int b)
{
    Covenant* raider = covenants.get(a);
    Covenant* target = covenants.get(b);
    if (!raider || !target || raider == target)
        return;
    // Has to come first: while the raider's target is still b, setTreaty would turn the War asked
    // for below back into Raid. It also clears the target when the checks below end the call
    // early.
    raider->setRaidTarget(-1);
    // If the treaty is no longer a raid, something else has already settled the matter and there
    // is nothing to announce.
    if (!isLive(raider) || !isLive(target) || raider->getTreaty(b) != CovenantTreaty::Raid)
        return;
    if (anyPlayer(players))
        messages.broadcastMessage(LocSystem::buildKey("XHasStoppedRaidingY", "%s %s", nameOf(raider).c_str(),
                                                      nameOf(target).c_str()),
                                  3, true);
    // A raid that was not answered by one leaves the two at war.
    if (target->raidTarget != a)
        setTreaty(a, b, CovenantTreaty::War, true);
    target->raidEnded(a);
    // Tested again because setTreaty and raidEnded have run covenant code since the first test.
    if (!isLive(raider) || !isLive(target))
        return;
    // The raider is looked at first, so when both belong to players the first key is used.
    const char* key = isPlayerCovenant(raider)   ? "CovenantDefendedPlayerRaid"
                      : isPlayerCovenant(target) ? "PlayerDefendedRaid"
                                                 : "CovenantDefendedRaid";
    owner.townChats.queueNpcEventChats(false, key,
                                       formatString("%s %s", nameOf(target).c_str(), nameOf(raider).c_str()),
                                       NpcType::None, nullptr);
}

// ---------------------------------------------------------------- rumours

void Diplomacy::startRumor(Covenant* a, Covenant* b, RumorPlanning planning)
{
    GameRules* rules = GameRules::instance();
    const int level = int(planning);
    // The level is used as an index into RumorChance below, so it has to be in range before
    // anything is paid.
    if (!a || !b || !rules || level < 0 || level >= rumorPlanningCount)
        return;
    // The price depends on the target's level and is paid whatever the outcome. Having exactly the
    // cost is enough.
    const int cost = rules->getRumorCost(planning, b->level);
    if (a->getStat(CovenantStat::Money) < cost)
        return;
    a->stats.subtractStat(int(CovenantStat::Money), cost, 0);
    // Outcomes 0..3 are the failures; -1 is success.
    int outcome = -1;
    const float chance = rules->RumorChance[level];
    // A chance of zero or less fails without drawing a random number. The kind of failure is
    // rolled only after the rumour has failed.
    if (!(chance > 0.0f && Random::getFloat(1.0f) < chance))
        outcome = rules->rollRumorFailure();
    struct Outcome {
        const char* key;
        int sign;  // -1 B loses influence, +1 B gains, 0 nothing changes
        bool discovered;
    };
    // The order matters: success is first, then the failures in the order of their numbers, 0 to
    // 3.
    static const Outcome outcomes[] = {
        {"RumorSuccess", -1, false},        {"RumorPartialFailure", -1, true},  {"RumorCompleteFailure", 0, true},
        {"RumorUnknownBackfire", 1, false}, {"RumorCompleteBackfire", 1, true},
    };
    // Success, -1, picks row 0. Failure 2 picks row 3, where B gains influence and the source
    // stays unknown.
    const Outcome& result = outcomes[outcome + 1];
    int amount = 0;
    if (result.sign != 0) {
        const float share = Random::getFloatRange(rules->RumorMinPercentChange, rules->RumorMaxPercentChange, 0);
        const float mean = owner.getContext().questHost.getAverageCovenantStat(CovenantStat::AbsoluteInfluence);
        // With a mean of 50 and a share of 0.25, 12.5 is rounded up to 13. If B has only 8
        // influence the amount is 8, and this cap holds for gains as well as losses.
        amount = std::min(int(std::ceil(mean * share)), b->getInfluence());
        if (amount > 0) {
            // Only B's transferred part changes; A neither receives what B loses nor pays for what
            // B gains.
            CovenantInfluence& parts = b->getInfluenceParts();
            if (result.sign < 0)
                parts.subtract(CovenantInfluenceComponent::Transferred, amount);
            else
                parts.add(CovenantInfluenceComponent::Transferred, amount);
        }
    }
    // The amount can be negative if B's influence is, so the text shows 0 at the least. A complete
    // failure shows 0 as well.
    announceCovenantNews(LocSystem::buildKey(result.key, "%s %s %s", nameOf(b).c_str(),
                                             LocSystem::formatNumber(std::max(amount, 0)).c_str(), nameOf(a).c_str()),
                         0, a);
    // B hears of it only when the source was discovered, and after its influence has changed.
    if (result.discovered)
        b->rumorStartedBy(a);
}

void Diplomacy::announcePeaceRejected(Covenant* offering, Covenant* rejecting, const TradeOffer& offer, bool quiet)
{
    if (!offering || !rejecting || quiet || !anyPlayer(players))
        return;
    bool peace = false;
    // One peace treaty among the offered items is enough; a rejected offer without one is not
    // announced.
    for (const TradeItem& line : offer.items)
        peace = peace || line.type == TradeType::PeaceTreaty;
    if (!peace)
        return;
    messages.broadcastMessage(LocSystem::buildKey("XRejectsPeaceTreatyFromY", "%s %s", nameOf(rejecting).c_str(),
                                                  nameOf(offering).c_str()),
                              3, true);
}
