#pragma once

#include <cstddef>
#include <cstdint>

#include "datatype/operation.h"

namespace mirelto {

/// Operations in order: a datatype's unacknowledged ones, or those that a bundle carries.
class OperationQueue {
public:
    static OperationQueue unpack(ByteView bytes);

    /// Beyond `capacity` the oldest operation is dropped; 0 is no limit.
    explicit OperationQueue(std::size_t capacity = 0) : capacity_(capacity) {}
    explicit OperationQueue(OperationList operations);

    bool empty() const { return operations_.empty(); }
    std::size_t size() const { return operations_.size(); }
    /// The sum of `Operation::size`, in constant time.
    std::size_t getContentSize() const { return contentSize_; }
    OperationList::const_iterator begin() const { return operations_.begin(); }
    OperationList::const_iterator end() const { return operations_.end(); }

    void put(OperationPtr operation);
    /// The front operation, or null.
    OperationPtr peek() const { return empty() ? nullptr : operations_.front(); }
    /// Removes and returns the front operation, or null.
    OperationPtr poll();
    void removes(std::size_t count);
    /// Removes from the front, up to the first operation with a greater sequence number.
    void removeEqualToOrLessThan(std::int32_t sequenceNum);
    void clear() { *this = OperationQueue(capacity_); }
    void updateClientNum(std::int32_t clientNum);

    OperationList asList() const { return operations_; }
    /// Whether no operation is missing between `sequenceNum` and the front.
    bool reachesBackTo(std::int32_t sequenceNum) const;
    /// The operations after `sequenceNum`, or none when the queue does not reach back that far.
    OperationList asListAfterSequenceNum(std::int32_t sequenceNum) const;

    ByteArray pack() const;

private:
    std::size_t capacity_ = 0;
    OperationList operations_;
    std::size_t contentSize_ = 0;
};

}  // namespace mirelto
