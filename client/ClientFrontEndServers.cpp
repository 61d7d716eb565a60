// The client front end's server lists and joins: the local query and its
// replies, the list the menus show, and the connect attempts that reach a
// server on another machine (directly, through the master server's
// introduction, or on the ports next to the one it was listed with).

#include "client/ClientFrontEnd.h"

#include <string_view>

#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "net/MasterServerClient.h"
#include "net/NetworkMessageType.h"
#include "ui/UISystem.h"

namespace {

// Null before the variable system exists, so the callers in this file test the result before they
// use it.
UserVarSystemBase* vars()
{
    return UserVarSystemBase::instance();
}

// The -1 given without a variable system fails the index >= 0 test that users of this value make,
// so it counts as no selection.
int selectedIndex()
{
    UserVarSystemBase* v = vars();
    return v ? v->getInt("ServerSelectedIndex") : -1;
}

// The query leaves through the client's socket, so the endpoint has to be open first; if opening
// fails, nothing is sent and the list keeps its old rows.
void commandFindLocalServers(const Array<String>&)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (client && client->openNetworkEndpoint())
        client->queryLocalServers();
}

// The endpoint opens first: opening it later would put the address back to this machine's.
void commandSetServerAddressFromList(const Array<String>&)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    const int index = selectedIndex();
    if (client && index >= 0 && index < int(client->getServerList().size()) && client->openNetworkEndpoint())
        client->setServerAddress(client->getServerList()[size_t(index)].address);
}

// The text is parsed before the endpoint opens, so an address that can't be read doesn't start the
// client. The address is set last, because opening would replace it.
void commandSetServerAddressFromIPAddress(const Array<String>&)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    NetworkAddress address;
    if (client && vars() && ClientFrontEnd::parseServerAddress(vars()->getString("ServerIPAddress"), address) &&
        client->openNetworkEndpoint())
        client->setServerAddress(address);
}

void commandJoinServer(const Array<String>&)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->joinSelectedServer();
}

void commandJoinServerByIP(const Array<String>&)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->joinServerByAddressText();
}

// Each row's value is its position in the server list as text, the same numbering by which a
// selected index is looked up. A row therefore means something only until the list is cleared and
// filled again.
void listAvailableServers(Array<Info>& list)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (!client)
        return;
    const Array<AvailableServer>& servers = client->getServerList();
    for (size_t i = 0; i < servers.size(); ++i) {
        Info info;
        info.text = servers[i].listText;
        info.value = formatString("%d", int(i));
        info.description = "$$ServerInfoHelp$$";
        list.push_back(info);
    }
}

// Accepts just what parseServerAddress accepts. On failure the message key is left in LastError.
bool verifyIpAddress()
{
    NetworkAddress address;
    if (vars() && ClientFrontEnd::parseServerAddress(vars()->getString("ServerIPAddress"), address))
        return true;
    if (vars())
        vars()->setString("LastError", "$$ErrorBadIpAddress$$");
    return false;
}

}  // namespace

void ClientFrontEnd::registerServerCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    commands->addCommand("findLocalServers", commandFindLocalServers, "", "", "Finds local servers", true, 0);
    commands->addCommand("setServerAddressFromList", commandSetServerAddressFromList, "", "", "Sets the server address",
                         true, 0);
    commands->addCommand("setServerAddressFromIPAddress", commandSetServerAddressFromIPAddress, "", "",
                         "Sets the server address", true, 0);
    commands->addCommand("joinServer", commandJoinServer, "", "", "Joins the selected server", true, 0);
    commands->addCommand("joinServerByIP", commandJoinServerByIP, "", "", "Joins the specified server", true, 0);
    commands->addInfoProc("getAvailableServers", listAvailableServers);
    commands->addVerifyProc("verifyIpAddress", verifyIpAddress);
}

// Reads "host" or "host:port", with serverPort standing in when there is no colon. The text is
// split at the first colon, so a second one lands in the port part and fails the digit test. The
// address is written only by the final call, after every check has passed.
bool ClientFrontEnd::parseServerAddress(const String& text, NetworkAddress& address)
{
    String host = text;
    int port = serverPort;
    const size_t colon = std::string_view(text).find(':');
    if (colon != String::npos) {
        host = text.substr(0, colon);
        const String portText = text.substr(colon + 1);
        // Five digits at most keep the sum below at 99999 or less, so it can't overflow before the
        // range test.
        if (portText.empty() || portText.size() > 5)
            return false;
        port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return false;
            // For "8080" the port grows as 8, 80, 808, 8080.
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return false;
    }
    if (!NetworkSystem::isNumericAddress(host))
        return false;
    return NetworkSystem::makeAddressFromText(address, host, port);
}

// A client already started for multiplayer is left as it is, so repeated calls don't restart it.
// In any other state startClient runs, and its result tells whether the endpoint can be used.
bool ClientFrontEnd::openNetworkEndpoint()
{
    if (clientStarted && multiplayer)
        return true;
    return startClient(true);
}

void ClientFrontEnd::joinServerAt(const NetworkAddress& address)
{
    sendConnectRequest(address, true);
    serverTimeout = joinTimeoutSeconds;
}

// The index is tested before the endpoint opens, so a missing or outdated selection returns false
// without starting the client. True means that a request was made, not that the server accepted
// it.
bool ClientFrontEnd::joinSelectedServer()
{
    const int index = selectedIndex();
    if (index < 0 || index >= int(serverList.size()) || !openNetworkEndpoint())
        return false;
    joinServerAt(serverList[size_t(index)].address);
    return true;
}

bool ClientFrontEnd::joinServerByAddressText()
{
    if (!openNetworkEndpoint())
        return false;
    NetworkAddress address;
    parseServerAddress(vars() ? vars()->getString("ServerIPAddress") : String(), address);
    // An ip of 0 or of all ones is not taken as a host; the whole text is then converted once
    // more, with serverPort as the port.
    if (address.ip == 0 || address.ip == 0xFFFFFFFFu) {
        NetworkSystem::makeAddressFromText(address, vars() ? vars()->getString("ServerIPAddress") : String(),
                                           serverPort);
    }
    joinServerAt(address);
    return true;
}

// ---------------------------------------------------------------- the local query

void ClientFrontEnd::queryLocalServers()
{
    // Replies append to the list as they arrive, so it is emptied before asking. Indices taken
    // from the old list no longer apply after this.
    serverList.clear();
    NetworkSystem* net = NetworkSystem::instance();
    if (!net)
        return;
    PackedData query = startNetworkMessage(NetworkMessageType::InfoQuery);
    query.writeInt(1);
    // Zeros after the query give a server room to answer a stranger; it reads only the number.
    while (query.size() < infoQueryBytes)
        query.writeUInt(0, 8);
    const bool broadcast = net->sendPacket(socket, broadcastAddress, query);
    // Where no broadcast can be sent, a server on this machine is still found.
    NetworkAddress loopback;
    // The port is taken from broadcastAddress, so both queries aim at the same one.
    NetworkSystem::makeAddressFromText(loopback, "127.0.0.1", NetworkSystem::getPort(broadcastAddress));
    if (!broadcast && !net->isLocalOnly())
        net->sendPacket(socket, loopback, query);
}

// The fields must be read in the order the server writes them. The read error is tested once,
// after the last field and before any value is used, so a short packet adds no row. The sender
// serves as both addresses, and the master id of -1 makes retryConnect ask such a server directly.
void ClientFrontEnd::readServerInfoReply(PackedData& packet, const NetworkAddress& sender)
{
    const String name = packet.readString();
    const int32_t players = packet.readInt();
    const int32_t maxPlayers = packet.readInt();
    const bool passwordSet = packet.readBool();
    const int32_t level = packet.readInt();
    if (packet.hasReadError()) {
        logPrint("Server information from %s dropped: cut short\n", NetworkSystem::getAddressText(sender).c_str());
        return;
    }
    addAvailableServer(sender, sender, name, players, maxPlayers, passwordSet, -1, level);
}

// Builds the row's text first, because the text is part of the duplicate test. A full list drops
// the new server and keeps the rows it has.
void ClientFrontEnd::addAvailableServer(const NetworkAddress& address, const NetworkAddress& alternateAddress,
                                        const String& name, int players, int maxPlayers, bool passwordSet,
                                        int masterServerId, int hostLevel)
{
    if (int(serverList.size()) >= maxServerListEntries)
        return;
    AvailableServer server;
    server.address = address;
    server.alternateAddress = alternateAddress;
    server.masterServerId = masterServerId;
    server.listText = formatString("%s - %d / %d", MasterServerClient::cleanName(name).c_str(), players, maxPlayers);
    // A host level of -1 means unknown and is shown as a question mark instead of a difference.
    if (hostLevel == -1) {
        server.listText += " (?)";
    } else {
        // The host level can be any 32-bit number from the network, so the subtraction is done in
        // 64 bits, where it can't overflow. Host level 12 against an own level of 15 shows as
        // (-3), and the reverse as (+3).
        const int64_t difference = int64_t(hostLevel) - int64_t(MasterServerClient::getCharacterLevel());
        server.listText += formatString(" (%+lld)", (long long)difference);
    }
    server.listText += passwordSet ? " $$PasswordRequiredShort$$" : " $$NoPasswordRequiredShort$$";
    // Both the text and the alternate address must match for a row to count as known; servers that
    // merely show the same text each keep their row.
    for (const AvailableServer& known : serverList)
        if (known.listText == server.listText &&
            NetworkSystem::isSameAddress(known.alternateAddress, server.alternateAddress))
            return;
    serverList.push_back(server);
}

// ---------------------------------------------------------------- lookups

const AvailableServer* ClientFrontEnd::findListedServer(const NetworkAddress& address) const
{
    // Either address of a row may match, and the first matching row wins. The returned pointer
    // goes into serverList, so it must not be kept across a change to the list.
    for (const AvailableServer& server : serverList)
        if (NetworkSystem::isSameAddress(server.address, address) ||
            NetworkSystem::isSameAddress(server.alternateAddress, address))
            return &server;
    return nullptr;
}

// An address that isn't listed comes back unchanged, so callers need no separate case for it.
NetworkAddress ClientFrontEnd::findServerAlternateAddress(const NetworkAddress& address) const
{
    const AvailableServer* server = findListedServer(address);
    return server ? server->alternateAddress : address;
}

NetworkAddress ClientFrontEnd::findServerEntry(const NetworkAddress& address) const
{
    const AvailableServer* server = findListedServer(address);
    return server ? server->address : address;
}

// The result is -1 both for an unlisted address and for a server found by the local query.
int ClientFrontEnd::getServerMasterId(const NetworkAddress& address) const
{
    const AvailableServer* server = findListedServer(address);
    return server ? server->masterServerId : -1;
}

// ---------------------------------------------------------------- connect attempts

void ClientFrontEnd::retryConnect(int attempt)
{
    const MasterServerClient* master = MasterServerClient::instance();
    const int masterId = getServerMasterId(serverAddress);
    // The other routes need a logged-in master server and an id it knows the server by. Without
    // them each attempt repeats the direct request.
    if (!master || !master->isLoggedIn() || masterId == -1) {
        sendConnectRequest(serverAddress, interactive);
        return;
    }
    const NetworkAddress alternate = findServerAlternateAddress(serverAddress);
    const NetworkAddress primary = findServerEntry(serverAddress);
    // Successive attempts rotate through four routes: attempt 0 asks the alternate address, 1 goes
    // through the master server, 2 tries the neighbouring ports, 3 asks the primary address, and 4
    // starts over. Attempt 6, for example, gives 6 % 4 = 2, the ports.
    switch (attempt % 4) {
    case 0:
        sendConnectRequest(alternate, interactive);
        break;
    case 1:
        MasterServerClient::instance()->sendConnectRequest(alternate, masterId);
        break;
    case 2:
        sendConnectRequestToPorts(alternate, interactive);
        break;
    default:
        sendConnectRequest(primary, interactive);
        break;
    }
}

// Asks the nine ports above the given one and then the given one itself, ten requests in all. Near
// the top of the range there are fewer: from 65530 the loop reaches 65535 at step 5 and stops at
// step 6, which makes six requests.
void ClientFrontEnd::sendConnectRequestToPorts(const NetworkAddress& address, bool interactiveConnection)
{
    const int port = NetworkSystem::getPort(address);
    NetworkAddress target = address;
    for (int step = 1; step <= 9; ++step) {
        if (port + step > 65535)
            break;
        // Only the copy's port changes, so the last request below still goes to the port passed
        // in.
        NetworkSystem::setPort(target, port + step);
        sendConnectRequest(target, interactiveConnection);
    }
    sendConnectRequest(address, interactiveConnection);
}
