#include "net/ClientData.h"

#include <algorithm>

#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/BitArray.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "game/Game.h"

ClientData::ClientData() = default;

ClientData::~ClientData() { clearBaselines(); }

void ClientData::scheduleNextSend(int bytes, int serverMaxDataRate)
{
    int rate = dataRate;
    if (rate > serverMaxDataRate)
        rate = serverMaxDataRate;
    rate = std::clamp(rate, minDataRate, maxDataRate);
    // The first packets after joining go slowly.
    if (lastAcknowledgement <= startAcknowledgements && rate > startDataRate)
        rate = startDataRate;
    sendTimer = float(bytes + packetOverheadBytes) / float(rate);
    if (isLocal() || sendTimer < minSendInterval)
        sendTimer = minSendInterval;
}

void ClientData::acknowledge(int32_t ack)
{
    // The stored acknowledgement follows the client, also downwards.
    lastAcknowledgement = ack;
    std::erase_if(commands, [ack](const SavedCommand& c) { return c.number <= ack; });
    std::erase_if(pendingRemovals, [ack](const SavedEntityToDelete& r) { return r.number <= ack; });
}

void ClientData::queueCommand(const String& text) { commands.push_back({text, serverPacketNumber}); }

void ClientData::writeCommands(PackedData& stream) const
{
    stream.writeBool(!commands.empty());
    if (commands.empty())
        return;
    stream.writeInt(commands.count());
    for (const SavedCommand& command : commands) {
        stream.writeInt(command.number);
        stream.writeString(command.text);
    }
}

const PackedDataObject* ClientData::findOwnBaseline(NetworkObjectType type, int index) const
{
    auto found = deltaObjects.find({int(type), index});
    return found != deltaObjects.end() ? found->second : nullptr;
}

const PackedDataObject* ClientData::findBaseline(NetworkObjectType type, int index) const
{
    if (const PackedDataObject* own = findOwnBaseline(type, index))
        return own;
    Game* game = Game::instance();
    return game ? game->getBaseline(type) : nullptr;
}

ClientData::SharedCheck& ClientData::sharedCheckFor(int entityNumber)
{
    if (sharedChecks.count() <= entityNumber)
        sharedChecks.resize(size_t(entityNumber) + 1);
    return sharedChecks[size_t(entityNumber)];
}

void ClientData::forgetSharedCheck(int index)
{
    if (index >= 0 && index < sharedChecks.count())
        sharedChecks[size_t(index)] = SharedCheck();
}

void ClientData::storeBaseline(NetworkObjectType type, int index, PackedDataObject* object)
{
    delete replaceBaseline(type, index, object);
}

PackedDataObject* ClientData::replaceBaseline(NetworkObjectType type, int index, PackedDataObject* object)
{
    forgetSharedCheck(index);
    if (!object)
        object = new PackedDataObject();
    PackedDataObject*& slot = deltaObjects[{int(type), index}];
    PackedDataObject* replaced = slot;
    slot = object;
    return replaced;
}

void ClientData::removeBaseline(NetworkObjectType type, int index)
{
    forgetSharedCheck(index);
    if (type == NetworkObjectType::Entity && index != -1) {
        for (auto it = deltaObjects.begin(); it != deltaObjects.end();) {
            if (it->first.second == index) {
                delete it->second;
                it = deltaObjects.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    auto found = deltaObjects.find({int(type), index});
    if (found == deltaObjects.end())
        return;
    delete found->second;
    deltaObjects.erase(found);
}

void ClientData::clearBaselines()
{
    for (auto& [key, object] : deltaObjects)
        delete object;
    deltaObjects.clear();
    sharedChecks.clear();
}

bool ClientData::hasBaselineForIndex(int index) const
{
    for (const auto& [key, object] : deltaObjects)
        if (key.second == index)
            return true;
    return false;
}

void ClientData::pruneEntities(const Array<Entity*>& sendList)
{
    BitArray listed;
    listed.resize(Game::maxEntities, false);
    for (Entity* entity : sendList)
        if (entity && entity->entityNumber >= 0 && entity->entityNumber < Game::maxEntities)
            listed.set(entity->entityNumber);
    for (auto it = deltaObjects.begin(); it != deltaObjects.end();) {
        const int index = it->first.second;
        if (index == -1 || (index < Game::maxEntities && listed.test(index))) {
            ++it;
            continue;
        }
        forgetSharedCheck(index);
        delete it->second;
        it = deltaObjects.erase(it);
        queueRemoval(index);
    }
}

void ClientData::queueRemoval(int entityNumber)
{
    for (const SavedEntityToDelete& removal : pendingRemovals)
        if (removal.entityNumber == entityNumber && removal.number == serverPacketNumber)
            return;
    pendingRemovals.push_back({entityNumber, serverPacketNumber});
}

Player* ClientData::getPlayer() const { return Player::cast(player.get()); }

bool ClientData::isLocal() const
{
    NetworkSystem* network = NetworkSystem::instance();
    return network && network->isLocalAddress(address);
}

String cleanPeerName(const String& name)
{
    String kept;
    for (char ch : name) {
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
        int at = kept.find("$$");
        if (at < 0)
            at = kept.find("##");
        if (at < 0)
            break;
        kept.erase(at, 2);
    }
    if (kept.size() > size_t(ClientData::maxNameLength))
        kept.resize(size_t(ClientData::maxNameLength));
    return kept.empty() ? String("Player") : kept;
}
