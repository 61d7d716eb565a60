#include "platform/StartUp.h"

#include <malloc.h>

#include "client/ClientFrontEnd.h"
#include "client/ClientSoundHost.h"
#include "client/GameClient.h"
#include "client/GlobalStats.h"
#include "client/PlayerClient.h"
#include "client/UserProfile.h"
#include "editor/Editors.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DebugSystem.h"
#include "foundation/EventSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/NameGenerator.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Profiler.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "game/ServerContext.h"
#include "game/ServerServices.h"
#include "game/WorldFileName.h"
#include "net/GameServer.h"
#include "net/MasterServerClient.h"
#include "net/NetworkSystem.h"
#include "platform/InputSystem.h"
#include "platform/PlatformSystem.h"
#include "platform/SystemInfo.h"
#include "platform/TimerSystem.h"
#include "render/ConsolePanel.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "render/model/ModelProcessors.h"
#include "rules/GameRules.h"
#include "sound/MoviePlayer.h"
#include "sound/OpenALDriver.h"
#include "sound/SoundSystem.h"
#include "ui/Maps.h"
#include "ui/UISystem.h"
#include "world/World.h"

// Systems that are not part of the program yet have no step below; each
// joins its place in these orders when it is built.

namespace {

// The default of the client's memory threshold variable, in megabytes.
constexpr int defaultMemoryLimitMegabytes = 128;

struct ProgramState {
    bool running = false;
    FrameClock clock;
};

ProgramState& state()
{
    static ProgramState programState;
    return programState;
}

UserVarSystemBase* vars()
{
    return UserVarSystemBase::instance();
}

// The steps every way out of a game ends with: the client lets go of its
// player, the server stops its game, the world's levels go, and the
// interface is back at the main menu.
void returnToMainMenu()
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->releasePlayer();
    if (GameServer* server = GameServer::instance())
        server->stop();
    if (World::instance())
        World::instance()->reset();
    if (UISystem* ui = UISystem::instance()) {
        ui->resetToMainMenu();
        ui->clearHeldWidget(nullptr);
    }
}

void commandSaveAndExit(const Array<String>&)
{
    saveRunningGame();
    returnToMainMenu();
}

void commandExitWithoutSave(const Array<String>&)
{
    returnToMainMenu();
}

// A server that cannot open its port is a message at the menus, not the end of the program.
bool startNetworkServer()
{
    GameServer* server = GameServer::instance();
    if (server && !server->startNetwork(true)) {
        if (ClientFrontEnd* client = ClientFrontEnd::instance())
            client->showNetworkMessage("$$NetworkMessageNoNetworking$$");
        return false;
    }
    return true;
}

void commandStartServer(const Array<String>&)
{
    if (!startNetworkServer())
        return;
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        if (client->startClient(true))
            client->joinLocalServer();
}

void commandStartInternetServer(const Array<String>&)
{
    commandStartServer(Array<String>());
    GameServer* server = GameServer::instance();
    if (server && server->isNetworkStarted())
        if (MasterServerClient* master = MasterServerClient::instance())
            master->startServerListing();
}

// The host menu's button: a new world open to others, listed with the master
// server when asked ("hostGame 1"). The menu has set ServerName,
// ServerPassword, PortServer and ServerMaxPlayers already.
void commandHostGame(const Array<String>& args)
{
    const bool internet = !args.empty() && args[0].toInt() != 0;
    Array<String> start;
    start.push_back("both");
    start.push_back("0");
    start.push_back("1");
    commandStart(start);
    GameServer* server = GameServer::instance();
    if (internet && server && server->isRunning())
        if (MasterServerClient* master = MasterServerClient::instance())
            master->startServerListing();
}

void connectMasterServerClient()
{
    MasterServerClient::create();
    MasterServerClient* master = MasterServerClient::instance();
    MasterServerHooks& hooks = master->hooks();
    hooks.playerLevel = [](int& level) {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        if (!client || !client->getPlayer())
            return false;
        level = client->getPlayer()->stats.getStat(int(CharacterStat::Level));
        return true;
    };
    hooks.popMenu = [](const String& name) {
        if (UISystem* ui = UISystem::instance())
            ui->popMenuByName(name);
    };
    hooks.pushPopMenu = [](const String& name) {
        if (UISystem* ui = UISystem::instance())
            ui->pushPopMenuByName(name);
    };
    hooks.isMenuVisible = [](const String& name) {
        UISystem* ui = UISystem::instance();
        return ui && ui->isMenuVisibleByName(name);
    };
    hooks.showMessage = [](const String& text) {
        if (ClientFrontEnd* client = ClientFrontEnd::instance())
            client->showNetworkMessage(text);
    };
    hooks.clearServerList = [] {
        if (ClientFrontEnd* client = ClientFrontEnd::instance())
            client->clearServerList();
    };
    hooks.addServer = [](const ListedServer& listed) {
        if (ClientFrontEnd* client = ClientFrontEnd::instance())
            client->addAvailableServer(listed.ownAddressGiven ? listed.ownAddress : listed.seenAddress,
                                       listed.seenAddress, listed.name, listed.clients, listed.maxClients,
                                       listed.passwordSet, listed.serverId, listed.worldValue);
    };
    hooks.gameServerSocket = []() -> const NetworkSocket* {
        GameServer* server = GameServer::instance();
        return server && server->isNetworkStarted() ? &server->getSocket() : nullptr;
    };
    hooks.worldValue = [] {
        GameServer* server = GameServer::instance();
        return server ? server->getListedWorldValue() : -1;
    };
    hooks.serverClients = [] {
        GameServer* server = GameServer::instance();
        return server ? server->getPlayerCount() : 0;
    };
    hooks.serverMaxClients = [] {
        GameServer* server = GameServer::instance();
        return server ? server->getMaxPlayers() : 0;
    };
    hooks.serverPasswordSet = [] {
        GameServer* server = GameServer::instance();
        return server && server->hasPassword();
    };
    hooks.sendConnectInvite = [](const NetworkAddress& address) {
        if (GameServer* server = GameServer::instance())
            server->sendConnectInvite(address);
    };
    hooks.clientSocket = []() -> const NetworkSocket* {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        return client ? &client->getSocket() : nullptr;
    };
    master->registerCommands();
}

void commandDisconnect(const Array<String>&)
{
    if (GameServer* server = GameServer::instance())
        server->disconnect();
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->disconnect(true, false);
    returnToMainMenu();
}

void commandLeaveGame(const Array<String>&)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->leaveGame(true);
    returnToMainMenu();
}

// The main menu's buttons ask these before they act.
bool verifyCanResumeGame()
{
    const String character = vars() ? vars()->getString("resumeGameChar") : String();
    return !character.empty() && hasSavedWorld(character);
}

bool verifyNoCharacterToReplace()
{
    const String name = localPlayerName();
    FileSystem* files = FileSystem::instance();
    if (!files)
        return true;
    const String character = PlayerClient::getCharacterFileName(name);
    const bool characterSaved = !character.empty() && files->fileExists(character, DirWritableUser);
    return !characterSaved && !hasSavedWorld(name);
}

void registerTopLevelCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    commands->addCommand("quit", commandQuit, "", "", "Quits the game", false, 0);
    commands->addCommand("start", commandStart, "sii", "startWhat loadedCharacter multiplayer", "Starts a game", false,
                         0);
    commands->addCommand("resumeGame", commandResumeGame, "", "", "Resumes the last game", false, 0);
    commands->addCommand("saveAndExit", commandSaveAndExit, "", "", "Saves and exits game", false, 0);
    commands->addCommand("exitWithoutSave", commandExitWithoutSave, "", "", "Exits the game without saving", false, 0);
    commands->addCommand("startServer", commandStartServer, "", "", "Starts a server", false, 0);
    commands->addCommand("startInternetServer", commandStartInternetServer, "", "", "Starts an internet server", false,
                         0);
    commands->addCommand("hostGame", commandHostGame, "I", "internet", "Hosts a new game for others to join", false, 0);
    commands->addCommand("disconnect", commandDisconnect, "", "", "Disconnects/Shuts down the server and/or client",
                         false, 0);
    commands->addCommand("leaveGame", commandLeaveGame, "", "", "Leaves the multiplayer game", false, 0);
    commands->addCommand("tryAutoStart", commandTryAutoStart, "", "", "Tries to auto start the world", false, 0);
    commands->addVerifyProc("canResumeGame", verifyCanResumeGame);
    commands->addVerifyProc("noCharacterToReplace", verifyNoCharacterToReplace);
}

}

FrameClock& frameClock()
{
    return state().clock;
}

bool isRunning()
{
    return state().running;
}

void setRunning(bool running)
{
    state().running = running;
}

void commandQuit(const Array<String>&)
{
    setRunning(false);
    if (PlatformSystem::instance())
        PlatformSystem::instance()->quit();
}

void commandStart(const Array<String>& args)
{
    const String& startWhat = args.size() > 0 ? args[0] : String();
    bool multiplayer = args.size() > 2 && args[2].toInt() != 0;
    const bool loadedCharacter = args.size() > 1 && args[1].toInt() != 0;
    if (startWhat == "both" && loadedCharacter && !hasSavedWorld(localPlayerName())) {
        // Nothing to go on with: the game is not started, and Resume forgets the name.
        logWarning("There is no saved game of %s to resume\n", localPlayerName().c_str());
        if (vars())
            vars()->setString("resumeGameChar", "");
        return;
    }
    // The loading screen stands while the world is made or read and joined.
    if (UISystem* ui = UISystem::instance())
        ui->setBusy(true);
    if (startWhat == "client" || startWhat == "both") {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        // Joining another machine's world: the character is loaded before the join.
        if (startWhat == "client" && client)
            client->loadGame(loadedCharacter);
        if (startWhat == "both" && GameServer::instance()) {
            // A host whose port is taken stays at the menus with the reason.
            if (multiplayer && !startNetworkServer())
                return;
            AdventureSettings settings;
            // A loaded character goes on in its own saved world.
            if (loadedCharacter) {
                settings.load = true;
                settings.worldFileName = localPlayerName();
            } else if (!readNewWorldSettings(settings)) {
                // Nothing starts: the menus come back instead of a loading screen that never ends.
                if (UISystem* ui = UISystem::instance())
                    ui->setBusy(false);
                return;
            }
            GameServer::instance()->startGame(settings, multiplayer);
        }
        // On this machine the character is loaded once the server's world stands, so that the
        // gates it knows are read against the levels of its own world.
        if (startWhat == "both" && client)
            client->loadGame(loadedCharacter);
        // A client alone joins the chosen server (this machine's by default) over the network.
        if (client)
            client->startGame(multiplayer, startWhat == "client" && multiplayer);
        // The world is saved under the name the character joins with, the fallback name too.
        if (!multiplayer && vars())
            vars()->setString("resumeGameChar", localPlayerName());
        return;
    }
    if (!multiplayer && vars())
        vars()->setString("resumeGameChar", vars()->getString("PlayerName"));
}

void commandResumeGame(const Array<String>&)
{
    if (!vars())
        return;
    String character = vars()->getString("resumeGameChar");
    if (character.empty())
        return;
    vars()->setString("PlayerName", character);
    Array<String> args;
    args.push_back("both");
    args.push_back("1");
    args.push_back("0");
    commandStart(args);
    vars()->setString("paused", "0");
    vars()->setString("pausedAuto", "0");
}

// A new world as the set-up menus chose it; a choice the menus left empty keeps its
// default. False when the chosen world is none of the listed adventures.
bool readNewWorldSettings(AdventureSettings& settings)
{
    UserVarSystemBase* v = vars();
    if (!v)
        return true;
    auto number = [v](const char* name, int fallback) {
        const String text = v->getString(name);
        return text.empty() ? fallback : text.toInt();
    };
    settings.covenantStartingLevel = number("CovenantStartingLevel", settings.covenantStartingLevel);
    if (const String name = v->getString("CovenantDifficultyLevel"); !name.empty())
        settings.covenantDifficulty = int(covenantDifficultyLevelFromName(name));
    const GameRules* rules = GameRules::instance();
    const GameClient* client = GameClient::instance();
    if (rules && rules->UseUserDifficulty) {
        if (const UserProfile* profile = client ? client->getUserProfile() : nullptr)
            settings.worldDifficulty = profile->getDifficulty();
    } else if (const String name = v->getString("WorldDifficultyLevel"); !name.empty()) {
        settings.worldDifficulty = int(worldDifficultyLevelFromName(name));
    }
    settings.numCovenants = number("NumCovenants", settings.numCovenants);
    settings.monsterStartingLevel = number("MonsterStartingLevel", settings.monsterStartingLevel);
    settings.adventureName = v->getString("WorldName");
    if (settings.adventureName.empty())
        settings.adventureName = "World";
    Array<Info> adventures;
    GameClient::getAdventureNames(adventures, true, true, false);
    for (const Info& adventure : adventures)
        if (adventure.value.compareNoCase(settings.adventureName) == 0)
            return true;
    logWarning("%s is not an adventure: no world is started\n", settings.adventureName.c_str());
    return false;
}

void commandTryAutoStart(const Array<String>&)
{
    // Only a running multiplayer server auto-starts its world.
    GameServer* server = GameServer::instance();
    ServerContext* running = ServerContext::running();
    UserVarSystemBase* v = vars();
    if (!server || !running || !v || !server->isRunning() || !server->isMultiplayer() || !v->getBool("autoStartServer"))
        return;
    // The monsters match the joined players, the host in the first slot left out.
    int lowest = 0, average = 0, highest = 0;
    running->players.levels(&lowest, &average, &highest, running->players.get(0));
    const int level = v->getBool("autoStartServerUseMin")   ? lowest
                      : v->getBool("autoStartServerUseMax") ? highest
                                                            : average;
    v->setInt("MonsterStartingLevel", level + v->getInt("autoStartServerLevelChange"));
    v->setString("paused", "0");
    v->setString("pausedAuto", "0");
    CommandSystem* commands = CommandSystem::instance();
    for (const char* line : {"hideMenu SetupWorld", "hideMenu LoseGame", "startNewWorld"})
        commands->executeCommand(line, CommandOrigin::Program);
}

void startUp(void* windowContext, void* displayContext)
{
    // The allocator's large-block thresholds fixed where its own adjustment
    // ends up (32 MiB, and twice that kept free before the heap shrinks), so
    // they do not follow the program's history. Left adjusting, a software
    // GL driver's per-draw buffers could land where the heap shrank and grew
    // again each frame: every frame then faulted its pages in afresh, and the
    // town's frame took three to four times as long in some runs. Those
    // buffers (27 to 54 blocks of 64 KiB a town frame) are most of what the
    // heap keeps free in town, so a lower threshold or a trim once loading
    // ends gives back little that the next frames do not fault in again.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    setRunning(true);
    createSystems();
    PlatformSystem::instance()->setExpansionPresent(1);
    initSystems();
    Database::instance()->initialize();
    ServerServiceOptions server;
    server.commands = true;
    server.afterRules = [displayContext] {
        logPrint("Version %s\n\n", GameRules::instance()->Version.c_str());
        // Ends the program when no window can be opened.
        GraphicsSystem::instance()->initGL(displayContext);
    };
    server.beforeGame = [windowContext] {
        SystemInfo::instance()->init();
        if (!InputSystem::instance()->init(windowContext)) {
            setRunning(false);
            PlatformSystem::instance()->fatalError(
                "Input system failed to initialize!  See User/log.txt for more info.");
        }
        // Frame clock: the first frame measures only the time since here.
        uint32_t now = TimerSystem::instance()->getMilliseconds();
        frameClock().previousMs = now;
        frameClock().currentMs = now;
    };
    startServerServices(server);
    // Sounds loaded from here on get their buffers; no device leaves the game silent.
    if (SoundSystem* sound = SoundSystem::instance())
        sound->init(new OpenALDriver());
    ClientFrontEnd::create();
    ClientFrontEnd::instance()->registerCommands();
    GlobalStats::create();
    GlobalStats::init();
    GameClient::create();
    GameClient::instance()->hooks().saveRunningGame = [](bool) { saveRunningGame(); };
    connectClientSounds();
    GameServer::create();
    GameServer::instance()->registerCommands();
    connectMasterServerClient();
    registerTopLevelCommands();
    // The interface reads its menus last, so the lines they run at once find their commands.
    UISystem::create();
    UISystem::instance()->connectProgram();
    UISystem::instance()->registerCommands();
    maps::startUp();
    editors::startUp();
    console_panel::attach(*GraphicsSystem::instance());
    GraphicsSystem::instance()->showCursor();
    if (MoviePlayer* movies = MoviePlayer::instance()) {
        movies->registerCommands();
        ClientInputTakers& takers = ClientFrontEnd::instance()->inputTakers();
        takers.movieKey = [](int key, bool down, bool) {
            MoviePlayer* player = MoviePlayer::instance();
            return player && player->handleKeyPress(key, down);
        };
        takers.movieButton = [](int button, bool down, int, int) {
            MoviePlayer* player = MoviePlayer::instance();
            return player && player->handleButtonPress(button, down);
        };
        // The very last step: the splash images, then the intro movies.
        movies->startBranding();
    }
}

void initSystems()
{
    MemorySystem::registerCommands();
    FileSystem::instance()->mountArchives();
    DebugSystem::instance()->init();
    LogSystemBase::instance()->open();
    FileSystem::instance()->printDirectories();
    LocSystem::instance()->registerCommands();
    ClassInfoRegistry::instance()->registerCommands();
    EventSystem::instance()->init();
    CommandSystem::instance()->registerCommands();
    UserVarSystemBase::instance()->registerCommands();
    // The timer system has nothing to register.
    Profiler::instance()->registerVars();
    ColorSystem::registerCommands();
    NameGenerator::registerCommands();
    // The random streams have nothing to register.
    PlatformSystem::instance()->init();
    ResourceManager::instance()->init();
    // Released resources unload only over a limit; on a server this one
    // holds, and the client front end sets its own from m_maxThreshold.
    MemorySystem::setMemoryLimit(defaultMemoryLimitMegabytes);
    GraphicsSystem::instance()->registerCommands();
    registerModelProcessors();
    if (EffectSystem* effects = EffectSystem::instance()) {
        effects->registerProcessors();
        effects->attachToFrame(*GraphicsSystem::instance());
    }
    if (SoundSystem* sound = SoundSystem::instance())
        sound->registerProcessors();
    InputSystem::instance()->registerCommands();
    VirtualKeySystem::instance()->registerCommands();
    NetworkSystem::instance()->registerUserVars();
}

void saveRunningGame()
{
    GameRules* rules = GameRules::instance();
    if (!rules || !rules->UsesSaveGames)
        return;
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->saveGame(false);
    GameServer* server = GameServer::instance();
    if (!server || !server->isRunning())
        return;
    if (!server->saveGame(localPlayerName()))
        logWarning("The world was not saved\n");
}

bool hasSavedWorld(const String& name)
{
    const String fileName = worldFileName(name);
    FileSystem* files = FileSystem::instance();
    return !fileName.empty() && files && files->fileExists(fileName, DirWritableUser);
}

String localPlayerName()
{
    // The name the client joins with: the chosen one, else the fallback every character gets.
    String name = vars() ? vars()->getString("PlayerName") : String();
    return name.empty() ? String("Player") : name;
}

void shutDown(bool saveGame)
{
    if (saveGame)
        saveRunningGame();

    // The loader thread stops before anything it uses goes away.
    if (ResourceManager::instance())
        ResourceManager::instance()->stopLoaderThread();
    if (InputSystem::instance())
        InputSystem::instance()->shutdown();

    if (FileSystem::instance())
        FileSystem::instance()->printStats();
    MemorySystem::printStats();
    if (DebugSystem::instance())
        DebugSystem::instance()->printStats();
    if (UserVarSystemBase::instance())
        UserVarSystemBase::instance()->printStats();
    if (Profiler::instance())
        Profiler::instance()->printOverall();

    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        console_panel::detach(*graphics);
    editors::shutDown();
    maps::shutDown();
    if (UISystem* ui = UISystem::instance())
        ui->disconnectProgram();
    UISystem::destroy();
    disconnectClientSounds();
    GameServer::destroy();
    GlobalStats::destroy();
    ClientFrontEnd::destroy();
    GameClient::destroy();
    MasterServerClient::destroy();
    stopServerServices();
    NetworkSystem::destroyInstance();
    VirtualKeySystem::destroy();
    InputSystem::destroyInstance();
    Database::destroy();

    // A movie still playing lets go of its texture and sound stream first.
    MoviePlayer::destroy();
    if (GraphicsSystem::instance())
        GraphicsSystem::instance()->shutDown();
    // Effects hold handles to definitions and shaders: they go while the manager exists.
    EffectSystem::destroy();
    GraphicsSystem::destroyInstance();

    SystemInfo::destroyInstance();
    // The channels let go of their sounds, the resources delete their buffers, then the driver closes.
    if (SoundSystem* sound = SoundSystem::instance())
        sound->stopAllChannels();
    ResourceManager::destroy();
    SoundSystem::destroy();
    destroyModelProcessors();
    PackedDataObject::freePool();
    PlatformSystem::destroyInstance();
    Random::destroy();
    NameGenerator::destroy();
    ColorSystem::destroy();
    Profiler::destroy();
    TimerSystem::destroyInstance();
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
    EventSystem::destroy();
    ClassInfoRegistry::destroy();
    LocSystem::destroy();
    LogSystemBase::destroy();
    DebugSystem::destroy();
    FileSystem::destroy();
    MemorySystem::destroy();
}

int getFrameSleepMs()
{
    // A multiplayer server keeps the full rate in the background; otherwise
    // an inactive or minimised program rests.
    // A movie keeps the full rate too.
    GameServer* server = GameServer::instance();
    const bool serving = server && server->isNetworkStarted() && server->isMultiplayer();
    const MoviePlayer* movies = MoviePlayer::instance();
    const bool moviePlaying = movies && movies->isPlaying();
    SystemInfo* info = SystemInfo::instance();
    if (!serving && !moviePlaying && info && (!info->isActive() || info->isMinimized()))
        return 100;
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics ? graphics->getFrameWaitTime(frameClock().deltaMs) : 0;
}

void onFrameTimer()
{
    runFrame();
}

void runFrame()
{
    Profiler::instance()->beginFrame();
    FrameClock& clock = frameClock();
    clock.previousMs = clock.currentMs;
    clock.currentMs = TimerSystem::instance()->getMilliseconds();
    clock.deltaMs = TimerSystem::getTimeDifference(clock.previousMs, clock.currentMs);
    float elapsedSeconds = float(clock.deltaMs) / 1000.0f;

    TimerSystem::instance()->update();
    World::instance()->finishLevelLoads();
    if (!PlatformSystem::instance()->isActive())
        setRunning(false);
    GameServer* server = GameServer::instance();
    ClientFrontEnd* client = ClientFrontEnd::instance();
    // A paused single-player game adds no time to the server's tick budget.
    if (server)
        server->update(clock.deltaMs, client && client->isPaused());
    // The client's receive step runs the input system's per-frame update.
    InputSystem::instance()->update();
    if (client) {
        client->receive();
        client->update(elapsedSeconds);
    }
    if (MasterServerClient* master = MasterServerClient::instance())
        master->update(elapsedSeconds);
    if (server)
        server->runTicks(elapsedSeconds);
    if (client)
        client->render(elapsedSeconds);
    // While a movie or splash plays, the player runs the sound step and draws the frame itself.
    MoviePlayer* movies = MoviePlayer::instance();
    const bool moviePlaying = movies && movies->isPlaying();
    if (movies)
        movies->update(elapsedSeconds);
    if (!moviePlaying)
        if (SoundSystem* sound = SoundSystem::instance())
            sound->update();
    DebugSystem::instance()->update(elapsedSeconds);
    console_panel::update();
    // The client front end's render step ran in its update; the frame is drawn here.
    if (!moviePlaying)
        GraphicsSystem::instance()->drawFrame(elapsedSeconds);
    // The client's draw step ends by clearing this frame's presses.
    InputSystem::instance()->clearFrameState();
    if (server)
        server->endFrame();
    Profiler::instance()->endFrame();
    PlatformSystem::instance()->sleep(getFrameSleepMs());
}
