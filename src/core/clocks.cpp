/*
 * Moves the clocks of operation ids and checkpoints, and converts both to and from bytes. Each
 * unpacking function mirrors the field order of its `pack`; an operation id travels as a timestamp
 * followed by its sequence number.
 */
#include "core/clocks.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "transform/packer.h"
#include "transform/unpacker.h"
#include "util/wrapping.h"

namespace mirelto {

// The shift is done unsigned because the epoch can be negative. Epoch 1 and clock 5 give
// 0x0001000000000005; the clock must lie between 0 and `MAX_LAMPORT` to leave the epoch bits
// alone.
Timestamp::Timestamp(const OperationId& id)
    : Timestamp(static_cast<std::int64_t>(static_cast<std::uint64_t>(id.getEpoch()) << 48) |
                    id.getLamport(),
                id.getClientNum()) {}

OperationId OperationId::createOperationId(ByteArray bytes) {
    Unpacker unpacker(std::move(bytes));
    const auto timestamp = unpacker.readTimestamp();
    return {timestamp.getEpoch(), timestamp.getLamport(), timestamp.getClientNum(),
            unpacker.readInt()};
}

std::int64_t OperationId::syncLamport(std::int64_t received) {
    // From clock 5, receiving 9 gives 9, while receiving 5 or 3 gives 6.
    if (lamport_ < received) return lamport_ = received;
    return canAdvance() ? ++lamport_ : lamport_;
}

OperationId OperationId::operator++(int) { return std::exchange(*this, ++OperationId(*this)); }

OperationId OperationId::operator--(int) { return std::exchange(*this, --OperationId(*this)); }

OperationId& OperationId::advance(std::int32_t steps) {
    // Wraps because `MIN_SEQUENCE` is the lowest 32-bit number, so one step back from it would
    // overflow.
    lamport_ = util::wrappingAdd<std::int64_t>(lamport_, steps);
    sequenceNum_ = util::wrappingAdd(sequenceNum_, steps);
    return *this;
}

ByteArray OperationId::pack() const {
    return Packer().writeTimestamp(Timestamp(*this)).writeInt(sequenceNum_).take();
}

std::string OperationId::toString() const {
    return fmt::format("[ Epo : {}, Lam : {}, Cli : {}, Seq : {} ]", epoch_, lamport_, clientNum_,
                       sequenceNum_);
}

CheckPoint CheckPoint::unpack(ByteArray bytes) {
    Unpacker unpacker(std::move(bytes));
    // Braces fix the evaluation from left to right, so the clock is read before the sequence
    // number.
    return {unpacker.readLong(), unpacker.readInt()};
}

void CheckPoint::updateCheckPoint(const CheckPoint& other) {
    // The fields advance separately: (10, 3) updated with (7, 5) gives (10, 5).
    lamport_ = std::max(lamport_, other.lamport_);
    sequenceNum_ = std::max(sequenceNum_, other.sequenceNum_);
}

ByteArray CheckPoint::pack() const {
    return Packer().writeLong(lamport_).writeInt(sequenceNum_).take();
}

std::string CheckPoint::toString() const {
    return fmt::format("[ Lamport : {}, Seq : {}({}) ]", lamport_, sequenceNum_,
                       util::wrappingSubtract(sequenceNum_, MIN_SEQUENCE));
}

}  // namespace mirelto
