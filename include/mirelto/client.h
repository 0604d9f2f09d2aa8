#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "mirelto/authentication.h"
#include "mirelto/client_state.h"
#include "mirelto/datatype.h"
#include "mirelto/options.h"
#include "mirelto/replayer.h"
#include "mirelto/results.h"
#include "mirelto/type_info.h"

namespace mirelto {

/// One named replica of a workspace, with its datatypes. `MireltoManager` hands it out, and keeps
/// it until it is closed. Datatypes can be obtained, created and written before it is opened.
///
/// Every call may be made from any thread, and from any callback. Outside a callback, the calls
/// that depend on being online first wait for an `open` that is under way.
class MIRELTO_API MireltoClient {
public:
    class MIRELTO_LOCAL Impl;

    MIRELTO_LOCAL explicit MireltoClient(std::shared_ptr<Impl> impl);
    MireltoClient(const MireltoClient&) = delete;
    MireltoClient& operator=(const MireltoClient&) = delete;

    /// Goes online. Only the first time ever needs the service, and after a failure it may be
    /// called again. An authentication failure callback cannot wait for an attempt that is under
    /// way, and is answered `NETWORK_ERROR` instead.
    std::shared_future<ClientResult> open();
    ClientResult openAndWait() { return open().get(); }
    /// `callback` runs on a thread of the library; on a closed client it never does.
    void open(std::function<void(ClientResult)> callback);

    /// For good: the datatypes become `MEMORY_ONLY`, and what is unsent stays in the database for
    /// the next client of this name. Outside a callback it waits for running requests and their
    /// callbacks, and for a running push callback; inside one it does not, and their replies are
    /// discarded. No push callback starts once it has returned.
    void close();

    /// Starts one synchronization, whose result `callback` gets on a thread of the library.
    /// False, and no callback, unless the client is online. Writes are on the disk for good, power
    /// cuts included, before they are sent; when they cannot be, the result is `SYNC_FAILED`.
    bool sync(std::function<void(SyncResult)> callback);
    /// `SYNC_FAILED` unless the client is online, and in an authentication failure callback while
    /// another is already waiting here.
    SyncResult syncAndWait();
    /// Whether the client is online and has something to send, or knows of something to fetch.
    bool hasUpdate();

    /// False on a closed client, and on one that was never opened, which applies the option once
    /// it is.
    bool setAutoSync(const AutoSyncOption& option);
    /// Once it has turned push off and returned, no push callback starts, and outside a callback
    /// none is running: it waits for one that has started.
    bool setWebSocketPushService(const WebSocketPushOption& option);

    /// For the requests from now on, and a new push connection, which replaces the old one as
    /// turning push off would. False for null, or when closed.
    bool setAuthentication(const std::shared_ptr<Authentication>& authentication);
    std::shared_ptr<Authentication> getAuthentication() const;

    /// Hears, on a thread of its own, that the service refused the push channel's client.
    void setErrorCallback(std::function<void(ClientResult)> callback);

    /// What the `getInstance` of each kind calls: the one datatype of that key, which is new and
    /// `UNDEFINED` on first use. Null with `INVALID_ARGUMENT` (an empty key, a closed client, an
    /// array without 1 to `MAX_ARRAY_SIZE` slots), `KEY_TOO_LONG`, `TYPE_MISMATCH` or
    /// `DATABASE_ERROR`. Throws `UnregisteredDatatypeException` for element types that the kind
    /// does not offer.
    std::shared_ptr<Datatype> getDatatype(const std::string& key, int typeNum,
                                          const TypeInfo& typeInfo, Datatype::ErrorCode& code);
    /// Null unless such a datatype is stored and can be read.
    std::shared_ptr<DatatypeReplayer> getDatatypeReplayer(const std::string& key, int typeNum,
                                                          const TypeInfo& typeInfo);
    /// Whether the client has a datatype under that one's key.
    bool contains(const std::shared_ptr<Datatype>& datatype) const;

    const std::string& getName() const;
    const std::string& getWorkspaceKey() const;
    ClientState getState() const;
    const char* getStateAsString() const;
    std::string toString() const;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace mirelto
