#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "logging/loggerable.h"
#include "mirelto/value.h"

namespace mirelto {

constexpr std::int64_t MIN_LAMPORT = std::numeric_limits<std::int64_t>::min();
/// The number of a client that the service has not numbered yet.
constexpr std::int32_t MIN_SESSION = std::numeric_limits<std::int32_t>::min();
constexpr std::int16_t MIN_EPOCH = std::numeric_limits<std::int16_t>::min();
/// The sequence number before a datatype's first own operation.
constexpr std::int32_t MIN_SEQUENCE = std::numeric_limits<std::int32_t>::min();
/// The last Lamport clock: a timestamp holds the clock in its low 48 bits, and one tick more
/// would run into the epoch above them.
constexpr std::int64_t MAX_LAMPORT = (std::int64_t{1} << 48) - 1;

class OperationId;

/// Orders replicated writes: by epoch, then Lamport clock, then client number.
class Timestamp {
public:
    static constexpr std::size_t size() { return 12; }
    static constexpr Timestamp minimum() { return {MIN_LAMPORT, MIN_SESSION}; }
    static constexpr Timestamp null() { return {-1, -1}; }

    /// The epoch is the top 16 bits of `epochLamport`, the Lamport clock the other 48.
    constexpr Timestamp(std::int64_t epochLamport, std::int32_t clientNum)
        : epochLamport_(epochLamport), clientNum_(clientNum) {}
    explicit Timestamp(const OperationId& id);

    std::int64_t getEpochLamport() const { return epochLamport_; }
    std::int16_t getEpoch() const { return static_cast<std::int16_t>(epochLamport_ >> 48); }
    std::int64_t getLamport() const { return epochLamport_ & 0xFFFF'FFFF'FFFF; }
    std::int32_t getClientNum() const { return clientNum_; }
    bool isNull() const { return *this == null(); }

    /// The sign is the order; the magnitude tells whether the epoch (3), the Lamport clock (2) or
    /// the client number (1) decided.
    int compareTo(const Timestamp& other) const {
        if (getEpoch() != other.getEpoch()) return getEpoch() > other.getEpoch() ? 3 : -3;
        if (getLamport() != other.getLamport()) return getLamport() > other.getLamport() ? 2 : -2;
        if (clientNum_ != other.clientNum_) return clientNum_ > other.clientNum_ ? 1 : -1;
        return 0;
    }

    bool operator==(const Timestamp& other) const { return compareTo(other) == 0; }
    bool operator!=(const Timestamp& other) const { return compareTo(other) != 0; }
    bool operator<(const Timestamp& other) const { return compareTo(other) < 0; }

private:
    std::int64_t epochLamport_;
    std::int32_t clientNum_;
};

/// Names an operation. A datatype keeps the id of its last own one, whose Lamport clock is the
/// datatype's logical clock.
class OperationId final : public Loggerable {
public:
    static OperationId createOperationId(ByteArray bytes);

    OperationId() = default;
    OperationId(std::int16_t epoch, std::int64_t lamport, std::int32_t clientNum,
                std::int32_t sequenceNum)
        : lamport_(lamport), clientNum_(clientNum), sequenceNum_(sequenceNum), epoch_(epoch) {}

    std::int16_t getEpoch() const { return epoch_; }
    void setEpoch(std::int16_t epoch) { epoch_ = epoch; }
    std::int64_t getLamport() const { return lamport_; }
    void setLamport(std::int64_t lamport) { lamport_ = lamport; }
    std::int32_t getClientNum() const { return clientNum_; }
    void setClientNum(std::int32_t clientNum) { clientNum_ = clientNum; }
    std::int32_t getSequenceNum() const { return sequenceNum_; }
    void setSequenceNum(std::int32_t sequenceNum) { sequenceNum_ = sequenceNum; }

    /// Starts over at epoch 0, keeping the client number.
    void reset() { *this = {0, 0, clientNum_, MIN_SEQUENCE}; }
    /// Whether the clock has room for one more tick.
    bool canAdvance() const { return lamport_ < MAX_LAMPORT; }
    /// Advances the clock by one, or to `received` when that is ahead, and returns it. At
    /// `MAX_LAMPORT` it stays there.
    std::int64_t syncLamport(std::int64_t received);

    /// These move the clock and the sequence number together.
    OperationId& operator++() { return advance(1); }
    OperationId& operator--() { return advance(-1); }
    OperationId operator++(int);
    OperationId operator--(int);

    ByteArray pack() const;
    std::string toString() const override;

private:
    OperationId& advance(std::int32_t steps);

    std::int64_t lamport_ = 0;
    std::int32_t clientNum_ = MIN_SESSION;
    std::int32_t sequenceNum_ = MIN_SEQUENCE;
    std::int16_t epoch_ = MIN_EPOCH;
};

/// How far a datatype is synchronized: its place in the service's log (`lamport`), and the last
/// own operation that the service has taken (`sequenceNum`).
class CheckPoint final : public Loggerable {
public:
    static CheckPoint initial() { return {0, MIN_SEQUENCE}; }
    static CheckPoint unpack(ByteArray bytes);

    CheckPoint(std::int64_t lamport, std::int32_t sequenceNum)
        : lamport_(lamport), sequenceNum_(sequenceNum) {}

    std::int64_t getLamport() const { return lamport_; }
    void setLamport(std::int64_t lamport) { lamport_ = lamport; }
    std::int32_t getSequenceNum() const { return sequenceNum_; }
    void setSequenceNum(std::int32_t sequenceNum) { sequenceNum_ = sequenceNum; }

    /// Takes the larger of each field.
    void updateCheckPoint(const CheckPoint& other);

    ByteArray pack() const;
    std::string toString() const override;

private:
    std::int64_t lamport_;
    std::int32_t sequenceNum_;
};

}  // namespace mirelto
