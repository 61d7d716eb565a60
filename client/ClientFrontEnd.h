#pragma once
// The client's half of the connection: it opens the client endpoint,
// connects to a server (the game server of this process through the local
// queue, or one over UDP), walks the join handshake, keeps the connection
// alive, sends the player's requests and input, and reads the server's
// packets into the client game (GameClient).
//
// Where its steps live: the life cycle, the handshake and the frame
// (ClientFrontEnd.cpp); the request queue and the client update
// (ClientFrontEndRequests.cpp); reading server packets, baselines and the
// shared handles (ClientFrontEndPackets.cpp).
//
// Trust: a server's packet is outside input. A "local" sender is only the
// in-process queue; lines from the server run only the commands a server may
// send; a message 3 with an impossible count or entity number is dropped
// from there with a log line, keeping the stored baselines.

#include <cstdint>
#include <functional>

#include "client/ClientInput.h"
#include "client/ServerRecords.h"
#include "foundation/CommandSystem.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "net/FragmentBuffer.h"
#include "net/NetworkSystem.h"
#include "rules/GameBase.h"

class EntityBase;
class EntityClient;
class PackedData;
class PackedDataObject;
class PlayerClient;
class PlayerCovenantClient;
class SkillTree;

enum class ConnectionState : int32_t {
    Idle = 0,
    Connecting = 1,
    Connected = 2,
    RequestingWorld = 3,
    Joining = 4,
    Entering = 5,
    InGame = 6,
};

// A reliable request for the server, numbered by the first client update that carries it.
struct ClientSavedCommand {
    String command;
    int32_t sequence = 0;
};

// A stored delta object of the server's, by object type and index (-1 for the single objects).
struct StoredBaseline {
    NetworkObjectType type = NetworkObjectType::Entity;
    int32_t index = -1;
    PackedDataObject* object = nullptr;
};

// A server the player may join: found by a local query or listed by the master server.
struct AvailableServer {
    // Joined first: the replying sender, or the address the listed server stated.
    NetworkAddress address{};
    // The replying sender, or the address the master server saw.
    NetworkAddress alternateAddress{};
    String listText;
    // -1 for a server found on the local network.
    int32_t masterServerId = -1;
};

// A handle the server announced: its file name and the resource it names here.
struct ClientHandleMap {
    ResourceHandle handle;
    String name;
};

// A sound of a server update, played once the update's lines have named its handle.
struct ClientHeardSound {
    int32_t handleIndex = -1;
    int32_t owner = -1;
    Position place;
    float minDistance = 0.0f;
};

class ClientFrontEnd {
public:
    static constexpr int clientPort = 26503;
    static constexpr int serverPort = 26504;
    static constexpr float keepAliveSeconds = 10.0f;
    static constexpr float serverTimeoutSeconds = 60.0f;
    static constexpr float joinTimeoutSeconds = 90.0f;
    static constexpr float firstRetrySeconds = 5.0f;
    static constexpr float nextRetrySeconds = 4.0f;
    static constexpr int maxHandles = 65536;
    static constexpr int maxServerPlayers = 64;
    static constexpr int maxServerCommands = 1024;
    // The longest request line a server runs.
    static constexpr int maxRequestLength = 1024;
    // Replies beyond this many list entries are dropped.
    static constexpr int maxServerListEntries = 256;
    // A server name longer than this is cut in the list.
    static constexpr int maxServerNameLength = 32;
    // The local query is padded to this many bytes: a server answers a
    // stranger with no more bytes than it was sent.
    static constexpr int infoQueryBytes = 96;

    static void create();
    static void destroy();
    static ClientFrontEnd* instance() { return instance_; }

    ClientFrontEnd();
    ~ClientFrontEnd();
    ClientFrontEnd(const ClientFrontEnd&) = delete;
    ClientFrontEnd& operator=(const ClientFrontEnd&) = delete;

    void registerCommands();

    // ---- Life cycle and the handshake (ClientFrontEnd.cpp)
    // False (with a message and the main menu) when the endpoint cannot be opened.
    bool startClient(bool multiplayer);
    void startGame(bool multiplayer, bool joinChosenServer);
    void joinLocalServer();
    void sendConnectRequest(const NetworkAddress& address, bool interactive);
    void requestWorld();
    void sendJoinRequest(const NetworkAddress& address);
    void handleJoinReply(PackedData& packet, const NetworkAddress& sender);
    void readWorldInfo(PackedData& packet);
    void handleGameStart(PackedData& packet);
    void readNewWorld(PackedData& packet);
    void leaveGame(bool notifyServer);
    void disconnect(bool notifyServer, bool showMessage);
    void disconnectWithMessage(const String& text);
    void showNetworkMessage(const String& text);
    void releasePlayer();
    void cancelWaitingForServer();
    void setConnectionState(ConnectionState state);
    void sendConnectionMessage(int type);
    void updateConnection(float seconds);
    // The connect attempt after a silent one: the cycle of a listed internet
    // server, else the request again (ClientFrontEndServers.cpp).
    void retryConnect(int retryCount);

    // ---- Server lists and joining (ClientFrontEndServers.cpp)
    void registerServerCommands();
    void queryLocalServers();
    void readServerInfoReply(PackedData& packet, const NetworkAddress& sender);
    void addAvailableServer(const NetworkAddress& address, const NetworkAddress& alternateAddress, const String& name,
                            int players, int maxPlayers, bool passwordSet, int masterServerId, int hostLevel);
    void sendConnectRequestToPorts(const NetworkAddress& address, bool interactive);
    void clearServerList() { serverList.clear(); }
    const Array<AvailableServer>& getServerList() const { return serverList; }
    NetworkAddress findServerAlternateAddress(const NetworkAddress& address) const;
    NetworkAddress findServerEntry(const NetworkAddress& address) const;
    int getServerMasterId(const NetworkAddress& address) const;
    // The listed server answering at the address or its alternate; null when none.
    const AvailableServer* findListedServer(const NetworkAddress& address) const;
    // Opens the endpoint for a network game unless it is open so; false when it cannot be.
    bool openNetworkEndpoint();
    // Joins the entry of ServerSelectedIndex; false when there is none or the endpoint failed.
    bool joinSelectedServer();
    // Joins ServerIPAddress (with an optional ":port") on the server port.
    bool joinServerByAddressText();
    // The join a menu asked for: connect, and on the join reply straight on to the world.
    void joinServerAt(const NetworkAddress& address);
    // Reads "a.b.c.d" or "a.b.c.d:port"; false for anything else.
    static bool parseServerAddress(const String& text, NetworkAddress& address);

    // ---- The character between games (ClientFrontEnd.cpp)
    // Makes the local player's replica before the connect: a saved character
    // when loadExisting is set or the rules keep characters, else a new one.
    bool loadGame(bool loadExisting);
    // Saves what belongs to the character; nothing without a player.
    void saveGame(bool exportText);
    // The name the local player joins and saves under: the chosen one, else the fallback.
    static String getLocalPlayerName();

    // ---- The character screens' fake player (ClientFrontEndCharacters.cpp)
    // Only while no player exists; it is the front end's player until deleted.
    void buildFakePlayer();
    void setFakePlayerClass(const String& className);
    void setFakePlayerClassIndex(int index);
    void deleteFakePlayer();
    // The tree of the class picked on the "PickSkillTree" menu; null without one.
    SkillTree* getPickedSkillTree() const;
    void registerCharacterCommands();

    // ---- The frame
    void receive();
    void update(float seconds);
    void render(float seconds);
    bool isPaused() const;
    void pauseAuto();
    void unpauseAuto();

    // ---- Requests and the client update (ClientFrontEndRequests.cpp)
    void queueCommand(const String& line);
    void dropAcknowledgedCommands(int32_t ack);
    void writeCommands(PackedData& packet) const;
    void resetSendTimer();
    void sendUpdate(float seconds);
    void sendPacket(const NetworkAddress& address, PackedData& packet);

    // ---- Reading server packets (ClientFrontEndPackets.cpp)
    void receivePackets();
    void handlePacket(const NetworkAddress& sender, PackedData& packet);
    bool isMessageAllowed(int type, const NetworkAddress& sender) const;
    void readServerUpdate(PackedData& packet, const NetworkAddress& sender);
    void readServerLobbyUpdate(PackedData& packet);
    // Reads the line block and runs its lines (a broken block runs none).
    void runServerCommands(PackedData& packet);
    void readClientData(PackedData& packet);
    void readHandles(PackedData& packet);
    const PackedDataObject* findBaseline(NetworkObjectType type, int index) const;
    void storeBaseline(PackedDataObject* object, NetworkObjectType type, int index);
    // Stores object as the baseline of (type, index) and hands back the one it
    // replaces, nullptr when none, for the caller to delete or to read into again.
    PackedDataObject* replaceBaseline(PackedDataObject* object, NetworkObjectType type, int index);
    void removeBaseline(NetworkObjectType type, int index);
    void deleteBaselines();
    int getStoredBaselineCount() const { return int(baselines.size()); }
    // The shared handle command "hnd index name".
    bool setHandle(int index, const String& name);
    const String& getHandleName(int index) const;

    // ---- Input, click routing and picking (ClientFrontEndInput.cpp, ClientFrontEndPicking.cpp)
    using MouseHook = bool (*)(int button, bool down, int x, int y);
    using KeyHook = bool (*)(int key, bool down, bool repeat);
    void registerInputCommands();
    void onKeyPress(int key, bool down, bool repeat);
    void onButtonPress(int button, bool down, int x, int y);
    void onMouseWheel(bool up);
    void setMouseHandler(MouseHook hook) { mouseHook = hook; }
    void clearMouseHandler() { mouseHook = nullptr; }
    MouseHook getMouseHandler() const { return mouseHook; }
    void setKeyHandler(KeyHook hook) { keyHook = hook; }
    // Clears only when hook is the installed one.
    void clearKeyHandler(KeyHook hook);
    bool hasKeyHandler() const { return keyHook != nullptr; }
    ClientInputTakers& inputTakers() { return takers; }
    bool isKeyDown(const String& name, bool pressedThisFrame) const;
    bool isBindingDown(int code, bool pressedThisFrame) const;
    // World and the 640 by 480 UI space.
    Vector2 worldToScreen(const Position& position, bool useZoom, bool raw) const;
    Vector2 worldToScreenWithHeight(const Position3& position, bool useZoom) const;
    Vector2 screenToWorldOffset(float x, float y, bool useZoom, bool raw) const;
    Position screenToWorldAt(float x, float y, const Position& base, bool crossLevels, bool useZoom, bool raw) const;
    Position screenToWorld(float x, float y, bool crossLevels, bool raw) const;
    // How much the flat camera shortens ground distances along the screen's vertical.
    static float getVerticalRatio();
    // The entity under a point of the UI space; null when none.
    EntityClient* pickEntity(int x, int y, const EntityClient* ignoreEntity, bool allowDead) const;
    // The UI-space box: first is (smallest x, largest y), second (largest x, smallest y).
    void getEntityScreenBox(const EntityClient* entity, Vector2& first, Vector2& second) const;
    void updateHoverEntity();
    // 0 when it cannot be seen, 0.75 for things on the ground, else 1.
    static float getPickWeight(const EntityClient& entity);
    EntityClient* getHoverEntity() const;
    // The player's place while active, else an invalid place of level -1.
    Position getPlayerPosition() const;

    // ---- Queries
    bool isActive() const { return active; }
    bool isInGame() const;
    bool isMultiplayer() const;
    ConnectionState getConnectionState() const { return connectionState; }
    int getPlayerEntnum() const { return playerState.entityNumber; }
    PlayerCovenantClient* getPlayerCovenant() const { return playerCovenant; }
    // The local player's replica while a game runs, else null.
    PlayerClient* getPlayer() const { return player; }
    // The replica of the player's selected target, else of its last target; null when none.
    EntityClient* getSelectedEntity() const;
    const PlayerStateRecord& getPlayerState() const { return playerState; }
    int getCurrentLevel() const { return currentLevel; }
    uint32_t getConnectionValue() const { return connectionValue; }
    const NetworkAddress& getServerAddress() const { return serverAddress; }
    void setServerAddress(const NetworkAddress& address) { serverAddress = address; }
    const NetworkSocket& getSocket() const { return socket; }
    int32_t getLastServerFrame() const { return lastServerFrame; }
    int32_t getLastCommandFrame() const { return lastCommandFrame; }
    int32_t getLastAckedPacket() const { return lastAckedPacket; }
    int32_t getPacketNumber() const { return packetNumber; }
    const LinkedList<ClientSavedCommand>& getCommandQueue() const { return commandQueue; }
    float getSendTimer() const { return sendTimer; }
    float getServerTimeout() const { return serverTimeout; }
    float getRetryTimer() const { return retryTimer; }
    int getRetryCount() const { return retryCount; }
    bool areRetriesOff() const { return retriesOff; }
    // The server's player list by slot. Slots keep their places when a
    // player leaves, so a list has holes (entity number -1): walk every slot.
    int getNumServerPlayers() const;
    int getServerPlayerSlotCount() const { return serverPlayerEntnums.count(); }
    int getServerPlayerEntnum(int slot) const;
    String getServerPlayerName(int slot) const;
    // The display name of the level the slot's player stands on; empty when none.
    String getServerPlayerLocation(int slot) const;
    int getServerPlayerLevel(int slot) const;
    // Where the server last placed the slot's player; level -1 when unknown.
    Position getServerPlayerPosition(int slot) const;
    int getServerPlayerHealth(int slot) const;
    int getServerPlayerMaxHealth(int slot) const;
    String getServerPlayerNameByEntnum(int entityNumber) const;
    // The slot of the entity's player; -1 outside a network game or for none.
    int findServerPlayer(const EntityBase* entity) const;
    bool isServerPlayer(const EntityBase* entity) const { return findServerPlayer(entity) != -1; }
    // Hover and menu texts of the player list.
    void appendServerPlayerInfo(const EntityClient* entity, bool withName, bool withLevel, String& text) const;
    void appendServerPlayerList(String& text) const;
    void appendServerPlayers(String& text) const;
    // A new reference to an announced handle; an empty handle outside the map.
    ResourceHandle getHandle(int index) const;
    const String& getWorldName() const { return worldName; }
    const String& getLastNetworkMessage() const { return lastNetworkMessage; }
    // Server messages 3 dropped as broken, for the tests and the log.
    int getRefusedUpdates() const { return refusedUpdates; }

private:
    void writeConnectRequest(PackedData& packet);
    void setUpWorld(const WorldBlockRecord& block);
    // False (and a log line) when the rest of the message must be dropped.
    bool refuseUpdate(PackedData& packet, const char* what);
    // Reads the update's player state and sounds on a copy, applying nothing.
    bool checkPlayerStateAndSounds(PackedData& probe);
    // A server's reliable line with its number.
    struct ServerLine {
        int32_t number = 0;
        String text;
    };
    // An update's line block: its first `count` lines, the rest kept from
    // earlier blocks so that their texts' storage serves the next ones.
    struct ServerLines {
        Array<ServerLine> lines;
        int count = 0;
    };
    // The line block, read whole without running anything; false when broken.
    bool readServerLines(PackedData& packet, ServerLines& lines);
    // Runs each line newer than the last one run.
    void runServerLines(const ServerLines& block);
    // The player list as the last taken update left it, kept while a new one is read.
    struct ServerPlayerList {
        String worldName;
        Array<int32_t> entnums;
        Array<String> names;
        Array<Position> positions;
        Array<int32_t> health;
        Array<int32_t> maxHealth;
        Array<int32_t> levels;
        Array<int32_t> tree1;
        Array<int32_t> tree2;
    };
    // Copies the player list into the kept one, whose storage serves every update.
    void savePlayerList();
    void restorePlayerList(const ServerPlayerList& list);
    ServerPlayerList keptPlayers;
    // The copy of a server update its game part is first read on, kept so that
    // its bytes' storage serves every update.
    PackedData updateProbe;
    // The client's own update is built here: its bytes and the input record's
    // storage (the baseline it replaces) serve again every frame.
    PackedData outgoing;
    // Each packet is received into this kept stream, and a checked one's body
    // is made in the other: their storage serves every packet.
    PackedData received;
    PackedData checkedBody;
    void applyMemoryThreshold();
    // The running game is saved through the program's save step before the player goes.
    void saveBeforeLeaving();
    int countGatedLevels() const;

    static ClientFrontEnd* instance_;

    Array<ClientHandleMap> handleMap;
    Array<ClientHeardSound> heardSounds;
    void playHeardSounds();
    bool active = false;
    bool playRequested = false;
    int32_t currentLevel = -1;
    LinkedList<ClientSavedCommand> commandQueue;
    NetworkSocket socket;
    NetworkAddress serverAddress{};
    NetworkAddress broadcastAddress{};
    // The local player's replica (owned) and what the front end keeps of its state.
    PlayerClient* player = nullptr;
    // Player covenant: the local player's covenant replica (owned) while the rules use covenants.
    PlayerCovenantClient* playerCovenant = nullptr;
    PlayerStateRecord playerState;
    // The record a probe of the player's state reads into, kept for its storage.
    PlayerStateRecord checkedPlayerState;
    UserVarHandle pausedAutoVar;
    UserVarHandle pausedVar;
    UserVarHandle pauseWhenInactiveVar;
    bool clientStarted = false;
    bool interactive = false;
    int32_t lastServerFrame = -1;
    int32_t lastCommandFrame = -1;
    int32_t lastAckedPacket = -1;
    int32_t packetNumber = 0;
    // Newest first; at most one per (type, index).
    LinkedList<StoredBaseline> baselines;
    ConnectionState connectionState = ConnectionState::Idle;
    float retryTimer = firstRetrySeconds;
    bool retriesOff = true;
    int32_t retryCount = 0;
    float keepAliveTimer = keepAliveSeconds;
    float serverTimeout = serverTimeoutSeconds;
    bool multiplayer = false;
    String worldName;
    Array<int32_t> serverPlayerEntnums;
    Array<String> serverPlayerNames;
    Array<Position> serverPlayerPositions;
    Array<int32_t> serverPlayerHealth;
    Array<int32_t> serverPlayerMaxHealth;
    Array<int32_t> serverPlayerLevels;
    Array<int32_t> serverPlayerTree1;
    Array<int32_t> serverPlayerTree2;
    // Bound for the debug texts of the frame; showEntnums is only created.
    UserVarHandle showEntnumsVar;
    UserVarHandle showPlayerPositionVar;
    UserVarHandle showMousePositionVar;
    // The memory limit in megabytes, applied at registration and on change.
    UserVarHandle maxThresholdVar;
    UserVarHandle sendFrameRateVar;
    UserVarHandle recvDataRateVar;
    UserVarHandle lowBandwidthVar;
    float sendTimer = 0.0f;
    uint32_t connectionValue = 0;
    Array<AvailableServer> serverList;
    // The server's last challenge, sent back in every Connect to it.
    uint32_t connectCookie = 0;
    FragmentBuffer fragments;
    // The world values last set up, so that an unchanged world is not built again.
    int32_t worldSizeId = -1;
    uint32_t worldSeed = 0;
    String lastNetworkMessage;
    int refusedUpdates = 0;
    // Commands a server's line may run on this client.
    CommandAllowList serverLines;
    // The last line block read, and the name and words of the line being
    // run: kept, as a line block comes with nearly every update.
    ServerLines receivedLines;
    String serverLineName;
    Array<String> serverLineArgs;
    // Set while the kept lines run: a handler that made the client read
    // another block would find them in use.
    bool runningServerLines = false;
    // Input routing: the hooks the player's target modes, the world map and the editor install.
    MouseHook mouseHook = nullptr;
    KeyHook keyHook = nullptr;
    ClientInputTakers takers;
    SafePtr<EntityClient> hoverEntity;
};
