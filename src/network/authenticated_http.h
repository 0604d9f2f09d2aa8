#pragma once

#include <memory>
#include <string>
#include <utility>

#include "authentication/base_authentication.h"
#include "mirelto/results.h"
#include "network/http_client.h"
#include "protocol/protocol.h"

namespace mirelto::network {

class [[nodiscard]] HttpRequestResult {
public:
    static HttpRequestResult createFailureResult() { return {nullptr, SyncResult::SYNC_FAILED}; }
    static HttpRequestResult createTimeoutResult() { return {nullptr, SyncResult::TIMEOUT}; }
    static HttpRequestResult createAuthFailureResult() {
        return {nullptr, SyncResult::UNAUTHORIZED};
    }

    HttpRequestResult(std::shared_ptr<Protocol> reply, SyncResult result)
        : reply_(std::move(reply)), result_(result) {}

    SyncResult getResult() const { return result_; }
    /// Set only with `OK`, and of whichever kind the service sent.
    std::shared_ptr<Protocol> getReply() const { return reply_; }

private:
    std::shared_ptr<Protocol> reply_;
    SyncResult result_;
};

/// Posts messages to one workspace of the service with a user's credentials.
class AuthenticatedHttp {
public:
    static constexpr char LOG_TAG[] = "AuthenticatedHttp";
    static constexpr int TIMEOUT_MILLIS = 10'000;

    AuthenticatedHttp(authentication::AuthenticationPtr authentication, std::string workspaceKey,
                      int timeoutMillis = TIMEOUT_MILLIS)
        : authentication_(std::move(authentication)),
          workspaceKey_(std::move(workspaceKey)),
          timeoutMillis_(timeoutMillis) {}

    /// Blocks for the exchange. A refusal runs the failure callback, so no lock may be held.
    HttpRequestResult sendRequest(const Protocol& message) const;

private:
    std::string getUrl(const Protocol& message) const;
    HttpRequestResult readReply(const Protocol& message, const HttpResponse& response) const;
    /// For the log: it names the headers, and never gives their values.
    std::string generateRequestInfo(const Protocol& message, const HttpResponse& response,
                                    bool includeBody) const;

    authentication::AuthenticationPtr authentication_;
    std::string workspaceKey_;
    int timeoutMillis_;
};

}  // namespace mirelto::network
