#include "authentication/kinds.h"

#include <sstream>

#include "logging/logger.h"
#include "mirelto/json.h"
#include "util/text.h"

namespace mirelto {
namespace authentication {
namespace {

constexpr char COOKIE_AUTH[] = "QPX_AUT";
constexpr char COOKIE_SESSION[] = "QPX_SES";

template <typename Kind>
std::string warnIfEmpty(const char* name, std::string credential) {
    if (credential.empty()) Logger<Kind>::warn("{} is empty", name);
    return credential;
}

/// Takes the cookie from one "Set-Cookie" line, if it has two characters or more and a ";".
void refresh(std::string& value, const std::string& name, const std::string& line) {
    const auto found = line.find(name + "=");
    if (found == std::string::npos) return;
    const auto start = found + name.size() + 1;
    const auto end = line.find(';', start);
    if (end != std::string::npos && end - start >= 2) value = line.substr(start, end - start);
}

}  // namespace

Varto::Varto(std::string serviceId, std::string serviceKey, std::string consumerKey,
             std::string accessToken, FailureCallback onFailure)
    : BaseAuthentication(type::Varto, std::move(onFailure)),
      serviceId_(warnIfEmpty<Varto>("ServiceId", std::move(serviceId))),
      serviceKey_(warnIfEmpty<Varto>("ServiceKey", std::move(serviceKey))),
      consumerKey_(warnIfEmpty<Varto>("ConsumerKey", std::move(consumerKey))) {
    setAccessToken(std::move(accessToken));
}

void Varto::setAccessToken(std::string accessToken) {
    accessToken_.set(warnIfEmpty<Varto>("AccessToken", std::move(accessToken)));
}

Headers Varto::getHeaders() const {
    return {{"X-VARTO-service-id", serviceId_},
            {"X-VARTO-service-key", serviceKey_},
            {"X-VARTO-consumer-key", consumerKey_},
            {"X-VARTO-access-token", getAccessToken()}};
}

AuthenticationResult Varto::checkAuthError(const std::string& body) const {
    try {
        switch (JsonParser::parseObject(body).getObject("errorMessage").getInt("rtn_cd")) {
            case 920: return AuthenticationResult::INVALID_ACCESS_TOKEN;
            case 901: return AuthenticationResult::INVALID_SERVICE_ID_OR_KEY;
            default: break;
        }
    } catch (const std::exception&) {
        Logger<Varto>::error("Unable to determine if authentication has failed. {}",
                             util::excerpt(body));
    }
    return AuthenticationResult::UNKNOWN_ERROR;
}

OmrelCookie::OmrelCookie(std::string cookieAuth, std::string cookieSession,
                         FailureCallback onFailure)
    : BaseAuthentication(type::OmrelCookie, std::move(onFailure)),
      cookies_({warnIfEmpty<OmrelCookie>("CookieAuth", std::move(cookieAuth)),
                warnIfEmpty<OmrelCookie>("CookieSession", std::move(cookieSession))}) {}

Headers OmrelCookie::getHeaders() const {
    const auto [auth, session] = cookies_.get();
    return {{"Cookie", fmt::format("{}={}; {}={}", COOKIE_AUTH, auth, COOKIE_SESSION, session)}};
}

void OmrelCookie::handleResponseHeaders(const Headers& headers) {
    cookies_.with([&](Cookies& cookies) {
        for (const auto& [name, value] : headers) {
            if (!util::equalsIgnoringCase(name, "Set-Cookie")) continue;
            std::istringstream lines(value);
            for (std::string line; std::getline(lines, line);) {
                refresh(cookies.session, COOKIE_SESSION, line);
                refresh(cookies.auth, COOKIE_AUTH, line);
            }
        }
    });
}

OmrelOAuth::OmrelOAuth(std::string accessToken, FailureCallback onFailure)
    : BaseAuthentication(type::OmrelOAuth, std::move(onFailure)),
      accessToken_(warnIfEmpty<OmrelOAuth>("AccessToken", std::move(accessToken))) {}

}  // namespace authentication

std::shared_ptr<Authentication> Authentication::createVarto(std::string serviceId,
                                                            std::string serviceKey,
                                                            std::string consumerKey,
                                                            std::string accessToken,
                                                            FailureCallback onFailure) {
    return std::make_shared<authentication::Varto>(std::move(serviceId), std::move(serviceKey),
                                                   std::move(consumerKey), std::move(accessToken),
                                                   std::move(onFailure));
}

std::shared_ptr<Authentication> Authentication::createOmrelCookie(std::string cookieAuth,
                                                                  std::string cookieSession,
                                                                  FailureCallback onFailure) {
    return std::make_shared<authentication::OmrelCookie>(
        std::move(cookieAuth), std::move(cookieSession), std::move(onFailure));
}

std::shared_ptr<Authentication> Authentication::createOmrelOAuth(std::string accessToken,
                                                                 FailureCallback onFailure) {
    return std::make_shared<authentication::OmrelOAuth>(std::move(accessToken),
                                                        std::move(onFailure));
}

std::shared_ptr<Authentication> Authentication::createAnonymousVarto() {
    return std::make_shared<authentication::Anonymous>(authentication::type::Varto);
}

std::shared_ptr<Authentication> Authentication::createAnonymousOmrelCookie() {
    return std::make_shared<authentication::Anonymous>(authentication::type::OmrelCookie);
}

std::shared_ptr<Authentication> Authentication::createAnonymousOmrelOAuth() {
    return std::make_shared<authentication::Anonymous>(authentication::type::OmrelOAuth);
}

}  // namespace mirelto
