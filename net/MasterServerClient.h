#pragma once
// The program's link to a master server: it logs in to the master server of
// the chosen zone, keeps the zone list (zones.cfg), lists this machine's game
// server while an internet game is hosted, fetches lists of servers (or
// searches one by name) for the client front end, and passes a client's wish
// to connect to a listed server on, so that the server can answer through
// the client's address translation.
//
// It stands beside the network system and knows neither the client, the
// game server nor the menus: the program gives it a table of hooks to them.
//
// Trust: on its own socket only packets from the resolved master-server
// address are read; a refusal must carry the nonce of the last Login and a
// reply the kept login id; every count and string is checked against what is
// left of the packet. Zone names and hosts are cleaned before they reach
// zones.cfg, and zones.cfg may set only the zone values when it is read.

#include <cstdint>
#include <functional>

#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "net/NetworkSystem.h"

enum class MasterServerState : int32_t { Idle = 0, LoggingIn = 1, LoggedIn = 2, Refused = 3 };

// The first four bits of every master-server message.
enum class MasterServerMessage : uint8_t {
    Login = 0,
    LoginReply = 1,
    ServerState = 2,
    ReloginRequest = 3,
    ServerListRequest = 4,
    ServerList = 5,
    StopListing = 6,
    Logout = 7,
    ZoneChange = 8,
    ZoneChangeReply = 9,
    SearchServer = 10,
    ConnectRequest = 11,
};

// A server of a ServerList as read, before it goes to the client's list.
struct ListedServer {
    NetworkAddress seenAddress{};
    bool ownAddressGiven = false;
    NetworkAddress ownAddress{};
    String name;
    int32_t clients = 0;
    int32_t maxClients = 0;
    bool passwordSet = false;
    int32_t serverId = -1;
    int32_t worldValue = -1;
};

// What the master-server client asks of the rest of the program. Every hook may be empty.
struct MasterServerHooks {
    // The local player's level; false when there is no player.
    std::function<bool(int& level)> playerLevel;
    std::function<void(const String& menu)> popMenu;
    std::function<void(const String& menu)> pushPopMenu;
    std::function<bool(const String& menu)> isMenuVisible;
    std::function<void(const String& text)> showMessage;
    std::function<void()> clearServerList;
    std::function<void(const ListedServer& server)> addServer;
    // The game server: its socket (null when not started), whether it runs a
    // world, the difficulty of level 0, clients and maximum, password set.
    std::function<const NetworkSocket*()> gameServerSocket;
    std::function<int()> worldValue;
    std::function<int()> serverClients;
    std::function<int()> serverMaxClients;
    std::function<bool()> serverPasswordSet;
    std::function<void(const NetworkAddress& client)> sendConnectInvite;
    // The client front end's socket, for the introduction request.
    std::function<const NetworkSocket*()> clientSocket;
};

class MasterServerClient {
public:
    static constexpr float resendSeconds = 5.0f;
    static constexpr float giveUpSeconds = 30.0f;
    static constexpr float listCoolDownSeconds = 5.0f;
    static constexpr float searchCoolDownSeconds = 10.0f;
    static constexpr float listingRefreshSeconds = 120.0f;
    static constexpr int maxFullResends = 2;
    // Caps on what a reply may make this side keep.
    static constexpr int maxZones = 64;
    static constexpr int maxListedServers = 256;
    static constexpr int maxNameLength = 32;
    static constexpr int maxPayloadBytes = 60000;
    // The host of the zone used when no zone list was ever received. It names
    // no real service: a player or a test points "zone0ServerName" elsewhere.
    static constexpr const char* defaultMasterServerHost = "127.0.0.1";

    static void create();
    static void destroy();
    static MasterServerClient* instance() { return instance_; }

    MasterServerClient();
    ~MasterServerClient();
    MasterServerClient(const MasterServerClient&) = delete;
    MasterServerClient& operator=(const MasterServerClient&) = delete;

    MasterServerHooks& hooks() { return hooks_; }
    // Commands, the zone variable and the info procedure; then the zone list.
    void registerCommands();

    // ---- The frame
    void update(float seconds);
    void receiveMessages();
    // One packet from the master-server socket (the sender is checked here).
    void handleMessage(PackedData& packet, const NetworkAddress& sender);

    // ---- Login and requests
    void login(bool resend, bool quiet);
    void logout();
    void sendServerListRequest(bool resend);
    void sendSearch(bool resend);
    void sendZoneChange(bool resend);
    void sendServerState();
    void sendStopListing();
    void sendConnectRequest(const NetworkAddress& address, int serverId);
    void startServerListing();
    void stopServerListing();
    void onServerFull();
    void updateServerWorld();
    // Game messages 17 and 19 that the game server (or the client) received;
    // they count only when they come from the master server.
    void handleConnectRelay(PackedData& packet, const NetworkAddress& sender);
    void handleReloginMessage(PackedData& packet, const NetworkAddress& sender);

    // ---- Commands
    void onLoginCommand();
    void onCancelWaitingCommand();

    // ---- Queries
    bool canRequestServerList() const;
    bool canSearchServer() const;
    bool isLoggedIn() const { return state == MasterServerState::LoggedIn && loginId != -1; }
    bool hasNoServersFound() const { return noServersFound; }
    MasterServerState getState() const { return state; }
    int getLoginId() const { return loginId; }
    int getPendingRequest() const { return pendingRequest; }
    bool isListed() const { return listed; }
    const String& getMessage() const { return message; }
    String getZoneName() const;
    int getZoneCount() const { return int(zoneNames.size()); }
    const String& getZoneHost(int index) const { return zoneHosts[size_t(index)]; }
    const String& getZoneNameAt(int index) const { return zoneNames[size_t(index)]; }
    const NetworkAddress& getMasterServerAddress() const { return masterServerAddress; }
    int getListedWorldValue() const;
    // The local player's level, else ParsedCharacterLevel.
    static int getCharacterLevel();

    // ---- Zones and zones.cfg
    void loadZones();
    void saveZones();
    // The text zones.cfg holds for the zone list.
    String buildZonesText() const;
    // Takes only the zone values out of a zones.cfg text.
    void parseZonesText(const String& text);

    // ---- The payload transform (both ends use the same pair)
    // Appends the payload to the message: its byte count in 16 bits, then its bytes.
    static void encodePayload(PackedData& message, const PackedData& payload);
    // The rest of the message as a fresh stream; false when it is cut short or too long.
    static bool decodePayload(PackedData& message, PackedData& payload);
    // Text from a peer for names and hosts: printable, no quotes, codes or substitutions.
    static String cleanName(const String& text);

private:
    void send(const NetworkSocket& from, PackedData& packet);
    void sendFromOwnSocket(PackedData& packet);
    bool openSocket();
    void resolveServerAddress();
    void handleLoginReply(PackedData& packet);
    void handleRelogin(int32_t id);
    void handleServerList(PackedData& packet);
    void handleZoneChangeReply(PackedData& packet);
    void showReplyError(int code);
    void updateTimers(float seconds);
    void startRequest(int type, bool resend);
    int zoneSetting();
    bool isZoneIndexChanged();
    bool isZoneServerChanged();
    void popMenu(const char* name);
    void pushPopMenu(const char* name);

    static MasterServerClient* instance_;

    MasterServerHooks hooks_;
    NetworkSocket socket;
    NetworkAddress masterServerAddress{};
    bool socketOpened = false;
    bool quiet = false;
    int32_t loginId = -1;
    uint32_t loginNonce = 0;
    MasterServerState state = MasterServerState::Idle;
    int pendingRequest = -1;
    float resendTimer = 0.0f;
    float giveUpTimer = 0.0f;
    String message;
    float listCoolDown = 0.0f;
    float searchCoolDown = 0.0f;
    bool listed = false;
    int fullResends = 0;
    float listingRefreshTimer = 0.0f;
    int lastWorldValueSent = -1;
    int requestToRepeat = -1;
    int lastRequest = -1;
    int zoneListVersion = 0;
    Array<String> zoneNames;
    Array<String> zoneHosts;
    UserVarHandle zoneVar;
    int lastLoginZone = -1;
    bool noServersFound = false;
};
