#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "client/datatype_manager.h"
#include "util/synchronized_map.h"

namespace mirelto {

/// Builds a client's push-pull requests and runs each on a thread of its own. When one request
/// cannot hold everything, the datatypes take turns.
class PushPull {
public:
    static constexpr char LOG_TAG[] = "PushPull";
    using Callback = std::function<void(SyncResult)>;
    using Result = std::shared_future<SyncResult>;

    PushPull(std::shared_ptr<ClientContext> client, std::shared_ptr<DatatypeManager> datatypes)
        : client_(std::move(client)), datatypes_(std::move(datatypes)) {}

    /// Starts a request. `callback`, if set, gets its one result before the future does.
    /// When nothing could be started, as after `close`, there is neither.
    std::optional<Result> sync(Callback callback);
    bool hasUpdate() const;
    std::int32_t getClientNum() const { return client_->getNum(); }

    /// Outside a host callback, it waits for the running requests and their callbacks.
    void close();

private:
    struct Task;
    /// A datatype that a request carries, with what pushes had announced for it by then.
    struct Served {
        DatatypePtr datatype;
        CheckPoint pushed;
    };

    BundleList createOpQueuePacks(std::int32_t pushPullId, bool& complete,
                                  std::list<Served>& served);
    void compact();

    const std::shared_ptr<ClientContext> client_;
    const std::shared_ptr<DatatypeManager> datatypes_;
    util::SynchronizedMap<std::int32_t, Result> tasks_;

    std::mutex mutex_;
    bool closed_ = false;
    std::int32_t nextPushPullId_ = 1;
    std::list<DatatypePtr> rotation_;  // Those that the last request had no room for.
};

}  // namespace mirelto
