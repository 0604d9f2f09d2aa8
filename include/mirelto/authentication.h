#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mirelto/export.h"

namespace mirelto {

namespace authentication {
class BaseAuthentication;
}

/// Why the service refused the credentials.
enum class AuthenticationResult : int {
    INVALID_ACCESS_TOKEN = 0,
    INVALID_SERVICE_ID_OR_KEY = 1,
    UNKNOWN_ERROR = 2,
};

MIRELTO_API const char* toString(AuthenticationResult result);
inline const char* getAuthenticationResultAsString(AuthenticationResult result) {
    return toString(result);
}

/// The credentials of one user. One object may serve several clients and workspaces.
class MIRELTO_API Authentication {
public:
    /// Runs on the library's thread that was refused, before that request reports its result.
    /// It is the place to call `MireltoClient::setAuthentication`.
    using FailureCallback = std::function<void(AuthenticationResult)>;

    static std::shared_ptr<Authentication> createVarto(std::string serviceId,
                                                       std::string serviceKey,
                                                       std::string consumerKey,
                                                       std::string accessToken,
                                                       FailureCallback onFailure);
    /// The cookies are refreshed from the service's answers.
    static std::shared_ptr<Authentication> createOmrelCookie(std::string cookieAuth,
                                                             std::string cookieSession,
                                                             FailureCallback onFailure);
    static std::shared_ptr<Authentication> createOmrelOAuth(std::string accessToken,
                                                            FailureCallback onFailure);

    /// An anonymous user can attach to datatypes, but cannot create any.
    static std::shared_ptr<Authentication> createAnonymousVarto();
    static std::shared_ptr<Authentication> createAnonymousOmrelCookie();
    static std::shared_ptr<Authentication> createAnonymousOmrelOAuth();

    virtual ~Authentication() = default;

private:
    friend class authentication::BaseAuthentication;
    Authentication() = default;
};

}  // namespace mirelto
