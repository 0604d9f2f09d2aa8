#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "mirelto/datatype.h"
#include "mirelto/results.h"

namespace mirelto {

class PreSyncParam {};

class PostSyncParam {
public:
    PostSyncParam(SyncResult result, std::int64_t elapsedMillis)
        : result_(result), elapsedTime_(elapsedMillis) {}

    SyncResult getResult() const { return result_; }
    const char* getResultAsString() const { return toString(result_); }
    /// In milliseconds.
    std::int64_t getElapsedTime() const { return elapsedTime_; }

private:
    SyncResult result_;
    std::int64_t elapsedTime_;
};

/// How a client synchronizes by itself: after a change or a push, and with back-off after a
/// failure. Copies share one state, so a change through any of them reaches a running client.
class MIRELTO_API AutoSyncOption {
public:
    using PreSyncCallback = std::function<void(PreSyncParam)>;
    using PostSyncCallback = std::function<void(PostSyncParam)>;

    explicit AutoSyncOption(bool enabled);
    AutoSyncOption(const AutoSyncOption&) = default;
    AutoSyncOption& operator=(const AutoSyncOption&) = default;

    bool isEnabled() const;

    /// How long to wait for further changes after the first; 20 milliseconds by default.
    int getAccumulationDelay() const;
    void setAccumulationDelay(int milliseconds);

    /// Each call of these runs on a thread of its own, and delays nothing.
    PreSyncCallback getPreSyncCallback() const;
    void setPreSyncCallback(PreSyncCallback callback);
    PostSyncCallback getPostSyncCallback() const;
    void setPostSyncCallback(PostSyncCallback callback);

private:
    struct MIRELTO_LOCAL Impl;

    std::shared_ptr<Impl> impl_;
};

class WebSocketPushParam {
public:
    explicit WebSocketPushParam(std::vector<std::shared_ptr<Datatype>> datatypes)
        : datatypes_(std::move(datatypes)) {}

    /// Those that the service has news for, possibly none. A synchronization fetches the news.
    std::vector<std::shared_ptr<Datatype>> getUpdatedDatatypes() const { return datatypes_; }

private:
    std::vector<std::shared_ptr<Datatype>> datatypes_;
};

/// Whether a client keeps the push channel open, which is how it learns of changes made
/// elsewhere. Copies share one state.
class MIRELTO_API WebSocketPushOption {
public:
    using Callback = std::function<void(WebSocketPushParam)>;

    explicit WebSocketPushOption(bool enabled);
    WebSocketPushOption(const WebSocketPushOption&) = default;
    WebSocketPushOption& operator=(const WebSocketPushOption&) = default;

    bool isEnalbed() const;

    /// Runs on a thread of its own for each push. The client reads it when it is given the option.
    /// Turning push off, new credentials, closing the client and leaving the process with it open
    /// wait for one that is running, unless they are called from a callback, so their caller must
    /// not hold anything that the push callback waits for.
    Callback getWebSocketPushCallback() const;
    void setWebSocketPushCallback(Callback callback);

private:
    struct MIRELTO_LOCAL Impl;

    std::shared_ptr<Impl> impl_;
};

}  // namespace mirelto
