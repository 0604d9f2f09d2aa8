#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mirelto/exceptions.h"
#include "mirelto/permission.h"

namespace mirelto {

class BaseErrorCallback;
class BaseStateChangeCallback;
class BaseUpdateCallback;
class Datatype;
class DatatypeImpl;
class MireltoClient;

enum class DatatypeState : std::int32_t {
    UNDEFINED = -1,      ///< Neither created nor attached; it cannot be written yet.
    ATTACHING = 0,       ///< Waiting for the service; it cannot be written yet.
    LOCALLY_STORED = 1,  ///< Created here, and not yet known to the service.
    KEY_CONFLICT = 3,    ///< The key is taken; see `KeyConflictResolver`.
    ATTACHED = 11,       ///< Shared through the service.
    /// Writes answer `OK`, and are neither stored nor sent; but see `Datatype::DATABASE_ERROR`.
    MEMORY_ONLY = 21,
};

/// Why the state of a datatype changed.
enum class DatatypeResult : std::int32_t {
    SUCCESSFULLY_ATTACHED = 10,
    SUCCESSFULLY_CREATED = 11,
    SUCCESSFULLY_DETACHED = 12,
    SUCCESSFULLY_DELETED = 13,
    KEY_IN_USE = -11,
    DELETED_UNTRACEABLY = -101,
    ATTACH_FAILED = -102,
    NOT_PERMITTED = -103,
    RESET_BY_SNAPSHOT = -104,
    CLOSED_BY_ACL = -105,
    NO_PERMISSION_TO_CREATE = -106,
    SYNC_REFUSED = -128,
};

MIRELTO_API const char* getDatatypeStateAsString(DatatypeState state);
MIRELTO_API const char* toString(DatatypeResult result);

/// No datatype of that kind has those element types.
class MIRELTO_API UnregisteredDatatypeException : public MireltoException {
public:
    UnregisteredDatatypeException()
        : MireltoException("Unable to create datatype that is not registered in DatatypeFactory") {}
};

/// The two ways out of `KEY_CONFLICT`. It does not keep the datatype alive.
class MIRELTO_API KeyConflictResolver {
public:
    explicit KeyConflictResolver(const std::shared_ptr<Datatype>& datatype) : datatype_(datatype) {}

    /// Creates the datatype, with its content, under another key. False when that key is empty,
    /// longer than 255 bytes or in use in this client.
    bool rename(const std::string& newKey);
    /// The same as `Datatype::remove`. In `KEY_CONFLICT` it forgets the datatype on this client
    /// alone: it leaves the database and becomes `MEMORY_ONLY`, and the service's datatype of the
    /// key is untouched. In `ATTACHED` or `LOCALLY_STORED` it deletes the datatype for every
    /// client. In any other state it does nothing and answers false.
    bool discard();

private:
    std::weak_ptr<Datatype> datatype_;
};

/// The base of the replicated datatypes. Every call may be made from any thread.
///
/// A write that reports `OK` is in the database when it returns, unless the datatype is
/// `MEMORY_ONLY`, and reaches other clients with the next synchronization. On any other code
/// the datatype is unchanged.
class MIRELTO_API Datatype : public std::enable_shared_from_this<Datatype> {
public:
    enum ErrorCode : int {
        OK = 0,
        /// Also every write to a datatype whose stored form could not be read back after a
        /// failure: it has left its client, and `getInstance` gives the stored one again.
        DATABASE_ERROR = 1000,
        KEY_TOO_LONG = 10000,      ///< Longer than 255 bytes.
        TYPE_MISMATCH = 10001,     ///< The key holds another kind, or other element types.
        INVALID_ARGUMENT = 10002,  ///< Also a value that other clients could not read back.
        NOT_APPLICABLE = 10003,    ///< Not in this state, or a service ran its clock to the end.
        DATATYPE_SIZE_EXCEEDED = 10004,
        NO_WRITE_PERMISSION = 10005,  ///< Also before the datatype is created or attached.
        /// Its unsent operations, those kept from before a restart among them, would pass
        /// `Config::getMaxOperationQueueSize`.
        OPERATION_QUEUE_SIZE_EXCEEDED = 10006,
    };

    Datatype(const Datatype&) = delete;
    Datatype& operator=(const Datatype&) = delete;
    virtual ~Datatype() = 0;

    const std::string& getKey() const;
    DatatypeState getState() const;
    const char* getStateAsString() const { return getDatatypeStateAsString(getState()); }
    /// Attached, with no removal under way.
    bool isWorking() const;
    bool isRemoving() const;
    bool isDetaching() const;
    /// Storage and service are done with it.
    bool isCompleteState() const;

    // The next five return false in a state that does not allow them. The service's answer comes
    // with a later synchronization, through the state-change callback.

    /// From `UNDEFINED`: makes a new datatype, which can be written at once.
    /// `publicAccess` is what users other than its owner may do. An anonymous user cannot create.
    bool create(Permission publicAccess);
    /// From `UNDEFINED`: joins the service's datatype of this key.
    bool attach();
    /// From `UNDEFINED`: attaches if the service has the key, and creates it otherwise.
    bool attachOrCreate(Permission publicAccess);
    /// From `ATTACHED`: sends what is unsent, then forgets the datatype on this client alone.
    bool detach();
    /// From `ATTACHED` or `LOCALLY_STORED`: deletes it for everyone. From `KEY_CONFLICT`, where
    /// the key belongs to another datatype, it only forgets this one here.
    bool remove();

    KeyConflictResolver getKeyConflictResolver();

    Permission getPublicAccess() const;
    /// Needs write permission, like any other change.
    bool setPublicAccess(Permission permission);
    /// Both false once the datatype's client is closed, and for one that belongs to no client.
    bool hasReadPermission() const;
    bool hasWritePermission() const;

    /// A setting for the service; 0 until it is set, within the history limits of `Config`.
    std::size_t getMaxHistorySize() const;
    bool setMaxHistorySize(std::size_t size);

    /// These take ownership; null removes the callback. Each kind has typed forms of them.
    void setUpdateCallback(BaseUpdateCallback* callback);
    void setStateChangeCallback(BaseStateChangeCallback* callback);
    void setErrorCallback(BaseErrorCallback* callback);

    MIRELTO_LOCAL DatatypeImpl* getImpl() const { return impl_.get(); }
    /// Null when no shared pointer owns the datatype.
    MIRELTO_LOCAL std::shared_ptr<Datatype> getSharedPtr() { return weak_from_this().lock(); }
    MIRELTO_LOCAL std::string toString() const;

protected:
    MIRELTO_LOCAL explicit Datatype(std::unique_ptr<DatatypeImpl>&& impl);

private:
    std::unique_ptr<DatatypeImpl> impl_;
};

}  // namespace mirelto
