#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/clocks.h"
#include "datatype/datatype_helper.h"
#include "datatype/datatype_property.h"
#include "datatype/extended_state.h"
#include "datatype/operation_queue.h"
#include "datatype/operation_queue_pack.h"
#include "mirelto/callbacks.h"
#include "mirelto/type_info.h"
#include "util/published.h"

namespace mirelto {

class OperationSnapshot;

/// Unsent operations this many epochs behind a snapshot are dropped, and tombstones this old
/// may be freed.
constexpr std::int16_t OLD_EPOCH = 4;

/// The engine under every kind of datatype: identity, life cycle, clocks, and the roads by which
/// a local change reaches storage and a reply reaches the data. A kind derives from it and keeps
/// the data. One recursive mutex guards both.
class DatatypeImpl {
public:
    static constexpr char LOG_TAG[] = "Datatype";
    using ErrorCode = Datatype::ErrorCode;

    /// The lock of one local change. If the change was stored, it asks for a synchronization
    /// after releasing the mutex, which that synchronization is going to want.
    class TaskLock {
    public:
        explicit TaskLock(DatatypeImpl& impl) : impl_(impl), lock_(impl.mutex_) {}
        ~TaskLock();

        void requestSyncAfterUnlock() { syncRequested_ = true; }

    private:
        DatatypeImpl& impl_;
        std::unique_lock<std::recursive_mutex> lock_;
        bool syncRequested_ = false;
    };

    explicit DatatypeImpl(std::string key) : key_(std::move(key)) {}
    virtual ~DatatypeImpl();

    std::recursive_mutex& getMutex() const { return mutex_; }
    const std::string& getKey() const { return key_.get(); }

    // --- What a kind supplies. The caller holds the mutex. ---

    virtual std::int8_t getTypeNum() const = 0;
    virtual std::string getTypeAsString() const = 0;
    /// The data in the form that storage keeps.
    virtual ByteArray packSnapshot() const = 0;
    /// Replaces the data. `serverForm` tells bytes of the service from those of `packSnapshot`.
    virtual void setSnapshot(const ByteArray& snapshot, BaseUpdateParam* param,
                             bool serverForm) = 0;
    /// Throws when `setSnapshot` would, for bytes of the service. Otherwise gives what
    /// `getLatestLamport` would give after it.
    virtual std::int64_t checkSnapshot(const ByteArray& snapshot) const = 0;
    /// The highest Lamport clock among the timestamps that the data holds; 0 when it holds none.
    virtual std::int64_t getLatestLamport() const { return 0; }

    // --- Life cycle and property. These take the mutex. ---

    bool create(Permission publicAccess);
    bool attachOrCreate(Permission publicAccess);
    bool remove();
    bool transitState(ExtendedState expected, ExtendedState target);
    bool updateKey(const std::string& newKey);
    /// Cuts the datatype off from storage and service.
    void close();
    /// Cuts it off as `close` does, after its stored form could not be read back. Its writes then
    /// answer `DATABASE_ERROR`: whatever it holds may differ from what storage and service keep.
    void abandon();

    bool updatePublicAccess(Permission permission);
    bool updateUserAcl(const UUID& user, Permission permission);
    std::size_t getMaxHistorySize() const;
    bool setMaxHistorySize(std::size_t size);
    bool hasPermission(Permission required) const;

    void setHelper(std::shared_ptr<DatatypeHelper> helper) { replace(helper_, std::move(helper)); }
    void setUpdateCallback(std::shared_ptr<BaseUpdateCallback> callback) {
        replace(updateCallback_, std::move(callback));
    }
    void setStateChangeCallback(std::shared_ptr<BaseStateChangeCallback> callback) {
        replace(stateChangeCallback_, std::move(callback));
    }
    void setErrorCallback(std::shared_ptr<BaseErrorCallback> callback) {
        replace(errorCallback_, std::move(callback));
    }

    void updateClientNum(std::int32_t clientNum);
    void updateClientNumAndOwner(std::int32_t clientNum, const UUID& owner);

    /// Executes a stored operation again, with the change of state that went with it.
    void replay(Operation& operation);
    /// Replays the operations that were stored after the snapshot.
    void restore(const OperationList& operations);
    /// Becomes `stored`, a copy loaded from the database, followed by `operations`.
    void rollBackTo(const DatatypeImpl& stored, const OperationList& operations);

    std::string toString(const std::string& indent = "", bool verbose = false) const;

    // --- Synchronization (datatype_sync.cpp). These take the mutex. ---

    /// An update callback with the parameter that it made for one reply to fill.
    struct PreparedUpdate {
        std::shared_ptr<BaseUpdateCallback> callback;
        std::shared_ptr<BaseUpdateParam> param;
        bool failed = false;  // The host's code threw: the reply is refused, to be tried again.
    };

    bool hasUpdate() const;
    /// Null when there is nothing to send, and when the operations to send cannot be loaded.
    std::shared_ptr<OperationQueuePack> createOperationQueuePack();
    /// Notes that the service's datatype `uuid` has reached `pushed`, and tells whether that is
    /// ahead of us.
    bool applyServerPushOnly(const UUID& uuid, const CheckPoint& pushed);
    /// The checkpoint that pushes have announced so far.
    CheckPoint getPushedCheckPoint() const;
    /// A request made when pushes had announced `asked` was answered: whatever of that the reply
    /// did not bring, a new request would not bring either, so only a later push asks again.
    void settlePush(const CheckPoint& asked);
    /// Has the update callback make its parameter for the next reply. It runs host code, so the
    /// caller holds no lock: that code may call any datatype or client.
    PreparedUpdate prepareUpdate() const;
    /// Applies and stores the bundle. On false the datatype is as it was. Never throws.
    [[nodiscard]] bool applyPushPullReply(OperationQueuePack& bundle) {
        return applyPushPullReply(bundle, prepareUpdate());
    }
    /// The same, with the update event going to `update`, whatever callback is set meanwhile.
    /// The caller keeps `update`, so that the host's objects are not destroyed under our lock.
    [[nodiscard]] bool applyPushPullReply(OperationQueuePack& bundle, const PreparedUpdate& update);

    // --- Plain accessors, for a caller that holds the mutex or has the datatype to itself. ---

    std::int32_t getId() const { return id_; }
    void setId(std::int32_t id) { id_ = id; }
    const UUID& getUuid() const { return uuid_; }
    void setUuid(const UUID& uuid) { uuid_ = uuid; }
    const TypeInfo& getTypeInfo() const { return typeInfo_; }
    void setTypeInfo(TypeInfo typeInfo) { typeInfo_ = std::move(typeInfo); }
    ExtendedState getState() const { return state_; }
    void setState(ExtendedState state) { state_ = state; }
    const char* getStateAsString() const { return getExtendedStateAsString(state_); }
    const CheckPoint& getCheckPoint() const { return checkPoint_; }
    void setCheckPoint(const CheckPoint& checkPoint) { checkPoint_ = checkPoint; }

    const OperationId& getOperationId() const { return operationId_; }
    void setOperationId(const OperationId& id) { operationId_ = id; }
    std::int32_t getClientNum() const { return operationId_.getClientNum(); }
    std::int32_t getSequenceNum() const { return operationId_.getSequenceNum(); }
    std::int64_t getLamport() const { return operationId_.getLamport(); }
    void setLamport(std::int64_t lamport) { operationId_.setLamport(lamport); }
    std::int16_t getEpoch() const { return operationId_.getEpoch(); }
    void setEpoch(std::int16_t epoch) { operationId_.setEpoch(epoch); }
    int getEpochToBeCompacted() const { return getEpoch() - OLD_EPOCH; }

    const DatatypeProperty& getAcl() const { return property_; }
    void setAcl(ByteArray bytes) { property_ = DatatypeProperty::create(std::move(bytes)); }
    bool applyProperty(const DatatypeProperty& change) { return property_.apply(change); }

protected:
    /// The timestamp of the operation that the next `store` makes.
    Timestamp getNextTimestamp() const;

    /// The road of every local change: checks it, numbers it, stores it and queues it.
    /// The caller changes its data only on `OK`.
    template <typename Op, typename... Args>
    [[nodiscard]] ErrorCode store(TaskLock& lock, Args&&... arguments) {
        if (!isMemoryOnly())
            return store(lock, std::make_shared<Op>(std::forward<Args>(arguments)...));
        if (abandoned_) return Datatype::DATABASE_ERROR;
        ++memoryOnlyWrites_;
        return Datatype::OK;
    }

    [[nodiscard]] bool updateDatatype();

private:
    friend class Datatype;
    struct Reply;

    /// Called once a reply has been applied, with the parameter of its update event.
    virtual void finalizeParam(BaseUpdateParam& /*param*/) {}
    /// Called when the epoch advances; what was removed by `epoch` may be freed.
    virtual void performCompaction(std::int16_t /*epoch*/) {}
    virtual std::string doToString(const std::string& indent, bool verbose) const = 0;

    /// The old value dies outside the lock, since its destructor may be the host's.
    template <typename T>
    void replace(std::shared_ptr<T>& field, std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        field.swap(value);
    }

    DatatypePtr self() const { return datatype_->getSharedPtr(); }
    bool isMemoryOnly() const { return state_ == ExtendedState::MEMORY_ONLY || !helper_; }

    ErrorCode store(TaskLock& lock, const OperationPtr& operation);
    ErrorCode updateDatatypeAndStoreOperation(TaskLock& lock, ExtendedState target,
                                              const OperationPtr& operation);
    template <typename Persist>
    ErrorCode enqueue(TaskLock& lock, const OperationPtr& operation, Persist persist);
    /// The size of every own operation that the service has not acknowledged; none when those
    /// kept only in storage cannot be loaded.
    std::optional<std::size_t> getUnsentSize();
    bool createAs(TaskLock& lock, ExtendedState target, Permission publicAccess);
    bool updateState(ExtendedState target);
    bool updateProperty(TaskLock& lock, const DatatypeProperty& change);

    /// Applies an operation, unless it is an own one that was applied before.
    bool execute(Operation& operation, BaseUpdateParam* param);
    /// False for an own operation numbered up to `last`, our last own one: it was applied
    /// before. An own operation after it becomes the last.
    static bool admit(const Operation& operation, OperationId& last);
    void advanceClockAndApply(Operation& operation, BaseUpdateParam* param);

    std::optional<OperationList> ownOperationsAfter(std::int32_t sequenceNum) const;
    bool isAttaching() const;

    // The steps of a reply that only look.
    bool check(Reply& reply) const;
    std::shared_ptr<OperationSnapshot> pollSnapshotOperation(OperationQueuePack& bundle) const;
    bool takeSnapshot(Reply& reply) const;
    bool verifyOperations(OperationQueuePack& bundle, const CheckPoint& from) const;
    bool takeUnacknowledged(Reply& reply, const CheckPoint& from) const;
    bool leavesRoomOnTheClock(const Reply& reply) const;
    std::int64_t clockAfter(const Operation& operation, std::int64_t stamp) const;
    bool replaysUnacknowledged(const Reply& reply) const;
    // The steps that change the datatype.
    void handleError(Reply& reply);
    void resetBySnapshot(Reply& reply);
    void applyChecked(Reply& reply);
    void reportLostWrites(const Reply& reply) const;
    void applySnapshotOperation(Reply& reply, BaseUpdateParam* param);
    void replayOwnOperations(Reply& reply);
    void updateStateFirst(Reply& reply);
    void applyOperations(Reply& reply);
    void updateStateLast(Reply& reply);
    void setEpochAndPerformCompaction(std::int16_t epoch);
    void changeState(Reply& reply, ExtendedState state, std::optional<DatatypeResult> result);
    bool persist(const Reply& reply);

    Datatype* datatype_ = nullptr;  // The public object, which owns this one.
    util::Published<std::string> key_;

    mutable std::recursive_mutex mutex_;
    std::int32_t id_ = -1;  // The row in the database.
    UUID uuid_;
    TypeInfo typeInfo_;
    ExtendedState state_ = ExtendedState::UNDEFINED;
    DatatypeProperty property_;
    OperationId operationId_;
    // Writes in memory only leave the clock alone, yet need distinct timestamps.
    std::int64_t memoryOnlyWrites_ = 0;
    bool abandoned_ = false;
    OperationQueue operationQueue_;  // The latest unacknowledged operations; storage has all.
    CheckPoint checkPoint_ = CheckPoint::initial();
    CheckPoint pushedCheckPoint_ = CheckPoint::initial();
    UUID pushedUuid_ = UUID::getEmptyUuid();
    std::shared_ptr<DatatypeHelper> helper_;
    std::shared_ptr<BaseUpdateCallback> updateCallback_;
    std::shared_ptr<BaseStateChangeCallback> stateChangeCallback_;
    std::shared_ptr<BaseErrorCallback> errorCallback_;
};

}  // namespace mirelto
