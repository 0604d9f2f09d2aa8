#pragma once

#include <map>
#include <memory>
#include <string>

#include "mirelto/authentication.h"
#include "util/atomic.h"

namespace mirelto::authentication {

using Headers = std::map<std::string, std::string>;

/// The kinds of authentication that the gateway knows.
namespace type {

struct Kind {
    const char* name;
    const char* apiGwServiceId;
};

constexpr Kind Varto{"VARTO", "mirelto-varto"};
constexpr Kind OmrelCookie{"OMREL_COOKIE", "mirelto-omrel"};
constexpr Kind OmrelOAuth{"OMREL_OAUTH", "mirelto-omrel-oauth"};

}  // namespace type

/// What every `Authentication` is inside the library. Any thread may call it.
class BaseAuthentication : public Authentication {
public:
    static constexpr char LOG_TAG[] = "Authentication";

    /// Whether this thread is running a failure callback, and so holds up the refused request.
    static bool isInFailureCallback();

    const char* getType() const { return kind_.name; }
    const char* getApiGwServiceId() const { return kind_.apiGwServiceId; }
    virtual bool isAnonymous() const { return false; }

    /// The workspace that it was last given to. A client uses its own, as it may share the object.
    std::string getWorkspaceKey() const { return workspaceKey_.get(); }
    void setWorkspaceKey(std::string key);

    /// The values are secrets.
    virtual Headers getHeaders() const = 0;
    /// Sees the headers of each successful answer.
    virtual void handleResponseHeaders(const Headers& /*headers*/) {}
    /// The reason in the body of a refusal.
    virtual AuthenticationResult checkAuthError(const std::string& /*body*/) const {
        return AuthenticationResult::INVALID_ACCESS_TOKEN;
    }

    FailureCallback getAuthenticationFailureCallback() const { return failureCallback_.get(); }
    void setAuthenticationFailureCallback(FailureCallback callback);
    /// Runs the failure callback on this thread. No lock may be held.
    void reportFailure(AuthenticationResult result) const;

protected:
    BaseAuthentication(type::Kind kind, FailureCallback onFailure);

private:
    const type::Kind kind_;
    util::Atomic<std::string> workspaceKey_;
    util::Atomic<FailureCallback> failureCallback_;
};

using AuthenticationPtr = std::shared_ptr<BaseAuthentication>;

/// Only `BaseAuthentication` can construct an `Authentication`.
inline AuthenticationPtr narrow(const std::shared_ptr<Authentication>& authentication) {
    return std::static_pointer_cast<BaseAuthentication>(authentication);
}

}  // namespace mirelto::authentication
