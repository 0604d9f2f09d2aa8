#include "util/threads.h"

#include <cxxabi.h>

#include "logging/logger.h"
#include "util/scope_guard.h"

namespace mirelto::util {
namespace {

constexpr char TAG[] = "Thread";

thread_local int hostCallbackDepth = 0;

std::thread startThread(std::function<void()> body) {
    try {
        return std::thread([body = std::move(body)] { runGuarded(body); });
    } catch (const std::system_error& error) {
        logger::error(TAG, "Failed to start a thread. {}", error.what());
        return {};
    }
}

}  // namespace

bool runGuarded(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const abi::__forced_unwind&) {
        throw;  // Thread cancellation; swallowing it aborts the process.
    } catch (const std::exception& error) {
        logger::error(TAG, "Uncaught exception. {}", error.what());
    } catch (...) {
        logger::error(TAG, "Uncaught exception of an unknown type");
    }
    return false;
}

bool runDetached(std::function<void()> body) {
    auto thread = startThread(std::move(body));
    if (!thread.joinable()) return false;
    thread.detach();
    return true;
}

void callHost(std::function<void()> callback) {
    ++hostCallbackDepth;
    const ScopeGuard leave([] { --hostCallbackDepth; });
    runGuarded(callback);
    callback = nullptr;  // The destructors of what it captured are the host's code too.
}

bool isInHostCallback() { return hostCallbackDepth > 0; }

bool ThreadGuard::reset(std::function<void()> body) {
    join();
    thread_ = startThread(std::move(body));
    return thread_.joinable();
}

void ThreadGuard::join() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id() || isInHostCallback()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

}  // namespace mirelto::util
