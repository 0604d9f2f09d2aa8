#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "standin/shared_datatype.h"

namespace mirelto::standin {

/// The least synchronization service that the library can run against, without its network.
/// It keeps everything in memory, and takes any credential for a user. Any thread may call it.
class Service {
public:
    /// Takes a frame for a push connection, and must not block.
    using PushSink = std::function<void(ByteArray frame)>;

    /// The reply frame, or nothing for a request that makes no sense here.
    /// An empty credential is the anonymous user's.
    std::optional<ByteArray> serve(const std::string& workspace, const std::string& credential,
                                   ByteArray frame);

    /// Sends the activate reply and the client's checkpoints, then every later change, until
    /// `unsubscribe` with the same `connection`.
    void subscribe(int connection, const std::string& workspace, std::int32_t clientNum,
                   const std::string& clientUuid, const PushSink& sink);
    void unsubscribe(int connection);

    // These two act on every datatype.
    void forceSnapshots();
    void advanceEpoch();

    /// The service's own replica, or null.
    DatatypePtr getReplica(const std::string& workspace, const std::string& key);
    std::vector<OperationPtr> getLog(const std::string& workspace, const std::string& key);

private:
    struct Registration {
        UUID uuid;
        UUID user;
        std::map<int, PushSink> sinks;  // By connection.
    };

    struct Workspace {
        std::map<std::int32_t, Registration> clients;
        std::map<UUID, SharedDatatype> datatypes;  // Deleted ones stay, for those yet to learn it.
        std::map<std::string, SharedDatatype*> latestByKey;

        SharedDatatype* find(const std::string& key);
        OperationQueuePack answer(const OperationQueuePack& request, const Asker& asker,
                                  bool anonymous);
        void announce(const SharedDatatype& datatype, std::int32_t author);
    };

    ByteArray createClient(Workspace& workspace, const UUID& user,
                           const ClientCreateRequest& request);

    std::mutex mutex_;
    std::map<std::string, Workspace> workspaces_;
    std::map<std::string, UUID> users_;  // By credential.
    std::int32_t lastClientNum_ = 0;
};

}  // namespace mirelto::standin
