#pragma once

#include <cstdint>
#include <string>

#include "core/clocks.h"
#include "core/uuid.h"
#include "datatype/operation_queue.h"
#include "mirelto/type_info.h"

namespace mirelto {

/// A bundle: what one datatype and the service exchange in a request, a reply or a push.
class OperationQueuePack {
public:
    static constexpr char LOG_TAG[] = "OperationQueuePack";

    enum Flag : int {
        CREATE = 0x01,
        ATTACH = 0x02,
        DETACH = 0x04,
        DELETE = 0x08,
        SNAPSHOT = 0x10,
        ERROR = 0x20,
    };

    static OperationQueuePack unpack(ByteView bytes);

    OperationQueuePack(const UUID& uuid, std::string key, std::int8_t typeNum, std::int16_t epoch,
                       OperationQueue operations, const CheckPoint& checkPoint, TypeInfo typeInfo,
                       int flags);

    const UUID& getUuid() const { return uuid_; }
    /// Empty in a bundle that arrived without it.
    const std::string& getKey() const { return key_; }
    std::int8_t getTypeNum() const { return typeNum_; }
    const TypeInfo& getTypeInfo() const { return typeInfo_; }
    std::int16_t getEpoch() const { return epoch_; }
    const CheckPoint& getCheckPoint() const { return checkPoint_; }
    OperationQueue& getOperationQueue() { return operationQueue_; }
    const OperationQueue& getOperationQueue() const { return operationQueue_; }

    int getFlags() const { return flags_; }
    bool hasCreate() const { return flags_ & CREATE; }
    bool hasAttach() const { return flags_ & ATTACH; }
    bool hasDetach() const { return flags_ & DETACH; }
    bool hasDelete() const { return flags_ & DELETE; }
    bool hasSnapshot() const { return flags_ & SNAPSHOT; }
    bool hasError() const { return flags_ & ERROR; }
    bool hasAclSet() const { return hasSnapshot() || hasError(); }

    /// Whether the bundle follows on from `current`. If so, the operations at its front that a
    /// datatype at that checkpoint has already seen are removed.
    [[nodiscard]] bool validateAndRemoveDuplicateOperations(std::int32_t clientNum,
                                                            const std::string& key,
                                                            const CheckPoint& current);

    ByteArray pack() const;

private:
    int flags_;
    UUID uuid_;
    std::int8_t typeNum_;
    std::int16_t epoch_;
    CheckPoint checkPoint_;
    OperationQueue operationQueue_;
    std::string key_;
    TypeInfo typeInfo_;
};

}  // namespace mirelto
