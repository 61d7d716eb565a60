/*
 * Keeps a session with the master server of the chosen zone and trades server lists, searches,
 * zone changes and host listings with it. A login picks the zone's address and sends a Login. The
 * reply stores the login id and perhaps a new zone table, then repeats a request that was waiting.
 * One request at a time sits in pendingRequest, and update() resends it or gives it up before it
 * reads new packets. Most later messages need a login first, and hosting and connecting messages
 * leave through the game's own sockets, which the hooks supply.
 */
#include "net/MasterServerClient.h"

#include <cstdio>
#include <string_view>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "platform/PlatformSystem.h"

MasterServerClient* MasterServerClient::instance_ = nullptr;

namespace {

NetworkSystem* network()
{
    return NetworkSystem::instance();
}
UserVarSystemBase* vars()
{
    return UserVarSystemBase::instance();
}

constexpr const char* zonesFileName = "zones.cfg";
// The bytes the encode step puts in a Login by itself.
constexpr uint32_t loginBlockMark = 0x514d4c42u;

// These values are kept in pendingRequest, lastRequest and requestToRepeat, where -1 means none.
// RequestServerState is used only to repeat a listing after a login; it is not resent on a timer.
enum RequestType : int {
    RequestLogin = 0,
    RequestServerState = 2,
    RequestServerList = 4,
    RequestZoneChange = 8,
    RequestSearch = 10,
};

// The type takes only 4 bits, so it must stay below 16 and the fields after it do not start on a
// byte boundary. handleMessage reads the same 4 bits back.
PackedData startMessage(MasterServerMessage type)
{
    PackedData message;
    message.setBitPacked(true);
    message.writeUInt(uint32_t(type), 4);
    return message;
}

// The payload is built on its own, because encodePayload must know its size before it can write it
// into the message.
PackedData startPayload()
{
    PackedData payload;
    payload.setBitPacked(true);
    return payload;
}

// "host" or "host:port"; the master server's port unless one is given.
bool splitHost(const String& text, String& host, int& port)
{
    // Both results are filled in before the checks, so a refused port still leaves the host text
    // and the default port behind; callers must look at the return value.
    host = text;
    port = NetworkPort::masterServer;
    const size_t colon = std::string_view(text).find(':');
    if (colon == String::npos)
        return true;
    host = text.substr(0, colon);
    const String digits = text.substr(colon + 1);
    // Five digits at most keep the sum below from overflowing: the largest value it can reach is
    // 99999, which the range check then refuses.
    if (digits.empty() || digits.size() > 5)
        return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        // For "host:8080" the value grows 8, 80, 808, 8080.
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

void commandLogin(const Array<String>&)
{
    if (MasterServerClient* client = MasterServerClient::instance())
        client->onLoginCommand();
}

void commandCancelWaiting(const Array<String>&)
{
    if (MasterServerClient* client = MasterServerClient::instance())
        client->onCancelWaitingCommand();
}

void commandGetInternetServers(const Array<String>&)
{
    if (MasterServerClient* client = MasterServerClient::instance())
        client->sendServerListRequest(false);
}

void commandSearchForServer(const Array<String>&)
{
    if (MasterServerClient* client = MasterServerClient::instance())
        client->sendSearch(false);
}

// Offers each zone as a choice whose value is its index as text, the same number the "zone"
// variable holds. The list stays empty while there is no client.
void listZones(Array<Info>& list)
{
    MasterServerClient* client = MasterServerClient::instance();
    for (int i = 0; client && i < client->getZoneCount(); ++i) {
        Info info;
        info.text = "$$" + client->getZoneNameAt(i) + "$$";
        info.value = formatString("%d", i);
        list.push_back(info);
    }
}

}  // namespace

// A second call keeps the existing client, so its session is not lost.
void MasterServerClient::create()
{
    if (!instance_)
        instance_ = new MasterServerClient();
}

// The destructor runs while instance_ is still set; it is cleared afterwards so that the commands,
// which test it, do nothing from then on.
void MasterServerClient::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

MasterServerClient::MasterServerClient() = default;

MasterServerClient::~MasterServerClient()
{
    // The logout has to go out before the socket is closed, since it is sent through that socket.
    if (isLoggedIn())
        logout();
    if (NetworkSystem* net = network())
        net->closeSocket(socket, false);
}

void MasterServerClient::registerCommands()
{
    if (CommandSystem* commands = CommandSystem::instance()) {
        commands->addCommand("MasterServerLogin", commandLogin, "", "", "Logins into the master server", true, 0);
        commands->addCommand("cancelWaitingForMasterServer", commandCancelWaiting, "", "",
                             "Cancels waiting for the master server to respond", true, 0);
        commands->addCommand("getInternetServers", commandGetInternetServers, "", "",
                             "Gets some internet servers from master server", true, 0);
        commands->addCommand("searchForServer", commandSearchForServer, "", "",
                             "Searches for a named server from master server", true, 0);
        commands->addInfoProc("getAvailableZones", listZones);
    }
    zoneVar.bind("zone", "0");
    // This must run before the first login: it leaves at least one zone in the lists, and
    // resolveServerAddress indexes zoneHosts without checking for an empty list.
    loadZones();
}

// ---------------------------------------------------------------- the payload transform

void MasterServerClient::encodePayload(PackedData& message, const PackedData& payload)
{
    // Writes a 16-bit byte count and then the bytes, so a payload of 3 bytes takes 16 + 24 = 40
    // bits. The count field limits a payload to 65535 bytes.
    const int bytes = payload.size();
    message.writeUInt(uint32_t(bytes), 16);
    for (int i = 0; i < bytes; ++i)
        message.writeUInt(payload.getData()[i], 8);
}

bool MasterServerClient::decodePayload(PackedData& message, PackedData& payload)
{
    payload.clear();
    payload.setBitPacked(true);
    const int bytes = int(message.readUInt(16));
    // The size is checked before memory is taken for it. With 80 bits left, a count of 10 passes
    // and 11 is refused because it needs 88. The read error is set as well, so the caller's packet
    // also shows the failure.
    if (message.hasReadError() || bytes > maxPayloadBytes || bytes * 8 > message.getBitsLeft()) {
        message.setReadError();
        return false;
    }
    Array<uint8_t> data(size_t(bytes), 0);
    for (int i = 0; i < bytes; ++i)
        data[size_t(i)] = uint8_t(message.readUInt(8));
    if (message.hasReadError())
        return false;
    if (bytes > 0)
        payload.writeBytes(data.data(), bytes);
    // Writing moved the position to the end; callers expect to read from the first bit. An empty
    // payload still counts as decoded, and the caller finds out at its first read.
    payload.rewind();
    payload.setBitPacked(true);
    return true;
}

// Makes a name fit to show and to store: printable ASCII only, without the pairs that mark text
// keys, and no longer than maxNameLength. Cleaning a cleaned name changes nothing, so
// buildZonesText may do it again.
String MasterServerClient::cleanName(const String& text)
{
    String kept;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Quotes would end the quoted value of zones.cfg, '^' starts a text code.
        if (c < 32 || c > 126 || c == '"' || c == '\\' || c == '^')
            continue;
        kept.push_back(ch);
    }
    // The search starts over after each removal, because taking out one pair can join the halves
    // of another: "$##$" becomes "$$", which the next round removes.
    for (;;) {
        int at = kept.find("$$");
        if (at < 0)
            at = kept.find("##");
        if (at < 0)
            break;
        kept.erase(at, 2);
    }
    // The cut comes last, since dropping characters from the end cannot form a new pair.
    if (kept.size() > size_t(maxNameLength))
        kept.resize(size_t(maxNameLength));
    return kept;
}

// ---------------------------------------------------------------- zones

void MasterServerClient::loadZones()
{
    // Fills the zone lists from the user's file. parseZonesText only appends, so the old lists
    // have to be emptied first.
    zoneNames.clear();
    zoneHosts.clear();
    zoneListVersion = 0;
    FileSystem* files = FileSystem::instance();
    char* buffer = nullptr;
    int length = 0;
    if (files && files->fileExists(zonesFileName, DirWritableUser))
        files->readWholeFile(zonesFileName, buffer, length, DirWritableUser);
    if (buffer && length > 0)
        parseZonesText(String(buffer, size_t(length)));
    // The buffer from readWholeFile belongs to this method. It is still null when no file was
    // read, and deleting null is harmless.
    delete[] buffer;
    // Reached when the file is missing, empty or gives no usable count. The version goes back to 0
    // with it, so the next login does not report the version of a list that was not loaded.
    if (zoneNames.empty()) {
        zoneListVersion = 0;
        zoneNames.push_back("Zone_Default");
        zoneHosts.push_back(defaultMasterServerHost);
    }
}

void MasterServerClient::parseZonesText(const String& text)
{
    // Only these values are taken; any other line of the file is ignored.
    int count = 0;
    int version = 0;
    Array<String> names;
    Array<String> hosts;
    // Both lists get their full size at once, so the lines of the file may come in any order and
    // the count may follow the names.
    names.resize(size_t(maxZones));
    hosts.resize(size_t(maxZones));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::string_view(text).find('\n', start);
        if (end == String::npos)
            end = text.size();
        String line = text.substr(start, end - start);
        start = end + 1;
        // A carriage return or trailing space would hide the closing quote from the test below.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const size_t space = std::string_view(line).find(' ');
        if (space == String::npos)
            continue;
        const String key = line.substr(0, space);
        String value = line.substr(space + 1);
        // The size test keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        int index = -1;
        char kind[16] = {};
        if (key == "zoneListVersion") {
            version = value.toInt();
        } else if (key == "zonesNum") {
            // For the key zone3ServerName this reads index 3 and kind "ServerName". The width of
            // 15 leaves room for the terminator in kind, and both fields must be found.
            count = value.toInt();
        } else if (std::sscanf(key.c_str(), "zone%d%15s", &index, kind) == 2 && index >= 0 && index < maxZones) {
            if (String(kind) == "Name")
                names[size_t(index)] = cleanName(value);
            else if (String(kind) == "ServerName")
                hosts[size_t(index)] = cleanName(value);
        }
    }
    // A count out of range drops the whole list rather than part of it; loadZones then falls back
    // to the default zone.
    if (count < 0 || count > maxZones)
        count = 0;
    zoneListVersion = version;
    // A zone that is counted but has no lines of its own is still added, with an empty name and
    // host, so both lists keep the same length and index.
    for (int i = 0; i < count; ++i) {
        zoneNames.push_back(names[size_t(i)]);
        zoneHosts.push_back(hosts[size_t(i)]);
    }
}

// Writes the form that parseZonesText reads. The names are cleaned again so that no quote or line
// break can end a value early.
String MasterServerClient::buildZonesText() const
{
    String text = formatString("zoneListVersion %d\n", zoneListVersion);
    text += formatString("zonesNum %d\n", int(zoneNames.size()));
    for (size_t i = 0; i < zoneNames.size(); ++i) {
        text += formatString("zone%dName \"%s\"\n", int(i), cleanName(zoneNames[i]).c_str());
        text += formatString("zone%dServerName \"%s\"\n", int(i), cleanName(zoneHosts[i]).c_str());
    }
    return text;
}

// A failed write is only logged. The zones in memory stay in use for this run.
void MasterServerClient::saveZones()
{
    FileSystem* files = FileSystem::instance();
    const String text = buildZonesText();
    if (files && !files->saveBytes(zonesFileName, DirWritableUser, text.data(), int(text.size())))
        logPrint("Could not write %s\n", zonesFileName);
}

// Names the zone of the last login or zone change, which may differ from the zone now chosen in
// the variable.
String MasterServerClient::getZoneName() const
{
    if (lastLoginZone < 0 || lastLoginZone >= int(zoneNames.size()))
        return "Zone_None";
    return zoneNames[size_t(lastLoginZone)];
}

// Returns the chosen zone as a usable index and writes 0 back to the variable when it is out of
// range. That can happen after a login reply brings a shorter list, so callers ask again instead
// of keeping an old index.
int MasterServerClient::zoneSetting()
{
    int zone = zoneVar.isValid(false) ? zoneVar.getInt() : 0;
    if (zone < 0 || zone >= int(zoneNames.size())) {
        zone = 0;
        if (zoneVar.isValid(false))
            zoneVar.setInt(0);
    }
    return zone;
}

bool MasterServerClient::isZoneIndexChanged()
{
    return zoneSetting() != lastLoginZone;
}

// Different zones can share one host. login uses this to tell whether a zone change message is
// enough or a new login elsewhere is needed. With no usable last zone the answer is yes.
bool MasterServerClient::isZoneServerChanged()
{
    const int zone = zoneSetting();
    if (lastLoginZone < 0 || lastLoginZone >= int(zoneHosts.size()))
        return true;
    return zoneHosts[size_t(zone)].compareNoCase(zoneHosts[size_t(lastLoginZone)]) != 0;
}

// ---------------------------------------------------------------- queries

bool MasterServerClient::canRequestServerList() const
{
    // A list request and a search block each other, because both clear and refill the same server
    // list. Each has its own cool-down.
    return pendingRequest != RequestServerList && pendingRequest != RequestSearch && listCoolDown <= 0.0f;
}

bool MasterServerClient::canSearchServer() const
{
    return pendingRequest != RequestServerList && pendingRequest != RequestSearch && searchCoolDown <= 0.0f;
}

// The hook's value counts only when the hook returns true; otherwise the user variable is read,
// and without variables the level is 0.
int MasterServerClient::getCharacterLevel()
{
    int level = 0;
    if (instance_ && instance_->hooks_.playerLevel && instance_->hooks_.playerLevel(level))
        return level;
    return vars() ? vars()->getInt("ParsedCharacterLevel") : 0;
}

int MasterServerClient::getListedWorldValue() const
{
    // Without a hook this gives -1, the same value stopServerListing puts in lastWorldValueSent.
    return hooks_.worldValue ? hooks_.worldValue() : -1;
}

// ---------------------------------------------------------------- sending

bool MasterServerClient::openSocket()
{
    // Opens the socket once and keeps it for later logins. After a failure socketOpened stays
    // false, so the next login tries again.
    if (socketOpened)
        return true;
    NetworkSystem* net = network();
    if (!net)
        return false;
    net->setLocalOnly(false);
    net->init();
    net->makeAddress(socket.boundAddress, net->getConfiguredPort(NetworkPort::masterServerClient), false, true);
    bool opened = net->openSocket(socket, false);
    // The second try only makes sense if a fixed port was asked for; port 0 already means any free
    // port.
    if (!opened && NetworkSystem::getPort(socket.boundAddress) != 0) {
        // A second copy of the program holds the port: any free one will do.
        NetworkSystem::setPort(socket.boundAddress, 0);
        opened = net->openSocket(socket, false);
    }
    if (!opened) {
        logPrint("Failed to setup networking socket!\n");
        return false;
    }
    // Discards packets already waiting on the port, so that reading starts with what arrives from
    // here on.
    net->drainSocket(socket);
    socketOpened = true;
    return true;
}

void MasterServerClient::resolveServerAddress()
{
    const int zone = zoneSetting();
    String host;
    int port = NetworkPort::masterServer;
    // The address is cleared first, so a host text that cannot be split leaves an empty address
    // and not the one of the previous zone.
    masterServerAddress = NetworkAddress();
    if (!splitHost(zoneHosts[size_t(zone)], host, port))
        return;
    NetworkSystem* net = network();
    String text = NetworkSystem::isNumericAddress(host) ? host : (net ? net->resolveHostAddressText(host) : String());
    NetworkSystem::makeAddressFromText(masterServerAddress, text, port);
}

void MasterServerClient::send(const NetworkSocket& from, PackedData& packet)
{
    if (NetworkSystem* net = network())
        net->sendPacket(from, masterServerAddress, packet);
}

void MasterServerClient::sendFromOwnSocket(PackedData& packet)
{
    if (socketOpened)
        send(socket, packet);
}

// Starts a login, or moves an existing one to the chosen zone. With resend false it does nothing
// unless the state is Idle once the zone checks are done. quietLogin keeps menus and messages
// away, for logins the player did not ask for.
void MasterServerClient::login(bool resend, bool quietLogin)
{
    zoneSetting();
    if (state == MasterServerState::LoggedIn) {
        // A zone on another host needs a logout, which sets the state to Idle so that the code
        // below logs in anew. If only the index differs, the session is kept and a zone change is
        // sent.
        if (isZoneServerChanged()) {
            logout();
        } else if (isZoneIndexChanged()) {
            sendZoneChange(false);
            return;
        }
    }
    if (state != MasterServerState::Idle && !resend)
        return;
    if (!openSocket()) {
        message = "$$NetworkMessageNoNetworking$$";
        state = MasterServerState::Idle;
        pendingRequest = -1;
        if (!quietLogin) {
            popMenu("WaitingForMasterServer");
            pushPopMenu("Multiplayer");
            if (hooks_.showMessage)
                hooks_.showMessage(message);
        }
        return;
    }
    // Each try gets a new number, resends included, so a refusal that answers an earlier try no
    // longer matches in handleLoginReply.
    loginNonce = Random::getUInt(0);
    lastLoginZone = zoneSetting();
    PackedData login = startMessage(MasterServerMessage::Login);
    login.writeUInt(loginNonce);
    login.writeInt(1);
    login.writeInt(1);
    login.writeInt(PlatformSystem::getNetworkVersion());
    login.writeInt(zoneListVersion);
    login.writeInt(lastLoginZone);
    login.writeInt(0);
    login.writeInt(1);
    login.writeInt(2);
    PackedData block = startPayload();
    block.writeUInt(loginBlockMark);
    encodePayload(login, block);
    resolveServerAddress();
    sendFromOwnSocket(login);
    pendingRequest = RequestLogin;
    resendTimer = resendSeconds;
    // Only the first try starts this timer; otherwise every resend would push the time-out further
    // away and the wait would not end.
    if (!resend)
        giveUpTimer = giveUpSeconds;
    state = MasterServerState::LoggingIn;
    quiet = quietLogin;
}

// Tells the server only if there is a login to end, but clears the local state in any case, so it
// can be called at any time.
void MasterServerClient::logout()
{
    if (isLoggedIn()) {
        PackedData out = startMessage(MasterServerMessage::Logout);
        out.writeInt(loginId);
        PackedData payload = startPayload();
        payload.writeInt(loginId);
        encodePayload(out, payload);
        sendFromOwnSocket(out);
    }
    state = MasterServerState::Idle;
    pendingRequest = -1;
    loginId = -1;
}

// There is one pending slot, so a new request takes the place of an older one. login fills the
// slot itself and leaves lastRequest alone, so that handleRelogin can repeat the request made
// before it.
void MasterServerClient::startRequest(int type, bool resend)
{
    pendingRequest = type;
    resendTimer = resendSeconds;
    if (!resend)
        giveUpTimer = giveUpSeconds;
    lastRequest = type;
}

void MasterServerClient::sendServerListRequest(bool resend)
{
    // A resend skips the check of pending request and cool-down, since its own first try set both.
    if (!isLoggedIn() || (!canRequestServerList() && !resend))
        return;
    PackedData out = startMessage(MasterServerMessage::ServerListRequest);
    out.writeInt(loginId);
    PackedData payload = startPayload();
    payload.writeInt(getCharacterLevel());
    encodePayload(out, payload);
    sendFromOwnSocket(out);
    if (hooks_.clearServerList)
        hooks_.clearServerList();
    listCoolDown = listCoolDownSeconds;
    noServersFound = false;
    startRequest(RequestServerList, resend);
}

void MasterServerClient::sendSearch(bool resend)
{
    // The name is read at each send, so a resend searches for the text as it is now, and an empty
    // name sends nothing.
    const String name = vars() ? vars()->getString("SearchServerName") : String();
    if (!isLoggedIn() || (!canSearchServer() && !resend) || name.empty())
        return;
    PackedData out = startMessage(MasterServerMessage::SearchServer);
    out.writeInt(loginId);
    PackedData payload = startPayload();
    payload.writeString(name);
    encodePayload(out, payload);
    sendFromOwnSocket(out);
    if (hooks_.clearServerList)
        hooks_.clearServerList();
    searchCoolDown = searchCoolDownSeconds;
    noServersFound = false;
    startRequest(RequestSearch, resend);
}

void MasterServerClient::sendZoneChange(bool resend)
{
    if (!isLoggedIn())
        return;
    // The new zone is noted at sending time, not on the reply, so isZoneIndexChanged turns false
    // at once. A resend picks up a choice made in the meantime.
    lastLoginZone = zoneSetting();
    PackedData out = startMessage(MasterServerMessage::ZoneChange);
    out.writeInt(loginId);
    PackedData payload = startPayload();
    payload.writeInt(lastLoginZone);
    encodePayload(out, payload);
    sendFromOwnSocket(out);
    startRequest(RequestZoneChange, resend);
}

void MasterServerClient::sendServerState()
{
    if (!listed)
        return;
    // These are set even when nothing can be sent yet. Otherwise update() and updateServerWorld
    // would try again every frame while the host is logged out.
    lastWorldValueSent = getListedWorldValue();
    listingRefreshTimer = listingRefreshSeconds;
    lastRequest = RequestServerState;
    const NetworkSocket* from = hooks_.gameServerSocket ? hooks_.gameServerSocket() : nullptr;
    if (!isLoggedIn() || !from)
        return;
    NetworkSystem* net = network();
    PackedData out = startMessage(MasterServerMessage::ServerState);
    out.writeInt(loginId);
    PackedData payload = startPayload();
    payload.writeInt(lastWorldValueSent);
    payload.writeString(vars() ? cleanName(vars()->getString("ServerName")) : String());
    payload.writeInt(hooks_.serverClients ? hooks_.serverClients() : 0);
    payload.writeInt(hooks_.serverMaxClients ? hooks_.serverMaxClients() : 0);
    payload.writeBool(hooks_.serverPasswordSet && hooks_.serverPasswordSet());
    // The sender address is what the master server sees from outside; the payload adds the host's
    // local address with the port of the game socket.
    NetworkAddress own;
    NetworkSystem::makeAddressFromText(own, net ? net->getLocalHostAddressText() : String(),
                                       NetworkSystem::getPort(from->boundAddress));
    NetworkSystem::writeAddress(payload, own);
    encodePayload(out, payload);
    send(*from, out);
}

void MasterServerClient::sendStopListing()
{
    const NetworkSocket* from = hooks_.gameServerSocket ? hooks_.gameServerSocket() : nullptr;
    if (!listed || !isLoggedIn() || !from)
        return;
    PackedData out = startMessage(MasterServerMessage::StopListing);
    out.writeInt(loginId);
    PackedData payload = startPayload();
    payload.writeInt(loginId);
    encodePayload(out, payload);
    send(*from, out);
}

void MasterServerClient::sendConnectRequest(const NetworkAddress& address, int serverId)
{
    // Goes out once through the client's socket and is not kept as pending, so no timer repeats
    // it. An id of -1 stands for no server.
    const NetworkSocket* from = hooks_.clientSocket ? hooks_.clientSocket() : nullptr;
    if (!isLoggedIn() || serverId == -1 || !from)
        return;
    PackedData out = startMessage(MasterServerMessage::ConnectRequest);
    out.writeInt(loginId);
    PackedData payload = startPayload();
    NetworkSystem::writeAddress(payload, address);
    payload.writeInt(serverId);
    encodePayload(out, payload);
    send(*from, out);
}

void MasterServerClient::startServerListing()
{
    listed = true;
    fullResends = 0;
    // While logged out this only sets the timer and the last values; the real message follows from
    // handleLoginReply through requestToRepeat.
    sendServerState();
    // A host that has not logged in yet does so quietly; the listing follows the login.
    if (!isLoggedIn() && state != MasterServerState::LoggingIn) {
        requestToRepeat = RequestServerState;
        login(false, true);
    }
}

void MasterServerClient::stopServerListing()
{
    if (!listed)
        return;
    // This must come before listed is cleared, because sendStopListing does nothing for a host
    // that is not listed.
    sendStopListing();
    listed = false;
    lastWorldValueSent = -1;
}

void MasterServerClient::onServerFull()
{
    if (!listed)
        return;
    // Sends the state again at most maxFullResends times while the server stays full. update()
    // sets the count back once a place is free.
    ++fullResends;
    if (fullResends <= maxFullResends)
        sendServerState();
}

void MasterServerClient::updateServerWorld()
{
    if (getListedWorldValue() != lastWorldValueSent)
        sendServerState();
}

// ---------------------------------------------------------------- receiving

void MasterServerClient::update(float seconds)
{
    // Timers run before packets are read, so a reply that arrives in this frame may still be
    // preceded by one more resend.
    updateTimers(seconds);
    if (listed) {
        listingRefreshTimer -= seconds;
        // sendServerState winds the timer up again even when it cannot send, so this fires once
        // per period.
        if (listingRefreshTimer < 0.0f)
            sendServerState();
        if (fullResends > 0 && hooks_.serverClients && hooks_.serverMaxClients &&
            hooks_.serverClients() < hooks_.serverMaxClients())
            fullResends = 0;
    }
    if (listCoolDown > 0.0f)
        listCoolDown -= seconds;
    if (searchCoolDown > 0.0f)
        searchCoolDown -= seconds;
    receiveMessages();
}

void MasterServerClient::updateTimers(float seconds)
{
    if (pendingRequest == -1)
        return;
    resendTimer -= seconds;
    if (resendTimer < 0.0f) {
        // The quiet flag of the first try is passed on, so a background login stays in the
        // background.
        switch (pendingRequest) {
        case RequestLogin:
            login(true, quiet);
            break;
        case RequestServerList:
            sendServerListRequest(true);
            break;
        case RequestZoneChange:
            sendZoneChange(true);
            break;
        case RequestSearch:
            sendSearch(true);
            break;
        default:
            break;
        }
        // Set here as well, because a send can return early, such as a search whose name was
        // emptied, and would otherwise be tried again every frame.
        resendTimer = resendSeconds;
    }
    giveUpTimer -= seconds;
    if (giveUpTimer < 0.0f) {
        // Only a login reports the time-out. Other requests are dropped without a message, which
        // lets the player ask again.
        if (pendingRequest == RequestLogin)
            showReplyError(4);
        pendingRequest = -1;
    }
}

void MasterServerClient::receiveMessages()
{
    NetworkSystem* net = network();
    // Reads only the client's own socket. Messages that come in on the game's sockets enter
    // through handleConnectRelay and handleReloginMessage.
    if (!net || !socketOpened)
        return;
    PackedData packet;
    NetworkAddress sender;
    // A bounded number a frame, so a flood cannot hold the frame.
    for (int count = 0; count < 64 && net->hasPacket(socket); ++count) {
        net->receivePacket(socket, packet, sender);
        if (packet.size() == 0)
            break;
        handleMessage(packet, sender);
    }
}

void MasterServerClient::handleMessage(PackedData& packet, const NetworkAddress& sender)
{
    // Replies count only from the address of the last login, so late packets from a previous
    // zone's server are dropped here.
    if (!NetworkSystem::isSameAddress(sender, masterServerAddress)) {
        logPrint("Master-server message from %s ignored\n", NetworkSystem::getAddressText(sender).c_str());
        return;
    }
    packet.rewind();
    packet.setBitPacked(true);
    const int type = int(packet.readUInt(4));
    if (packet.hasReadError())
        return;
    switch (MasterServerMessage(type)) {
    case MasterServerMessage::LoginReply:
        handleLoginReply(packet);
        break;
    case MasterServerMessage::ReloginRequest: {
        const int32_t id = packet.readInt();
        if (!packet.hasReadError())
            handleRelogin(id);
        break;
    }
    case MasterServerMessage::ServerList:
        handleServerList(packet);
        break;
    case MasterServerMessage::ZoneChangeReply:
        handleZoneChangeReply(packet);
        break;
    default:
        break;
    }
}

// Reads the whole reply into local values and takes them over only when everything was read, so a
// refused reply leaves the session and zones as they were.
void MasterServerClient::handleLoginReply(PackedData& packet)
{
    const int32_t result = packet.readInt();
    if (packet.hasReadError())
        return;
    // A refusal carries its code and the number of the Login it answers directly in the packet,
    // without a payload.
    if (result != 0) {
        const uint32_t nonce = packet.readUInt();
        if (!packet.hasReadError() && state == MasterServerState::LoggingIn && nonce == loginNonce)
            showReplyError(result);
        return;
    }
    // Only the answer to a Login in flight counts.
    if (state != MasterServerState::LoggingIn)
        return;
    PackedData payload;
    if (!decodePayload(packet, payload))
        return;
    const int32_t id = payload.readInt();
    const bool zonesPresent = payload.readBool();
    Array<String> names;
    Array<String> hosts;
    int32_t version = zoneListVersion;
    if (zonesPresent) {
        version = payload.readInt();
        const int32_t count = payload.readInt();
        // Each zone takes at least two bytes: a count past that is a lie.
        if (payload.hasReadError() || count < 0 || count > maxZones || count * 16 > payload.getBitsLeft()) {
            logPrint("Master-server login reply refused: %d zones\n", count);
            return;
        }
        for (int i = 0; i < count; ++i) {
            names.push_back(cleanName(payload.readString()));
            hosts.push_back(cleanName(payload.readString()));
        }
    }
    // A negative id is refused because -1 marks the absence of a login.
    if (payload.hasReadError() || id < 0) {
        logPrint("Master-server login reply refused: cut short\n");
        return;
    }
    loginId = id;
    // A reply without zones, or with an empty list, keeps the present ones, so the lists do not
    // become empty.
    if (zonesPresent && !names.empty()) {
        zoneListVersion = version;
        zoneNames = names;
        zoneHosts = hosts;
        saveZones();
    }
    if (pendingRequest == RequestLogin) {
        if (!quiet) {
            popMenu("WaitingForMasterServer");
            pushPopMenu("MultInternet");
        }
        pendingRequest = -1;
    }
    state = MasterServerState::LoggedIn;
    // Taken and cleared first, so a later login does not repeat it again. The state and login id
    // are already set at this point, which the sends below depend on; passing true lets them skip
    // the cool-down.
    const int repeat = requestToRepeat;
    requestToRepeat = -1;
    switch (repeat) {
    case RequestServerState:
        sendServerState();
        break;
    case RequestServerList:
        sendServerListRequest(true);
        break;
    case RequestZoneChange:
        sendZoneChange(true);
        break;
    case RequestSearch:
        sendSearch(true);
        break;
    default:
        break;
    }
}

// Codes 3 and 4 return to Idle, so the next login command tries again. After any other code the
// state stays Refused, login does not start, and onLoginCommand shows the stored message until the
// state is set to Idle, as onCancelWaitingCommand does.
void MasterServerClient::showReplyError(int code)
{
    state = MasterServerState::Refused;
    switch (code) {
    case 1:
        message = "$$NetworkMessageUnsupportedProtocol$$";
        break;
    case 2:
        message = "$$NetworkMessageUnknownGame$$";
        break;
    case 3:
        message = "$$NetworkMessageAlreadyLoggedIn$$";
        state = MasterServerState::Idle;
        break;
    case 4:
        message = "$$NetworkMessageMasterServerTimeOut$$";
        state = MasterServerState::Idle;
        break;
    default: {
        message = LocSystem::buildKey("NetworkMessageUnknownError", "%d", code);
        break;
    }
    }
    if (pendingRequest == RequestLogin) {
        if (!quiet) {
            popMenu("WaitingForMasterServer");
            pushPopMenu("Multiplayer");
            if (hooks_.showMessage)
                hooks_.showMessage(message);
        }
        pendingRequest = -1;
    }
}

void MasterServerClient::handleRelogin(int32_t id)
{
    // The id must be the current one. The test for -1 keeps a message with that id from matching
    // while logged out, and a login already under way is not disturbed.
    if (id != loginId || loginId == -1 || state == MasterServerState::LoggingIn)
        return;
    // With the state at Idle, login goes straight to a new Login instead of checking for a zone
    // change. The last request is repeated when the reply comes.
    state = MasterServerState::Idle;
    loginId = -1;
    requestToRepeat = lastRequest;
    login(false, true);
}

void MasterServerClient::handleServerList(PackedData& packet)
{
    PackedData payload;
    if (!decodePayload(packet, payload))
        return;
    const int32_t count = payload.readInt();
    // An entry takes at least 20 bytes: a count past that, or past the cap, is refused whole.
    if (payload.hasReadError() || count < 0 || count > maxListedServers || count * 160 > payload.getBitsLeft()) {
        logPrint("Master-server list refused: %d servers\n", count);
        return;
    }
    // Entries are gathered first and handed to the hook only after the last one was read, so a
    // list that is cut short adds nothing.
    Array<ListedServer> servers;
    for (int i = 0; i < count; ++i) {
        ListedServer server;
        server.seenAddress = NetworkSystem::readAddress(payload);
        server.ownAddressGiven = payload.readBool();
        // The second address is in the packet only when the flag before it is set; reading it
        // regardless would shift every field after it.
        if (server.ownAddressGiven)
            server.ownAddress = NetworkSystem::readAddress(payload);
        server.name = cleanName(payload.readString());
        server.clients = payload.readInt();
        server.maxClients = payload.readInt();
        server.passwordSet = payload.readBool();
        server.serverId = payload.readInt();
        server.worldValue = payload.readInt();
        if (payload.hasReadError()) {
            logPrint("Master-server list refused: cut short\n");
            return;
        }
        servers.push_back(server);
    }
    // Lists and searches are answered by the same message, so either one counts as done.
    if (pendingRequest == RequestServerList || pendingRequest == RequestSearch)
        pendingRequest = -1;
    noServersFound = count == 0;
    for (const ListedServer& server : servers)
        if (hooks_.addServer)
            hooks_.addServer(server);
}

void MasterServerClient::handleZoneChangeReply(PackedData& packet)
{
    PackedData payload;
    if (!decodePayload(packet, payload))
        return;
    const int32_t id = payload.readInt();
    if (payload.hasReadError() || id != loginId)
        return;
    if (pendingRequest == RequestZoneChange)
        pendingRequest = -1;
    // The waiting menu is up if the player's login command turned into a zone change; login
    // returned early then, so the menu is closed here.
    if (hooks_.isMenuVisible && hooks_.isMenuVisible("WaitingForMasterServer")) {
        popMenu("WaitingForMasterServer");
        pushPopMenu("MultInternet");
    }
}

// For packets that arrive on a socket this client does not read itself. The caller must have read
// the type already, since decoding starts at the payload's length.
void MasterServerClient::handleConnectRelay(PackedData& packet, const NetworkAddress& sender)
{
    if (!NetworkSystem::isSameAddress(sender, masterServerAddress))
        return;
    PackedData payload;
    if (!decodePayload(packet, payload))
        return;
    const NetworkAddress client = NetworkSystem::readAddress(payload);
    if (payload.hasReadError())
        return;
    if (hooks_.sendConnectInvite)
        hooks_.sendConnectInvite(client);
}

// The id stands directly in the packet, as for the same message in handleMessage, and the type
// must have been read before the call.
void MasterServerClient::handleReloginMessage(PackedData& packet, const NetworkAddress& sender)
{
    if (!NetworkSystem::isSameAddress(sender, masterServerAddress))
        return;
    const int32_t id = packet.readInt();
    if (!packet.hasReadError())
        handleRelogin(id);
}

// ---------------------------------------------------------------- commands

void MasterServerClient::onLoginCommand()
{
    if (state == MasterServerState::LoggedIn && !isZoneIndexChanged() && !isZoneServerChanged()) {
        pushPopMenu("MultInternet");
        return;
    }
    // A refused login is not tried again; the stored reason is shown once more.
    if (state == MasterServerState::Refused) {
        pushPopMenu("Multiplayer");
        if (hooks_.showMessage)
            hooks_.showMessage(message);
        return;
    }
    // The waiting menu has to come first, because login closes it right away when no socket can be
    // opened.
    pushPopMenu("WaitingForMasterServer");
    login(false, false);
}

void MasterServerClient::onCancelWaitingCommand()
{
    if (pendingRequest == RequestLogin)
        pendingRequest = -1;
    pushPopMenu("Multiplayer");
    // With the state at Idle, a login reply that arrives after this is ignored by
    // handleLoginReply.
    state = MasterServerState::Idle;
}

// The menu hooks are optional; without them the session works the same and only the menus stay as
// they are.
void MasterServerClient::popMenu(const char* name)
{
    if (hooks_.popMenu)
        hooks_.popMenu(name);
}

void MasterServerClient::pushPopMenu(const char* name)
{
    if (hooks_.pushPopMenu)
        hooks_.pushPopMenu(name);
}
