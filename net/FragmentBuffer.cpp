#include "net/FragmentBuffer.h"

namespace {

// Message number, offset and length, 16 bits each.
constexpr int headerFieldBits = 3 * 16;

}

void FragmentBuffer::reset()
{
    bytes_.clear();
    bytes_.setBitPacked(true);
    messageNumber_ = -1;
    expectedOffset_ = 0;
    complete_ = false;
}

FragmentBuffer::PieceResult FragmentBuffer::addPiece(PackedData& datagram)
{
    // A message put together here that is itself a fragment names this
    // buffer's own bytes: refuse it before emptying them.
    if (&datagram == &bytes_) {
        reset();
        return PieceResult::Malformed;
    }
    if (complete_)
        reset();
    if (datagram.getBitsLeft() < headerFieldBits) {
        reset();
        return PieceResult::Malformed;
    }
    const int number = datagram.readInt(16);
    const int offset = datagram.readInt(16);
    const int length = datagram.readInt(16);
    // Every field comes from the peer: the piece must be one the sender could
    // have cut, carried whole by this datagram, inside the longest message.
    // An empty piece only ends a message of whole pieces.
    const bool lengthFits = length >= 0 && length <= maxPieceBytes && datagram.size() == headerBytes + length;
    const bool offsetFits = offset >= 0 && offset + length <= maxMessageBytes && (length > 0 || offset > 0);
    if (!lengthFits || !offsetFits) {
        reset();
        return PieceResult::Malformed;
    }
    if (number != messageNumber_ || offset == 0 || offset != expectedOffset_) {
        reset();
        if (offset != 0)
            return PieceResult::Dropped;
    }
    bytes_.setBitPacked(true);
    if (length > 0)
        bytes_.append(datagram, headerBytes, -1);
    messageNumber_ = number;
    expectedOffset_ = offset + length;
    if (length < maxPieceBytes) {
        complete_ = true;
        bytes_.rewind();
        return PieceResult::Completed;
    }
    return PieceResult::Added;
}

FragmentBuffer* receiveFragment(const NetworkAddress& sender, PackedData& datagram, const FragmentBufferLookup& lookup)
{
    FragmentBuffer* buffer = lookup ? lookup(sender) : nullptr;
    if (!buffer)
        return nullptr;
    return buffer->addPiece(datagram) == FragmentBuffer::PieceResult::Completed ? buffer : nullptr;
}
