// The client front end's life cycle: the endpoint, the handshake from the
// connect request to the game start, leaving and disconnecting, connection
// upkeep (keep-alives, resends, the silent-server time-out) and the frame.

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"

#include <iterator>

#include "client/CharacterExport.h"
#include "client/ClientCommands.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "client/PlayerClient.h"
#include "client/WebAddress.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "net/NetworkMessageType.h"
#include "platform/InputSystem.h"
#include "platform/PlatformSystem.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "ui/MiniMap.h"
#include "ui/UISystem.h"
#include "ui/WorldMap.h"
#include "world/World.h"

// Takes the client from no connection to a running game and back. startGame opens the endpoint and
// sends a connect request; the server's replies then move connectionState on through world
// request, join and game start, while updateConnection resends the request of a state whose answer
// is late. In a frame, receive takes packets in, update does the upkeep and, while active is set,
// runs the game, and render adds screen texts and reports changed settings. leaveGame ends the
// game but keeps the connection, disconnect gives up both, and each saves before releasePlayer
// deletes the player.
ClientFrontEnd* ClientFrontEnd::instance_ = nullptr;

namespace {

// May be null, so callers test the result before they use it.
NetworkSystem* network()
{
    return NetworkSystem::instance();
}

// Gives an empty string when the user variable system does not exist, so callers treat that case
// like an unset variable.
String userVar(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getString(name) : String();
}

// A missing argument counts as 0 and starts the single-player client.
void commandStartClient(const Array<String>& args)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->startClient(!args.empty() && args[0].toInt() != 0);
}

void commandCancelWaiting(const Array<String>&)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->cancelWaitingForServer();
}

void commandHandle(const Array<String>& args)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (client && args.size() >= 2)
        client->setHandle(args[0].toInt(), args[1]);
}

// Rebuilds one line from the separate arguments and queues it for the server.
void commandServerCommand(const Array<String>& args)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (!client || args.empty())
        return;
    String line;
    for (const String& arg : args) {
        // Empty arguments leave no double space behind: "a", "", "b" becomes "a b", so "b" moves
        // up one place in the line the server reads.
        if (arg.empty())
            continue;
        if (!line.empty())
            line += " ";
        line += arg;
    }
    client->queueCommand(line);
}

void commandOpenBrowser(const Array<String>& args)
{
    openWebAddress(args.empty() ? String() : args[0]);
}

// The game's own site is kept in a user variable; its value is checked as
// any typed address is.
void commandVisitWebsite(const Array<String>& args)
{
    openWebAddress(args.empty() ? String() : userVar(args[0].c_str()));
}

}  // namespace

// A second call keeps the existing object, so its connection and player survive.
void ClientFrontEnd::create()
{
    if (!instance_)
        instance_ = new ClientFrontEnd();
}

// The pointer is cleared after the delete, so code that the destructor reaches through instance()
// still finds the object. Without a created object this does nothing.
void ClientFrontEnd::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

// Fills the list of names a server's line may run. "hnd" is allowed by hand because
// registerCommands adds it here, outside the client game's table that notificationNames reads.
ClientFrontEnd::ClientFrontEnd()
{
    serverLines.allow("hnd");
    for (const String& name : client_commands::notificationNames())
        serverLines.allow(name);
}

ClientFrontEnd::~ClientFrontEnd()
{
    // Shut-down has saved the game already; the player goes first so nothing saves again.
    delete player;
    player = nullptr;
    delete playerCovenant;
    playerCovenant = nullptr;
    // The Disconnect message needs an open socket, so this comes before closeSocket. An idle or
    // single-player client sends none.
    if (multiplayer && connectionState != ConnectionState::Idle)
        disconnect(true, false);
    if (NetworkSystem* net = network())
        net->closeSocket(socket, false);
    deleteBaselines();
    delete player;
}

// Registers the console commands and binds the user variables with their defaults. The variables'
// readers elsewhere test isValid first, so a frame that runs before this call falls back to fixed
// behaviour.
void ClientFrontEnd::registerCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (commands) {
        commands->addCommand("startClient", commandStartClient, "b", "multiplayer", "Starts the client", true, 0);
        commands->addCommand("cancelWaitingForServer", commandCancelWaiting, "", "",
                             "Cancels waiting for the server to respond", true, 0);
        commands->addCommand("hnd", commandHandle, "ds", "index name", "Server/client shared handle", true, 0);
        commands->addCommand("serverCommand", commandServerCommand, "sSSSSSSSS",
                             "commandName parm1 parm2 parm3 parm4 parm5 parm6 parm7 parm8",
                             "Server command so just forward it along", true, 0);
        commands->addCommand("openBrowser", commandOpenBrowser, "s", "webAddress",
                             "Opens the default browser to the specified page", true, 0);
        commands->addCommand("visitWebsite", commandVisitWebsite, "s", "userVarName", "Visits the website for the game",
                             true, 0);
    }
    registerInputCommands();
    registerCharacterCommands();
    // A server command met on this side (a menu's line, a typed line) goes to the server with the requests.
    if (commands)
        commands->setServerCommandSink([](const String& line) {
            // The object is looked up when a line arrives and not captured, so the sink stays
            // harmless after destroy: the line is then dropped.
            if (ClientFrontEnd* client = ClientFrontEnd::instance())
                client->queueCommand(line);
        });
    registerServerCommands();
    pausedAutoVar.bind("pausedAuto", "0");
    pausedVar.bind("paused", "0");
    pauseWhenInactiveVar.bind("pauseWhenInactive", "1");
    sendFrameRateVar.bind("n_clientSendFrameRate", "20");
    recvDataRateVar.bind("n_clientRecvDataRate", "6000");
    lowBandwidthVar.bind("n_clientLowBandwidth", "0");
    showEntnumsVar.bind("showEntnums", "0");
    showPlayerPositionVar.bind("showPlayerPosition", "0");
    showMousePositionVar.bind("showMousePosition", "0");
    maxThresholdVar.bind("m_maxThreshold", "128");
    // Applies the value just bound and clears its changed mark, so render does not apply the same
    // value again.
    applyMemoryThreshold();
}

// ---------------------------------------------------------------- the endpoint

bool ClientFrontEnd::startClient(bool multiplayerGame)
{
    // A client already open in the wanted mode is left alone; a change of mode goes on to close
    // the socket and open a new one.
    if (clientStarted && multiplayer == multiplayerGame)
        return true;
    NetworkSystem* net = network();
    if (!net)
        return false;
    multiplayer = multiplayerGame;
    // Set before init, so the network starts up already knowing whether it serves this machine
    // alone.
    net->setLocalOnly(!multiplayer);
    net->init();
    if (socket.open)
        net->closeSocket(socket, true);
    net->makeAddress(socket.boundAddress, net->getConfiguredPort(clientPort), false, true);
    net->makeAddress(serverAddress, net->getConfiguredPort(serverPort), false, false);
    // The query goes to the port servers are set to listen on.
    net->makeAddress(broadcastAddress, net->getConfiguredPort(serverPort), true, false);
    bool opened = net->openSocket(socket, true);
    // A second attempt makes sense only for a fixed port: port 0 already asks the system for any
    // free one, so its failure is final.
    if (!opened && NetworkSystem::getPort(socket.boundAddress) != 0) {
        // Another program (a second copy of this one) holds the port: any free port serves a client.
        logPrint("Client port %d is taken; using a free one\n", NetworkSystem::getPort(socket.boundAddress));
        NetworkSystem::setPort(socket.boundAddress, 0);
        opened = net->openSocket(socket, true);
    }
    if (!opened) {
        logPrint("Failed to setup networking socket!\n");
        // Both flags are cleared so that the next startGame tries to open the endpoint again
        // instead of taking it as open.
        clientStarted = false;
        multiplayer = false;
        // Back to the menus with the reason; the program goes on.
        if (UISystem* ui = UISystem::instance())
            ui->resetToMainMenu();
        showNetworkMessage("$$NetworkMessageNoNetworking$$");
        return false;
    }
    net->drainSocket(socket);
    clientStarted = true;
    return true;
}

// Starts play by the shortest way the connection allows. After leaveGame the state is still
// Connected, so the world is requested at once; otherwise a connect request goes to the chosen
// server or to the local one. serverAddress must hold the chosen server before a call with
// joinChosenServer.
void ClientFrontEnd::startGame(bool multiplayerGame, bool joinChosenServer)
{
    // startClient has already shown the reason when it fails, so there is nothing to add here.
    if ((!clientStarted || multiplayer != multiplayerGame) && !startClient(multiplayerGame))
        return;
    if (UISystem* ui = UISystem::instance()) {
        ui->hideAllMenus();
        ui->showGameMenus();
    }
    if (connectionState == ConnectionState::Connected)
        requestWorld();
    else if (joinChosenServer)
        sendConnectRequest(serverAddress, true);
    else
        joinLocalServer();
    serverTimeout = joinTimeoutSeconds;
    // handleJoinReply reads this to go straight from an accepted connect to the world request.
    // Without it an accepted client would stay in Connected.
    playRequested = true;
}

// Connects without the interactive flag, so the address is marked as loopback and no waiting menu
// appears.
void ClientFrontEnd::joinLocalServer()
{
    NetworkSystem* net = network();
    if (!net)
        return;
    NetworkAddress address{};
    net->makeAddress(address, net->getConfiguredPort(serverPort), false, false);
    sendConnectRequest(address, false);
}

// ---------------------------------------------------------------- the handshake

void ClientFrontEnd::setConnectionState(ConnectionState state)
{
    // A resend sets the state it is already in. Returning here keeps retryCount and retryTimer
    // running; resetting them would make each resend look like the first.
    if (state == connectionState)
        return;
    connectionState = state;
    retriesOff = state == ConnectionState::Connected || state == ConnectionState::InGame;
    retryTimer = firstRetrySeconds;
    retryCount = 0;
}

// Writes the body of the Connect message in the order the server reads it: network version, name,
// data rate, low-bandwidth flag, password, cookie. A field added or moved here must change on the
// server's side too.
void ClientFrontEnd::writeConnectRequest(PackedData& packet)
{
    packet.writeInt(PlatformSystem::getNetworkVersion());
    const GameClient* game = GameClient::instance();
    const String userName = game ? game->getUserName() : String();
    // The first name that is not empty wins: the game's user name, then the name in playerState,
    // then the PlayerName variable. With the first empty and playerState holding "Ann", "Ann" is
    // sent whatever PlayerName says.
    packet.writeString(!userName.empty()          ? userName
                       : playerState.name.empty() ? userVar("PlayerName")
                                                  : playerState.name);
    // The fallback for an unbound variable is the same 6000 that registerCommands binds as the
    // default.
    packet.writeInt(recvDataRateVar.isValid(false) ? recvDataRateVar.getInt() : 6000);
    packet.writeBool(lowBandwidthVar.isValid(false) && lowBandwidthVar.getBool());
    packet.writeString(userVar("ClientPassword"));
    // The cookie of the server's last challenge proves this address; 0 before one.
    packet.writeUInt(connectCookie);
}

// Sends a connect request and clears what belonged to an earlier connection: frame counters,
// queued lines and the player list. It also serves to answer a challenge, so it may run several
// times for one join.
void ClientFrontEnd::sendConnectRequest(const NetworkAddress& address, bool interactiveConnection)
{
    // A cookie belongs to the server that issued it, so another address drops it. For a challenge,
    // handleJoinReply passes serverAddress itself, which compares equal, and the new cookie goes
    // out.
    if (!NetworkSystem::isSameAddress(address, serverAddress))
        connectCookie = 0;
    serverAddress = address;
    if (!interactiveConnection)
        NetworkSystem::markLoopback(serverAddress);
    PackedData packet = startNetworkMessage(NetworkMessageType::Connect);
    writeConnectRequest(packet);
    sendPacket(serverAddress, packet);
    // -1 stands for no frame received yet; handleGameStart puts the first real number here.
    lastServerFrame = -1;
    lastCommandFrame = -1;
    packetNumber = 0;
    interactive = interactiveConnection;
    // Lines queued for the former connection must not reach the new server.
    commandQueue.clear();
    serverPlayerEntnums.clear();
    serverPlayerNames.clear();
    serverPlayerPositions.clear();
    serverPlayerHealth.clear();
    serverPlayerMaxHealth.clear();
    serverPlayerLevels.clear();
    serverPlayerTree1.clear();
    serverPlayerTree2.clear();
    resetSendTimer();
    setConnectionState(ConnectionState::Connecting);
    // The visibility test keeps a repeated request from stacking a second waiting menu over the
    // first.
    if (interactive)
        if (UISystem* ui = UISystem::instance())
            if (!ui->isMenuVisibleByName("WaitingForServer"))
                ui->pushMenuByName("WaitingForServer");
}

// Handles the server's answer to a connect request: a challenge repeats the request with a cookie,
// 0 accepts, and 1 to 3 refuse with a reason. Another result changes no state, so a client still
// connecting goes on with its resends.
void ClientFrontEnd::handleJoinReply(PackedData& packet, const NetworkAddress& sender)
{
    serverAddress = sender;
    const int32_t result = packet.readInt();
    // The challenge is handled before the menus are touched, because the join is still under way
    // and the waiting menu has to stay up.
    if (!packet.hasReadError() && result == int32_t(ConnectResult::Challenge)) {
        // The server asks this address to prove itself: the Connect goes again with its cookie.
        const uint32_t cookie = packet.readUInt();
        if (packet.hasReadError())
            return;
        // Stored before the call, since writeConnectRequest takes the cookie from this member.
        connectCookie = cookie;
        sendConnectRequest(serverAddress, interactive);
        return;
    }
    if (UISystem* ui = UISystem::instance()) {
        ui->popMenuByName("WaitingForServer");
        ui->popMenuByName("MultInternet");
    }
    if (interactive)
        showNetworkMessage("$$NetworkMessageJoinedServer$$");
    if (packet.hasReadError())
        return;
    switch (result) {
    case 0: {
        const uint32_t value = packet.readUInt();
        if (packet.hasReadError())
            return;
        GameClient* game = GameClient::instance();
        // Without a game or with baselines that cannot be built, the state stays as it was and
        // connectionValue keeps its old value; both change only once the whole reply has been
        // taken in.
        if (!game || !game->buildBaselines(packet))
            return;
        connectionValue = value;
        setConnectionState(ConnectionState::Connected);
        if (playRequested)
            requestWorld();
        break;
    }
    case 1:
        disconnectWithMessage("$$NetworkMessageIncorrectProtocol$$");
        break;
    case 2:
        disconnectWithMessage("$$NetworkMessageIncorrectPassword$$");
        break;
    case 3:
        disconnectWithMessage("$$NetworkMessageServerFull$$");
        break;
    default:
        break;
    }
}

// Asks for the world and waits in RequestingWorld. updateConnection calls this again when no
// answer comes, so each step here must bear repeating.
void ClientFrontEnd::requestWorld()
{
    sendConnectionMessage(int(NetworkMessageType::WorldRequest));
    setConnectionState(ConnectionState::RequestingWorld);
    deleteBaselines();
    if (interactive)
        if (UISystem* ui = UISystem::instance())
            if (!ui->isMenuVisibleByName("WaitingForServer"))
                ui->pushMenuByName("WaitingForServer");
}

// Builds the world from the server's values and keeps its size and seed, which sendJoinRequest
// later writes with the character. A world must therefore be set up before the join, or the
// character goes out with the values of the one before.
void ClientFrontEnd::setUpWorld(const WorldBlockRecord& block)
{
    World* world = World::instance();
    if (!world)
        return;
    // The same values give the same levels on both sides; unchanged ones rebuild nothing.
    world->generateIfChanged(block.sizeEntryId, block.seed, block.adventureName, block.startLevelOffset,
                             block.difficulty, block.contentMask);
    worldSizeId = block.sizeEntryId;
    worldSeed = block.seed;
}

// A block that cannot be read changes nothing.
void ClientFrontEnd::readWorldInfo(PackedData& packet)
{
    WorldBlockRecord block;
    if (server_records::readWorldBlock(packet, server_records::WorldBlockForm::WorldReply, block))
        setUpWorld(block);
}

// Sends the character into the world the server described. While the state is Joining,
// updateConnection repeats the call; the player and covenant made the first time are kept, and the
// packet is built anew from them.
void ClientFrontEnd::sendJoinRequest(const NetworkAddress& address)
{
    PackedData packet = startNetworkMessage(NetworkMessageType::Join);
    // With covenants the server reads the covenant's join data first.
    const GameRules* rules = GameRules::instance();
    if (rules && rules->UsingCovenants && !playerCovenant)
        playerCovenant = new PlayerCovenantClient();
    if (playerCovenant)
        playerCovenant->writeCharacterData(packet);
    // A client that loaded no character joins with a new one.
    if (!player)
        player = new PlayerClient();
    player->writeCharacterData(packet, worldSizeId, worldSeed);
    player->updateGates();
    sendPacket(address, packet);
    serverAddress = address;
    setConnectionState(ConnectionState::Joining);
}

// Enters the game: the packet holds frame, start level and world block, followed by the server
// lines that runServerCommands reads from the same packet. The reading order is therefore fixed.
void ClientFrontEnd::handleGameStart(PackedData& packet)
{
    const int32_t frame = packet.readInt();
    const int32_t startLevel = packet.readInt();
    WorldBlockRecord block;
    // All three values are read before any member changes, so a damaged block leaves the client in
    // its present state.
    if (!server_records::readWorldBlock(packet, server_records::WorldBlockForm::WithSecretLevelSeed, block))
        return;
    lastServerFrame = frame;
    setUpWorld(block);
    if (World* world = World::instance()) {
        // Set after setUpWorld, so the seed goes to the world that was just built or confirmed.
        world->setSecretLevelSeed(int(block.secretLevelSeed));
        world->addViewer(-1, startLevel);
    }
    currentLevel = startLevel;
    if (!player)
        player = new PlayerClient();
    // The loaded character keeps its x and y; the world it enters decides the level.
    player->setPosition(Position(startLevel, Vector2(player->position.x, player->position.y)));
    // Runs when the world and the player exist, since these lines may act on both.
    runServerCommands(packet);
    // From here on update runs the game and isPaused can answer true.
    active = true;
    lastCommandFrame = lastServerFrame;
    // The state is set before the message goes out; while it stays Entering, updateConnection
    // repeats EnterGame.
    setConnectionState(ConnectionState::Entering);
    sendConnectionMessage(int(NetworkMessageType::EnterGame));
    if (UISystem* ui = UISystem::instance())
        ui->popMenuByName("WaitingForServer");
    if (multiplayer && player)
        player->showHelpTopic("Multiplayer", false);
}

// Replaces the world under a running connection. The player object and the connection state stay,
// while what refers to the old world is reset: the game, the player's level data, the covenant,
// the mini map and the baselines. Play starts again at level 0.
void ClientFrontEnd::readNewWorld(PackedData& packet)
{
    WorldBlockRecord block;
    if (!server_records::readWorldBlock(packet, server_records::WorldBlockForm::WithSecretLevelSeed, block))
        return;
    setUpWorld(block);
    if (World* world = World::instance()) {
        world->setSecretLevelSeed(int(block.secretLevelSeed));
        world->addViewer(-1, 0);
    }
    currentLevel = 0;
    if (GameClient* game = GameClient::instance())
        game->resetForNewWorld();
    if (player)
        player->resetForNewLevel();
    if (playerCovenant)
        playerCovenant->reset();
    if (MiniMap* miniMap = MiniMap::instance())
        miniMap->invalidate();
    deleteBaselines();
}

// ---------------------------------------------------------------- the character between games

String ClientFrontEnd::getLocalPlayerName()
{
    const String name = userVar("PlayerName");
    return name.empty() ? String("Player") : name;
}

// Makes the local player for the next game. The character is read when an old game is continued or
// characters persist; otherwise a new one is used. The result is true in every case, because a
// character that fails to load gives way to a new one.
bool ClientFrontEnd::loadGame(bool loadExisting)
{
    const String name = getLocalPlayerName();
    // A player left from an earlier game (or a fake one of the menus) gives way to this one.
    delete player;
    player = new PlayerClient();
    const GameRules* rules = GameRules::instance();
    // The player's covenant comes before the character, whose file holds its part.
    delete playerCovenant;
    playerCovenant = nullptr;
    if (rules && rules->UsingCovenants) {
        playerCovenant = new PlayerCovenantClient();
        playerCovenant->loadStash();
        // A fresh game with persistent characters reads the history too, but still takes the
        // covenant's name from the user variable below.
        if (loadExisting || rules->PersistentCharacters)
            playerCovenant->loadHistory(name);
        if (!loadExisting)
            playerCovenant->name = userVar("CovenantName");
    }
    // Stays false when no character was read, so a brand-new one never counts as having abandoned
    // a world.
    bool kept = false;
    if ((rules && rules->PersistentCharacters) || loadExisting) {
        kept = player->loadCharacter(name, true, true);
        if (!kept) {
            if (GraphicsSystem* graphics = GraphicsSystem::instance())
                graphics->clearTextEvents();
            // A refused file stays refused for the new character of the same name,
            // and the player is told why the game starts anew.
            const bool refused = player->characterFileRefused;
            const String refusal = player->characterFileRefusal;
            delete player;
            player = new PlayerClient();
            player->characterFileRefused = refused;
            if (refused && GameClient::instance())
                GameClient::instance()->addMessage(3, refusal, false, false);
        }
    }
    // Comes after the possible replacement, so the player that finally stays is the one that gets
    // the stash.
    player->loadSharedStash();
    if (UISystem* ui = UISystem::instance())
        ui->playerChanged();
    // The explored map belongs to a continued game; a persistent character that starts a new one
    // gets no old map.
    if (loadExisting) {
        if (WorldMap* map = WorldMap::instance())
            map->load(name);
    } else if (kept && UserVarSystemBase::instance() &&
               UserVarSystemBase::instance()->getBool("WorldAvailableToLoad")) {
        // A kept character leaves a saved world behind: it counts as abandoned.
        const int abandoned = int(CharacterFunStat::GamesAbandoned);
        player->funStats.setStat(abandoned, player->funStats.getStat(abandoned) + 1);
        if (rules && (player->isHardcoreMode() || player->isSemiHardcoreMode() || rules->SkipAbandonXpPenalty))
            player->stats.setStat(int(CharacterStat::XpDebt), player->stats.getStat(int(CharacterStat::XpNeeded)));
    }
    return true;
}

// Writes the player's lasting data under the current player name: covenant, character, shared
// stash, log, map and, where the rules ask for it, the global statistics. Without a player or a
// game client nothing is written.
void ClientFrontEnd::saveGame(bool exportText)
{
    if (!player || !GameClient::instance())
        return;
    if (playerCovenant) {
        playerCovenant->saveStash();
        playerCovenant->saveHistory(getLocalPlayerName());
    }
    player->saveCharacter(getLocalPlayerName());
    player->saveSharedStash();
    // exportText is tested before fromLocalPlayer is called, so a plain save fills no sheet. The
    // entry is added ahead of writeLog.
    if (CharacterSheet sheet; exportText && CharacterSheet::fromLocalPlayer(sheet))
        player->addJournalEntry(character_export::buildJournalText(sheet));
    player->writeLog();
    if (const WorldMap* map = WorldMap::instance())
        map->save(getLocalPlayerName());
    const GameRules* rules = GameRules::instance();
    if (const GlobalStats* global = GlobalStats::instance(); global && rules && rules->SaveGlobalStats)
        global->save();
}

// Must run before releasePlayer, which deletes the player the test looks at. The hook is tested
// too, because calling an empty std::function throws.
void ClientFrontEnd::saveBeforeLeaving()
{
    // Only a player that stands in a game has anything to save.
    GameClient* game = GameClient::instance();
    if (player && player->getServerEntity() && game && game->hooks().saveRunningGame)
        game->hooks().saveRunningGame(false);
}

// ---------------------------------------------------------------- leaving

void ClientFrontEnd::releasePlayer()
{
    delete player;
    player = nullptr;
    delete playerCovenant;
    playerCovenant = nullptr;
    playerState = PlayerStateRecord();
    active = false;
    playRequested = false;
    connectionState = ConnectionState::Idle;
    if (GameClient* game = GameClient::instance())
        game->resetForMenus();
}

// Ends the game but leaves the state at Connected, so the next startGame can request a world
// without a new connect. notifyServer is false when the server ended the game; an interactive
// client then gets a message and its end-of-game screens back.
void ClientFrontEnd::leaveGame(bool notifyServer)
{
    // Screens about the game that ended stay with the player after the reset.
    static const char* const keptMenus[] = {"WinGame", "Encyclopedia", "Awards", "Awards2"};
    UISystem* ui = UISystem::instance();
    // Recorded before resetToMainMenu closes the screens; afterwards there would be nothing left
    // to find.
    bool wasVisible[std::size(keptMenus)] = {};
    for (size_t i = 0; ui && i < std::size(keptMenus); ++i)
        wasVisible[i] = ui->isMenuVisibleByName(keptMenus[i]);
    saveBeforeLeaving();
    releasePlayer();
    // releasePlayer has just set Idle; this puts the kept connection back.
    connectionState = ConnectionState::Connected;
    retriesOff = true;
    if (notifyServer)
        sendConnectionMessage(int(NetworkMessageType::LeaveGame));
    if (ui)
        ui->resetToMainMenu();
    if (!notifyServer && interactive) {
        showNetworkMessage("$$NetworkMessageServerLeftGame$$");
        for (size_t i = 0; ui && i < std::size(keptMenus); ++i)
            if (wasVisible[i])
                ui->pushPopMenuByName(keptMenus[i]);
    }
}

// Gives up the game and the connection. serverAddress and connectionValue outlive releasePlayer,
// so the Disconnect message can still be sent after it.
void ClientFrontEnd::disconnect(bool notifyServer, bool showMessage)
{
    saveBeforeLeaving();
    releasePlayer();
    if (notifyServer)
        sendConnectionMessage(int(NetworkMessageType::Disconnect));
    clientStarted = false;
    if (GameClient::instance()) {
        // A kick, a server that stopped or went silent: back to the main menu, not a dead game view.
        if (UISystem* ui = UISystem::instance())
            ui->resetToMainMenu();
        // The notice appears when the server ended things or the caller asks for it. A cancelled
        // wait passes true and false and stays quiet; a silent server passes true and true and
        // shows it.
        if ((!notifyServer || showMessage) && interactive)
            showNetworkMessage("$$NetworkMessageServerDisconnect$$");
    }
    interactive = false;
    connectionState = ConnectionState::Idle;
    retriesOff = true;
    multiplayer = false;
}

// The reason is shown after disconnect, which resets the menus and may set its own general text;
// in the other order the reason would be lost.
void ClientFrontEnd::disconnectWithMessage(const String& text)
{
    disconnect(false, false);
    showNetworkMessage(text);
}

// The variable is set before the menu opens, so a menu that reads it on opening finds the new
// text. The text goes to the log as an argument, so a percent sign in it is not taken as a format.
void ClientFrontEnd::showNetworkMessage(const String& text)
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->setString("NetworkMessage", text);
    lastNetworkMessage = text;
    logPrint("%s\n", text.c_str());
    if (UISystem* ui = UISystem::instance())
        ui->pushMenuByName("MultUserMessage");
}

// While connecting there is no accepted connection to keep, so the client disconnects. In later
// states it leaves the game and stays connected.
void ClientFrontEnd::cancelWaitingForServer()
{
    switch (connectionState) {
    case ConnectionState::Idle:
        break;
    case ConnectionState::Connecting:
        disconnect(true, false);
        break;
    default:
        leaveGame(true);
        break;
    }
}

// Sends a message made of just its type and the connectionValue from the accepted join reply.
void ClientFrontEnd::sendConnectionMessage(int type)
{
    PackedData packet = startNetworkMessage(NetworkMessageType(type));
    packet.writeUInt(connectionValue);
    sendPacket(serverAddress, packet);
}

// ---------------------------------------------------------------- upkeep and the frame

void ClientFrontEnd::updateConnection(float seconds)
{
    if (int(connectionState) >= int(ConnectionState::Connected)) {
        keepAliveTimer -= seconds;
        if (keepAliveTimer < 0.0f)
            sendConnectionMessage(int(NetworkMessageType::KeepAlive));
    }
    NetworkSystem* net = network();
    // A server at a local address never times out, so a long pause on this machine does not end
    // the game.
    if (connectionState != ConnectionState::Idle && net && !net->isLocalAddress(serverAddress)) {
        serverTimeout -= seconds;
        if (serverTimeout < 0.0f) {
            // A server that never answered is told apart from one that went silent.
            if (connectionState == ConnectionState::Connecting) {
                // Copied first because disconnect clears interactive.
                const bool wasInteractive = interactive;
                disconnect(true, false);
                if (wasInteractive)
                    showNetworkMessage("$$NetworkMessageNoAnswer$$");
            } else {
                disconnect(true, true);
            }
            // The connection is gone now, so no resend may follow in this frame.
            return;
        }
    }
    if (retriesOff)
        return;
    retryTimer -= seconds;
    if (retryTimer > 0.0f)
        return;
    switch (connectionState) {
    case ConnectionState::RequestingWorld:
        requestWorld();
        break;
    case ConnectionState::Connecting:
        // The count is passed before it is raised, so the first resend gets 0 and the next gets 1.
        retryConnect(retryCount);
        break;
    case ConnectionState::Joining:
        sendJoinRequest(serverAddress);
        break;
    case ConnectionState::Entering:
        sendConnectionMessage(int(NetworkMessageType::EnterGame));
        break;
    default:
        break;
    }
    ++retryCount;
    // The first resend waits firstRetrySeconds, later ones nextRetrySeconds. The timer is set and
    // not added to, so one long frame causes a single resend and no burst.
    retryTimer = nextRetrySeconds;
}

void ClientFrontEnd::receive()
{
    // The input system's update ran first, in the program's frame.
    // The frame's lights are added again by the client game and the replicas.
    if (LightingSystem* lighting = LightingSystem::instance())
        lighting->clearLights();
    if (playRequested)
        updateHoverEntity();
    // Packets are also taken once the endpoint is open, before play is requested, since join
    // replies arrive in that phase.
    if (playRequested || clientStarted)
        receivePackets();
}

void ClientFrontEnd::update(float seconds)
{
    // Comes first because a time-out in it clears active, and the game must then not run in this
    // frame.
    updateConnection(seconds);
    if (active) {
        GameClient* game = GameClient::instance();
        if (!isPaused()) {
            if (game)
                game->update(seconds);
            // The local player's frame rebuilds the visibility grids once it has moved.
            if (player)
                player->think(seconds);
            if (player)
                currentLevel = player->position.level;
        }
        // Also runs while paused, so queued lines and the client's updates still reach the server.
        sendUpdate(seconds);
    }
    // The music follows the menus and the game in and out of a game.
    if (GameClient* game = GameClient::instance())
        game->updateMusic();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->update(seconds);
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        runFrameSystem(graphics->frameSystems().updateEditors, seconds);
}

void ClientFrontEnd::render(float)
{
    // Done before any text is made, so the position shown is the one for this frame.
    if (player)
        player->syncFromServerEntity();
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        GameClient* game = GameClient::instance();
        Position place;
        Position gridPlace;
        if (showPlayerPositionVar.isValid(false) && showPlayerPositionVar.getBool() && game &&
            game->getLocalPlayerPlace(place, gridPlace))
            graphics->addTextEvent(formatString("%d %.1f %.1f", place.level, double(place.x), double(place.y)), 10.0f,
                                   30.0f, 1.5f, 3, 0, false);
        if (isPaused())
            graphics->addTextEvent(makeTextCode('f', 5) + "$$Paused$$", 320.0f, 50.0f, 0.0f, 6, 1, false);
    }
    // The movie and sound steps and the frame follow in the program's frame.
    if (maxThresholdVar.isValid(false) && maxThresholdVar.hasChanged())
        applyMemoryThreshold();
    if (recvDataRateVar.isValid(false) && recvDataRateVar.hasChanged()) {
        // The mark is cleared so that one change queues one line. The connect request carries the
        // rate as well; this line tells the server about changes made after it.
        recvDataRateVar.clearChanged();
        queueCommand(formatString("dataRate %d", recvDataRateVar.getInt()));
    }
    if (lowBandwidthVar.isValid(false) && lowBandwidthVar.hasChanged()) {
        lowBandwidthVar.clearChanged();
        queueCommand(formatString("lowBand %d", lowBandwidthVar.getInt()));
    }
    if (showMousePositionVar.isValid(false) && showMousePositionVar.getBool())
        if (const InputSystem* input = InputSystem::instance()) {
            int x = 0, y = 0;
            input->getMousePosition(&x, &y);
            if (GraphicsSystem* graphics = GraphicsSystem::instance())
                graphics->addTextEvent(formatString("%d %d", x, y), 10.0f, 30.0f, 1.5f, 3, 0, false);
        }
}

// Passes the memory limit on and clears the changed mark, so render calls it once for a change.
void ClientFrontEnd::applyMemoryThreshold()
{
    if (!maxThresholdVar.isValid(false))
        return;
    maxThresholdVar.clearChanged();
    MemorySystem::setMemoryLimit(maxThresholdVar.getInt());
}

// The game holds for a player's pause, an automatic pause, the loss menu or an inactive window.
// More than one player in multiplayer rules all of these out; a multiplayer game with one player
// can still pause.
bool ClientFrontEnd::isPaused() const
{
    if (!active)
        return false;
    if (isMultiplayer() && getNumServerPlayers() > 1)
        return false;
    const bool paused = pausedVar.isValid(false) && pausedVar.getBool();
    const bool pausedAuto = pausedAutoVar.isValid(false) && pausedAutoVar.getBool();
    // The loss holds the game only while its menu is up: a player who turns
    // from it to a new world lets the server run that request.
    const GameClient* client = GameClient::instance();
    const UISystem* ui = UISystem::instance();
    const bool lostMenu = client && client->isLostMenuShown() && ui && ui->isMenuVisibleByName("LoseGame");
    bool inactive = false;
    if (PlatformSystem* platform = PlatformSystem::instance())
        inactive = pauseWhenInactiveVar.isValid(false) && pauseWhenInactiveVar.getBool() && !platform->isActive();
    return paused || pausedAuto || lostMenu || inactive;
}

// Uses a variable of its own, so unpauseAuto lifts the automatic pause without undoing one the
// player set.
void ClientFrontEnd::pauseAuto()
{
    if (active && pausedAutoVar.isValid(false))
        pausedAutoVar.setString("1");
}

void ClientFrontEnd::unpauseAuto()
{
    if (active && pausedAutoVar.isValid(false))
        pausedAutoVar.setString("0");
}

// The flag alone is not enough: startClient sets it before any connection exists.
bool ClientFrontEnd::isMultiplayer() const
{
    return multiplayer && connectionState != ConnectionState::Idle;
}

// In multiplayer an accepted connection already counts, even while the world is still being
// requested. In single player the game client must have finished its first update.
bool ClientFrontEnd::isInGame() const
{
    if (multiplayer && connectionState != ConnectionState::Idle)
        return int(connectionState) >= int(ConnectionState::Connected);
    GameClient* game = GameClient::instance();
    return game && game->isFirstUpdateDone();
}

EntityClient* ClientFrontEnd::getSelectedEntity() const
{
    GameClient* game = GameClient::instance();
    return player && game ? game->getEntity(player->getSelectedEntnum(true)) : nullptr;
}

// ---------------------------------------------------------------- the server's player list

Position ClientFrontEnd::getServerPlayerPosition(int slot) const
{
    if (slot < 0 || slot >= serverPlayerPositions.count())
        return Position(-1, Vector2(0.0f, 0.0f));
    return serverPlayerPositions[size_t(slot)];
}

String ClientFrontEnd::getServerPlayerLocation(int slot) const
{
    if (slot < 0 || slot >= serverPlayerPositions.count())
        return String();
    World* world = World::instance();
    return world ? world->getLevelName(serverPlayerPositions[size_t(slot)].level) : String();
}

int ClientFrontEnd::getServerPlayerLevel(int slot) const
{
    return slot >= 0 && slot < serverPlayerLevels.count() ? serverPlayerLevels[size_t(slot)] : 0;
}

int ClientFrontEnd::getServerPlayerHealth(int slot) const
{
    return slot >= 0 && slot < serverPlayerHealth.count() ? serverPlayerHealth[size_t(slot)] : 0;
}

int ClientFrontEnd::getServerPlayerMaxHealth(int slot) const
{
    return slot >= 0 && slot < serverPlayerMaxHealth.count() ? serverPlayerMaxHealth[size_t(slot)] : 0;
}

String ClientFrontEnd::getServerPlayerNameByEntnum(int entityNumber) const
{
    // -1 marks an empty slot, so searching for it would find a player who left.
    if (entityNumber == -1)
        return String();
    for (int slot = 0; slot < serverPlayerEntnums.count(); ++slot)
        if (serverPlayerEntnums[size_t(slot)] == entityNumber)
            return getServerPlayerName(slot);
    return String();
}

// Finds the slot of an entity in the server's player list, or -1 without a match, without a
// connection or outside multiplayer.
int ClientFrontEnd::findServerPlayer(const EntityBase* entity) const
{
    if (!multiplayer || connectionState == ConnectionState::Idle || !entity || entity->entityNumber == -1)
        return -1;
    for (int slot = 0; slot < serverPlayerEntnums.count(); ++slot)
        if (serverPlayerEntnums[size_t(slot)] == entity->entityNumber)
            return slot;
    return -1;
}

// Appends name, level and class name as asked. For a player "Ann" of level 12 with both flags set,
// the text is "Ann - $$LevelAbrev$$ 12 " followed by the class name; with the name alone it is
// just "Ann".
void ClientFrontEnd::appendServerPlayerInfo(const EntityClient* entity, bool withName, bool withLevel,
                                            String& text) const
{
    const int slot = findServerPlayer(entity);
    if (slot == -1 || (!withName && !withLevel))
        return;
    if (withName) {
        text += getServerPlayerName(slot);
        if (!withLevel)
            return;
        text += " - ";
    }
    text += formatString("$$LevelAbrev$$ %d ", getServerPlayerLevel(slot));
    if (entity->characterClass) {
        // -1 stands for a tree that is not known, when the list does not reach this slot.
        const int tree0 = slot < serverPlayerTree1.count() ? serverPlayerTree1[size_t(slot)] : -1;
        const int tree1 = slot < serverPlayerTree2.count() ? serverPlayerTree2[size_t(slot)] : -1;
        text += entity->characterClass->getDisplayName(nullptr, tree0, tree1);
    }
}

// The loop runs by the name list, so the entity number and position lists must be at least as
// long. A slot with number -1 that still has a name is listed. A line reads "  Ann (Crypt)",
// without the brackets when the level is -1.
void ClientFrontEnd::appendServerPlayerList(String& text) const
{
    for (int slot = 0; slot < serverPlayerNames.count(); ++slot) {
        // An empty slot (a player who left) is no line of the list.
        if (serverPlayerEntnums[size_t(slot)] == -1 && serverPlayerNames[size_t(slot)].empty())
            continue;
        text += "  ";
        text += serverPlayerNames[size_t(slot)];
        if (serverPlayerPositions[size_t(slot)].level != -1)
            text += " (" + getServerPlayerLocation(slot) + ")";
        text += "\n";
    }
}

void ClientFrontEnd::appendServerPlayers(String& text) const
{
    text += "\n\n";
    // Built apart from the text so that the heading appears only above a list that has lines; the
    // two line breaks are added either way.
    String list;
    appendServerPlayerList(list);
    if (!list.empty())
        text += "$$ServerPlayers$$:\n";
    text += list;
}

// An index outside the map gives a default-constructed handle.
ResourceHandle ClientFrontEnd::getHandle(int index) const
{
    return index >= 0 && index < handleMap.count() ? handleMap[size_t(index)].handle : ResourceHandle();
}
