/*
 * Answers logins, keeps a table of servers and passes connect requests on to them, all through one
 * socket. After start() has opened that socket nothing happens until the test calls poll(), which
 * hands the waiting packets to handle(). ServerState messages write entries into the table and
 * StopListing removes them, while list requests, searches and connect requests read it. Messages
 * that do not decode get no reply. Tests read the table and the two counters directly.
 */
#pragma once
// A small master server for the tests, on a free port of 127.0.0.1: it
// speaks the master-server client's messages with the same payload
// transform, logs every login in, lists the servers that send their state,
// answers list requests with them and relays a client's connect request to
// the listed server. It is no part of the game.

#include <cstdint>
#include <map>

#include "foundation/PackedData.h"
#include "net/MasterServerClient.h"
#include "net/NetworkMessageType.h"
#include "net/NetworkSystem.h"

namespace quellmoor_test {

class TestMasterServer {
public:
    // seen is the sender of the ServerState packet, and relays go there; stated is the address the
    // server wrote in its payload, which is only passed on in lists.
    struct Listing {
        NetworkAddress seen{};
        NetworkAddress stated{};
        String name;
        int32_t clients = 0;
        int32_t maxClients = 0;
        bool passwordSet = false;
        int32_t worldValue = -1;
    };

    // False when no port could be had.
    bool start()
    {
        NetworkSystem* net = NetworkSystem::instance();
        // Port 0 leaves the choice to the system, so port() and zonesText() are of use only once
        // openSocket() has succeeded.
        NetworkSystem::makeAddressFromText(socket.boundAddress, "127.0.0.1", 0);
        return net->openSocket(socket, false);
    }
    ~TestMasterServer()
    {
        if (NetworkSystem* net = NetworkSystem::instance())
            net->closeSocket(socket, true);
    }
    int port() const { return NetworkSystem::getPort(socket.boundAddress); }
    // The zone list a client is given to reach this server.
    String zonesText() const
    {
        return formatString("zoneListVersion 3\nzonesNum 1\nzone0Name \"TestZone\"\nzone0ServerName \"127.0.0.1:%d\"\n",
                            port());
    }

    // Answers everything waiting.
    void poll()
    {
        NetworkSystem* net = NetworkSystem::instance();
        PackedData packet;
        NetworkAddress sender;
        while (net->hasPacket(socket)) {
            net->receivePacket(socket, packet, sender);
            if (packet.size() == 0)
                break;
            packet.rewind();
            packet.setBitPacked(true);
            handle(packet, sender);
        }
    }

    // Keyed by the id each server puts in its ServerState. Being a sorted map, it makes lists come
    // out by rising id.
    std::map<int32_t, Listing> listings;
    int logins = 0;
    int relays = 0;

private:
    static PackedData start(MasterServerMessage type)
    {
        PackedData message;
        message.setBitPacked(true);
        message.writeUInt(uint32_t(type), 4);
        return message;
    }

    void send(const NetworkAddress& to, PackedData& message)
    {
        NetworkSystem::instance()->sendPacket(socket, to, message);
    }

    void handle(PackedData& packet, const NetworkAddress& sender)
    {
        const auto type = MasterServerMessage(packet.readUInt(4));
        PackedData payload;
        switch (type) {
        case MasterServerMessage::Login: {
            packet.readUInt();  // nonce
            // These eight values are not used, but they must be read to bring the stream to the
            // encoded payload behind them.
            for (int i = 0; i < 8; ++i)
                packet.readInt();
            if (packet.hasReadError() || !MasterServerClient::decodePayload(packet, payload))
                return;
            ++logins;
            PackedData reply = start(MasterServerMessage::LoginReply);
            reply.writeInt(0);
            PackedData body;
            body.setBitPacked(true);
            // Each login gets a new id, from 100 up, even when the same client logs in again: its
            // second login gets 101.
            body.writeInt(nextId++);
            body.writeBool(true);
            // The 3, the 1, the zone name and the address are the values zonesText() prints, in
            // the same order.
            body.writeInt(3);
            body.writeInt(1);
            body.writeString("TestZone");
            body.writeString(formatString("127.0.0.1:%d", port()));
            MasterServerClient::encodePayload(reply, body);
            send(sender, reply);
            break;
        }
        case MasterServerMessage::ServerState: {
            const int32_t id = packet.readInt();
            if (!MasterServerClient::decodePayload(packet, payload))
                return;
            // Built aside and stored only after the whole payload has been read, so a short
            // message leaves an earlier listing of this id as it was.
            Listing listing;
            listing.seen = sender;
            listing.worldValue = payload.readInt();
            listing.name = payload.readString();
            listing.clients = payload.readInt();
            listing.maxClients = payload.readInt();
            listing.passwordSet = payload.readBool();
            listing.stated = NetworkSystem::readAddress(payload);
            if (!payload.hasReadError())
                listings[id] = listing;
            break;
        }
        case MasterServerMessage::StopListing:
            listings.erase(packet.readInt());
            break;
        case MasterServerMessage::ServerListRequest:
            sendList(sender, String());
            break;
        case MasterServerMessage::SearchServer: {
            packet.readInt();
            if (!MasterServerClient::decodePayload(packet, payload))
                return;
            const String name = payload.readString();
            // An empty name must not reach sendList(), where it means no filter and would send
            // every server.
            if (!payload.hasReadError() && !name.empty())
                sendList(sender, name);
            break;
        }
        case MasterServerMessage::ConnectRequest: {
            packet.readInt();
            if (!MasterServerClient::decodePayload(packet, payload))
                return;
            // The address in the request is read only to reach the server id; the relay carries
            // the sender's address instead.
            NetworkSystem::readAddress(payload);
            const int32_t serverId = payload.readInt();
            auto found = listings.find(serverId);
            if (payload.hasReadError() || found == listings.end())
                return;
            // The listed server is told where the client is, as seen from here.
            PackedData relay;
            // start() is not used here: the relay goes to a game server, whose message types are 8
            // bits wide, not 4.
            relay.setBitPacked(true);
            relay.writeUInt(uint32_t(NetworkMessageType::ConnectRelay), 8);
            PackedData body;
            body.setBitPacked(true);
            NetworkSystem::writeAddress(body, sender);
            MasterServerClient::encodePayload(relay, body);
            send(found->second.seen, relay);
            ++relays;
            break;
        }
        default:
            break;
        }
    }

    // Every listed game, or those whose name is the one searched for (any case).
    void sendList(const NetworkAddress& to, const String& named)
    {
        PackedData reply = start(MasterServerMessage::ServerList);
        PackedData body;
        body.setBitPacked(true);
        int32_t count = 0;
        // The count precedes the entries in the body, so the table is walked twice with the same
        // filter. With Alpha and Beta listed, a search for beta writes a count of 1 and then one
        // entry.
        for (const auto& entry : listings)
            count += named.empty() || entry.second.name.compareNoCase(named) == 0 ? 1 : 0;
        body.writeInt(count);
        for (const auto& [id, listing] : listings) {
            if (!named.empty() && listing.name.compareNoCase(named) != 0)
                continue;
            NetworkSystem::writeAddress(body, listing.seen);
            // An address a server could not state is not passed on.
            const bool stated = listing.stated.ip != 0 && listing.stated.ip != 0xFFFFFFFFu;
            // This flag tells the reader whether a second address follows before the name.
            body.writeBool(stated);
            if (stated)
                NetworkSystem::writeAddress(body, listing.stated);
            body.writeString(listing.name);
            body.writeInt(listing.clients);
            body.writeInt(listing.maxClients);
            body.writeBool(listing.passwordSet);
            body.writeInt(id);
            body.writeInt(listing.worldValue);
        }
        MasterServerClient::encodePayload(reply, body);
        send(to, reply);
    }

    NetworkSocket socket;
    int32_t nextId = 100;
};

}  // namespace quellmoor_test
