#include "network/authenticated_http.h"

#include "logging/logger.h"
#include "network/injection.h"
#include "util/text.h"

namespace mirelto::network {

using Log = Logger<AuthenticatedHttp>;

HttpRequestResult AuthenticatedHttp::sendRequest(const Protocol& message) const {
    const auto clientNum = message.getClientNum();
    if (!isSafePathSegment(workspaceKey_)) {
        Log::error("[{}] Refused to send http request. The workspace key would change the path",
                   clientNum);
        return HttpRequestResult::createFailureResult();
    }

    HttpClient client;
    client.setUrl(getUrl(message));
    client.setContentType("application/mirelto");
    client.addHeaders(authentication_->getHeaders());
    client.setTimeout(timeoutMillis_);
    const auto response = client.post(message.pack());

    const auto logFailure = [&](const char* what) {
        Log::error("[{}] {}. status code : {}. {}", clientNum, what, response.getStatusCode(),
                   generateRequestInfo(message, response, /*includeBody=*/true));
    };
    switch (response.getStatusCode()) {
        case status_code::HTTP_OK: return readReply(message, response);
        case status_code::TIME_OUT:
            Log::error("[{}] HTTP request timed out", clientNum);
            return HttpRequestResult::createTimeoutResult();
        case status_code::UNAUTHORIZED:
            logFailure("HTTP request has failed due to authention error");
            authentication_->reportFailure(authentication_->checkAuthError(response.getBody()));
            return HttpRequestResult::createAuthFailureResult();
        case status_code::INTERNAL_SERVER_ERROR:
            logFailure("Internal Server error occured in Authentication Server");
            return HttpRequestResult::createFailureResult();
        default: logFailure("Http request failed"); return HttpRequestResult::createFailureResult();
    }
}

std::string AuthenticatedHttp::getUrl(const Protocol& message) const {
    return ExtendedConfig::getHttpServerUrl(authentication_->getApiGwServiceId(), workspaceKey_,
                                            message.getPath());
}

HttpRequestResult AuthenticatedHttp::readReply(const Protocol& message,
                                               const HttpResponse& response) const {
    const auto& body = response.getBody();
    if (body.empty()) return HttpRequestResult::createFailureResult();
    authentication_->handleResponseHeaders(response.getHeaders());
    try {
        return {Protocol::unpack(body), SyncResult::OK};
    } catch (...) {
        // A binary body can cut the first record short on its way to the collector.
        for (const bool includeBody : {true, false}) {
            Log::error("[{}] Failed to parse response from server. {}", message.getClientNum(),
                       generateRequestInfo(message, response, includeBody));
        }
        return HttpRequestResult::createFailureResult();
    }
}

std::string AuthenticatedHttp::generateRequestInfo(const Protocol& message,
                                                   const HttpResponse& response,
                                                   bool includeBody) const {
    std::string headers = "headers\r\n";
    for (const auto& header : authentication_->getHeaders())
        headers += "\t" + header.first + " : \r\n";
    return fmt::format(
        "url : {}\r\napi gw service id : {}\r\nworkspace key : {}\r\npath : {}\r\n{}response code "
        ": {}\r\nbody : {}",
        getUrl(message), authentication_->getApiGwServiceId(), workspaceKey_, message.getPath(),
        headers, response.getStatusCode(), includeBody ? util::excerpt(response.getBody()) : "N/A");
}

}  // namespace mirelto::network
