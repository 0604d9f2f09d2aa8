#include "client/push_pull.h"

#include <algorithm>

#include "datatype/datatype_impl.h"
#include "logging/logger.h"
#include "network/authenticated_http.h"
#include "util/future.h"
#include "util/threads.h"
#include "util/wrapping.h"

namespace mirelto {
namespace {

using Log = Logger<PushPull>;

constexpr std::size_t MAX_UNCOMPACTED_TASKS = 100;

/// The bundles of a request as its log line shows them.
struct Summary {
    const BundleList& bundles;

    std::string toString() const {
        std::string text;
        for (const auto& bundle : bundles) {
            text +=
                fmt::format("{}{{{}|{}|{} ops}}", text.empty() ? "" : ", ", bundle.getKey(),
                            bundle.getCheckPoint().toString(), bundle.getOperationQueue().size());
        }
        return text;
    }
};

}  // namespace

/// One request. It owns all that its thread touches.
struct PushPull::Task {
    ClientPushPullRequest request;
    bool complete;  // False when a datatype's operations could not be read.
    std::list<Served> served;
    network::AuthenticatedHttp http;
    std::shared_ptr<DatatypeManager> datatypes;
    Callback callback;
    std::promise<SyncResult> promise = {};

    void run() {
        auto result = SyncResult::SYNC_FAILED;
        util::runGuarded([&] { result = exchange(); });
        if (callback)
            util::callHost([call = std::exchange(callback, nullptr), result] { call(result); });
        promise.set_value(result);
    }

    SyncResult exchange() const {
        // A power cut may take back what the log holds. Once the service has our operations, we
        // must not give their numbers again.
        if (carriesWrites() && !datatypes->syncLog()) return fail(SyncResult::SYNC_FAILED);
        const auto answer = http.sendRequest(request);
        const bool answered = answer.getResult() == SyncResult::OK;
        auto* reply = answered ? answer.getReply()->as<ClientPushPullReply>() : nullptr;
        if (!reply) return fail(answered ? SyncResult::SYNC_FAILED : answer.getResult());

        Log::info("[{}] PushPullRequest #{} successfully finished.", request.getClientNum(),
                  request.getPushPullId());
        if (!datatypes->handlePushPullReply(*reply)) return SyncResult::APPLY_fAILED;
        // So that a push that the service does not bear out costs this one exchange.
        for (const auto& [datatype, pushed] : served) datatype->getImpl()->settlePush(pushed);
        return complete ? SyncResult::OK : fail(SyncResult::SYNC_FAILED);
    }

    /// Operations, or a change of state such as a create or an attach.
    bool carriesWrites() const {
        const auto& bundles = request.getOperationQueuePacks();
        return std::any_of(bundles.begin(), bundles.end(), [](const OperationQueuePack& bundle) {
            return bundle.getFlags() != 0 || !bundle.getOperationQueue().empty();
        });
    }

    SyncResult fail(SyncResult result) const {
        Log::error("[{}] PushPullRequest #{} failed. {}", request.getClientNum(),
                   request.getPushPullId(), toString(result));
        return result;
    }
};

std::optional<PushPull::Result> PushPull::sync(Callback callback) {
    std::lock_guard lock(mutex_);
    const auto id = std::exchange(nextPushPullId_, util::wrappingAdd(nextPushPullId_, 1));
    if (closed_) return std::nullopt;

    bool complete = true;
    std::list<Served> served;
    auto bundles = createOpQueuePacks(id, complete, served);
    Log::debug("[{}] created ClientPushPullRequest #{}. {}", getClientNum(), id, Summary{bundles});
    auto task = std::make_shared<Task>(Task{{getClientNum(), id, std::move(bundles)},
                                            complete,
                                            std::move(served),
                                            {client_->authentication.get(), client_->workspaceKey},
                                            datatypes_,
                                            std::move(callback)});
    const Result result = task->promise.get_future();
    if (!util::runDetached([task = std::move(task)] { task->run(); })) return std::nullopt;
    tasks_.put(id, result);
    compact();
    return result;
}

BundleList PushPull::createOpQueuePacks(std::int32_t pushPullId, bool& complete,
                                        std::list<Served>& served) {
    const auto limit = static_cast<std::size_t>(ExtendedConfig::getMaxPushPullSize());
    BundleList bundles;
    std::size_t total = 0;
    rotation_ = datatypes_->getDatatypeMap().toList(rotation_);
    for (bool first = true; !rotation_.empty(); rotation_.pop_front(), first = false) {
        auto& impl = *rotation_.front()->getImpl();
        std::lock_guard lock(impl.getMutex());
        const auto bundle = impl.createOperationQueuePack();
        if (!bundle) {
            complete = complete && !impl.hasUpdate();
            continue;
        }
        total += bundle->getOperationQueue().getContentSize();
        if (!first && total > limit) {  // The first goes whatever its size, or it never would.
            Log::debug(
                "[{}] stops creating ClientPushPullRequest #{}. Because request size is too big",
                getClientNum(), pushPullId);
            break;
        }
        bundles.push_back(std::move(*bundle));
        served.push_back({rotation_.front(), impl.getPushedCheckPoint()});
    }
    return bundles;
}

void PushPull::compact() {
    if (tasks_.size() <= MAX_UNCOMPACTED_TASKS) return;
    const int removed = tasks_.removeIf(util::isReady<SyncResult>);
    Log::trace("[{}] removed {} finished Synchronization from map", getClientNum(), removed);
}

bool PushPull::hasUpdate() const {
    const auto datatypes = datatypes_->getDatatypeMap().toList();
    return std::any_of(datatypes.begin(), datatypes.end(), [](const DatatypePtr& datatype) {
        return datatype->getImpl()->hasUpdate();
    });
}

void PushPull::close() {
    // Their callbacks may hold the client, which holds us.
    std::list<DatatypePtr> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(rotation_);
    }
    // No task is added or removed from here on, so none needs the map's lock meanwhile.
    if (!util::isInHostCallback()) tasks_.forEach(std::mem_fn(&Result::wait));
}

}  // namespace mirelto
