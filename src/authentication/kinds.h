#pragma once

#include <string>

#include "authentication/base_authentication.h"

// An empty credential is logged as a warning, and used all the same.
namespace mirelto::authentication {

class Varto final : public BaseAuthentication {
public:
    static constexpr char LOG_TAG[] = "Varto";

    Varto(std::string serviceId, std::string serviceKey, std::string consumerKey,
          std::string accessToken, FailureCallback onFailure);

    const std::string& getServiceKey() const { return serviceKey_; }
    const std::string& getConsumerKey() const { return consumerKey_; }
    std::string getAccessToken() const { return accessToken_.get(); }
    void setAccessToken(std::string accessToken);

    Headers getHeaders() const override;
    AuthenticationResult checkAuthError(const std::string& body) const override;

private:
    const std::string serviceId_;
    const std::string serviceKey_;
    const std::string consumerKey_;
    util::Atomic<std::string> accessToken_;
};

class OmrelCookie final : public BaseAuthentication {
public:
    static constexpr char LOG_TAG[] = "OmrelCookie";

    OmrelCookie(std::string cookieAuth, std::string cookieSession, FailureCallback onFailure);

    std::string getCookieAuth() const { return cookies_.get().auth; }
    std::string getCookieSession() const { return cookies_.get().session; }

    Headers getHeaders() const override;
    void handleResponseHeaders(const Headers& headers) override;

private:
    struct Cookies {
        std::string auth;
        std::string session;
    };

    util::Atomic<Cookies> cookies_;
};

class OmrelOAuth final : public BaseAuthentication {
public:
    static constexpr char LOG_TAG[] = "OmrelOAuth";

    OmrelOAuth(std::string accessToken, FailureCallback onFailure);

    const std::string& getAccessToken() const { return accessToken_; }
    Headers getHeaders() const override { return {{"Authorization", "Bearer " + accessToken_}}; }

private:
    const std::string accessToken_;
};

class Anonymous final : public BaseAuthentication {
public:
    explicit Anonymous(type::Kind kind) : BaseAuthentication(kind, [](AuthenticationResult) {}) {}

    bool isAnonymous() const override { return true; }
    Headers getHeaders() const override { return {}; }
    AuthenticationResult checkAuthError(const std::string&) const override {
        return AuthenticationResult::UNKNOWN_ERROR;
    }
};

}  // namespace mirelto::authentication
