#include "authentication/base_authentication.h"

#include "logging/logger.h"
#include "util/scope_guard.h"
#include "util/threads.h"

namespace mirelto {

const char* toString(AuthenticationResult result) {
    switch (result) {
        case AuthenticationResult::INVALID_ACCESS_TOKEN: return "INVALID_ACCESS_TOKEN";
        case AuthenticationResult::INVALID_SERVICE_ID_OR_KEY: return "INVALID_SERVICE_ID_OR_KEY";
        case AuthenticationResult::UNKNOWN_ERROR: return "UNKNOWN_ERROR";
    }
    return "Unknown authentication error";
}

namespace authentication {
namespace {

using Log = Logger<BaseAuthentication>;

thread_local bool inFailureCallback = false;

}  // namespace

bool BaseAuthentication::isInFailureCallback() { return inFailureCallback; }

BaseAuthentication::BaseAuthentication(type::Kind kind, FailureCallback onFailure) : kind_(kind) {
    setAuthenticationFailureCallback(std::move(onFailure));
}

void BaseAuthentication::setWorkspaceKey(std::string key) {
    if (key.empty()) Log::warn("Workspace key is empty");
    workspaceKey_.set(std::move(key));
}

void BaseAuthentication::setAuthenticationFailureCallback(FailureCallback callback) {
    if (!callback) {
        Log::warn("AuthenticationFailureCallback is nullptr, callback will be registered");
        callback = [](AuthenticationResult result) {
            Log::warn("Dummy AuthenticationFailureCallback is called. Result is {}",
                      toString(result));
        };
    }
    failureCallback_.set(std::move(callback));
}

void BaseAuthentication::reportFailure(AuthenticationResult result) const {
    inFailureCallback = true;
    const util::ScopeGuard leave([] { inFailureCallback = false; });
    util::callHost([callback = getAuthenticationFailureCallback(), result] { callback(result); });
}

}  // namespace authentication
}  // namespace mirelto
