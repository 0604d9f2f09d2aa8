#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "datatype/datatype_impl.h"
#include "datatype/state_operations.h"

namespace mirelto::standin {

/// The client that sent a bundle.
struct Asker {
    std::int32_t clientNum;
    UUID user;
};

/// The answer to a bundle that is refused outright.
OperationQueuePack refusal(const OperationQueuePack& request, OperationError::Code code);

/// One datatype as the service keeps it: an ordered log, and a replica that follows the log.
class SharedDatatype {
public:
    /// From the bundle that creates it, which must still be given to `exchange`.
    SharedDatatype(const OperationQueuePack& request, std::int32_t creator);

    const DatatypePtr& getReplica() const { return replica_; }
    const std::vector<OperationPtr>& getLog() const { return log_; }
    bool isDeleted() const { return replica_->isRemoving(); }
    bool isAttached(std::int32_t clientNum) const { return attached_.count(clientNum) != 0; }

    OperationQueuePack attach(const OperationQueuePack& request, const Asker& asker);
    /// Takes the asker's new operations and answers with those of the others.
    OperationQueuePack exchange(const OperationQueuePack& request, const Asker& asker);
    /// A push: the checkpoint, under the key, since an attaching client has no UUID for it yet.
    OperationQueuePack announcement(std::int32_t clientNum) const;

    /// The next reply to each attached client is a snapshot.
    void forceSnapshots() { owedSnapshot_ = attached_; }
    void advanceEpoch();

private:
    DatatypeImpl& impl() const { return *replica_->getImpl(); }
    std::int32_t lastTaken(std::int32_t clientNum) const;
    std::optional<OperationList> newOperations(const OperationQueuePack& request,
                                               std::int32_t clientNum) const;
    bool mayWrite(const Asker& asker) const;
    void append(const OperationPtr& operation);
    void appendOwn(const OperationPtr& operation);
    OperationPtr snapshot(std::int32_t clientNum) const;
    OperationQueuePack reply(std::int32_t clientNum, OperationList operations, int flags) const;

    DatatypePtr replica_;
    std::vector<OperationPtr> log_;
    std::int64_t highestLamport_ = 0;
    std::int16_t epoch_ = MIN_EPOCH;
    std::map<std::int32_t, std::int32_t> lastTaken_;  // A sequence number for each client.
    std::set<std::int32_t> attached_;
    std::set<std::int32_t> owedSnapshot_;
};

}  // namespace mirelto::standin
