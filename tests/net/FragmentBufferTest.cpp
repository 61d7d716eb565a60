/*
 * Tests how a message too large for one datagram is cut into numbered pieces, put together again
 * by the receiver, and refused when pieces are lost, false or from an unknown sender; the last
 * test covers scrambling and the check of a message's bytes. Datagrams come either from the
 * fixture's network, which records what it would send, or from piece(), which writes a header by
 * hand and so can lie. Both kinds go through add() into a FragmentBuffer, whose state carries over
 * from one piece to the next, so the order of the calls is part of each case.
 */
#include "net/FragmentBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/PackedDataObject.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/net/NetworkFixture.h"

using namespace quellmoor_test;

namespace {

std::vector<uint8_t> bytesOf(const PackedData& stream)
{
    return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.size());
}

struct PieceHeader {
    int number;
    int offset;
    int length;
};

// The reads must follow the order of the header on the wire: number, offset, length, 16 bits each.
// receivedDatagram has already taken the type, so the first read here is the message number.
PieceHeader headerOf(const std::vector<uint8_t>& datagram)
{
    int type = 0;
    PackedData stream = receivedDatagram(datagram, &type);
    EXPECT_EQ(type, NetworkSystem::fragmentMessageType);
    PieceHeader header;
    header.number = stream.readInt(16);
    header.offset = stream.readInt(16);
    header.length = stream.readInt(16);
    return header;
}

// A fragment datagram as a peer might send it, honest or not.
std::vector<uint8_t> piece(int number, int offset, int length, int payloadBytes)
{
    // The header is 8 + 3 * 16 = 56 bits, which is 7 bytes in front of the payload. length is only
    // what the header claims; payloadBytes is what really follows, and the two differ in the cases
    // that lie.
    PackedData stream;
    stream.setBitPacked(true);
    stream.writeUInt(uint32_t(NetworkSystem::fragmentMessageType), 8);
    stream.writeInt(number, 16);
    stream.writeInt(offset, 16);
    stream.writeInt(length, 16);
    // Each payload byte is its own position in the whole message, modulo 256, so a byte that lands
    // in the wrong place after joining can be told by its value.
    for (int i = 0; i < payloadBytes; ++i)
        stream.writeUInt(uint32_t(offset + i) & 255u, 8);
    return bytesOf(stream);
}

FragmentBuffer::PieceResult add(FragmentBuffer& buffer, const std::vector<uint8_t>& datagram)
{
    PackedData stream = receivedDatagram(datagram);
    return buffer.addPiece(stream);
}

class FragmentBufferTest : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // With local-only set nothing is ever cut or scrambled, so these tests have to turn it off
        // first.
        network->setLocalOnly(false);
    }
    // Sends a message of the given size to a remote address and answers the datagrams.
    std::vector<SentDatagram> cut(int bytes)
    {
        // The network keeps adding to this list; clearing it makes the result hold this message's
        // datagrams alone.
        network->sent.clear();
        PackedData message = patternMessage(3, bytes);
        NetworkSocket socket;
        const NetworkAddress remote = inetAddress("10.0.0.2", NetworkPort::client);
        if (network->needsFragmenting(remote, message))
            network->sendFragmented(socket, remote, message);
        else
            network->sendPacket(socket, remote, message);
        return network->sent;
    }
};

using Result = FragmentBuffer::PieceResult;

// A piece shorter than 1300 bytes ends a message. That is why 2600 bytes need a third, empty
// piece: after two full ones the receiver could not know that nothing follows. 33799 = 25 * 1300 +
// 1299 is the longest message, its last piece starting at offset 32500.
TEST_F(FragmentBufferTest, MessagesAreCutIntoPiecesAndPutTogetherWhole)
{
    const struct {
        int bytes;
        std::vector<int> lengths;  // empty: sent whole
    } cases[] = {
        {1300, {}},
        {1301, {1300, 1}},
        {2600, {1300, 1300, 0}},
        {3001, {1300, 1300, 401}},
        {33799, std::vector<int>(25, 1300)},
    };
    int counter = network->getMessageCounter();
    // Taken by value, because the lengths of the longest case get their last entry, 1299, inside
    // the loop.
    for (auto c : cases) {
        SCOPED_TRACE(c.bytes);
        if (c.bytes == 33799)
            c.lengths.push_back(33799 - 25 * 1300);
        const std::vector<SentDatagram> sent = cut(c.bytes);
        if (c.lengths.empty()) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(int(sent[0].bytes.size()), c.bytes);
            // A message sent whole uses up no message number: counter stays as it is, and the next
            // case expects its pieces to carry that same number.
            continue;
        }
        ASSERT_EQ(sent.size(), c.lengths.size());
        FragmentBuffer buffer;
        int offset = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            const PieceHeader header = headerOf(sent[i].bytes);
            EXPECT_EQ(header.number, counter);
            EXPECT_EQ(header.offset, offset);
            EXPECT_EQ(header.length, c.lengths[i]);
            EXPECT_EQ(int(sent[i].bytes.size()), FragmentBuffer::headerBytes + header.length);
            const Result result = add(buffer, sent[i].bytes);
            EXPECT_EQ(result, i + 1 == sent.size() ? Result::Completed : Result::Added);
            offset += header.length;
        }
        ASSERT_TRUE(buffer.isComplete());
        EXPECT_EQ(bytesOf(buffer.getMessage()), bytesOf(patternMessage(3, c.bytes)));
        EXPECT_EQ(network->getMessageCounter(), ++counter);
    }
}

// 33800 is exactly 26 * 1300, so it would need an empty closing piece at offset 33800, past the
// 32767 that a signed 16-bit offset can hold. The refusal must come before anything is sent or a
// number is used up.
TEST_F(FragmentBufferTest, AMessageTooLongToExpressIsLoggedAndNotSent)
{
    CapturedLog log;
    const int counter = network->getMessageCounter();
    PackedData message = patternMessage(3, 33800);
    NetworkSocket socket;
    EXPECT_FALSE(network->sendFragmented(socket, inetAddress("10.0.0.2", NetworkPort::client), message));
    EXPECT_TRUE(network->sent.empty());
    EXPECT_EQ(network->getMessageCounter(), counter);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("33800"), std::string::npos);
}

// A piece is taken only if it has the number being collected and starts where the last one ended;
// offset 0 starts a message at any time. Anything else also throws away what was collected: in "0,
// 2600, 1300" the last piece is the one first expected, yet it is dropped because the gap before
// it ended the message.
TEST_F(FragmentBufferTest, LostRepeatedOrReorderedPiecesDropTheMessage)
{
    const auto p0 = piece(5, 0, 1300, 1300);
    const auto p1 = piece(5, 1300, 1300, 1300);
    const auto p2 = piece(5, 2600, 10, 10);
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> pieces;
        std::vector<Result> results;
    } cases[] = {
        {"in order", {p0, p1, p2}, {Result::Added, Result::Added, Result::Completed}},
        {"0, 2600, 1300", {p0, p2, p1}, {Result::Added, Result::Dropped, Result::Dropped}},
        {"repeated piece", {p0, p1, p1, p2}, {Result::Added, Result::Added, Result::Dropped, Result::Dropped}},
        {"repeated start restarts", {p0, p0, p1, p2}, {Result::Added, Result::Added, Result::Added, Result::Completed}},
        {"another message replaces", {p0, piece(6, 0, 4, 4), p1}, {Result::Added, Result::Completed, Result::Dropped}},
        {"another number mid-way", {p0, piece(6, 1300, 4, 4)}, {Result::Added, Result::Dropped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentBuffer buffer;
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(add(buffer, c.pieces[i]), c.results[i]) << "piece " << i;
    }

    // What completes holds exactly the pieces' bytes, and the next piece starts afresh.
    FragmentBuffer buffer;
    add(buffer, p0);
    add(buffer, p1);
    ASSERT_EQ(add(buffer, p2), Result::Completed);
    EXPECT_EQ(buffer.getMessage().size(), 2610);
    // 2600 & 255 is 40, the first byte of the third piece.
    EXPECT_EQ(buffer.getMessage().getData()[2600], uint8_t(2600 & 255));
    EXPECT_EQ(add(buffer, p1), Result::Dropped);
    EXPECT_EQ(buffer.getMessage().size(), 0);

    // A message put together that is itself a fragment is not fed back into its own buffer.
    const auto inner = piece(8, 0, 3, 3);
    // The outer piece is written by hand because its payload is another datagram: 7 header bytes
    // and 3 of payload, so a length of 10, which is below 1300 and completes at once.
    PackedData outer;
    outer.setBitPacked(true);
    outer.writeUInt(16, 8);
    outer.writeInt(7, 16);
    outer.writeInt(0, 16);
    outer.writeInt(int(inner.size()), 16);
    outer.writeBytes(inner.data(), int(inner.size()));
    ASSERT_EQ(add(buffer, std::vector<uint8_t>(outer.getData(), outer.getData() + outer.size())), Result::Completed);
    PackedData& message = buffer.getMessage();
    // Reading starts over and the type is taken off, which leaves the stream where addPiece
    // expects it, at the message number. The stream is the buffer's own message, and that is what
    // must be refused: the inner piece itself is well formed.
    message.rewind();
    ASSERT_EQ(message.readUInt(8), 16u);
    EXPECT_EQ(buffer.addPiece(message), Result::Malformed);
    EXPECT_FALSE(buffer.isComplete());
}

// Malformed means that a header contradicts itself, its datagram or the limits; a sound piece that
// comes out of turn is Dropped instead. The length must match the payload exactly, in both
// directions. Offset 32767 fits its field, but 32767 + 1300 = 34067 is past the longest message of
// 33799. An empty piece is valid only as the end of a message, not as its start.
TEST_F(FragmentBufferTest, PiecesThatLieAboutThemselvesAreRefused)
{
    const struct {
        const char* name;
        std::vector<uint8_t> datagram;
    } cases[] = {
        {"length above 1300", piece(1, 0, 1301, 1301)},
        {"negative length", piece(1, 0, -1, 0)},
        {"length beyond the datagram", piece(1, 0, 1000, 10)},
        {"datagram beyond the length", piece(1, 0, 10, 11)},
        {"negative offset", piece(1, -1300, 1300, 1300)},
        {"total past the longest message", piece(1, 32767, 1300, 1300)},
        {"empty first piece", piece(1, 0, 0, 0)},
        {"header cut short", std::vector<uint8_t>{16, 1, 0, 0}},
        {"type alone", std::vector<uint8_t>{16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentBuffer buffer;
        // A sound first piece goes in before each case, so that the checks below show it being
        // discarded and not merely a buffer that was empty all along.
        ASSERT_EQ(add(buffer, piece(1, 0, 1300, 1300)), Result::Added);
        EXPECT_EQ(add(buffer, c.datagram), Result::Malformed);
        EXPECT_FALSE(buffer.isComplete());
        EXPECT_EQ(buffer.getMessage().size(), 0) << "what was collected is dropped";
        // -1 stands for no message being collected.
        EXPECT_EQ(buffer.getMessageNumber(), -1);
    }
}

// receiveFragment gives back the sender's buffer only when a piece completes its message, and null
// otherwise.
TEST_F(FragmentBufferTest, PiecesFromStrangersAreDroppedUnread)
{
    const NetworkAddress known = inetAddress("10.0.0.7", 40000);
    const NetworkAddress stranger = inetAddress("10.0.0.8", 40000);
    FragmentBuffer buffer;
    int lookups = 0;
    FragmentBufferLookup lookup = [&](const NetworkAddress& sender) {
        ++lookups;
        return NetworkSystem::isSameAddress(sender, known) ? &buffer : nullptr;
    };
    PackedData first = receivedDatagram(piece(2, 0, 1300, 1300));
    EXPECT_EQ(receiveFragment(known, first, lookup), nullptr);
    // The stranger's pieces neither complete nor spoil the known sender's message.
    PackedData foreign = receivedDatagram(piece(2, 1300, 5, 5));
    EXPECT_EQ(receiveFragment(stranger, foreign, lookup), nullptr);
    PackedData restart = receivedDatagram(piece(9, 0, 5, 5));
    EXPECT_EQ(receiveFragment(stranger, restart, lookup), nullptr);
    EXPECT_EQ(buffer.getExpectedOffset(), 1300);
    PackedData last = receivedDatagram(piece(2, 1300, 5, 5));
    EXPECT_EQ(receiveFragment(known, last, lookup), &buffer);
    EXPECT_EQ(buffer.getMessage().size(), 1305);
    EXPECT_EQ(lookups, 4);
    // This piece would complete a message by itself, so the null comes from the empty lookup.
    PackedData any = receivedDatagram(piece(3, 0, 5, 5));
    EXPECT_EQ(receiveFragment(known, any, FragmentBufferLookup()), nullptr);
}

TEST_F(FragmentBufferTest, OnlyRemoteMessagesOfScrambledTypesAreScrambled)
{
    const NetworkAddress remote = inetAddress("10.0.0.2", NetworkPort::client);
    NetworkAddress queued = remote;
    NetworkSystem::markLoopback(queued);
    for (int type = 0; type < 40; ++type) {
        SCOPED_TRACE(type);
        const bool never = type == 0 || type == 2 || type == 4 || type == 5 || type == 16 || type == 17 || type == 18 ||
                           type == 19;
        EXPECT_EQ(network->isScrambledType(type, remote), !never);
        EXPECT_FALSE(network->isScrambledType(type, queued));
    }
    network->setLocalOnly(true);
    EXPECT_FALSE(network->isScrambledType(3, remote));
    // 5000 bytes would be cut for a remote address, but not while the network is local-only.
    EXPECT_FALSE(network->needsFragmenting(remote, patternMessage(3, 5000)));

    // sendMessage: a ConnectReply leaves readable, a ServerUpdate scrambled after its type.
    network->setLocalOnly(false);
    NetworkSocket socket;
    PackedData reply = patternMessage(5, 30);
    PackedData update = patternMessage(3, 30);
    // The server's kept update stream records its next update into its object:
    // the seal must not free it (each update would allocate a new one).
    auto* object = new PackedDataObject();
    update.attachObject(object);
    ASSERT_TRUE(network->sendMessage(socket, remote, reply, 77));
    ASSERT_TRUE(network->sendMessage(socket, remote, update, 77));
    EXPECT_EQ(update.getObject(), object);
    ASSERT_EQ(network->sent.size(), 2u);
    EXPECT_EQ(network->sent[0].bytes, bytesOf(patternMessage(5, 30)));
    EXPECT_EQ(network->sent[1].bytes[0], 3);
    EXPECT_NE(network->sent[1].bytes, bytesOf(patternMessage(3, 30)));
    // 30 bytes of message and 4 of check.
    ASSERT_EQ(network->sent[1].bytes.size(), 34u) << "the update carries the check of its bytes";
    PackedData back = receivedDatagram(network->sent[1].bytes);
    // The key is the one given to sendMessage, and the first 8 bits are skipped because the type
    // travels readable.
    back.unscramble(77, 8);
    // The check matches only the bytes sent: any byte changed on the way is found.
    for (size_t at : {size_t(1), size_t(17), size_t(33)}) {
        std::vector<uint8_t> damaged(back.getData(), back.getData() + back.size());
        damaged[at] ^= 0x10;
        PackedData changed = receivedDatagram(damaged);
        EXPECT_FALSE(NetworkSystem::takeCheck(changed)) << at;
    }
    ASSERT_TRUE(NetworkSystem::takeCheck(back));
    EXPECT_EQ(bytesOf(back), bytesOf(patternMessage(3, 30)));
}

}
