/*
 * Keeps one datatype as a log of operations and a replica that replays each operation as it is
 * logged. A client comes in through `attach`, which answers with a snapshot, and then through
 * `exchange`, which vets the whole request, appends what is new and answers with what the client
 * has not seen. The Lamport part of a checkpoint is used here as an index into the log, so log
 * entries must not be removed or reordered. There is no lock here; calls on one object have to be
 * serialized by the caller.
 */
#include "standin/shared_datatype.h"

#include <algorithm>

#include "datatype/datatype_factory.h"
#include "mirelto/map.h"

namespace mirelto::standin {
namespace {

using Bundle = OperationQueuePack;

/// The author of the service's own operations. Clients are numbered from 1.
constexpr std::int32_t SERVICE = 0;

OperationPtr error(OperationError::Code code) { return std::make_shared<OperationError>(code); }

/// A map's stored snapshot without what is local to a replica: versions and transitions.
ByteArray toServiceForm(ByteArray stored) {
    Unpacker in(std::move(stored));
    Packer out;
    const auto count = in.readInt();
    out.writeInt(count);
    for (int i = 0; i < count; ++i) {
        const auto key = in.readValue();
        // The stored form has the key before the timestamp and the service form after it, so the
        // key must be read first and kept.
        out.writeTimestamp(in.readTimestamp()).writeValue(key);
        // These two are read just to move past them; without that the value would be read from the
        // wrong bytes.
        in.readLong();
        in.readByte();
        out.writeValue(in.readValue());
    }
    return out.take();
}

}  // namespace

// Echoes the request's own epoch and checkpoint, not the log's position, so a refusal acknowledges
// nothing.
Bundle refusal(const Bundle& request, OperationError::Code code) {
    return {request.getUuid(),
            request.getKey(),
            request.getTypeNum(),
            request.getEpoch(),
            OperationQueue({error(code)}),
            request.getCheckPoint(),
            request.getTypeInfo(),
            Bundle::ERROR};
}

// The creator counts as attached at once, but the log stays empty until `exchange` takes the
// operations of the same bundle.
SharedDatatype::SharedDatatype(const Bundle& request, std::int32_t creator)
    : replica_(DatatypeFactory::createDatatype(request.getKey(), request.getTypeNum(),
                                               request.getTypeInfo())),
      attached_{creator} {
    impl().setUuid(request.getUuid());
}

Bundle SharedDatatype::attach(const Bundle& request, const Asker& asker) {
    if (request.getTypeNum() != impl().getTypeNum() ||
        request.getTypeInfo() != impl().getTypeInfo()) {
        return refusal(request, OperationError::ATTACH_REFUSED);
    }
    if (!impl().getAcl().hasReadPermission(asker.user)) {
        return refusal(request, OperationError::NOT_PERMITTED);
    }
    attached_.insert(asker.clientNum);
    // The snapshot holds all that is logged so far and the checkpoint is the log's end, so later
    // exchanges start from there.
    return reply(asker.clientNum, {snapshot(asker.clientNum)}, Bundle::ATTACH | Bundle::SNAPSHOT);
}

Bundle SharedDatatype::exchange(const Bundle& request, const Asker& asker) {
    const auto num = asker.clientNum;
    const auto withSnapshot = [&](OperationError::Code code) {
        return reply(num, {error(code), snapshot(num)},
                     Bundle::ERROR | (request.getFlags() & Bundle::DETACH));
    };
    // The queue is vetted before anything is appended, so a request that breaks the protocol
    // changes neither log nor replica.
    const auto fresh = newOperations(request, num);
    if (!fresh) return refusal(request, OperationError::PROTOCOL_VIOLATION);
    // A detach passes even from a client that is not attached, so repeating one gets the same
    // answer.
    if (!isAttached(num) && !request.hasDetach())
        return refusal(request, OperationError::NOT_ATTACHED);

    if (!isDeleted()) {
        if (!log_.empty() && !impl().getAcl().hasReadPermission(asker.user)) {
            return withSnapshot(OperationError::READ_REVOKED);
        }
        // Writes that are OLD_EPOCH or more epochs behind are not appended. At epoch MIN_EPOCH +
        // OLD_EPOCH, one from MIN_EPOCH is just too old.
        if (!fresh->empty() && fresh->front()->getEpoch() <= epoch_ - OLD_EPOCH) {
            return reply(num, {snapshot(num)}, Bundle::SNAPSHOT);
        }
        for (const auto& operation : *fresh) {
            // Asked again for each operation: the first one into an empty log passes, and the
            // second already meets the ACL of the replica that replayed the first. Those appended
            // before a refusal stay, and the checkpoint counts them.
            if (!mayWrite(asker)) return withSnapshot(OperationError::WRITE_REVOKED);
            append(operation);
        }
    }
    if (request.hasDelete() && !isDeleted()) {  // Its Delete operation was dropped on the way.
        if (!mayWrite(asker)) return refusal(request, OperationError::NOT_PERMITTED);
        appendOwn(std::make_shared<OperationDelete>());
    }
    if (request.hasDetach()) {
        attached_.erase(num);
        return reply(num, {}, Bundle::DETACH);
    }

    const int flags = (request.getFlags() & Bundle::CREATE) | (isDeleted() ? Bundle::DELETE : 0);
    // The erase comes first in the condition, so the debt is cleared even when the datatype is
    // deleted and no snapshot goes out.
    if (owedSnapshot_.erase(num) != 0 && !isDeleted()) {
        return reply(num, {snapshot(num)}, flags | Bundle::SNAPSHOT);
    }
    OperationList unseen;
    // With a checkpoint of 3 and five entries, entries 3 and 4 are looked at, and the client's own
    // are left out. `newOperations` has made sure that the start is not past the end.
    std::copy_if(log_.begin() + request.getCheckPoint().getLamport(), log_.end(),
                 std::back_inserter(unseen),
                 [num](const OperationPtr& operation) { return operation->getClientNum() != num; });
    return reply(num, std::move(unseen), flags);
}

Bundle SharedDatatype::announcement(std::int32_t clientNum) const {
    return reply(clientNum, {}, Bundle::ATTACH);  // A flag under which the key is packed.
}

void SharedDatatype::advanceEpoch() {
    // Raised first, so that the operation below carries the new epoch.
    ++epoch_;
    // An empty change lengthens the log. So every client has a reason to come and learn the epoch,
    // and none can ignore, as old, the snapshot that replaces its outdated writes.
    appendOwn(std::make_shared<OperationProperty>(DatatypeProperty(), Timestamp::minimum()));
}

std::int32_t SharedDatatype::lastTaken(std::int32_t clientNum) const {
    const auto found = lastTaken_.find(clientNum);
    return found == lastTaken_.end() ? MIN_SEQUENCE : found->second;
}

/// Without the repeats; nothing when the request breaks the protocol.
std::optional<OperationList> SharedDatatype::newOperations(const Bundle& request,
                                                           std::int32_t clientNum) const {
    if (static_cast<std::size_t>(request.getCheckPoint().getLamport()) > log_.size())
        return std::nullopt;
    OperationList fresh;
    std::int64_t last = lastTaken(clientNum);
    for (const auto& operation : request.getOperationQueue()) {
        operation->check(impl());
        // After 5, a 4 or 5 is skipped as a repeat and 6 is taken; an 8 next would leave a gap and
        // void the whole request.
        if (operation->getClientNum() != clientNum || operation->getSequenceNum() > last + 1)
            return std::nullopt;
        if (operation->getSequenceNum() <= last) continue;
        fresh.push_back(operation);
        ++last;
    }
    return fresh;
}

bool SharedDatatype::mayWrite(const Asker& asker) const {
    return log_.empty() || impl().getAcl().hasWritePermission(asker.user);
}

void SharedDatatype::append(const OperationPtr& operation) {
    // Replayed first, so an operation that makes the replica throw is neither logged nor counted.
    impl().replay(*operation);
    log_.push_back(operation);
    lastTaken_[operation->getClientNum()] = operation->getSequenceNum();
    highestLamport_ = std::max(highestLamport_, operation->getLamport());
}

void SharedDatatype::appendOwn(const OperationPtr& operation) {
    operation->setOperationId({epoch_, highestLamport_, SERVICE, lastTaken(SERVICE) + 1});
    append(operation);
}

OperationPtr SharedDatatype::snapshot(std::int32_t clientNum) const {
    auto content = impl().packSnapshot();
    if (impl().getTypeNum() == BaseMap::TYPE_NUM) content = toServiceForm(std::move(content));
    auto operation = std::make_shared<OperationSnapshot>(std::move(content), log_.size(),
                                                         impl().getAcl().pack());
    // Carries the client's own last number, not the service's: a snapshot is not logged and uses
    // up no sequence number.
    operation->setOperationId({epoch_, highestLamport_, SERVICE, lastTaken(clientNum)});
    return operation;
}

Bundle SharedDatatype::reply(std::int32_t clientNum, OperationList operations, int flags) const {
    // Read from the current state, so call this after the appends that it should acknowledge.
    const CheckPoint reached(static_cast<std::int64_t>(log_.size()), lastTaken(clientNum));
    return {impl().getUuid(),
            impl().getKey(),
            impl().getTypeNum(),
            epoch_,
            OperationQueue(std::move(operations)),
            reached,
            impl().getTypeInfo(),
            flags};
}

}  // namespace mirelto::standin
