/*
 * Carries local changes to storage and towards synchronization, and rebuilds a datatype from
 * stored operations. A write holds a `TaskLock`, passes the permission and state checks and
 * reaches `enqueue`, which numbers it, has it stored and queues it. State changes that need no
 * operation go through `updateState`, which stores only the row. In the other direction, `restore`
 * replays operations in order and then settles the sequence number. These paths share the state,
 * the operation id and the queue under one recursive mutex, so they can call one another while
 * holding it.
 */
#include "datatype/datatype_impl.h"

#include <algorithm>
#include <charconv>

#include "datatype/state_operations.h"
#include "logging/logger.h"
#include "util/scope_guard.h"
#include "util/wrapping.h"

namespace mirelto {
namespace {

using Log = Logger<DatatypeImpl>;

// The limit is kept under this name in the property's configuration, as decimal text.
constexpr char MAX_HISTORY_SIZE[] = "maxHisSize";

}  // namespace

DatatypeImpl::TaskLock::~TaskLock() {
    // The second test also covers a missing helper, so the pointer copied below is not null. It is
    // copied while the mutex is held because `close` may clear the member right after the unlock.
    // If the thread held the mutex before this lock was made, it still holds it during
    // `requireSync`.
    if (!syncRequested_ || impl_.isMemoryOnly()) return;
    const auto helper = impl_.helper_;
    lock_.unlock();
    helper->requireSync(impl_.self());
}

DatatypeImpl::~DatatypeImpl() {
    Log::trace("[{}] {} is being destructed", getClientNum(), getKey());
}

// Local changes

Timestamp DatatypeImpl::getNextTimestamp() const {
    auto next = operationId_;
    // The clock itself does not move here. At Lamport 7 a write to be stored gets 8; in memory
    // only, after two earlier writes, it gets 7 + 3 = 10.
    const auto ticks = 1 + (isMemoryOnly() ? memoryOnlyWrites_ : 0);
    next.setLamport(std::min(util::wrappingAdd(getLamport(), ticks), MAX_LAMPORT));
    return Timestamp(next);
}

std::optional<std::size_t> DatatypeImpl::getUnsentSize() {
    const auto acknowledged = checkPoint_.getSequenceNum();
    // If the service has acknowledged 5 and our last number is 9, then 6 to 9 are unsent. A queue
    // that does not reach back to 5 would count too little, so it is replaced by what storage has
    // after 5.
    if (acknowledged < getSequenceNum() && !operationQueue_.reachesBackTo(acknowledged)) {
        // After a restart or a snapshot they are only in storage. Held here from now on, they
        // are counted as the writes after them are.
        auto stored = ownOperationsAfter(acknowledged);
        if (!stored) return std::nullopt;
        operationQueue_ = OperationQueue(std::move(*stored));
    }
    return operationQueue_.getContentSize();
}

// The caller holds the mutex through `lock`. Every refusal comes before the id is taken, and
// `persist` runs only when the operation has its id and state, since both must be part of what is
// stored.
template <typename Persist>
Datatype::ErrorCode DatatypeImpl::enqueue(TaskLock& lock, const OperationPtr& operation,
                                          Persist persist) {
    const auto unsent = getUnsentSize();
    if (!unsent) return Datatype::DATABASE_ERROR;
    const auto limit = static_cast<std::size_t>(Config::getMaxOperationQueueSize());
    // The limit itself is allowed: with a limit of 1000 and 900 unsent, an operation of size 100
    // passes and one of 101 is refused.
    if (operation->size() + *unsent > limit) return Datatype::OPERATION_QUEUE_SIZE_EXCEEDED;
    // Only a service that sent clocks at the end of their range brings us here.
    if (!operationId_.canAdvance()) return Datatype::NOT_APPLICABLE;
    operation->setOperationId(++operationId_);
    // `replay` reads this back to restore the state that went with the operation.
    operation->setDatatypeState(state_);
    if (!persist()) {
        // Gives the number back, so that the next write uses it and the sequence has no gap. The
        // operation was not queued yet.
        --operationId_;
        return Datatype::DATABASE_ERROR;
    }
    operationQueue_.put(operation);
    lock.requestSyncAfterUnlock();
    return Datatype::OK;
}

Datatype::ErrorCode DatatypeImpl::store(TaskLock& lock, const OperationPtr& operation) {
    // Writes in memory only do not get here: the `store` template answers them first. Without a
    // helper this check would refuse them.
    if (!hasPermission(Permission::READ_WRITE)) return Datatype::NO_WRITE_PERMISSION;
    if (!operation->isApplicable(state_)) return Datatype::NOT_APPLICABLE;
    return enqueue(lock, operation, [&] { return helper_->storeOperation(id_, operation); });
}

Datatype::ErrorCode DatatypeImpl::updateDatatypeAndStoreOperation(TaskLock& lock,
                                                                  ExtendedState target,
                                                                  const OperationPtr& operation) {
    if (!helper_) return Datatype::NOT_APPLICABLE;
    if (!hasPermission(Permission::READ_WRITE)) return Datatype::NO_WRITE_PERMISSION;

    // The new state is set before storing, because both the row and the operation record it. The
    // guard puts the old state back on every way out except success.
    util::ScopeGuard undo([this, before = std::exchange(state_, target)] { state_ = before; });
    const auto code = enqueue(lock, operation, [&] {
        return helper_->updateDatatypeAndStoreOperation(self(), operation);
    });
    if (code == Datatype::OK) undo.dismiss();
    return code;
}

// Life cycle

bool DatatypeImpl::create(Permission publicAccess) {
    TaskLock lock(*this);
    if (state_ == ExtendedState::UNDEFINED) {
        return createAs(lock, ExtendedState::LOCALLY_STORED, publicAccess);
    }
    Log::debug("[{}] {} is unable to be created because it's in {} state", getClientNum(), getKey(),
               getStateAsString());
    return false;
}

bool DatatypeImpl::attachOrCreate(Permission publicAccess) {
    TaskLock lock(*this);
    if (state_ == ExtendedState::UNDEFINED) {
        return createAs(lock, ExtendedState::ATTACHING_OR_CREATING, publicAccess);
    }
    Log::debug("[{}] {} is unable to be attached or created because it's in {} state",
               getClientNum(), getKey(), getStateAsString());
    return false;
}

bool DatatypeImpl::createAs(TaskLock& lock, ExtendedState target, Permission publicAccess) {
    if (!helper_) return false;
    if (helper_->isAnonymous()) {
        Log::debug("[{}] {} is unable to be created because user is anonymous", getClientNum(),
                   getKey());
        return false;
    }
    // Set before the operation is stored, because the permission check on that path reads this
    // property. It is also packed into the operation, next to the snapshot.
    property_ = DatatypeProperty(helper_->getUserUuid(), ACE(publicAccess));
    const auto operation = std::make_shared<OperationCreate>(packSnapshot(), property_.pack());
    if (updateDatatypeAndStoreOperation(lock, target, operation) == Datatype::OK) return true;
    Log::warn("[{}] {} encountered error while storing Create operation", getClientNum(), getKey());
    return false;
}

bool DatatypeImpl::remove() {
    TaskLock lock(*this);
    // No delete operation is made here: updating a `MEMORY_ONLY` datatype in storage means
    // discarding its rows.
    if (state_ == ExtendedState::KEY_CONFLICT) return updateState(ExtendedState::MEMORY_ONLY);
    if (state_ != ExtendedState::ATTACHED && state_ != ExtendedState::LOCALLY_STORED) {
        Log::debug("[{}] {} is unable to be deleted because it's in {} state", getClientNum(),
                   getKey(), getStateAsString());
        return false;
    }
    const auto target =
        state_ == ExtendedState::ATTACHED ? ExtendedState::DELETING : ExtendedState::LOCAL_DELETING;
    const auto operation = std::make_shared<OperationDelete>();
    if (updateDatatypeAndStoreOperation(lock, target, operation) == Datatype::OK) return true;
    Log::warn("[{}] {} encountered error while deleting datatype", getClientNum(), getKey());
    return false;
}

bool DatatypeImpl::transitState(ExtendedState expected, ExtendedState target) {
    std::lock_guard lock(mutex_);
    // Test and change happen under one lock, so of two racing `attach` calls the second finds
    // `ATTACHING` and fails. False can also mean that the row was not stored.
    if (state_ == expected) return updateState(target);
    Log::debug(
        "[{}] {} is unable to transit to {} state. exptected current state is {} but now is {}",
        getClientNum(), getKey(), getExtendedStateAsString(target),
        getExtendedStateAsString(expected), getStateAsString());
    return false;
}

bool DatatypeImpl::updateState(ExtendedState target) {
    // The helper stores the row from the object itself, so the new state must be in place first
    // and is taken back if storing fails. The caller holds the mutex.
    const auto before = std::exchange(state_, target);
    if (!updateDatatype()) {
        state_ = before;
        return false;
    }
    if (needSync(state_)) helper_->requireSync(self());
    return true;
}

bool DatatypeImpl::updateDatatype() { return helper_ && helper_->updateDatatype(self()); }

bool DatatypeImpl::updateKey(const std::string& newKey) {
    std::lock_guard lock(mutex_);
    // This reference is used again after `key_.set`, so it relies on `Published` keeping the
    // earlier value alive and unchanged.
    const auto& oldKey = getKey();
    if (state_ != ExtendedState::KEY_CONFLICT) {
        Log::warn("[{}] {} is not in key conflict state. Ignore renaming request", getClientNum(),
                  oldKey);
        return false;
    }
    if (newKey.empty() || newKey == oldKey) {
        Log::warn(
            "[{}] {} is unable to change key. because newKey is empty or same as the previous one",
            getClientNum(), oldKey);
        return false;
    }
    if (!helper_) return false;

    key_.set(newKey);
    state_ = ExtendedState::LOCALLY_STORED;
    if (helper_->rename(self(), oldKey, newKey)) return true;
    // Storage refused the rename, so key and state go back together; the conflict can then be
    // resolved by another attempt.
    key_.set(oldKey);
    state_ = ExtendedState::KEY_CONFLICT;
    return false;
}

void DatatypeImpl::close() {
    std::lock_guard lock(mutex_);
    if (std::exchange(state_, ExtendedState::MEMORY_ONLY) != ExtendedState::MEMORY_ONLY) {
        helper_ = nullptr;
    }
}

void DatatypeImpl::abandon() {
    std::lock_guard lock(mutex_);
    state_ = ExtendedState::MEMORY_ONLY;
    helper_ = nullptr;
    abandoned_ = true;
}

void DatatypeImpl::updateClientNum(std::int32_t clientNum) {
    std::lock_guard lock(mutex_);
    operationId_.setClientNum(clientNum);
    // The queued operations must carry the same client number as the clock, since `admit`
    // recognises our own operations by comparing the two.
    operationQueue_.updateClientNum(clientNum);
}

void DatatypeImpl::updateClientNumAndOwner(std::int32_t clientNum, const UUID& owner) {
    std::lock_guard lock(mutex_);
    property_.setOwner(owner);
    for (const auto& operation : operationQueue_) operation->setOwner(owner);
    // Locks the mutex a second time, which works because it is recursive. Owner and client number
    // thus change in one step for other threads.
    updateClientNum(clientNum);
}

// Property

bool DatatypeImpl::hasPermission(Permission required) const {
    std::lock_guard lock(mutex_);
    // Without a helper there is no user to check the permission for.
    if (!helper_) return false;
    // Made before the first open and not yet renumbered: still ours, though the user has a name.
    if (getClientNum() == MIN_SESSION && property_.getOwner() == UUID::getEmptyUuid()) return true;
    return property_.hasPermission(helper_->getUserUuid(), required);
}

bool DatatypeImpl::updatePublicAccess(Permission permission) {
    TaskLock lock(*this);
    DatatypeProperty change;
    // The mutex keeps the clock still until the change is stored, so this timestamp equals the one
    // that `updateProperty` gives the operation.
    change.setPublicAccess(permission, getNextTimestamp());
    return updateProperty(lock, change);
}

bool DatatypeImpl::updateUserAcl(const UUID& user, Permission permission) {
    TaskLock lock(*this);
    DatatypeProperty change;
    change.updateAcl(user, permission, getNextTimestamp());
    return updateProperty(lock, change);
}

std::size_t DatatypeImpl::getMaxHistorySize() const {
    std::lock_guard lock(mutex_);
    DatatypeConfig::Entry entry("", Timestamp::null());
    // A size that was never set reads as 0.
    if (!property_.getConfig().get(MAX_HISTORY_SIZE, entry)) return 0;
    const auto& text = std::get<std::string>(entry);
    const char* end = text.data() + text.size();
    std::size_t size = 0;  // Stays 0 when the number does not fit.
    // The whole text must be digits: "120" gives 120, while "12x" stops at the x and gives 0.
    return std::from_chars(text.data(), end, size).ptr == end ? size : 0;
}

bool DatatypeImpl::setMaxHistorySize(std::size_t size) {
    // Both limits are themselves allowed values.
    if (size < static_cast<std::size_t>(Config::getMinHistoryCountLimit()) ||
        size > static_cast<std::size_t>(Config::getMaxHistoryCountLimit())) {
        return false;
    }
    TaskLock lock(*this);
    DatatypeProperty change;
    change.setConfig(
        DatatypeConfig({{MAX_HISTORY_SIZE, {std::to_string(size), getNextTimestamp()}}}));
    return updateProperty(lock, change);
}

bool DatatypeImpl::updateProperty(TaskLock& lock, const DatatypeProperty& change) {
    // The change is tried on a copy, so a refused merge or a failed store leaves the current
    // property as it was.
    auto merged = property_;
    if (!merged.apply(change)) return false;
    // Stored first, so that it is the permissions from before the change that allow it.
    if (store<OperationProperty>(lock, change, getNextTimestamp()) != Datatype::OK) return false;
    property_ = std::move(merged);
    return true;
}

// Operations from the service and from storage

bool DatatypeImpl::execute(Operation& operation, BaseUpdateParam* param) {
    // Passing `operationId_` itself lets an own, newer operation move our sequence number forward.
    if (!admit(operation, operationId_)) {
        Log::trace(
            "[{}] {} received operation which this client created but older than current state",
            getClientNum(), getKey());
        return false;
    }
    if (operation.getClientNum() == getClientNum()) {
        Log::trace(
            "[{}] {} received operation which this client created and newer than current state",
            getClientNum(), getKey());
    }
    advanceClockAndApply(operation, param);
    return true;
}

// With our last number at 5, own operations 4 and 5 are refused, while 6 is admitted and becomes
// the last. Operations of other clients pass without touching `last`. As a static method it can
// also run against a copy of the id, leaving the datatype unchanged.
bool DatatypeImpl::admit(const Operation& operation, OperationId& last) {
    if (operation.getClientNum() != last.getClientNum()) return true;
    if (operation.getSequenceNum() <= last.getSequenceNum()) return false;
    last.setSequenceNum(operation.getSequenceNum());
    return true;
}

void DatatypeImpl::advanceClockAndApply(Operation& operation, BaseUpdateParam* param) {
    // The clock moves before the operation is applied, so that `apply` already finds its local
    // Lamport value set.
    operation.setLocalLamport(operationId_.syncLamport(operation.getLamport()));
    operation.apply(*this, param);
}

void DatatypeImpl::replay(Operation& operation) {
    std::lock_guard lock(mutex_);
    if (operation.getClientNum() == getClientNum()) {
        const auto recorded = operation.getDatatypeState();
        // A recorded `ATTACHING` is not taken over, and a `MEMORY_ONLY` datatype keeps its state
        // whatever was recorded.
        if (recorded != ExtendedState::ATTACHING && state_ != ExtendedState::MEMORY_ONLY) {
            state_ = recorded;
        }
    } else if (isAttaching() || state_ == ExtendedState::LOCALLY_STORED) {
        state_ = ExtendedState::ATTACHED;  // Another client's operation came through the service.
    } else if (state_ == ExtendedState::LOCAL_DELETING) {
        // An operation of another client shows that the service knows the datatype, so its
        // deletion is no longer a local matter.
        state_ = ExtendedState::DELETING;
    }
    // Comes after the state change, so even an own operation that is skipped as already applied
    // has set the state.
    execute(operation, nullptr);
}

void DatatypeImpl::restore(const OperationList& operations) {
    std::lock_guard lock(mutex_);
    // The order matters: once a higher own number has been applied, `admit` skips any lower one
    // that follows.
    for (const auto& operation : operations) replay(*operation);
    // After a power cut the service can have operations that the file lost. Were their numbers
    // used again, the service would ignore the new operations as repeats.
    operationId_.setSequenceNum(std::max(getSequenceNum(), checkPoint_.getSequenceNum()));
    // With the checkpoint at 5 and our last number at 9, operations 6 to 9 still have to be sent.
    // With the checkpoint at 12 and ours at 9, the line above has raised ours to 12: nothing is
    // sent, and the next write gets 13.
    if (helper_ && checkPoint_.getSequenceNum() < getSequenceNum()) helper_->requireSync(self());
}

void DatatypeImpl::rollBackTo(const DatatypeImpl& stored, const OperationList& operations) {
    std::lock_guard lock(mutex_);
    uuid_ = stored.uuid_;
    state_ = stored.state_;
    property_ = stored.property_;
    // The id must go back before `restore` runs. With the newer sequence number still in place,
    // `admit` would take the stored own operations for repeats and skip them.
    operationId_ = stored.operationId_;
    checkPoint_ = stored.checkPoint_;
    // Copies the data by packing and unpacking it, in the storage form. It must precede `restore`,
    // whose operations build on this snapshot.
    setSnapshot(stored.packSnapshot(), nullptr, /*serverForm=*/false);
    restore(operations);
}

std::string DatatypeImpl::toString(const std::string& indent, bool verbose) const {
    std::lock_guard lock(mutex_);
    // Argument 0 is the indent, repeated on the lines after the first, so that the text of a
    // nested datatype lines up.
    return fmt::format(
        "{1} [\n{0}\tType : {2}\n{0}\tId : {3}\n{0}\tOwner : {4}\n{0}\tState : {5}\n"
        "{0}\tUUID : {6}\n{0}\tOpId : {7}\n{0}\tCP : {8}\n{0}\t{9}\n{0}]",
        indent, getKey(), getTypeAsString(), id_, property_.getOwner().toString(),
        getStateAsString(), uuid_.toString(), operationId_.toString(), checkPoint_.toString(),
        doToString(indent, verbose));
}

}  // namespace mirelto
