#include "datatype/operation_queue.h"

#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {

OperationQueue OperationQueue::unpack(ByteView bytes) {
    OperationQueue queue;
    for (Unpacker unpacker(bytes); unpacker.hasMore();) {
        queue.put(Operation::createOperation(unpacker.readDataView()));
    }
    return queue;
}

OperationQueue::OperationQueue(OperationList operations) : operations_(std::move(operations)) {
    for (const auto& operation : operations_) contentSize_ += operation->size();
}

void OperationQueue::put(OperationPtr operation) {
    contentSize_ += operations_.emplace_back(std::move(operation))->size();
    if (capacity_ != 0 && size() > capacity_) poll();
}

OperationPtr OperationQueue::poll() {
    auto front = peek();
    if (front) {
        operations_.pop_front();
        contentSize_ -= front->size();
    }
    return front;
}

void OperationQueue::removes(std::size_t count) {
    for (; count > 0; --count) poll();
}

void OperationQueue::removeEqualToOrLessThan(std::int32_t sequenceNum) {
    while (!empty() && operations_.front()->getSequenceNum() <= sequenceNum) poll();
}

void OperationQueue::updateClientNum(std::int32_t clientNum) {
    for (const auto& operation : operations_) operation->setClientNum(clientNum);
}

bool OperationQueue::reachesBackTo(std::int32_t sequenceNum) const {
    return !empty() && peek()->getSequenceNum() <= std::int64_t{sequenceNum} + 1;
}

OperationList OperationQueue::asListAfterSequenceNum(std::int32_t sequenceNum) const {
    OperationList later;
    if (!reachesBackTo(sequenceNum)) return later;
    for (const auto& operation : operations_) {
        if (operation->getSequenceNum() > sequenceNum) later.push_back(operation);
    }
    return later;
}

ByteArray OperationQueue::pack() const {
    Packer packer;
    for (const auto& operation : operations_) packer.writeData(operation->pack());
    return packer.take();
}

}  // namespace mirelto
