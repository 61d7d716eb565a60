// Requests to the server and the client update: the reliable command queue
// with its acknowledgements, the delta-coded input object, the send rate and
// the send step every client message takes.

#include "client/ClientFrontEnd.h"

#include "client/PlayerClient.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "net/MessageFields.h"
#include "net/NetworkMessageType.h"

void ClientFrontEnd::queueCommand(const String& line)
{
    // The server refuses a longer line; it is not sent at all.
    if (line.size() > size_t(maxRequestLength)) {
        logPrint("Request of %d characters refused\n", int(line.size()));
        return;
    }
    ClientSavedCommand saved;
    saved.command = line;
    saved.sequence = packetNumber;
    commandQueue.push_back(saved);
}

void ClientFrontEnd::dropAcknowledgedCommands(int32_t ack)
{
    commandQueue.remove_if([ack](const ClientSavedCommand& saved) { return saved.sequence <= ack; });
}

void ClientFrontEnd::writeCommands(PackedData& packet) const
{
    if (commandQueue.empty()) {
        packet.writeBool(false);
        return;
    }
    packet.writeBool(true);
    packet.writeInt(int32_t(commandQueue.size()));
    for (const ClientSavedCommand& saved : commandQueue) {
        packet.writeInt(saved.sequence);
        packet.writeString(saved.command);
    }
}

void ClientFrontEnd::resetSendTimer()
{
    int rate = sendFrameRateVar.isValid(false) ? sendFrameRateVar.getInt() : 20;
    const int clamped = rate <= 9 ? 10 : rate > 100 ? 100 : rate;
    if (clamped != rate && sendFrameRateVar.isValid(false))
        sendFrameRateVar.setInt(clamped);
    rate = clamped;
    NetworkSystem* net = NetworkSystem::instance();
    sendTimer = net && net->isLocalAddress(serverAddress) ? 0.0f : 1.0f / float(rate);
}

void ClientFrontEnd::sendUpdate(float seconds)
{
    if (!active)
        return;
    sendTimer -= seconds;
    if (sendTimer > 0.0f)
        return;
    PackedData& packet = outgoing;
    PackedDataObject* spare = packet.detachObject();
    packet.clear();
    packet.attachObject(spare);
    packet.setBitPacked(true);
    packet.setPacketNumber(packetNumber);
    packet.setAcknowledgedPacketNumber(lastAckedPacket);
    packet.writeUInt(uint32_t(NetworkMessageType::ClientUpdate), 8);
    packet.writeInt(lastServerFrame);
    packet.writeInt(packetNumber);
    packet.beginObjectWrite(findBaseline(NetworkObjectType::ClientInput, -1), false);
    // The player's own place as it walks here, once the server has told it which entity it is;
    // before that, nowhere (level -1), which the server does not apply.
    const PlayerClient* walker = player && player->getServerEntity() ? player : nullptr;
    const Position nowhere(-1, Vector2(0.0f, 0.0f));
    writePosition(packet, walker ? walker->position : nowhere, true);
    writePosition(packet, walker ? walker->gridPosition : nowhere, true);
    writeThreeBitValue(packet, walker ? walker->facing & 7 : 0, true);
    // The action mode and the target as others see them.
    packet.writeInt(walker ? walker->getActionMode() : 0, 32, true);
    packet.writeInt(walker ? walker->getSentTargetEntnum() : -1, 12, true);
    packet.writeBool(walker && walker->moved, true);
    packet.endObjectWrite(true);
    packet.attachObject(replaceBaseline(packet.detachObject(), NetworkObjectType::ClientInput, -1));
    writeCommands(packet);
    sendPacket(serverAddress, packet);
    ++packetNumber;
    resetSendTimer();
}

void ClientFrontEnd::sendPacket(const NetworkAddress& address, PackedData& packet)
{
    keepAliveTimer = keepAliveSeconds;
    if (NetworkSystem* net = NetworkSystem::instance())
        net->sendMessage(socket, address, packet, connectionValue);
}
