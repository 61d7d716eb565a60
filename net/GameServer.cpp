// The game server's connections: starting and ending networking and the
// server, which message is taken from whom, the handshake from Connect to
// Join, keep-alives and time-outs.

#include "net/GameServer.h"

#include <strings.h>

#include <memory>
#include <random>

#include "covenants/PlayerCovenant.h"
#include "entities/Player.h"
#include "entities/PlayerJoinData.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "net/MasterServerClient.h"
#include "platform/PlatformSystem.h"
#include "rules/GameRules.h"
#include "world/World.h"

// Carries each connection from its first datagram to its end. readPackets empties the socket into
// handlePacket, which finds the sender's ClientData, asks isMessageAllowed whether the type suits
// its state, and hands the body to a handler that answers on the same socket. The clients list is
// the shared state: a dropped record leaves a null slot, so loops over it must skip nulls.
// startNetwork has to succeed before a game runs; stop ends the game but keeps the socket's
// networking up, while disconnect ends both. checkClientTimeouts needs regular calls with the
// elapsed time to send keep-alives and drop silent clients.
GameServer* GameServer::instance_ = nullptr;

namespace {

// May be null, for example during teardown, so callers test the result unless their own caller
// already has.
NetworkSystem* network()
{
    return NetworkSystem::instance();
}

// The 16 default baselines, in kind order, as the client keeps them.
void appendDefaultBaselines(PackedData& stream)
{
    stream.setBitPacked(true);
    Game* game = Game::instance();
    // Nothing is written here between one baseline and the next, so the reader depends on their
    // number and order staying as they are.
    for (PackedData& baseline : game->baselines)
        stream.append(baseline);
}

// SipHash-2-4 of one 128-bit block under a 128-bit key: a keyed hash that a
// peer who does not know the key cannot forge.
uint64_t rotateLeft(uint64_t value, int bits)
{
    // bits must lie between 1 and 63: at 0 the right shift would be by 64, which C++ leaves
    // undefined. The top bit rotated by 13 comes back as bit 12.
    return (value << bits) | (value >> (64 - bits));
}

// The additions wrap modulo 2^64, as the hash requires. The comma expressions run left to right,
// and each step uses the values just changed, so the order must not be altered.
void sipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1, v1 = rotateLeft(v1, 13), v1 ^= v0, v0 = rotateLeft(v0, 32);
    v2 += v3, v3 = rotateLeft(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotateLeft(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotateLeft(v1, 17), v1 ^= v2, v2 = rotateLeft(v2, 32);
}

uint64_t sipHash(const uint64_t key[2], const uint64_t words[2])
{
    // The starting constants are the ones SipHash defines. Each key half is used twice: key[0] in
    // v0 and v2, key[1] in v1 and v3.
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull;
    uint64_t v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull;
    uint64_t v3 = key[1] ^ 0x7465646279746573ull;
    for (int i = 0; i < 2; ++i) {
        // A word enters v3 before its two rounds and v0 after them; these two rounds per word are
        // the 2 in SipHash-2-4.
        v3 ^= words[i];
        sipRound(v0, v1, v2, v3);
        sipRound(v0, v1, v2, v3);
        v0 ^= words[i];
    }
    // The closing block: the message length (16 bytes) in the top byte.
    const uint64_t last = uint64_t(16) << 56;
    // The length block is absorbed just like a message word. Sixteen bytes fill two whole words,
    // so no leftover bytes join the length in it.
    v3 ^= last;
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    v0 ^= last;
    // Marks the change from absorbing to finishing; the four rounds that follow are the 4 in
    // SipHash-2-4.
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        sipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

// A second call keeps the existing server and its connections.
void GameServer::create()
{
    if (!instance_)
        instance_ = new GameServer();
}

// instance_ is cleared only after the delete, so it still points at the server while the
// destructor runs. With no server, deleting null does nothing.
void GameServer::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

GameServer::GameServer()
{
    std::random_device entropy;
    // Each draw gives 32 bits, so two make one 64-bit word. The key is new for every server
    // object, so cookies handed out by an earlier one no longer match.
    for (uint64_t& word : cookieKey)
        word = (uint64_t(entropy()) << 32) ^ uint64_t(entropy());
}

GameServer::~GameServer()
{
    releaseEncodings();
    for (PackedDataObject* spare : spareObjects)
        delete spare;
    spareObjects.clear();
    // Has to come before the socket is closed, because it still sends Disconnect to each client.
    disconnect();
    if (NetworkSystem* net = network())
        net->closeSocket(socket, false);
    // disconnect returns at once when networking is not started, so any records left in that case
    // are deleted here.
    deleteAllClients();
    Game* game = Game::instance();
    // The server may be torn down after the game it served.
    if (game && game->getMessages().getOutbox() == this)
        game->setOutbox(nullptr);
}

// ---------------------------------------------------------------- starting and ending

bool GameServer::startNetwork(bool multiplayerGame)
{
    // Already running in the wanted mode counts as success and changes nothing. Changing mode goes
    // through disconnect, which also ends a running game and deletes every client record.
    if (networkStarted) {
        if (multiplayer == multiplayerGame)
            return true;
        disconnect();
    }
    NetworkSystem* net = network();
    if (!net)
        return false;
    multiplayer = multiplayerGame;
    net->setLocalOnly(!multiplayer);
    net->init();
    net->makeAddress(socket.boundAddress, net->getConfiguredPort(defaultServerPort), false, true);
    if (!net->openSocket(socket, true)) {
        // Another program holds the port: the host is told and stays at the menus.
        logPrint("Failed to setup networking socket!\n");
        // multiplayer was set before the socket was tried, so a failed start has to put it back.
        // networkStarted is still false, which keeps readPackets and disconnect idle.
        multiplayer = false;
        return false;
    }
    // Whatever waited for an earlier server is stale.
    net->drainSocket(socket);
    // Set only once the socket is open and drained, so no packet is handled before then.
    networkStarted = true;
    net->setLocalServerState(true, multiplayer);
    Game* game = Game::instance();
    game->setOutbox(this);
    return true;
}

int GameServer::getListedWorldValue() const
{
    Game* game = Game::instance();
    // -1 stands for no running game or no world; otherwise the difficulty of level 0 is given. The
    // info reply carries this value.
    return running && game && game->getWorld() ? game->getWorld()->getLevelDifficulty(0) : -1;
}

bool GameServer::startGame(const AdventureSettings& adventure, bool multiplayerGame)
{
    // Networking is started only when it is down or in the other mode. If that fails, the settings
    // and the world are left untouched.
    if ((!networkStarted || multiplayer != multiplayerGame) && !startNetwork(multiplayerGame))
        return false;
    Game* game = Game::instance();
    // Needed even though startNetwork does it too: when networking was already up, startNetwork
    // was skipped.
    game->setOutbox(this);
    // Kept beyond this call because writeWorldBlock and writeWorldDescription fall back on them
    // while there is no world.
    settings = adventure;
    game->getWorldCreation().startAdventure(adventure.load, adventure.covenantStartingLevel,
                                            adventure.covenantDifficulty, adventure.worldDifficulty,
                                            adventure.numCovenants, adventure.adventureName, adventure.worldFileName,
                                            adventure.monsterStartingLevel);
    // From here isMessageAllowed lets remote clients ask for the world, join and send updates.
    running = true;
    return true;
}

// Ends the game but not the networking: networkStarted and multiplayer stay as they are, so a
// following startGame in the same mode need not open the socket again.
void GameServer::stop()
{
    running = false;
    tickCount = 0;
    simulatedMs = 0;
    simulatedSeconds = 0.0f;
    budgetMs = 0;
    accumulatorMs = 0;
    tickLengthMs = tickMs;
    for (ClientData* client : clients) {
        if (!client)
            continue;
        if (multiplayer)
            sendConnectionMessage(client, NetworkMessageType::Disconnect);
        // Players go before the records that point at them, and before the game's reset, which is
        // when the covenants marked destroyed here are deleted.
        removeClientPlayer(client);
    }
    deleteAllClients();
    Game* game = Game::instance();
    game->reset();
}

void GameServer::disconnect()
{
    if (!networkStarted)
        return;
    // The farewells go first, as each needs the address and connection value held in a record
    // deleted further down.
    for (ClientData* client : clients)
        if (client)
            sendConnectionMessage(client, NetworkMessageType::Disconnect);
    if (MasterServerClient* master = MasterServerClient::instance())
        master->stopServerListing();
    Game* game = Game::instance();
    // The game is touched only if one was running. As in stop, players leave before the reset and
    // the records are deleted after it.
    if (running) {
        for (ClientData* client : clients)
            if (client)
                removeClientPlayer(client);
        game->reset();
        running = false;
    }
    deleteAllClients();
    networkStarted = false;
    multiplayer = false;
    if (NetworkSystem* net = network())
        net->setLocalServerState(false, false);
}

void GameServer::addClient(ClientData* client)
{
    // The first slot emptied by dropClient is used again, so the list grows only when it is full:
    // with A, null, C a new client takes slot 1.
    int slot = clients.find(nullptr);
    if (slot != -1)
        clients[size_t(slot)] = client;
    else
        clients.push_back(client);
}

// Frees the records only. Telling the clients and removing their players is up to the caller
// beforehand; null slots need no test, as deleting null does nothing.
void GameServer::deleteAllClients()
{
    for (ClientData* client : clients)
        delete client;
    clients.clear();
}

// ---------------------------------------------------------------- questions

int GameServer::getPlayerCount() const
{
    // Counts filled slots rather than the list's length: A, null, C gives 2. Clients that are
    // connected but have no player yet count as well.
    int count = 0;
    for (const ClientData* client : clients)
        if (client)
            ++count;
    return count;
}

int GameServer::getMaxPlayers()
{
    if (!maxPlayersVar.isValid(false))
        return 4;
    // A value below 1 is corrected in the variable itself, not just in the answer, which is why
    // this method is not const. Without the variable the limit is 4.
    int value = maxPlayersVar.getInt();
    if (value < 1) {
        maxPlayersVar.setInt(1);
        value = 1;
    }
    return value;
}

bool GameServer::hasPassword() const
{
    // An empty password variable counts as no password, so checkPassword then accepts whatever
    // text is given.
    return passwordVar.isValid(false) && !passwordVar.getString().empty();
}

bool GameServer::checkPassword(const String& text) const
{
    return !hasPassword() || text == passwordVar.getString();
}

int GameServer::getLocalPlayerIndex() const
{
    for (const ClientData* client : clients) {
        if (!client || !client->isLocal())
            continue;
        // The first local client settles the answer, so -1 means either that there is none or that
        // it has no player yet.
        const Player* player = client->getPlayer();
        return player ? player->entityNumber : -1;
    }
    return -1;
}

String GameServer::getPlayerName(const Entity* player) const
{
    const ClientData* client = findClientByPlayer(player);
    return client ? client->name : String();
}

ClientData* GameServer::findClientByAddress(const NetworkAddress& address) const
{
    NetworkSystem* net = network();
    for (ClientData* client : clients)
        if (client && net && net->isSameAddress(client->address, address))
            return client;
    return nullptr;
}

ClientData* GameServer::findClientByName(const String& name) const
{
    // Case is ignored, so makeUniqueName treats "Bob" and "bob" as the same name.
    for (ClientData* client : clients)
        if (client && strcasecmp(client->name.c_str(), name.c_str()) == 0)
            return client;
    return nullptr;
}

ClientData* GameServer::findClientByPlayer(const Entity* player) const
{
    // Without this test, null would match the first client that has no player.
    if (!player)
        return nullptr;
    for (ClientData* client : clients)
        if (client && client->player.get() == player)
            return client;
    return nullptr;
}

String GameServer::makeUniqueName(const String& name) const
{
    // Each try starts again from the given name: if "Player" is taken, "Player2" is tried, then
    // "Player3", up to 99. A name of 32 characters is cut to 31 before "2" is added, and to 30
    // before "10". When every candidate is taken the name comes back unchanged, so uniqueness is
    // not guaranteed.
    for (int suffix = 1; suffix <= 99; ++suffix) {
        String candidate = name;
        if (suffix > 1) {
            const String digits = formatString("%d", suffix);
            // A suffix never lets the name grow past what a peer's name may hold.
            if (candidate.size() + digits.size() > size_t(ClientData::maxNameLength))
                candidate.resize(size_t(ClientData::maxNameLength) - digits.size());
            candidate += digits;
        }
        if (!findClientByName(candidate))
            return candidate;
    }
    return name;
}

bool GameServer::saveGame(const String& name)
{
    Game* game = Game::instance();
    return game->worldFile.saveWorldAndPlayers(name);
}

// ---------------------------------------------------------------- sending

void GameServer::sendToClient(ClientData* client, PackedData& stream)
{
    NetworkSystem* net = network();
    if (!client || !net || stream.size() == 0)
        return;
    // Any message to the client serves as a keep-alive, so a KeepAlive goes out only after
    // keepAliveSeconds without one. An empty stream is not sent and leaves the timer alone.
    client->keepAliveTimer = ClientData::keepAliveSeconds;
    net->sendMessage(socket, client->address, stream, client->connectionValue);
}

void GameServer::sendConnectionMessage(ClientData* client, NetworkMessageType type)
{
    if (!client)
        return;
    PackedData stream = startNetworkMessage(type);
    // The connection value tells the receiver which connection is meant; handlePacket asks for the
    // same proof in an incoming Disconnect or LeaveGame.
    stream.writeUInt(client->connectionValue);
    sendToClient(client, stream);
}

void GameServer::sendConnectInvite(const NetworkAddress& address)
{
    NetworkSystem* net = network();
    if (!net)
        return;
    PackedData stream = startNetworkMessage(NetworkMessageType::ConnectInvite);
    // The address need not belong to a client, so there is no connection value or keep-alive timer
    // to involve and the packet is sent directly.
    net->sendPacket(socket, address, stream);
}

// ---------------------------------------------------------------- receiving

void GameServer::readPackets()
{
    NetworkSystem* net = network();
    if (!net || !networkStarted)
        return;
    // One packet object is made at first use and filled again for each datagram.
    if (!receivedPacket)
        receivedPacket = std::make_unique<PackedData>();
    while (net->hasPacket(socket)) {
        NetworkAddress sender{};
        net->receivePacket(socket, *receivedPacket, sender);
        // An empty datagram is skipped without ending the loop, so those waiting behind it are
        // still read.
        if (receivedPacket->size() == 0)
            continue;
        handlePacket(*receivedPacket, sender);
    }
}

bool GameServer::isMessageAllowed(int type, bool fromLocal, const ClientData* client, bool running)
{
    using T = NetworkMessageType;
    if (fromLocal)
        return true;
    // These are taken from anyone because their handling has its own checks. A stranger's fragment
    // finds no buffer, and a message put together from fragments passes through this filter again
    // under its own type.
    if (type == int(T::InfoQuery) || type == int(T::Fragment) || type == int(T::ConnectRelay) ||
        type == int(T::Relogin))
        return true;
    if (!client)
        return type == int(T::Connect);
    const ClientState state = client->state;
    // The steps towards the game need a running one. WorldRequest and Join are also taken one
    // state later than first needed, so a client that missed the reply can ask again; a Join
    // straight from Connected is refused.
    if (running) {
        switch (state) {
        case ClientState::Connected:
            if (type == int(T::WorldRequest))
                return true;
            break;
        case ClientState::WorldSent:
            if (type == int(T::WorldRequest) || type == int(T::Join))
                return true;
            break;
        case ClientState::Joined:
            if (type == int(T::Join) || type == int(T::EnterGame))
                return true;
            break;
        case ClientState::InGame:
            if (type == int(T::ClientUpdate))
                return true;
            break;
        case ClientState::None:
            break;
        }
    }
    // A repeated Connect finds its record already made and gets the same connection value again.
    if (state == ClientState::Connected && type == int(T::Connect))
        return true;
    if (type == int(T::Disconnect) || type == int(T::KeepAlive) || type == int(T::ClientCommands))
        return true;
    // Only a client past Connected has anything to leave; removeClientPlayer puts it back to
    // Connected.
    if (type == int(T::LeaveGame) && int(state) > int(ClientState::Connected))
        return true;
    return false;
}

void GameServer::handlePacket(PackedData& packet, const NetworkAddress& sender)
{
    NetworkSystem* net = network();
    if (!net)
        return;
    ClientData* client = findClientByAddress(sender);
    // Every packet from a known address counts, taken or not, once the
    // connection has asked for the world; a pending one runs out regardless.
    if (client && client->askedForWorld)
        client->timeoutTimer = ClientData::timeoutSeconds;
    // Noted before anything is read, as sendReply measures its answer to strangers against it.
    const int requestBytes = packet.size();
    packet.rewind();
    packet.setBitPacked(true);
    // The type is always readable: unscrambling starts after these 8 bits, since the type decides
    // whether the rest is scrambled at all.
    const int type = int(packet.readUInt(8));
    if (packet.hasReadError())
        return;
    const bool local = net->isLocalAddress(sender);
    if (!isMessageAllowed(type, local, client, running))
        return;
    if (net->isScrambledType(type, sender)) {
        // The key is the client's connection value, so a scrambled packet without a client record
        // cannot be read.
        if (!client)
            return;
        packet.unscramble(client->connectionValue, 8);
    }

    using T = NetworkMessageType;
    switch (NetworkMessageType(type)) {
    case T::InfoQuery:
        handleInfoQuery(packet, sender, requestBytes, client);
        break;
    case T::ClientUpdate:
        // A local sender passes the filter without having a client record, so the handlers that
        // need one are guarded here.
        if (client)
            readClientUpdate(client, packet);
        break;
    case T::Connect:
        handleConnect(packet, sender, client, requestBytes);
        break;
    case T::WorldRequest:
        if (client) {
            handleWorldRequest(client);
            client->askedForWorld = true;
            // Gives the client 90 seconds of silence after its request. As askedForWorld is now
            // set, its next packet brings the timer back to the usual 60.
            client->timeoutTimer = ClientData::worldRequestTimeoutSeconds;
        }
        break;
    case T::Join:
        if (client)
            handleJoin(client, packet);
        break;
    case T::Disconnect: {
        const uint32_t value = packet.readUInt();
        // The value must be this connection's own, so a stale message from an earlier connection
        // at the same address does nothing. dropClient deletes the record, so client must not be
        // used afterwards.
        if (client && !packet.hasReadError() && value == client->connectionValue)
            dropClient(client);
        break;
    }
    case T::LeaveGame: {
        const uint32_t value = packet.readUInt();
        if (client && !packet.hasReadError() && value == client->connectionValue)
            removeClientPlayer(client);
        break;
    }
    case T::ClientCommands:
        if (client)
            handleClientCommands(client, packet);
        break;
    case T::Fragment: {
        // Only a known client has a buffer to put pieces in.
        FragmentBuffer* done = receiveFragment(sender, packet, [client](const NetworkAddress&) {
            return client ? &client->fragments : nullptr;
        });
        if (!done)
            break;
        // Taken out before the reset empties the buffer. Handling the message may also drop the
        // client, and the buffer would go with its record.
        PackedData whole(done->getMessage());
        done->reset();
        // A message made of pieces is never itself a piece.
        if (whole.size() > 0 && whole.getData()[0] != uint8_t(T::Fragment))
            handlePacket(whole, sender);
        break;
    }
    case T::ConnectRelay:
        // Taken only from the master server's own address (checked there).
        if (MasterServerClient* master = MasterServerClient::instance())
            master->handleConnectRelay(packet, sender);
        break;
    case T::Relogin:
        if (MasterServerClient* master = MasterServerClient::instance())
            master->handleReloginMessage(packet, sender);
        break;
    case T::EnterGame:
        // No state is tested here: for remote clients the filter lets EnterGame through only from
        // Joined.
        if (client)
            client->state = ClientState::InGame;
        break;
    default:
        break;
    }
}

void GameServer::handleInfoQuery(PackedData& stream, const NetworkAddress& sender, int requestBytes,
                                 const ClientData* client)
{
    const int query = stream.readInt();
    NetworkSystem* net = network();
    // Only query 1 is answered; any other number, or a body too short to hold one, is ignored.
    if (stream.hasReadError() || query != 1 || !net)
        return;
    PackedData reply = startNetworkMessage(NetworkMessageType::InfoReply);
    reply.writeString(serverNameVar.isValid(false) ? serverNameVar.getString() : String());
    reply.writeInt(getPlayerCount());
    reply.writeInt(getMaxPlayers());
    reply.writeBool(hasPassword());
    reply.writeInt(getListedWorldValue());
    sendReply(sender, reply, requestBytes, client);
}

void GameServer::sendReply(const NetworkAddress& to, PackedData& reply, int requestBytes, const ClientData* client)
{
    NetworkSystem* net = network();
    if (!net)
        return;
    // A remote address without a client record never gets back more bytes than it sent: a request
    // of 40 bytes allows a reply of 40, but one of 41 is withheld. An asker must therefore make
    // its request long enough for the answer it wants.
    if (!client && !net->isLocalAddress(to) && reply.size() > requestBytes)
        return;
    net->sendPacket(socket, to, reply);
}

uint32_t GameServer::makeConnectCookie(const NetworkAddress& address, int64_t step) const
{
    // The address fills one word, with the ip in the upper half, the port from bit 8 and the kind
    // at the bottom; the time step is the other. The cookie can be computed again whenever it
    // comes back, so nothing is stored per address.
    const uint64_t words[2] = {(uint64_t(address.ip) << 32) | (uint64_t(address.port) << 8) | uint64_t(address.kind),
                               uint64_t(step)};
    return uint32_t(sipHash(cookieKey, words));
}

bool GameServer::isConnectCookieValid(const NetworkAddress& address, uint32_t cookie) const
{
    const int64_t step = cookieStep();
    // The step before is accepted too, so a cookie made just before a change still works: one from
    // step 7 holds in steps 7 and 8 and fails in step 9.
    return cookie == makeConnectCookie(address, step) || cookie == makeConnectCookie(address, step - 1);
}

int GameServer::countPendingClients(const NetworkAddress& address) const
{
    int count = 0;
    // Compares hosts rather than full addresses, so one host's pending connections are counted
    // together. A client leaves the count with its first WorldRequest.
    for (const ClientData* client : clients)
        if (client && !client->askedForWorld && NetworkSystem::isSameHost(client->address, address))
            ++count;
    return count;
}

void GameServer::handleConnect(PackedData& stream, const NetworkAddress& sender, ClientData* client, int requestBytes)
{
    NetworkSystem* net = network();
    const bool local = net->isLocalAddress(sender);
    ConnectResult result = ConnectResult::Accepted;
    const int32_t version = stream.readInt();
    if (stream.hasReadError())
        return;
    PackedData reply = startNetworkMessage(NetworkMessageType::ConnectReply);
    // The version is judged before the remaining fields are read, so a client whose Connect is
    // laid out differently after it still learns why it was refused.
    if (version != PlatformSystem::getNetworkVersion()) {
        reply.writeInt(int32_t(ConnectResult::WrongVersion));
        sendReply(sender, reply, requestBytes, nullptr);
        return;
    }
    const String name = stream.readString();
    const int32_t rate = stream.readInt();
    const bool low = stream.readBool();
    const String password = stream.readString();
    if (stream.hasReadError())
        return;
    // The cookie follows the password; a first Connect has none.
    const uint32_t cookie = stream.readUInt();
    // A missing cookie sets the read error, which here means unproven rather than broken: the
    // sender gets a Challenge and can repeat its Connect with the cookie from it. Local senders
    // need none.
    const bool proven = local || (!stream.hasReadError() && isConnectCookieValid(sender, cookie));
    if (!proven) {
        // Nothing is kept and nothing larger than the Connect goes back.
        reply.writeInt(int32_t(ConnectResult::Challenge));
        reply.writeUInt(makeConnectCookie(sender));
        sendReply(sender, reply, requestBytes, nullptr);
        return;
    }

    // A known client skips these checks, so repeating its Connect cannot lose it its place. For a
    // new one the last failing check decides: a wrong password on a full server is reported as
    // WrongPassword.
    if (!client) {
        if (getPlayerCount() >= getMaxPlayers()) {
            result = ConnectResult::ServerFull;
            if (MasterServerClient* master = MasterServerClient::instance())
                master->onServerFull();
        }
        // One host may hold only a few connections that have not asked for the world.
        if (!local && countPendingClients(sender) >= maxPendingPerHost)
            result = ConnectResult::ServerFull;
        if (!local && !checkPassword(password))
            result = ConnectResult::WrongPassword;
    }

    if (result == ConnectResult::Accepted && !client) {
        client = new ClientData();
        client->address = sender;
        // A remote connection must ask for the world soon.
        client->askedForWorld = local;
        // The short pending limit is not extended by other packets, as handlePacket renews the
        // timer only once askedForWorld is set.
        client->timeoutTimer = local ? ClientData::timeoutSeconds : ClientData::pendingTimeoutSeconds;
        client->keepAliveTimer = ClientData::keepAliveSeconds;
        client->state = ClientState::Connected;
        // Cleaned first, so that the name compared with those in use, and given a suffix if
        // needed, is the one that will be stored.
        client->name = makeUniqueName(cleanPeerName(name));
        client->dataRate = rate;
        client->lowBandwidth = low;
        client->connectionValue = Random::next(0);
        addClient(client);
    }

    reply.writeInt(int32_t(result));
    if (result == ConnectResult::Accepted) {
        reply.writeUInt(client->connectionValue);
        appendDefaultBaselines(reply);
        sendToClient(client, reply);
        // The reply carries all the baselines, so its size is charged to the client's send timer.
        client->scheduleNextSend(reply.size(), getServerMaxDataRate());
    } else {
        sendReply(sender, reply, requestBytes, client);
    }
}

void GameServer::writeWorldBlock(PackedData& stream) const
{
    // Without a world the name and difficulty come from the settings, the size entry is -1 and the
    // seed 0. The reader must take the fields in this same order.
    World* world = World::instance();
    stream.writeInt(world ? world->getSizeEntryId() : -1);
    stream.writeUInt(world ? world->getSeed() : 0u);
    stream.writeString(world ? world->getWorldName() : settings.adventureName);
    stream.writeInt(settings.monsterStartingLevel);
    stream.writeInt(world ? world->getDifficulty() : settings.worldDifficulty);
    stream.writeInt(1);
}

void GameServer::handleWorldRequest(ClientData* client)
{
    // The client builds its world afresh: it holds no object and no removal is due.
    client->clearBaselines();
    client->pendingRemovals.clear();
    client->state = ClientState::WorldSent;
    PackedData reply = startNetworkMessage(NetworkMessageType::WorldReply);
    writeWorldBlock(reply);
    sendToClient(client, reply);
}

void GameServer::handleJoin(ClientData* client, PackedData& stream)
{
    Game* game = Game::instance();
    const GameRules* rules = GameRules::instance();
    // A Join from a client that already has its player is a repeat: nothing is made again, only
    // the reply is sent. A client in Joined whose player is gone goes through the whole join.
    const bool wasJoined = client->state == ClientState::Joined && client->getPlayer();
    if (!wasJoined) {
        // With covenants the Join begins with the player covenant's join data.
        // Both records are read and checked whole on a copy before anything is
        // made, so a broken one leaves nothing behind; the client may send it again.
        std::unique_ptr<PlayerCovenant> covenant;
        if (rules->UsingCovenants)
            covenant = std::make_unique<PlayerCovenant>();
        PlayerJoinData record;
        {
            // Reading the copy leaves stream at the start of the covenant's data, which
            // readJoinData needs further down.
            PackedData probe(stream);
            if (covenant && !covenant->checkJoinData(probe)) {
                logPrint("Join with broken covenant data from %s refused\n", client->name.c_str());
                return;
            }
            if (!Player::readJoinRecord(probe, record))
                return;
        }
        // Room is asked of both lists before either takes anything.
        if (covenant && game->getCovenants().count() >= CovenantBase::maxCovenants) {
            logPrint("Join of %s refused: the covenant list is full\n", client->name.c_str());
            return;
        }
        auto* player = new Player();
        // On failure the player still belongs to this method and is deleted here, while the
        // covenant is freed by its unique_ptr; that is why it is released only after this point.
        if (game->addEntity(player, false, true) == -1) {
            delete player;
            return;
        }
        // The list owns the covenant from here.
        PlayerCovenant* own = covenant.release();
        if (own)
            game->getCovenants().add(own);
        // The probe has read the character's record; only the covenant's is read again.
        if (own) {
            own->readJoinData(stream);
            // The name comes from the peer, so it gets the same cleaning as a client's name.
            own->name = cleanPeerName(own->name);
            own->setDefinition("Human");
        }
        // Must run before the new player and covenant are stored, or it would remove those instead
        // of the old ones. It also sets the state to Connected, which the end of this method
        // raises to Joined.
        removeClientPlayer(client);
        client->player = player;
        client->covenant = own;
        if (own)
            player->setCovenant(own);
        const int town = game->getTownLevel();
        if (World* world = World::instance())
            world->addViewer(player->entityNumber, town);
        player->viewCentreLevel = town;
        player->warpTo(rules->getStartPosition());
        player->applyJoinRecord(record);
        game->onPlayerJoined(player);
        if (own) {
            // Comes after the join record has been applied and the player has its covenant, so the
            // figures are worked out from the final values.
            own->updateGuardStats();
            own->recalculateMemberStats(nullptr);
        }
        client->pendingSounds.clear();
    }
    Player* player = client->getPlayer();
    PackedData reply = startNetworkMessage(NetworkMessageType::JoinReply);
    reply.writeInt(client->serverPacketNumber);
    reply.writeInt(player ? player->viewCentreLevel : -1);
    writeWorldDescription(reply);
    // Runs before writeCommands, so any lines it queues travel in this reply. A repeated Join does
    // not queue them again.
    if (!wasJoined)
        sendSoundNames(client);
    client->writeCommands(reply);
    sendToClient(client, reply);
    // The reply used up this number, a repeated one included, so the next packet carries a fresh
    // one.
    ++client->serverPacketNumber;
    client->state = ClientState::Joined;
}

// ---------------------------------------------------------------- leaving

void GameServer::removeClientPlayer(ClientData* client)
{
    if (!client)
        return;
    Game* game = Game::instance();
    if (Entity* player = client->player.get()) {
        // Cleared before the game is told, so findClientByPlayer no longer finds this client while
        // the player is being removed.
        client->player = nullptr;
        game->announcePlayerLeft(player);
        game->removeEntity(player, true);
    }
    // The game's list still holds the covenant: it is marked destroyed (its
    // raids and treaties end) and the list deletes it at the next reset.
    if (PlayerCovenant* own = client->getCovenant()) {
        own->clearPlayer();
        own->destroy(nullptr, false, false);
    }
    client->covenant = nullptr;
    // Reached with or without a player, so the connection stays open and the client can ask for
    // the world again. A second call finds nothing left to remove.
    client->state = ClientState::Connected;
}

void GameServer::releasePlayerClient(Entity* player)
{
    ClientData* client = findClientByPlayer(player);
    if (!client)
        return;
    // The caller may be running this client's own line: the record goes later, not now.
    client->player = nullptr;
    sendConnectionMessage(client, NetworkMessageType::Disconnect);
    // Puts the timer below zero, the condition on which checkClientTimeouts drops a remote client.
    // The covenant is still set, and removeClientPlayer ends it when the record is dropped.
    client->timeoutTimer = -1.0f;
}

void GameServer::dropClient(ClientData* client)
{
    if (!client)
        return;
    removeClientPlayer(client);
    const int slot = clients.find(client);
    // The slot is emptied rather than erased, so a loop over clients that calls this, such as the
    // one in checkClientTimeouts, stays valid.
    if (slot != -1)
        clients[size_t(slot)] = nullptr;
    delete client;
}

void GameServer::checkClientTimeouts(float elapsedSeconds)
{
    // The connection clock only moves forward; a zero or negative step leaves it as it was.
    if (elapsedSeconds > 0.0f)
        connectClockSeconds += double(elapsedSeconds);
    for (ClientData* client : clients) {
        if (!client)
            continue;
        client->keepAliveTimer -= elapsedSeconds;
        // The timer needs no reset here, since sending the KeepAlive sets it back to
        // keepAliveSeconds.
        if (client->keepAliveTimer < 0.0f)
            sendConnectionMessage(client, NetworkMessageType::KeepAlive);
    }
    for (ClientData* client : clients) {
        // The local client has no time-out. For the others a limit is passed only when the timer
        // falls below zero, so a pending one with 5 seconds survives exactly 5 seconds of steps
        // and goes with the next.
        if (!client || client->isLocal())
            continue;
        client->timeoutTimer -= elapsedSeconds;
        if (client->timeoutTimer < 0.0f)
            dropClient(client);
    }
}

void GameServer::writeWorldDescription(PackedData& stream) const
{
    World* world = World::instance();
    stream.writeInt(world ? world->getSizeEntryId() : -1);
    stream.writeUInt(world ? world->getSeed() : 0u);
    stream.writeString(world ? world->getWorldName() : settings.adventureName);
    stream.writeInt(settings.monsterStartingLevel);
    // The secret level seed sits between the monster level and the difficulty and is the one field
    // writeWorldBlock lacks, so the two layouts cannot be read interchangeably.
    stream.writeUInt(world ? uint32_t(world->getSecretLevelSeed()) : 0u);
    stream.writeInt(world ? world->getDifficulty() : settings.worldDifficulty);
    stream.writeInt(1);
}
