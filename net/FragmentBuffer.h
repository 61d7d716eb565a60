#pragma once
// Putting a long game message together again from its fragments.
//
// A fragment is one bit-packed datagram: the type (8 bits, 16), the message
// number, the byte offset of the piece and its length (signed 16 bits each),
// then the piece's bytes. The sender cuts the (already scrambled) message
// into pieces of 1300 bytes (NetworkSystem::sendFragmented); the last piece
// is shorter, and a message that is an exact multiple of 1300 bytes ends
// with an empty piece at its full length.
//
// Pieces are never resent: one lost, repeated or out of order drops the
// message being collected, and the game's own resending makes good what is
// lost. A piece at offset 0 always starts a new message.

#include <cstdint>
#include <functional>

#include "foundation/PackedData.h"
#include "net/NetworkSystem.h"

class FragmentBuffer {
public:
    static constexpr int headerBytes = 7;
    static constexpr int maxPieceBytes = NetworkSystem::maxUnfragmentedBytes;
    // No message put together may grow past this.
    static constexpr int maxMessageBytes = 33800;

    // What became of one piece.
    enum class PieceResult {
        Added,      // the message grows
        Completed,  // the message is whole: read it from getMessage, then reset
        Dropped,    // out of order, repeated or of another message; the buffer was emptied
        Malformed,  // the datagram lied about its piece (length, offset or size); the buffer was emptied
    };

    FragmentBuffer() { reset(); }

    // Empty: no message, offset 0, not complete.
    void reset();
    // Adds the fragment of datagram, whose read position stands after its
    // 8-bit type. A completed buffer starts afresh with the next piece.
    PieceResult addPiece(PackedData& datagram);

    bool isComplete() const { return complete_; }
    // The message put together so far (bit-packed); whole once complete.
    PackedData& getMessage() { return bytes_; }
    int getMessageNumber() const { return messageNumber_; }
    int getExpectedOffset() const { return expectedOffset_; }

private:
    PackedData bytes_;
    int messageNumber_ = -1;
    int expectedOffset_ = 0;
    bool complete_ = false;
};

// The receiving side's way in for a fragment datagram. The owner's lookup
// names the buffer it keeps for a sender it knows (a client record's buffer
// at the game server, the server's at the client), or null for a stranger,
// whose pieces are dropped unread. Answers the buffer when this piece
// completed its message: the owner handles getMessage() as a packet from the
// same sender and then resets the buffer. Null otherwise.
using FragmentBufferLookup = std::function<FragmentBuffer*(const NetworkAddress& sender)>;
FragmentBuffer* receiveFragment(const NetworkAddress& sender, PackedData& datagram, const FragmentBufferLookup& lookup);
