// The game server's send lists: which entities each client is sent in an
// update, asked of every entity of the table or, within an update round, of
// the round's candidates with their places in plain lists.

#include <algorithm>
#include <cmath>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "game/Game.h"
#include "items/ItemGround.h"
#include "net/GameServer.h"
#include "rules/GameRules.h"

namespace {

// a - b as Position's difference gives it, without the call for the common
// case of one level.
Vector2 offsetFromViewer(const Position& a, const Position& b)
{
    if (a.level == b.level)
        return {a.x - b.x, a.y - b.y};
    return a - b;
}

// What a list asks of every candidate's place: in the view box about the
// viewer on the viewer's level (inBox), on another level (otherLevel, whose
// offset takes the levels' layout and is asked apart), with the candidate's
// reach from afar added. Plain lists of one width, so that the compiler asks
// several candidates at a time.
void scanViewBox(size_t count, const int32_t* __restrict levels, const float* __restrict xs, const float* __restrict ys,
                 const uint32_t* __restrict reach, uint32_t* __restrict view, const Position& place, float sendX,
                 float sendY)
{
    const int32_t level = place.level;
    const float px = place.x;
    const float py = place.y;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t sameLevel = levels[i] == level ? 1u : 0u;
        const uint32_t inBox = (std::fabs(xs[i] - px) < sendX ? 1u : 0u) & (std::fabs(ys[i] - py) < sendY ? 1u : 0u);
        view[i] = (sameLevel & inBox) * GameServer::inBoxView | (sameLevel ^ 1u) * GameServer::otherLevelView |
                  reach[i];
    }
}

}  // namespace

// ---------------------------------------------------------------- what a client sees

void GameServer::buildSendList(ClientData* client, Player* player, Array<Entity*>& list, int* keptListed)
{
    if (keptListed)
        *keptListed = -1;
    list.clear();
    // The numbers (and the entities of a list of candidates) are written in
    // place: their lists only grow.
    if (listedNumbers.count() < Game::maxEntities) {
        listedNumbers.resize(Game::maxEntities);
        listedEntities.resize(Game::maxEntities);
    }
    bool numbered = false;
    if (!player)
        return;
    const bool filtered = markFarCandidates(player);
    Game* game = Game::instance();
    const GameRules* rules = GameRules::instance();
    const float sendX = rules->EntitySendDistX;
    const float sendY = rules->EntitySendDistY;
    const Position& place = player->position;
    beginSendList(list);
    // addEntityToSendList for the list just begun, its marks asked here:
    // some eight hundred entities a client pass this way every round. The
    // marks are held in locals (the list's growth could otherwise be taken
    // to move them); an entity brought along writes them through the member,
    // whose storage stays where it is while the list is made.
    uint32_t* const marks = sendListMarks.data();
    const uint32_t stamp = sendListStamp;
    const auto addMarked = [marks, stamp, &list](Entity* entity, int number) {
        uint32_t& mark = marks[size_t(number)];
        if (mark == stamp)
            return;
        mark = stamp;
        list.push_back(entity);
        entity->addRelatedToSendList(list);
    };
    if (filtered) {
        // What isEntityInView asks, with the round's answers for each entity.
        // The view box is asked of every candidate in one pass over plain
        // lists of their places, which the compiler does several at a time:
        // a candidate on another level is asked again below, as its offset
        // takes the levels' layout. Out of the view box, only an entity that
        // may be seen from afar or is the viewer's target or in its group can
        // be in view: the rest are passed over without asking. A candidate's
        // number is its entity's in the table, within the marks' range.
        const size_t count = candidateEntities.size();
        uint32_t* const view = candidateView.data();
        scanViewBox(count, candidateLevels.data(), candidateXs.data(), candidateYs.data(), candidateReach.data(), view,
                    place, sendX, sendY);
        // The candidates are in number order.
        for (int number : viewerNumbers) {
            const auto at = std::lower_bound(candidateNumbers.begin(), candidateNumbers.end(), number);
            if (at != candidateNumbers.end() && *at == number)
                view[at - candidateNumbers.begin()] |= reachedView;
        }
        const bool lowBand = client && client->lowBandwidth && !client->isLocal();
        // Whether a candidate the box or the rules of reach leave to ask is in view.
        const auto inView = [&](size_t i, uint32_t seen) {
            const SendCandidateRules& candidate = candidateRules[i];
            bool inBox = (seen & inBoxView) != 0;
            if (seen & otherLevelView) {
                const Vector2 d =
                    offsetFromViewer(Position(candidateLevels[i], Vector2(candidateXs[i], candidateYs[i])), place);
                inBox = -sendX < d.x && d.x < sendX && -sendY < d.y && d.y < sendY;
                if (!inBox && !(seen & reachedView))
                    return false;
            }
            if (candidate.only && candidate.only != player)
                return false;
            return inBox ? !(lowBand && candidate.lowBandOptional)
                         : candidateEntities[i]->isNetworkRelevantTo(player) ||
                               player->isAlwaysRelevant(candidateEntities[i]);
        };
        if (candidatesBringOthers) {
            for (size_t i = 0; i < count; ++i) {
                const uint32_t seen = view[i];
                // Most are in the box on the viewer's level, for every viewer.
                if (seen == inBoxView || (seen != 0 && inView(i, seen)))
                    addMarked(candidateEntities[i], candidateNumbers[i]);
            }
        } else {
            // No candidate brings another along this round: each goes in once,
            // in number order, with no marks to keep.
            // The numbers holding a kept object are counted as they go in,
            // so that pruning need not ask each listed entity its number.
            Entity** const outEntities = listedEntities.data();
            int* const outNumbers = listedNumbers.data();
            size_t taken = 0;
            Entity* const* const entities = candidateEntities.data();
            const int* const candidateNumber = candidateNumbers.data();
            const ClientData::KeptObject* const kept = client ? client->keptTable() : nullptr;
            const size_t keptCount = client ? client->keptTableSize() : 0;
            int held = 0;
            for (size_t i = 0; i < count; ++i) {
                const uint32_t seen = view[i];
                if (seen == inBoxView || (seen != 0 && inView(i, seen))) {
                    const int number = candidateNumber[i];
                    outEntities[taken] = entities[i];
                    outNumbers[taken++] = number;
                    held += size_t(number) < keptCount && kept[number].object ? 1 : 0;
                }
            }
            list.assign(outEntities, outEntities + taken);
            numbered = true;
            if (keptListed && client)
                *keptListed = held;
        }
    } else {
        for (int number = 0; number < Game::maxEntities; ++number) {
            Entity* entity = game->getEntityTable().get(number);
            if (entity && isEntityInView(client, player, entity))
                addEntityToSendList(entity, list);
        }
    }
    markedList = nullptr;
#ifndef NDEBUG
    // An entity in view passed over by the marks would never reach the
    // client: the list is compared with one that asks of every entity.
    if (filtered) {
        Array<Entity*> scanned;
        scanSendList(client, player, scanned);
        if (scanned != list) {
            if (sendListMismatches++ == 0)
                logPrint("The send list of entity %d differs from the scan of the table\n", player->entityNumber);
            list = scanned;
            if (keptListed)
                *keptListed = -1;
            numbered = false;
        }
    }
#endif
    // The lists that bring entities along (and the scan of the table) ask
    // each listed entity its number here.
    if (listedNumbers.size() < list.size())
        listedNumbers.resize(list.size());
    if (!numbered)
        for (size_t i = 0; i < list.size(); ++i)
            listedNumbers[i] = list[i]->entityNumber;
#ifndef NDEBUG
    for (size_t i = 0; i < list.size(); ++i)
        if (listedNumbers[i] != list[i]->entityNumber) {
            if (sendListMismatches++ == 0)
                logPrint("The send list's number of entity %d is wrong\n", list[i]->entityNumber);
            listedNumbers[i] = list[i]->entityNumber;
        }
#endif
}

void GameServer::beginSendList(Array<Entity*>& list)
{
    // Each entity of the table goes in once: a mark per number for this list.
    if (sendListMarks.count() < Game::maxEntities)
        sendListMarks.resize(Game::maxEntities, 0u);
    if (++sendListStamp == 0) {
        for (uint32_t& mark : sendListMarks)
            mark = 0;
        sendListStamp = 1;
    }
    markedList = &list;
}

#ifndef NDEBUG
void GameServer::scanSendList(ClientData* client, Player* player, Array<Entity*>& list)
{
    list.clear();
    Game* game = Game::instance();
    beginSendList(list);
    for (int number = 0; number < Game::maxEntities; ++number) {
        Entity* entity = game->getEntityTable().get(number);
        if (entity && isEntityInView(client, player, entity))
            addEntityToSendList(entity, list);
    }
    markedList = nullptr;
}
#endif

bool GameServer::maySendFromAfar(Entity* entity)
{
    // What isNetworkRelevantTo may answer true for: quest entities, attached
    // children and projectiles (seen with their launcher or target).
    if (entity->questEntity || entity->attachParent != -1)
        return true;
    // The kind is asked once, as the casts would ask it each.
    switch (entity->kind()) {
    case NetworkObjectType::Projectile:
        return true;
    // What isAlwaysRelevant may answer true for whoever the viewer is; the
    // viewer's own target and group are marked for each viewer.
    case ItemGround::ownKind: {
        const DatabaseEntry* linked = static_cast<const ItemGround*>(entity)->getLinkedEntry();
        return linked && linked->getType() == DatabaseEntryType::Class;
    }
    case Actor::ownKind: {
        const Actor* actor = static_cast<const Actor*>(entity);
        return actor->isNpcActor() && actor->covenantId != -1;
    }
    default:
        return false;
    }
}

bool GameServer::markFarCandidates(Player* player)
{
    // Outside a round the world may change between lists: nothing is marked.
    if (!roundOpen)
        return false;
    Game* game = Game::instance();
    // Once a round for every viewer.
    if (farCandidatesRound != updateRound) {
        farCandidatesRound = updateRound;
        candidateEntities.clear();
        candidateNumbers.clear();
        candidateRules.clear();
        candidatesBringOthers = false;
        // The plain lists are filled in place, one entry a candidate.
        candidateLevels.resize(size_t(Game::maxEntities));
        candidateXs.resize(size_t(Game::maxEntities));
        candidateYs.resize(size_t(Game::maxEntities));
        candidateReach.resize(size_t(Game::maxEntities));
        int32_t* const levels = candidateLevels.data();
        float* const xs = candidateXs.data();
        float* const ys = candidateYs.data();
        uint32_t* const reach = candidateReach.data();
        int32_t made = 0;
        for (int number = 0; number < Game::maxEntities; ++number) {
            Entity* entity = game->getEntityTable().get(number);
            if (!entity)
                continue;
            // An entity that is not valid is in no list.
            if (!entity->isValidEntity())
                continue;
            const bool fromAfar = maySendFromAfar(entity);
            const Position& place = entity->position;
            candidateEntities.push_back(entity);
            candidateNumbers.push_back(number);
            const SendCandidateRules& candidate = candidateRules.emplace_back(
                SendCandidateRules{entity->getSpecificPlayer(), entity->isLowBandOptional()});
            levels[made] = place.level;
            xs[made] = place.x;
            ys[made] = place.y;
            reach[made] = (fromAfar ? reachedView : 0u) |
                          (candidate.only || candidate.lowBandOptional ? askedView : 0u);
            ++made;
            // Asked once a round, as what an entity brings along holds for
            // every viewer: the lists need marks only when one brings any.
            if (!candidatesBringOthers) {
                entity->addRelatedToSendList(relatedScratch);
                candidatesBringOthers = !relatedScratch.empty();
            }
        }
        relatedScratch.clear();
        candidateView.resize(size_t(made));
    }
    // The viewer's own target and group are in view from afar for this list.
    viewerNumbers.clear();
    const auto markViewers = [this](const Entity* entity) {
        if (entity && entity->entityNumber >= 0 && entity->entityNumber < Game::maxEntities)
            viewerNumbers.push_back(entity->entityNumber);
    };
    markViewers(player->autoTarget.get());
    groupScratch.clear();
    player->collectGroup(groupScratch);
    for (Sentient* member : groupScratch)
        markViewers(member);
    return true;
}

void GameServer::addEntityToSendList(Entity* entity, Array<Entity*>& list)
{
    if (!entity)
        return;
    const int number = entity->entityNumber;
    if (markedList == &list && number >= 0 && number < sendListMarks.count()) {
        if (sendListMarks[size_t(number)] == sendListStamp)
            return;
        sendListMarks[size_t(number)] = sendListStamp;
    } else if (list.find(entity) != -1) {
        return;
    }
    list.push_back(entity);
    // Only a newly added entity brings its own along, so a loop of related
    // entities ends.
    entity->addRelatedToSendList(list);
}

bool GameServer::isEntityInView(ClientData* client, Player* player, Entity* entity)
{
    if (!entity->isValidEntity())
        return false;
    // An entity that exists for one player (an item reserved for it) is
    // nobody else's to see.
    if (const Entity* only = entity->getSpecificPlayer(); only && only != player)
        return false;
    const GameRules* rules = GameRules::instance();
    const float sendX = rules->EntitySendDistX;
    const float sendY = rules->EntitySendDistY;
    const Vector2 d = offsetFromViewer(entity->position, player->position);
    if (-sendX < d.x && d.x < sendX && -sendY < d.y && d.y < sendY)
        return !(client && client->lowBandwidth && !client->isLocal() && entity->isLowBandOptional());
    return entity->isNetworkRelevantTo(player) || player->isAlwaysRelevant(entity);
}
