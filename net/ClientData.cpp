/*
 * Keeps what the server remembers about one client: the baselines held for it, and the commands
 * and entity removals it has yet to acknowledge. Queued entries carry the server packet number
 * current at the time, and acknowledge drops those the client has reached. Baselines live in a
 * table by entity number, one object each, with a map for a second kind under the same number and
 * for numbers outside the table. Two counters, entityObjectCount and otherEntityObjects, must
 * follow each change to these stores, because lookups and pruning take shortcuts from them. Cached
 * checks are forgotten whenever the baseline they belong to changes.
 */
#include "net/ClientData.h"

#include <algorithm>

#include "covenants/PlayerCovenant.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "game/Game.h"

ClientData::ClientData() = default;

ClientData::~ClientData()
{
    clearBaselines();
}

// Sets the wait until the next packet from the size of this one. The clamp comes after the
// server's limit, so minDataRate wins over a lower server limit.
void ClientData::scheduleNextSend(int bytes, int serverMaxDataRate)
{
    int rate = dataRate;
    if (rate > serverMaxDataRate)
        rate = serverMaxDataRate;
    rate = std::clamp(rate, minDataRate, maxDataRate);
    // The first packets after joining go slowly.
    if (lastAcknowledgement <= startAcknowledgements && rate > startDataRate)
        rate = startDataRate;
    // For example, 1000 bytes including overhead at a rate of 5000 wait 0.2 seconds. A local
    // client skips the rate and gets the shortest interval.
    sendTimer = float(bytes + packetOverheadBytes) / float(rate);
    if (isLocal() || sendTimer < minSendInterval)
        sendTimer = minSendInterval;
}

void ClientData::acknowledge(int32_t ack)
{
    // The stored acknowledgement follows the client, also downwards.
    lastAcknowledgement = ack;
    // An acknowledged line's text keeps its storage for a line queued later.
    for (SavedCommand& command : commands)
        if (command.number <= ack && spareCommandTexts.count() < maxSpareCommandTexts)
            spareCommandTexts.push_back(std::move(command.text));
    // Must use the same test as the loop above: the texts moved out there belong to exactly the
    // commands erased here.
    std::erase_if(commands, [ack](const SavedCommand& c) { return c.number <= ack; });
    std::erase_if(pendingRemovals, [ack](const SavedEntityToDelete& r) { return r.number <= ack; });
}

void ClientData::queueCommand(const String& text)
{
    // The line stays queued, and writeCommands repeats it, until acknowledge sees this packet
    // number or a later one.
    SavedCommand command;
    command.number = serverPacketNumber;
    if (!spareCommandTexts.empty()) {
        command.text = std::move(spareCommandTexts.back());
        spareCommandTexts.pop_back();
    }
    // Assigning into the recycled string can reuse its storage; the old contents are overwritten.
    command.text = text;
    commands.push_back(std::move(command));
}

void ClientData::writeCommands(PackedData& stream) const
{
    // An empty queue costs a single flag; otherwise a count and then number and text pairs follow,
    // and a reader must take them in that order.
    stream.writeBool(!commands.empty());
    if (commands.empty())
        return;
    stream.writeInt(commands.count());
    for (const SavedCommand& command : commands) {
        stream.writeInt(command.number);
        stream.writeString(command.text);
    }
}

namespace {

bool isTableNumber(int index)
{
    return index >= 0 && index < Game::maxEntities;
}

}  // namespace

// Returns the place where the object is held, so a caller can swap it there. The pointer lasts
// only until either store changes.
PackedDataObject** ClientData::findSlot(NetworkObjectType type, int index)
{
    if (isTableNumber(index) && index < entityObjects.count()) {
        KeptObject& kept = entityObjects[size_t(index)];
        if (kept.object && kept.type == type)
            return &kept.object;
    }
    // A table number is in the map only when another kind had taken its table place. With none of
    // those the map search is skipped.
    if (isTableNumber(index) && otherEntityObjects == 0)
        return nullptr;
    auto found = otherObjects.find({int(type), index});
    return found != otherObjects.end() ? &found->second : nullptr;
}

const PackedDataObject* ClientData::findOtherBaseline(NetworkObjectType type, int index) const
{
    PackedDataObject* const* slot = const_cast<ClientData*>(this)->findSlot(type, index);
    return slot ? *slot : nullptr;
}

const PackedDataObject* ClientData::findBaseline(NetworkObjectType type, int index) const
{
    // The client's own baseline comes first; the game's common one for the type serves until one
    // has been stored.
    if (const PackedDataObject* own = findOwnBaseline(type, index))
        return own;
    Game* game = Game::instance();
    return game->getBaseline(type);
}

// Expects a number of 0 or more. The reference lasts only until the next growth.
ClientData::SharedCheck& ClientData::growSharedChecks(int entityNumber)
{
    if (sharedChecks.count() <= entityNumber) {
        sharedChecks.resize(size_t(entityNumber) + 1);
        // Both arrays grow together because forgetSharedCheck tests the size of one and then
        // indexes both.
        steadyChecks.resize(size_t(entityNumber) + 1);
        noteTableSizes();
    }
    return sharedChecks[size_t(entityNumber)];
}

ClientData::KeptRecordCheck* ClientData::keptRecordCheckFor(NetworkObjectType type)
{
    switch (type) {
    case NetworkObjectType::PlayerList:
        return &playerListCheck;
    case NetworkObjectType::PlayerState:
        return &playerStateCheck;
    default:
        return nullptr;
    }
}

void ClientData::forgetKeptRecordCheck(NetworkObjectType type, int index)
{
    // The player list and player state checks belong to the records kept under -1; other numbers
    // leave them alone.
    if (index != -1)
        return;
    if (KeptRecordCheck* check = keptRecordCheckFor(type))
        check->kept = nullptr;
}

void ClientData::forgetSharedCheck(int index)
{
    if (index >= 0 && index < sharedChecks.count()) {
        sharedChecks[size_t(index)] = SharedCheck();
        steadyChecks[size_t(index)] = SteadyCheck();
    }
}

void ClientData::storeBaseline(NetworkObjectType type, int index, PackedDataObject* object)
{
    // For callers with no use for the old object. replaceBaseline returns null when nothing is
    // left to free, and deleting null does nothing.
    delete replaceBaseline(type, index, object);
}

void ClientData::noteUpdateStamp(int32_t packetNumber, int32_t stamp)
{
    if (updateStamps.count() < rememberedStamps) {
        // The ring's whole room at once: it fills over the first packets, a
        // growth each time it doubled.
        if (updateStamps.empty())
            updateStamps.reserve(size_t(rememberedStamps));
        updateStamps.push_back({packetNumber, stamp});
        return;
    }
    // Once full, the oldest entry is overwritten and the start moves on. In a ring of 4, the fifth
    // note lands in place 0 and the start becomes 1.
    updateStamps[size_t(stampStart)] = {packetNumber, stamp};
    stampStart = (stampStart + 1) % rememberedStamps;
}

int32_t ClientData::getAcknowledgedStamp() const
{
    // The acknowledgement is nearly always one of the newest packets.
    const int count = updateStamps.count();
    // Walks from newest to oldest and takes the first packet not newer than the acknowledgement.
    // With packets 10, 12 and 14 noted and 13 acknowledged, the stamp of 12 is returned.
    for (int i = count - 1; i >= 0; --i) {
        const auto& [number, stamp] = updateStamps[size_t((stampStart + i) % count)];
        if (number <= lastAcknowledgement)
            return stamp;
    }
    // Nothing noted yet, or the acknowledgement is older than the whole ring.
    return -1;
}

int32_t ClientData::getLastUpdateStamp() const
{
    const int count = updateStamps.count();
    // The newest entry sits just before the start, wrapping around: with 4 entries and start 1, (1
    // + 3) % 4 is place 0. The empty case is tested first because it would divide by zero.
    return count == 0 ? -1 : updateStamps[size_t((stampStart + count - 1) % count)].second;
}

// Takes ownership of the object. What it displaces goes back to the caller to delete or reuse, but
// a shared object only loses this holder and null is returned.
PackedDataObject* ClientData::replaceBaseline(NetworkObjectType type, int index, PackedDataObject* object)
{
    forgetSharedCheck(index);
    forgetKeptRecordCheck(type, index);
    // A null object is stored as an empty one, so each slot in use holds a real object.
    if (!object)
        object = new PackedDataObject();
    if (PackedDataObject** slot = findSlot(type, index)) {
        PackedDataObject* replaced = *slot;
        *slot = object;
        if (replaced->isShared()) {
            PackedDataObject::dropHolder(replaced);
            return nullptr;
        }
        return replaced;
    }
    if (isTableNumber(index)) {
        // The table gets its full size on first use, so it does not grow entity by entity.
        if (entityObjects.count() < Game::maxEntities) {
            entityObjects.resize(Game::maxEntities);
            noteTableSizes();
        }
        KeptObject& kept = entityObjects[size_t(index)];
        if (!kept.object) {
            kept.type = type;
            kept.object = object;
            ++entityObjectCount;
            return nullptr;
        }
        // The place is taken by another kind, so this object goes to the map, and the counter
        // tells findSlot to look there.
        ++otherEntityObjects;
    }
    otherObjects[{int(type), index}] = object;
    return nullptr;
}

void ClientData::removeBaseline(NetworkObjectType type, int index)
{
    forgetSharedCheck(index);
    forgetKeptRecordCheck(type, index);
    // Removing an entity takes every kind kept under its number with it. At -1, which names no
    // entity, only the given kind goes.
    const bool anyKind = type == NetworkObjectType::Entity && index != -1;
    if (isTableNumber(index) && index < entityObjects.count()) {
        KeptObject& kept = entityObjects[size_t(index)];
        if (kept.object && (anyKind || kept.type == type)) {
            PackedDataObject::dropHolder(kept.object);
            kept.object = nullptr;
            --entityObjectCount;
        }
    }
    // The whole map is walked because its keys start with the kind, so the entries of one number
    // need not lie together.
    for (auto it = otherObjects.begin(); it != otherObjects.end();) {
        if (it->first.second == index && (anyKind || it->first.first == int(type))) {
            if (isTableNumber(index))
                --otherEntityObjects;
            PackedDataObject::dropHolder(it->second);
            it = otherObjects.erase(it);
        } else {
            ++it;
        }
    }
}

void ClientData::clearBaselines()
{
    // The checks are cleared along with the objects, so none outlives the baseline it was made
    // for.
    playerListCheck.kept = nullptr;
    playerStateCheck.kept = nullptr;
    for (KeptObject& kept : entityObjects)
        PackedDataObject::dropHolder(kept.object);
    entityObjects.clear();
    entityObjectCount = 0;
    for (auto& [key, object] : otherObjects)
        PackedDataObject::dropHolder(object);
    otherObjects.clear();
    otherEntityObjects = 0;
    sharedChecks.clear();
    steadyChecks.clear();
    noteTableSizes();
}

bool ClientData::hasBaselineForIndex(int index) const
{
    if (isTableNumber(index) && index < entityObjects.count() && entityObjects[size_t(index)].object)
        return true;
    // The table answers at once, but the map has to be searched entry by entry for any kind under
    // this number.
    for (const auto& [key, object] : otherObjects)
        if (key.second == index)
            return true;
    return false;
}

bool ClientData::listsEveryKeptEntity(const Array<Entity*>& sendList, int keptListed) const
{
    // An object kept under a number outside the table is always pruned.
    for (const auto& entry : otherObjects)
        if (entry.first.second != -1)
            return false;
    // A caller that already counted the listed numbers holding an object saves the walk; a
    // negative count asks for it.
    if (keptListed >= 0)
        return keptListed == entityObjectCount;
    // With no number twice in the list, the count of listed numbers holding
    // an object reaches the count of objects only when each is listed.
    const KeptObject* kept = entityObjects.data();
    const size_t count = entityObjects.size();
    int listed = 0;
    for (const Entity* entity : sendList) {
        if (!entity)
            continue;
        // A negative number turns into a huge unsigned one, so the single comparison below rejects
        // both ends.
        const size_t number = size_t(unsigned(entity->entityNumber));
        if (number < count && kept[number].object)
            ++listed;
    }
    return listed == entityObjectCount;
}

// Drops each baseline whose entity is not in the list and queues its removal for the client.
// Objects kept under -1 stay. Set distinct only when no number repeats in the list, since a repeat
// would count twice and could hide an object that should go.
void ClientData::pruneEntities(const Array<Entity*>& sendList, bool distinct, int keptListed)
{
#ifndef NDEBUG
    // The count given must be the list's.
    if (distinct && keptListed >= 0 &&
        listsEveryKeptEntity(sendList, keptListed) != listsEveryKeptEntity(sendList, -1)) {
        logPrint("The send list's count of kept objects is wrong\n");
        keptListed = -1;
    }
#endif
    // Most updates remove nothing: every object kept is still in view.
    if (distinct && listsEveryKeptEntity(sendList, keptListed))
        return;
    // A mark per number for this list; the marks of earlier lists are stale.
    if (listedMarks.count() < Game::maxEntities)
        listedMarks.resize(Game::maxEntities, 0u);
    // Raising the stamp unmarks every number at once, with no clearing. When it wraps to 0, which
    // is also the value of a fresh mark, the marks are wiped and counting restarts at 1.
    if (++listedStamp == 0) {
        std::fill(listedMarks.begin(), listedMarks.end(), 0u);
        listedStamp = 1;
    }
    int listedKept = 0;
    for (Entity* entity : sendList) {
        if (!entity || !isTableNumber(entity->entityNumber))
            continue;
        const int number = entity->entityNumber;
        // A repeated number must not be counted twice, or listedKept would end the table walk too
        // early.
        if (listedMarks[size_t(number)] == listedStamp)
            continue;
        listedMarks[size_t(number)] = listedStamp;
        if (number < entityObjects.count() && entityObjects[size_t(number)].object)
            ++listedKept;
    }
    // Indexes the marks directly, so a number must be known to lie in the table before it is
    // passed.
    const auto listed = [this](int index) { return listedMarks[size_t(index)] == listedStamp; };
    // Removals are queued in the order of (kind, number).
    Array<std::pair<int, int>> pruned;
    // Every object of the table listed: none of them goes.
    for (int index = 0; listedKept < entityObjectCount && index < entityObjects.count(); ++index) {
        // Each drop lowers entityObjectCount, so the walk ends once only listed objects remain:
        // with 5 kept and 3 listed, it stops after the second drop.
        KeptObject& kept = entityObjects[size_t(index)];
        if (!kept.object || listed(index))
            continue;
        pruned.push_back({int(kept.type), index});
        PackedDataObject::dropHolder(kept.object);
        kept.object = nullptr;
        --entityObjectCount;
    }
    for (auto it = otherObjects.begin(); it != otherObjects.end();) {
        const int index = it->first.second;
        if (index == -1 || (isTableNumber(index) && listed(index))) {
            ++it;
            continue;
        }
        // The counter covers table numbers only; numbers outside the table were never added to it.
        if (isTableNumber(index))
            --otherEntityObjects;
        pruned.push_back(it->first);
        PackedDataObject::dropHolder(it->second);
        it = otherObjects.erase(it);
    }
    std::sort(pruned.begin(), pruned.end());
    for (const auto& [type, index] : pruned) {
        forgetSharedCheck(index);
        queueRemoval(index);
    }
}

void ClientData::queueRemoval(int entityNumber)
{
    // Two kinds pruned under one number in the same packet give a single removal.
    for (const SavedEntityToDelete& removal : pendingRemovals)
        if (removal.entityNumber == entityNumber && removal.number == serverPacketNumber)
            return;
    pendingRemovals.push_back({entityNumber, serverPacketNumber});
}

int32_t ClientData::getAcknowledgementToSend() const
{
    // While a client command has arrived only in part, the acknowledgement stops just before its
    // packet: with part of 20 held and 22 received, 19 is sent. The second test keeps this from
    // raising the answer above the last packet received.
    if (commandProgress.partialNumber != -1 && commandProgress.partialNumber - 1 < lastClientPacketNumber)
        return commandProgress.partialNumber - 1;
    return lastClientPacketNumber;
}

// Moves a pending removal to the current packet, so that acknowledging an earlier one no longer
// clears it. Further entries for the same entity are erased, and the result tells whether one was
// pending.
bool ClientData::renewRemoval(int entityNumber)
{
    bool found = false;
    for (int i = 0; i < pendingRemovals.count();) {
        if (pendingRemovals[size_t(i)].entityNumber != entityNumber) {
            ++i;
            continue;
        }
        if (found) {
            pendingRemovals.erase(pendingRemovals.begin() + i);
            continue;
        }
        found = true;
        pendingRemovals[size_t(i)].number = serverPacketNumber;
        ++i;
    }
    return found;
}

Player* ClientData::getPlayer() const
{
    return Player::cast(player.get());
}

PlayerCovenant* ClientData::getCovenant() const
{
    Game* game = Game::instance();
    // Without a game there is no list to check the stored pointer against, so it is not handed
    // out.
    if (!covenant || !game)
        return nullptr;
    // The pointer is only compared: after a reset it names nothing.
    for (Covenant* listed : game->getCovenants().all())
        if (listed == covenant)
            return covenant;
    return nullptr;
}

bool ClientData::isLocal() const
{
    NetworkSystem* network = NetworkSystem::instance();
    // With no network system the client counts as remote.
    return network && network->isLocalAddress(address);
}

String cleanPeerName(const String& name)
{
    String kept;
    for (char ch : name) {
        // Plain char may be signed, so bytes above 127 are compared as unsigned to fall outside
        // the range.
        const unsigned char c = static_cast<unsigned char>(ch);
        // Printable plain characters only; quotes would end the quoted lines
        // that carry the name, a backslash escapes what follows it and '^'
        // starts a text code.
        if (c < 32 || c > 126 || c == '"' || c == '\\' || c == '^')
            continue;
        kept.push_back(ch);
    }
    // Placeholder markers would be expanded as translation keys or variables;
    // taking one pair out may join two halves, so go on until none is left.
    for (;;) {
        // For example "$##$" loses its inner pair, becomes "$$" and is emptied on the next pass.
        // Each pass takes out two characters, so the loop ends.
        int at = kept.find("$$");
        if (at < 0)
            at = kept.find("##");
        if (at < 0)
            break;
        kept.erase(at, 2);
    }
    // Cut after the markers are gone, so removed characters do not use up the length. Shortening
    // cannot form a new pair.
    if (kept.size() > size_t(ClientData::maxNameLength))
        kept.resize(size_t(ClientData::maxNameLength));
    return kept.empty() ? String("Player") : kept;
}
