#include "datatype/operation_queue_pack.h"

#include "logging/logger.h"
#include "transform/packer.h"
#include "transform/unpacker.h"
#include "util/wrapping.h"

namespace mirelto {
namespace {

using Log = Logger<OperationQueuePack>;

/// How many operations of other clients the service's log holds between two checkpoints.
std::int32_t operationsBetween(const CheckPoint& from, const CheckPoint& to) {
    const auto all = util::wrappingSubtract(to.getLamport(), from.getLamport());
    const auto own = util::wrappingSubtract(to.getSequenceNum(), from.getSequenceNum());
    return util::wrappingSubtract(static_cast<std::int32_t>(all), own);
}

}  // namespace

OperationQueuePack OperationQueuePack::unpack(ByteView bytes) {
    Unpacker in(bytes);
    const auto flags = in.readByte();
    const auto uuid = in.readUuid();
    const auto typeNum = in.readByte();
    const auto epoch = in.readShort();
    const CheckPoint checkPoint{in.readLong(), in.readInt()};
    OperationQueuePack bundle(uuid, "", typeNum, epoch, OperationQueue::unpack(in.readDataView()),
                              checkPoint, TypeInfo(), flags);
    if (in.hasMore()) {
        bundle.key_ = in.readString();
        bundle.typeInfo_ = TypeInfo::createTypeInfo(in.readData());
    }
    return bundle;
}

OperationQueuePack::OperationQueuePack(const UUID& uuid, std::string key, std::int8_t typeNum,
                                       std::int16_t epoch, OperationQueue operations,
                                       const CheckPoint& checkPoint, TypeInfo typeInfo, int flags)
    : flags_(flags),
      uuid_(uuid),
      typeNum_(typeNum),
      epoch_(epoch),
      checkPoint_(checkPoint),
      operationQueue_(std::move(operations)),
      key_(std::move(key)),
      typeInfo_(std::move(typeInfo)) {}

bool OperationQueuePack::validateAndRemoveDuplicateOperations(std::int32_t clientNum,
                                                              const std::string& key,
                                                              const CheckPoint& current) {
    Log::debug("[{}] {} : current CP{}, Arrived CP{}", clientNum, key, current, checkPoint_);
    if (hasError()) {
        if (operationQueue_.size() == 1) return true;
        Log::error("[{}] {} : OpQueuePack marked as 'ER' must have only one operation", clientNum,
                   key);
        return false;
    }
    if (checkPoint_.getLamport() <= current.getLamport()) {
        operationQueue_.clear();
        Log::debug("[{}] {} : arrived CP is stale", clientNum, key);
        return true;
    }

    const auto received = static_cast<std::int64_t>(operationQueue_.size());
    const auto expected = operationsBetween(current, checkPoint_);
    const auto duplicate = received - expected;
    if (expected < 0 || duplicate < 0) {
        Log::error(
            "[{}] {} : invalid number of operations are remaining. received : {}, expected : {}, "
            "duplicate : {}",
            clientNum, key, received, expected, duplicate);
        return false;
    }
    operationQueue_.removes(duplicate);
    Log::debug("[{}] {} : {} out of {} operations will be applied, {} operations are discarded",
               clientNum, key, expected, received, duplicate);
    return true;
}

ByteArray OperationQueuePack::pack() const {
    Packer packer;
    packer.writeByte(static_cast<std::int8_t>(flags_))
        .writeUuid(uuid_)
        .writeByte(typeNum_)
        .writeShort(epoch_)
        .writeLong(checkPoint_.getLamport())
        .writeInt(checkPoint_.getSequenceNum())
        .writeData(operationQueue_.pack());
    if (flags_ & (CREATE | ATTACH | SNAPSHOT | ERROR)) {
        packer.writeString(key_).writeData(typeInfo_.pack());
    }
    return packer.take();
}

}  // namespace mirelto
