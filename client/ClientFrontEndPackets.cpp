// Reading the server's packets: the sender and state filter, fragments, the
// per-tick server update read whole, the lobby update, the server's reliable
// lines, the player list, the sounds, the shared handles and the stored
// delta baselines.

#include "client/ClientFrontEnd.h"

#include <memory>

#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "net/MasterServerClient.h"
#include "net/MessageFields.h"
#include "net/NetworkMessageType.h"
#include "sound/SoundSystem.h"
#include "world/World.h"

namespace {

NetworkSystem* network()
{
    return NetworkSystem::instance();
}

}  // namespace

// ---------------------------------------------------------------- receiving and the filter

void ClientFrontEnd::receivePackets()
{
    NetworkSystem* net = network();
    if (!net)
        return;
    while (net->hasPacket(socket)) {
        NetworkAddress sender{};
        net->receivePacket(socket, received, sender);
        if (received.size() > 0)
            handlePacket(sender, received);
    }
}

bool ClientFrontEnd::isMessageAllowed(int type, const NetworkAddress& sender) const
{
    using T = NetworkMessageType;
    NetworkSystem* net = network();
    // Only the in-process queue is local: a datagram is never trusted as one.
    if (net && net->isLocalAddress(sender) && sender.kind == AddressKind::LocalQueue)
        return true;
    if (net && net->isLocalOnly())
        return true;
    if (type == int(T::Relogin))
        return true;
    // Everything else of a connection comes from the server's own address and
    // port: another port of its host is somebody else.
    if (type != int(T::InfoReply) && !NetworkSystem::isSameAddress(sender, serverAddress))
        return false;
    if (type == int(T::Fragment))
        return true;
    const ConnectionState state = connectionState;
    switch (state) {
    case ConnectionState::Idle:
        if (type == int(T::InfoReply))
            return true;
        break;
    case ConnectionState::Connecting:
        if (type == int(T::ConnectReply) || type == int(T::ConnectInvite))
            return true;
        break;
    case ConnectionState::RequestingWorld:
        if (type == int(T::WorldReply))
            return true;
        break;
    case ConnectionState::Joining:
        if (type == int(T::JoinReply))
            return true;
        break;
    case ConnectionState::Entering:
    case ConnectionState::InGame:
        if (type == int(T::ServerUpdate))
            return true;
        break;
    case ConnectionState::Connected:
        break;
    }
    const int order = int(state);
    if ((type == int(T::Disconnect) || type == int(T::KeepAlive) || type == int(T::LobbyUpdate)) &&
        order >= int(ConnectionState::Connected))
        return true;
    if (type == int(T::LeaveGame) && order >= int(ConnectionState::RequestingWorld))
        return true;
    if (type == int(T::NewWorld) && order >= int(ConnectionState::Joining))
        return true;
    return false;
}

void ClientFrontEnd::handlePacket(const NetworkAddress& sender, PackedData& packet)
{
    NetworkSystem* net = network();
    if (!net)
        return;
    packet.rewind();
    packet.setBitPacked(true);
    const int type = int(packet.readUInt(8));
    if (packet.hasReadError() || !isMessageAllowed(type, sender))
        return;
    // Only the server's packets keep the connection alive.
    if (NetworkSystem::isSameAddress(sender, serverAddress) || sender.kind == AddressKind::LocalQueue)
        serverTimeout = serverTimeoutSeconds;
    if (net->isScrambledType(type, sender))
        packet.unscramble(connectionValue, 8);
    if (NetworkSystem::carriesCheck(type) && !NetworkSystem::takeCheck(packet, checkedBody)) {
        refuseUpdate(packet, "damaged (its check does not match)");
        return;
    }

    using T = NetworkMessageType;
    switch (T(type)) {
    case T::InfoReply:
        readServerInfoReply(packet, sender);
        break;
    case T::ServerUpdate:
        readServerUpdate(packet, sender);
        break;
    case T::ConnectReply:
        handleJoinReply(packet, sender);
        serverTimeout = joinTimeoutSeconds;
        break;
    case T::WorldReply:
        readWorldInfo(packet);
        if (!packet.hasReadError())
            sendJoinRequest(sender);
        break;
    case T::JoinReply:
        handleGameStart(packet);
        break;
    case T::NewWorld:
        readNewWorld(packet);
        break;
    case T::Disconnect: {
        const uint32_t value = packet.readUInt();
        if (!packet.hasReadError() && value == connectionValue)
            disconnect(false, false);
        break;
    }
    case T::LeaveGame: {
        const uint32_t value = packet.readUInt();
        if (!packet.hasReadError() && value == connectionValue)
            leaveGame(false);
        break;
    }
    case T::LobbyUpdate:
        readServerLobbyUpdate(packet);
        break;
    case T::Fragment: {
        const FragmentBuffer::PieceResult result = fragments.addPiece(packet);
        if (result != FragmentBuffer::PieceResult::Completed && !fragments.isComplete())
            break;
        PackedData whole(fragments.getMessage());
        fragments.reset();
        // A message made of pieces is never itself a piece.
        if (whole.size() > 0 && whole.getData()[0] != uint8_t(T::Fragment))
            handlePacket(sender, whole);
        break;
    }
    case T::ConnectInvite:
        sendConnectRequest(sender, true);
        break;
    case T::Relogin:
        if (MasterServerClient* master = MasterServerClient::instance())
            master->handleReloginMessage(packet, sender);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the server update

bool ClientFrontEnd::refuseUpdate(PackedData& packet, const char* what)
{
    ++refusedUpdates;
    logPrint("Server update dropped: %s\n", what);
    packet.setReadError();
    return false;
}

int ClientFrontEnd::countGatedLevels() const
{
    World* world = World::instance();
    int count = 0;
    for (int level = 0; world && level < world->getLevelCount(); ++level)
        if (world->levelHasGate(level))
            ++count;
    return count;
}

void ClientFrontEnd::readServerUpdate(PackedData& packet, const NetworkAddress& sender)
{
    if (!active)
        return;
    NetworkSystem* net = network();
    // Over the in-process queue the rest is whole words; from the network it is bit-packed.
    const bool local = net && net->isLocalAddress(sender) && sender.kind == AddressKind::LocalQueue;
    packet.setBitPacked(!local);
    const int32_t ack = packet.readInt();
    const int32_t frame = packet.readInt();
    if (packet.hasReadError()) {
        refuseUpdate(packet, "truncated header");
        return;
    }
    if (net)
        net->checkSequence(sender, frame, lastServerFrame);
    if (frame <= lastServerFrame) {
        // An old or repeated update still tells what the server has taken.
        dropAcknowledgedCommands(ack);
        lastAckedPacket = ack;
        return;
    }
    packet.setPacketNumber(frame);
    packet.setAcknowledgedPacketNumber(ack);

    // What the front end keeps is taken only once the whole update has been
    // read: a refused one leaves its frame number, its acknowledgement, its
    // lines, the player list and the player state as they were, so that the
    // server's next update is read as if it had never come.
    ServerLines spareLines;
    ServerLines& lines = runningServerLines ? spareLines : receivedLines;
    if (!readServerLines(packet, lines)) {
        refuseUpdate(packet, "broken reliable lines");
        return;
    }

    savePlayerList();
    packet.beginObjectRead(findBaseline(NetworkObjectType::PlayerList, -1), false);
    readClientData(packet);
    packet.endObjectRead();
    std::unique_ptr<PackedDataObject> clientData(packet.detachObject());
    if (packet.hasReadError()) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "broken player list");
        return;
    }

    GameClient* game = GameClient::instance();
    if (!game) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "no game");
        return;
    }
    // The game's part is applied as it is read, so the rest of the update is
    // first read to its end on a copy: a damaged or cut one is refused before
    // any replica changes.
    PackedData& probe = updateProbe;
    probe = packet;
    if (!game->checkUpdate(probe) || !checkPlayerStateAndSounds(probe)) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "broken game state, entity record, player state or sounds");
        return;
    }
    if (!game->readUpdate(packet)) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "broken game state or entity record");
        return;
    }

    if (playerCovenant && !playerCovenant->readPackedData(packet)) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "broken player covenant");
        return;
    }

    packet.beginObjectRead(findBaseline(NetworkObjectType::PlayerState, -1), false);
    // Without a player replica the record is read whole; with one, the replica
    // reads it and what is kept of it is copied once the update is taken.
    PlayerStateRecord state;
    if (player)
        player->readClientState(packet);
    else
        server_records::readPlayerState(packet, state, countGatedLevels(), game->getBaseline(NetworkObjectType::Item));
    packet.endObjectRead();
    std::unique_ptr<PackedDataObject> stateObject(packet.detachObject());
    if (packet.hasReadError()) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "broken player state");
        return;
    }

    readHandles(packet);
    if (packet.hasReadError()) {
        restorePlayerList(keptPlayers);
        refuseUpdate(packet, "broken sounds");
        return;
    }

    // Taken.
    setConnectionState(ConnectionState::InGame);
    dropAcknowledgedCommands(ack);
    lastAckedPacket = ack;
    lastServerFrame = frame;
    storeBaseline(clientData.release(), NetworkObjectType::PlayerList, -1);
    storeBaseline(stateObject.release(), NetworkObjectType::PlayerState, -1);
    if (player) {
        // Field by field into the kept record: its texts keep their storage.
        playerState.entityNumber = player->entityNumber;
        playerState.modelFile = player->getModelFile();
        playerState.name = player->playerName;
        playerState.level = player->stats.getStat(int(CharacterStat::Level));
        playerState.money = player->stats.getStat(int(CharacterStat::Money));
        playerState.playerGate = player->playerGate;
        playerState.raidGate = player->raidGate;
        playerState.autoTarget = player->lastTargetEntnum;
    } else {
        playerState = state;
    }
    runServerLines(lines);
    playHeardSounds();
    lastCommandFrame = lastServerFrame;
}

bool ClientFrontEnd::checkPlayerStateAndSounds(PackedData& probe)
{
    GameClient* game = GameClient::instance();
    // The player covenant's record comes before the player's state.
    if (playerCovenant && !playerCovenant->checkPackedData(probe))
        return false;
    probe.beginObjectRead(findBaseline(NetworkObjectType::PlayerState, -1), false);
    server_records::readPlayerState(probe, checkedPlayerState, countGatedLevels(),
                                    game ? game->getBaseline(NetworkObjectType::Item) : nullptr);
    probe.endObjectRead();
    delete probe.detachObject();
    if (probe.hasReadError())
        return false;
    readHandles(probe);
    heardSounds.clear();
    return !probe.hasReadError();
}

void ClientFrontEnd::readServerLobbyUpdate(PackedData& packet)
{
    const int32_t ack = packet.readInt();
    const int32_t frame = packet.readInt();
    if (packet.hasReadError())
        return;
    dropAcknowledgedCommands(ack);
    lastAckedPacket = ack;
    if (frame <= lastServerFrame)
        return;
    ServerLines spareLines;
    ServerLines& lines = runningServerLines ? spareLines : receivedLines;
    if (!readServerLines(packet, lines))
        return;
    savePlayerList();
    packet.beginObjectRead(findBaseline(NetworkObjectType::PlayerList, -1), false);
    readClientData(packet);
    packet.endObjectRead();
    PackedDataObject* clientData = packet.detachObject();
    if (packet.hasReadError()) {
        delete clientData;
        restorePlayerList(keptPlayers);
        return;
    }
    lastServerFrame = frame;
    storeBaseline(clientData, NetworkObjectType::PlayerList, -1);
    runServerLines(lines);
    lastCommandFrame = lastServerFrame;
}

void ClientFrontEnd::runServerCommands(PackedData& packet)
{
    ServerLines spareLines;
    ServerLines& lines = runningServerLines ? spareLines : receivedLines;
    if (readServerLines(packet, lines))
        runServerLines(lines);
}

bool ClientFrontEnd::readServerLines(PackedData& packet, ServerLines& lines)
{
    lines.count = 0;
    if (!packet.readBool())
        return !packet.hasReadError();
    const int32_t count = packet.readInt();
    // Each line takes at least its number's short form and an empty text.
    const int minBits = packet.isBitPacked() ? 17 + 8 : 32 + 8;
    if (packet.hasReadError() || count < 0 || count > maxServerCommands ||
        int64_t(count) * minBits > int64_t(packet.getBitsLeft())) {
        logPrint("Server lines refused: count %d\n", count);
        packet.setReadError();
        return false;
    }
    // Each line is read into a kept one: its text's storage is used again.
    for (int i = 0; i < count; ++i) {
        if (i == lines.lines.count())
            lines.lines.emplace_back();
        ServerLine& line = lines.lines[size_t(i)];
        line.number = packet.readInt();
        packet.readString(line.text);
        if (packet.hasReadError())
            return false;
        lines.count = i + 1;
    }
    return true;
}

void ClientFrontEnd::runServerLines(const ServerLines& block)
{
    CommandSystem* commands = CommandSystem::instance();
    bool handlesNamed = false;
    // The kept name and words serve every line; a run inside a handler uses its own.
    const bool nested = runningServerLines;
    runningServerLines = true;
    String nestedName;
    Array<String> nestedArgs;
    String& name = nested ? nestedName : serverLineName;
    Array<String>& args = nested ? nestedArgs : serverLineArgs;
    for (int i = 0; i < block.count; ++i) {
        const ServerLine& line = block.lines[size_t(i)];
        if (line.number <= lastCommandFrame)
            continue;
        // A server's line runs only what a server may send, never substituted. Those
        // commands carry the flag that keeps them from typed lines, which the command
        // system also keeps from remote ones, so the allowed ones are dispatched here.
        if (commands)
            commands->parseCommandLine(line.text, name, args, CommandOrigin::Remote);
        const CommandInfo* info = commands && serverLines.isAllowed(name) ? commands->findCommand(name) : nullptr;
        if (!info || !info->clientHandler) {
            logPrint("Unknown command - %s\n", line.text.c_str());
            continue;
        }
        if (commands->checkArguments(name, args, *info)) {
            handlesNamed = handlesNamed || name == "hnd";
            info->clientHandler(args);
        }
    }
    runningServerLines = nested;
    // The lines run after the update's records, so a replica whose model was
    // named in this update takes it now.
    if (GameClient* game = GameClient::instance(); game && handlesNamed)
        for (int number = 0; number < GameClient::maxEntities; ++number)
            if (EntityClient* replica = game->getEntity(number))
                replica->refreshModel();
}

void ClientFrontEnd::savePlayerList()
{
    keptPlayers.worldName = worldName;
    keptPlayers.entnums = serverPlayerEntnums;
    keptPlayers.names = serverPlayerNames;
    keptPlayers.positions = serverPlayerPositions;
    keptPlayers.health = serverPlayerHealth;
    keptPlayers.maxHealth = serverPlayerMaxHealth;
    keptPlayers.levels = serverPlayerLevels;
    keptPlayers.tree1 = serverPlayerTree1;
    keptPlayers.tree2 = serverPlayerTree2;
}

void ClientFrontEnd::restorePlayerList(const ServerPlayerList& list)
{
    worldName = list.worldName;
    serverPlayerEntnums = list.entnums;
    serverPlayerNames = list.names;
    serverPlayerPositions = list.positions;
    serverPlayerHealth = list.health;
    serverPlayerMaxHealth = list.maxHealth;
    serverPlayerLevels = list.levels;
    serverPlayerTree1 = list.tree1;
    serverPlayerTree2 = list.tree2;
}

void ClientFrontEnd::readClientData(PackedData& packet)
{
    worldName = packet.readString();
    const int32_t count = packet.readSubObjectId();
    if (packet.hasReadError() || count < 0 || count > maxServerPlayers) {
        logPrint("Server player list refused: count %d\n", count);
        packet.setReadError();
        return;
    }
    const size_t slots = size_t(count);
    serverPlayerEntnums.assign(slots, -1);
    serverPlayerNames.assign(slots, String());
    serverPlayerPositions.assign(slots, Position(-1, Vector2(0.0f, 0.0f)));
    serverPlayerHealth.assign(slots, 0);
    serverPlayerMaxHealth.assign(slots, 0);
    serverPlayerLevels.assign(slots, 0);
    serverPlayerTree1.assign(slots, 0);
    serverPlayerTree2.assign(slots, 0);
    for (size_t i = 0; i < slots; ++i) {
        serverPlayerEntnums[i] = packet.readInt();
        serverPlayerNames[i] = packet.readString();
        serverPlayerPositions[i] = readPosition(packet);
        serverPlayerHealth[i] = packet.readInt();
        serverPlayerMaxHealth[i] = packet.readInt();
        serverPlayerLevels[i] = packet.readInt();
        serverPlayerTree1[i] = packet.readInt();
        serverPlayerTree2[i] = packet.readInt();
    }
    packet.endSubObjectRead();
}

void ClientFrontEnd::readHandles(PackedData& packet)
{
    heardSounds.clear();
    if (!packet.readBool())
        return;
    const int32_t count = packet.readInt();
    const int minBits = packet.isBitPacked() ? 4 * 17 : 5 * 32;
    if (packet.hasReadError() || count < 0 || int64_t(count) * minBits > int64_t(packet.getBitsLeft())) {
        logPrint("Server sounds refused: count %d\n", count);
        packet.setReadError();
        return;
    }
    for (int i = 0; i < count; ++i) {
        ClientHeardSound heard;
        heard.handleIndex = packet.readInt();
        heard.owner = packet.readInt();
        heard.place = readPosition(packet);
        heard.minDistance = packet.readFloat();
        heardSounds.push_back(heard);
    }
}

void ClientFrontEnd::playHeardSounds()
{
    // After the update's lines: a sound heard for the first time comes with the line naming its handle.
    SoundSystem* sound = SoundSystem::instance();
    for (const ClientHeardSound& heard : heardSounds)
        if (sound)
            sound->playSound(getHandle(heard.handleIndex), heard.owner, 0, false, Position3(heard.place),
                             heard.minDistance, 0.0f);
    heardSounds.clear();
}

int ClientFrontEnd::getNumServerPlayers() const
{
    int count = 0;
    for (int32_t number : serverPlayerEntnums)
        if (number != -1)
            ++count;
    return count;
}

int ClientFrontEnd::getServerPlayerEntnum(int slot) const
{
    return slot >= 0 && slot < serverPlayerEntnums.count() ? serverPlayerEntnums[size_t(slot)] : -1;
}

String ClientFrontEnd::getServerPlayerName(int slot) const
{
    return slot >= 0 && slot < serverPlayerNames.count() ? serverPlayerNames[size_t(slot)] : String();
}

// ---------------------------------------------------------------- baselines

const PackedDataObject* ClientFrontEnd::findBaseline(NetworkObjectType type, int index) const
{
    for (const StoredBaseline& stored : baselines)
        if (stored.type == type && stored.index == index)
            return stored.object;
    GameClient* game = GameClient::instance();
    return game ? game->getBaseline(type) : nullptr;
}

void ClientFrontEnd::storeBaseline(PackedDataObject* object, NetworkObjectType type, int index)
{
    delete replaceBaseline(object, type, index);
}

PackedDataObject* ClientFrontEnd::replaceBaseline(PackedDataObject* object, NetworkObjectType type, int index)
{
    if (!object)
        return nullptr;
    // A baseline replaced keeps its place in the list: every server update
    // replaces one per replica, and the list's order is only the walk's.
    for (StoredBaseline& stored : baselines)
        if (stored.type == type && stored.index == index) {
            PackedDataObject* replaced = stored.object;
            stored.object = object;
            return replaced;
        }
    baselines.push_front(StoredBaseline{type, index, object});
    return nullptr;
}

void ClientFrontEnd::removeBaseline(NetworkObjectType type, int index)
{
    const bool anyType = type == NetworkObjectType::Entity;
    if (anyType && index == -1)
        return;
    for (auto it = baselines.begin(); it != baselines.end(); ++it)
        if (it->index == index && (anyType || it->type == type)) {
            delete it->object;
            baselines.erase(it);
            return;
        }
}

void ClientFrontEnd::deleteBaselines()
{
    for (StoredBaseline& stored : baselines)
        delete stored.object;
    baselines.clear();
}

// ---------------------------------------------------------------- shared handles

bool ClientFrontEnd::setHandle(int index, const String& name)
{
    // An index is capped, and a name stays inside the asset folders.
    if (index < 0 || index >= maxHandles || name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") >= 0) {
        logPrint("Shared handle refused: %d %s\n", index, name.c_str());
        return false;
    }
    if (index >= handleMap.count())
        handleMap.resize(size_t(index) + 1);
    ClientHandleMap& entry = handleMap[size_t(index)];
    entry.name = name;
    ResourceManager* resources = ResourceManager::instance();
    FileSystem* files = FileSystem::instance();
    if (resources && entry.handle.getIndex() >= 0)
        resources->releaseResource(entry.handle);
    // Asking for a file that is not there would end the program later.
    if (resources && files && files->fileExists(name, DirAssets))
        resources->acquireResource(name, entry.handle);
    return true;
}

const String& ClientFrontEnd::getHandleName(int index) const
{
    static const String none;
    return index >= 0 && index < handleMap.count() ? handleMap[size_t(index)].name : none;
}
