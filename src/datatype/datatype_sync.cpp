// The datatype's side of a push-pull. A reply is first checked, with nothing changed, so that a
// refused bundle leaves nothing behind; then it is applied and stored, or rolled back.

#include <algorithm>

#include "datatype/callback_manager.h"
#include "datatype/datatype_impl.h"
#include "datatype/state_operations.h"
#include "logging/logger.h"
#include "mirelto/exceptions.h"
#include "util/threads.h"
#include "util/wrapping.h"

namespace mirelto {
namespace {

using Log = Logger<DatatypeImpl>;
using Bundle = OperationQueuePack;

/// Nothing for a state that takes no part in synchronization.
std::optional<int> requestFlags(ExtendedState state) {
    switch (state) {
        case ExtendedState::ATTACHED: return 0;
        case ExtendedState::LOCALLY_STORED: return Bundle::CREATE;
        case ExtendedState::ATTACHING: return Bundle::ATTACH;
        case ExtendedState::ATTACHING_OR_CREATING: return Bundle::CREATE | Bundle::ATTACH;
        case ExtendedState::DETACHING: return Bundle::DETACH;
        case ExtendedState::DELETING: return Bundle::DELETE;
        case ExtendedState::LOCAL_DELETING: return Bundle::CREATE | Bundle::DELETE;
        default: return std::nullopt;
    }
}

}  // namespace

/// What the steps of one reply hand to each other.
struct DatatypeImpl::Reply {
    explicit Reply(Bundle& arrived) : bundle(arrived) {}

    Bundle& bundle;
    std::shared_ptr<OperationSnapshot> snapshot;  // Only one that is ahead of the checkpoint.
    OperationList unacknowledged;                 // Own operations that the snapshot lacks.
    OperationList executed;
    bool stateChanged = false;  // The whole row must be stored, not just what was executed.
    bool understood = true;
    std::shared_ptr<BaseUpdateCallback> updateCallback;  // The one that made `param`.
    std::shared_ptr<BaseUpdateParam> param;
    CallbackManager events;
};

// Requests and pushes

bool DatatypeImpl::hasUpdate() const {
    std::lock_guard lock(mutex_);
    if (!requestFlags(state_)) return false;
    return needSync(state_) || (helper_ && checkPoint_.getSequenceNum() < getSequenceNum()) ||
           (pushedUuid_ == uuid_ && checkPoint_.getLamport() < pushedCheckPoint_.getLamport());
}

std::shared_ptr<Bundle> DatatypeImpl::createOperationQueuePack() {
    std::lock_guard lock(mutex_);
    if (!hasUpdate()) {
        Log::debug("[{}] {} does not have to sync", getClientNum(), getKey());
        return nullptr;
    }
    auto operations = ownOperationsAfter(checkPoint_.getSequenceNum());
    if (!operations) return nullptr;

    const auto count = static_cast<std::int32_t>(operations->size());
    const CheckPoint reached(checkPoint_.getLamport(),
                             util::wrappingAdd(checkPoint_.getSequenceNum(), count));
    return std::make_shared<Bundle>(uuid_, getKey(), getTypeNum(), getEpoch(),
                                    OperationQueue(std::move(*operations)), reached, typeInfo_,
                                    *requestFlags(state_));
}

std::optional<OperationList> DatatypeImpl::ownOperationsAfter(std::int32_t sequenceNum) const {
    if (sequenceNum >= getSequenceNum()) return OperationList();
    auto queued = operationQueue_.asListAfterSequenceNum(sequenceNum);
    if (!queued.empty() || !helper_) return queued;
    return helper_->loadOperations(self(), sequenceNum);
}

// A push that came by key may be about another holder of that key, whose checkpoint no number of
// synchronizations would ever reach. While attaching we cannot tell yet, so we keep its UUID.
bool DatatypeImpl::applyServerPushOnly(const UUID& uuid, const CheckPoint& pushed) {
    std::lock_guard lock(mutex_);
    if (uuid != uuid_ && !isAttaching()) return false;
    if (pushed.getLamport() <= checkPoint_.getLamport()) return false;
    if (std::exchange(pushedUuid_, uuid) != uuid) pushedCheckPoint_ = pushed;
    pushedCheckPoint_.updateCheckPoint(pushed);
    return true;
}

CheckPoint DatatypeImpl::getPushedCheckPoint() const {
    std::lock_guard lock(mutex_);
    return pushedCheckPoint_;
}

void DatatypeImpl::settlePush(const CheckPoint& asked) {
    std::lock_guard lock(mutex_);
    if (pushedCheckPoint_.getLamport() <= asked.getLamport())
        pushedCheckPoint_ = CheckPoint::initial();
}

bool DatatypeImpl::isAttaching() const {
    return state_ == ExtendedState::ATTACHING || state_ == ExtendedState::ATTACHING_OR_CREATING;
}

// Replies

DatatypeImpl::PreparedUpdate DatatypeImpl::prepareUpdate() const {
    PreparedUpdate update;
    {
        std::lock_guard lock(mutex_);
        update.callback = updateCallback_;
    }
    if (!update.callback) return update;
    update.failed = true;
    util::callHost([&update, datatype = self()] {
        update.param = update.callback->createParam(datatype);
        update.failed = false;
    });
    return update;
}

bool DatatypeImpl::applyPushPullReply(Bundle& bundle, const PreparedUpdate& update) {
    std::lock_guard lock(mutex_);
    if (isMemoryOnly() || update.failed) return false;

    Reply reply(bundle);
    reply.updateCallback = update.callback;
    reply.param = update.param;
    bool accepted = false;
    util::runGuarded([&] { accepted = check(reply); });
    if (!accepted) return false;

    bool stored = false;
    util::runGuarded([&] {
        bundle.hasError() ? handleError(reply) : applyChecked(reply);
        stored = persist(reply);
    });
    if (!stored) {
        Log::debug("[{}] {} is being rollbacked", getClientNum(), getKey());
        const auto helper = helper_;  // A rollback that fails lets go of it.
        helper->rollback(self());
        reply.events.reset();
        reply.events.addErrorEvent(errorCallback_, *datatype_, Datatype::DATABASE_ERROR);
    }
    reply.events.invokeCallback();
    return stored && reply.understood;
}

bool DatatypeImpl::check(Reply& reply) const {
    auto& bundle = reply.bundle;
    for (const auto& operation : bundle.getOperationQueue()) {
        // Our next write could not be stamped after it.
        if (operation->getLamport() >= MAX_LAMPORT) {
            throw UnsupportedOperationException("An operation's clock leaves no room for another");
        }
        operation->check(*this);
    }
    if (bundle.hasError()) return true;
    if (bundle.getTypeNum() != getTypeNum()) {
        Log::error("[{}] {} is of type {} but received a bundle of type {}", getClientNum(),
                   getKey(), getTypeNum(), bundle.getTypeNum());
        return false;
    }
    if (bundle.hasSnapshot() && !takeSnapshot(reply)) return false;

    auto from = checkPoint_;
    if (reply.snapshot) {
        from = reply.snapshot->getCheckPoint();
    } else if (isAttaching() && (bundle.hasAttach() ||
                                 getSequenceNum() != bundle.getCheckPoint().getSequenceNum())) {
        // What this client wrote in an earlier attachment arrives like anybody else's operations.
        from.setSequenceNum(bundle.getCheckPoint().getSequenceNum());
    }
    if (!verifyOperations(bundle, from)) {
        helper_->requireSync(self());
        return false;
    }
    if (reply.snapshot && !isAttaching() && !takeUnacknowledged(reply, from)) return false;
    if (!leavesRoomOnTheClock(reply)) {
        throw UnsupportedOperationException("A reply's operations leave the clock no room");
    }
    return true;
}

/// False when they cannot be loaded.
bool DatatypeImpl::takeUnacknowledged(Reply& reply, const CheckPoint& from) const {
    Log::trace(
        operationQueue_.reachesBackTo(from.getSequenceNum())
            ? "[{}] {} applying operations from local operation queue after applying snapshot"
            : "[{}] {} loads operations from Disk after applying snapshot",
        getClientNum(), getKey());
    auto unacknowledged = ownOperationsAfter(from.getSequenceNum());
    if (unacknowledged) reply.unacknowledged = std::move(*unacknowledged);
    return unacknowledged.has_value();
}

// Each operation that a reply executes is stamped with the next tick of our clock, by which the
// operation table keys it. At the top the clock stands still, so a second stamp there could never
// be stored and the same reply would fail on every retry; and each stamp must leave room for our
// next write. So the steps of `applyChecked` are followed here on a copy of the clock.
bool DatatypeImpl::leavesRoomOnTheClock(const Reply& reply) const {
    const auto& bundle = reply.bundle;
    auto clock = operationId_;
    const auto stamp = [this, &clock](const Operation& operation) {
        const auto stamped = clock.syncLamport(operation.getLamport());
        clock.setLamport(clockAfter(operation, stamped));
        return stamped < MAX_LAMPORT;
    };
    if (isAttaching() && bundle.hasAttach()) clock.setSequenceNum(MIN_SEQUENCE);
    // Once deleting, a reply's operations are not executed; a replayed Delete makes it so too.
    bool deleting = state_ == ExtendedState::DELETING ||
                    (state_ == ExtendedState::LOCAL_DELETING && bundle.hasDelete());
    if (reply.snapshot) {
        if (!stamp(*reply.snapshot)) return false;
        const auto& own = reply.unacknowledged;
        if (!own.empty() && replaysUnacknowledged(reply)) {
            // Each keeps the clock that it has, and takes no stamp.
            clock.setLamport(std::max(clock.getLamport(), own.back()->getLamport()));
            clock.setSequenceNum(own.back()->getSequenceNum());
            const auto removes = [](const OperationPtr& operation) {
                return operation->isRemove();
            };
            deleting = deleting || std::any_of(own.begin(), own.end(), removes);
        } else if (!own.empty()) {
            clock.setSequenceNum(util::wrappingSubtract(own.front()->getSequenceNum(), 1));
        }
    }
    if (deleting) return true;
    for (const auto& operation : bundle.getOperationQueue()) {
        if (admit(*operation, clock) && !stamp(*operation)) return false;
    }
    return true;
}

/// The data that an operation sets may hold timestamps later than its stamp, and our clock goes
/// past them too.
std::int64_t DatatypeImpl::clockAfter(const Operation& operation, std::int64_t stamp) const {
    const ByteArray* content = nullptr;
    if (const auto* snapshot = dynamic_cast<const OperationSnapshot*>(&operation)) {
        content = &snapshot->getSnapshot();
    } else if (const auto* create = dynamic_cast<const OperationCreate*>(&operation)) {
        content = &create->getSnapshot();
    }
    if (!content || content->empty()) return stamp;
    return std::max(stamp, checkSnapshot(*content));
}

std::shared_ptr<OperationSnapshot> DatatypeImpl::pollSnapshotOperation(Bundle& bundle) const {
    const auto first = bundle.getOperationQueue().poll();
    auto snapshot = std::dynamic_pointer_cast<OperationSnapshot>(first);
    if (!snapshot) {
        Log::error("[{}] {} encountered error while extracting Snapshot. {}", getClientNum(),
                   getKey(), first ? "First operation is not snapshot" : "OpQueue is empty");
    }
    return snapshot;
}

/// False when the bundle has no snapshot at its front.
bool DatatypeImpl::takeSnapshot(Reply& reply) const {
    auto snapshot = pollSnapshotOperation(reply.bundle);
    if (!snapshot) return false;
    if (snapshot->getSnapshotLamport() <= checkPoint_.getLamport()) {
        Log::trace("[{}] {} received old snapshot. ignored it", getClientNum(), getKey());
    } else if (!snapshot->isEmpty()) {  // An empty one replaces nothing, so it needs no replay.
        reply.snapshot = std::move(snapshot);
    }
    return true;
}

bool DatatypeImpl::verifyOperations(Bundle& bundle, const CheckPoint& from) const {
    const auto& operations = bundle.getOperationQueue();
    if (state_ == ExtendedState::DETACHING && bundle.hasDetach()) {
        if (operations.empty()) return true;
        Log::error("[{}] {} expected no operations because it's being detached or removed",
                   getClientNum(), getKey());
        return false;
    }
    // Executed like any other operation, a snapshot would wipe out the unsent writes.
    const auto isSnapshot = [](const OperationPtr& operation) { return operation->isSnapshot(); };
    if (bundle.validateAndRemoveDuplicateOperations(getClientNum(), getKey(), from) &&
        std::none_of(operations.begin(), operations.end(), isSnapshot)) {
        return true;
    }
    Log::debug("[{}] {} will retry push-pull", getClientNum(), getKey());
    return false;
}

void DatatypeImpl::handleError(Reply& reply) {
    using Result = DatatypeResult;
    const auto leave = [&](std::optional<Result> result) {
        changeState(reply, ExtendedState::MEMORY_ONLY, result);
    };
    const auto error =
        std::dynamic_pointer_cast<OperationError>(reply.bundle.getOperationQueue().poll());
    if (!error) {
        Log::error(
            "[{}] {} expected error operation but it does not exist. Yet, datatype becomes "
            "MEMORY_ONLY",
            getClientNum(), getKey());
        return leave(Result::SYNC_REFUSED);
    }

    switch (error->getDatatypeResult()) {
        case OperationError::PROTOCOL_VIOLATION:
            Log::error("[{}] {} encountered Protocol violation", getClientNum(), getKey());
            return leave(Result::SYNC_REFUSED);
        case OperationError::UNKNOWN_DATATYPE:
            return leave(state_ == ExtendedState::ATTACHING ? Result::ATTACH_FAILED
                                                            : Result::DELETED_UNTRACEABLY);
        case OperationError::NOT_ATTACHED:
            Log::error("[{}] {} is set as ATTACHED but server doesn't think that it is attached",
                       getClientNum(), getKey());
            return leave(Result::ATTACH_FAILED);
        case OperationError::NOT_PERMITTED: return leave(Result::NOT_PERMITTED);
        case OperationError::KEY_IN_USE:
            return changeState(reply, ExtendedState::KEY_CONFLICT, Result::KEY_IN_USE);
        case OperationError::DISMISSED: return leave(std::nullopt);
        case OperationError::ATTACH_REFUSED: return leave(Result::ATTACH_FAILED);
        case OperationError::READ_REVOKED:
            if (const auto snapshot = pollSnapshotOperation(reply.bundle)) {
                if (!snapshot->getAcl().empty()) setAcl(snapshot->getAcl());
            }
            return leave(Result::CLOSED_BY_ACL);
        case OperationError::WRITE_REVOKED: return resetBySnapshot(reply);
        case OperationError::NO_PERMISSION_TO_CREATE: return leave(Result::NO_PERMISSION_TO_CREATE);
        default:
            reply.understood = false;
            reply.events.addStateChangeEvent(stateChangeCallback_, *datatype_, state_,
                                             Result::SYNC_REFUSED);
    }
}

void DatatypeImpl::resetBySnapshot(Reply& reply) {
    if (!takeSnapshot(reply)) return;
    if (reply.snapshot) {
        applySnapshotOperation(reply, nullptr);
        // The dropped operations give their numbers back; the service takes none after a gap.
        operationId_.setSequenceNum(checkPoint_.getSequenceNum());
    }
    if (reply.bundle.hasDetach()) helper_->requireSync(self());
    if (reply.bundle.hasDelete()) state_ = ExtendedState::MEMORY_ONLY;
    reply.events.addStateChangeEvent(stateChangeCallback_, *datatype_, state_,
                                     DatatypeResult::RESET_BY_SNAPSHOT);
}

void DatatypeImpl::applyChecked(Reply& reply) {
    reportLostWrites(reply);
    if (isAttaching() && reply.bundle.hasAttach()) {
        // The service had the datatype already, so our Create operation is void.
        operationQueue_.clear();
        operationId_.setSequenceNum(MIN_SEQUENCE);
    }
    if (reply.snapshot) {
        applySnapshotOperation(reply, reply.param.get());
        if (!reply.unacknowledged.empty()) replayOwnOperations(reply);
    }
    updateStateFirst(reply);
    applyOperations(reply);
    operationQueue_.removeEqualToOrLessThan(reply.bundle.getCheckPoint().getSequenceNum());
    updateStateLast(reply);
    if (reply.param) finalizeParam(*reply.param);
}

// Attaching, the service may hold what this client wrote in an earlier attachment, and our Create
// that its copy made void. Otherwise it is ahead of the numbers that we gave only when our file
// lost writes that had reached it, in a power cut or a restore from an older copy: the writes made
// since took their numbers again, and the service dropped them as repeats.
void DatatypeImpl::reportLostWrites(const Reply& reply) const {
    const auto acknowledged = reply.bundle.getCheckPoint().getSequenceNum();
    if (isAttaching() || acknowledged <= getSequenceNum()) return;
    Log::error(
        "[{}] {} lost writes from its file: the service has acknowledged sequence number {}, but "
        "the last that this client gave is {}. The writes that took those numbers again never "
        "reach the service",
        getClientNum(), getKey(), acknowledged, getSequenceNum());
}

void DatatypeImpl::applySnapshotOperation(Reply& reply, BaseUpdateParam* param) {
    advanceClockAndApply(*reply.snapshot, param);
    operationQueue_.clear();
    reply.stateChanged = true;
}

/// Those from too many epochs ago are dropped instead.
bool DatatypeImpl::replaysUnacknowledged(const Reply& reply) const {
    return reply.unacknowledged.front()->getEpoch() > reply.bundle.getEpoch() - OLD_EPOCH;
}

void DatatypeImpl::replayOwnOperations(Reply& reply) {
    const auto& first = *reply.unacknowledged.front();
    operationId_.setSequenceNum(util::wrappingSubtract(first.getSequenceNum(), 1));
    if (!replaysUnacknowledged(reply)) return;

    const auto clockAfterSnapshot = getLamport();
    for (const auto& operation : reply.unacknowledged) {
        setLamport(operation->getLamport() - 1);  // So that it keeps its place in the table.
        execute(*operation, reply.param.get());
        Log::trace("[{}] {} replayed local operation [DatatypeId({}), {}]", getClientNum(),
                   getKey(), id_, *operation);
    }
    // Replayed operations carry old clocks; the next write must still outrank the snapshot.
    setLamport(std::max(clockAfterSnapshot, getLamport()));
    Log::trace("[{}] {} replayed {} operations after applying snapshot", getClientNum(), getKey(),
               reply.unacknowledged.size());
    helper_->requireSync(self());
}

void DatatypeImpl::updateStateFirst(Reply& reply) {
    const auto& bundle = reply.bundle;
    checkPoint_.updateCheckPoint(bundle.getCheckPoint());
    if (isAttaching() && bundle.hasAttach()) {
        uuid_ = bundle.getUuid();
        changeState(reply, ExtendedState::ATTACHED, DatatypeResult::SUCCESSFULLY_ATTACHED);
    } else if (isAttaching() || state_ == ExtendedState::LOCALLY_STORED) {
        changeState(reply, ExtendedState::ATTACHED, DatatypeResult::SUCCESSFULLY_CREATED);
    } else if (state_ == ExtendedState::LOCAL_DELETING && bundle.hasDelete()) {
        changeState(reply, ExtendedState::DELETING, std::nullopt);
    } else if (bundle.hasDetach() &&
               (state_ == ExtendedState::ATTACHED || state_ == ExtendedState::DETACHING)) {
        operationQueue_.clear();
    }
}

void DatatypeImpl::applyOperations(Reply& reply) {
    if (state_ == ExtendedState::DELETING) return;
    const auto& operations = reply.bundle.getOperationQueue();
    for (const auto& operation : operations) {
        if (execute(*operation, reply.param.get())) reply.executed.push_back(operation);
    }
    Log::debug("[{}] {} applied {} operations", getClientNum(), getKey(), operations.size());

    const auto acknowledged = reply.bundle.getCheckPoint().getSequenceNum();
    if (getSequenceNum() < acknowledged) {
        operationId_.setSequenceNum(acknowledged);
        Log::debug("[{}] {} restored sequence number to {}", getClientNum(), getKey(),
                   acknowledged);
    }
    if (!operations.empty() || reply.snapshot) {
        reply.events.addUpdateEvent(reply.updateCallback, reply.param);
    }
}

void DatatypeImpl::updateStateLast(Reply& reply) {
    const auto& bundle = reply.bundle;
    if (state_ == ExtendedState::DELETING && bundle.hasDelete()) {
        changeState(reply, ExtendedState::MEMORY_ONLY, DatatypeResult::SUCCESSFULLY_DELETED);
    } else if (state_ == ExtendedState::DETACHING && bundle.hasDetach()) {
        changeState(reply, ExtendedState::MEMORY_ONLY, DatatypeResult::SUCCESSFULLY_DETACHED);
    } else if (bundle.getEpoch() > getEpoch()) {
        Log::debug("[{}] '{}' updates epoch {} -> {}", getClientNum(), getKey(),
                   getEpoch() - MIN_EPOCH, bundle.getEpoch() - MIN_EPOCH);
        setEpochAndPerformCompaction(bundle.getEpoch());
        reply.stateChanged = true;
    }
}

void DatatypeImpl::setEpochAndPerformCompaction(std::int16_t epoch) {
    setEpoch(epoch);
    if (getEpochToBeCompacted() >= MIN_EPOCH) {
        performCompaction(static_cast<std::int16_t>(getEpochToBeCompacted()));
    }
}

void DatatypeImpl::changeState(Reply& reply, ExtendedState state,
                               std::optional<DatatypeResult> result) {
    state_ = state;
    reply.stateChanged = true;
    if (result) reply.events.addStateChangeEvent(stateChangeCallback_, *datatype_, state, *result);
}

bool DatatypeImpl::persist(const Reply& reply) {
    const auto report = [this](bool stored, const char* step) {
        if (!stored) Log::error("[{}] {} failed to {}", getClientNum(), getKey(), step);
        return stored;
    };
    if (state_ == ExtendedState::MEMORY_ONLY || state_ == ExtendedState::KEY_CONFLICT) {
        return report(updateDatatype(), "delete datatype");
    }
    if (reply.stateChanged) {
        // The new snapshot holds their effect, but they still have to reach the service.
        const auto unsent = ownOperationsAfter(checkPoint_.getSequenceNum());
        return report(unsent && helper_->updateSnapshot(self(), *unsent), "store snapshot");
    }
    return report(helper_->storePushPull(self(), reply.executed), "store push pull reply");
}

}  // namespace mirelto
