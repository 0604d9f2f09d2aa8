#pragma once

#include <cstdlib>
#include <fstream>

#include "standin/server.h"
#include "support/sandbox.h"
#include "support/waiting.h"

namespace mirelto::test {

using standin::Request;
using standin::Response;

/// A sandbox whose settings point at a stand-in service, with its certificate trusted.
class LocalService : public Sandbox {
public:
    LocalService() {
        trust(certificate);
        setenv("SSL_CERT_FILE", (directory() / "trusted.pem").c_str(), 1);
        setenv("no_proxy", "127.0.0.1", 1);
        Config::setServerUrl(server.getHttpAddress(), server.getWebSocketAddress());
    }

    /// In place of the one trusted so far.
    void trust(const standin::Certificate& trusted) const {
        std::ofstream(directory() / "trusted.pem") << trusted.certificate;
    }

    /// From now on every request goes to `requests` and gets this answer.
    void answerWith(const Response& response) {
        server.setInterceptor([inbox = requests, response](const Request& request) {
            inbox(request);
            return response;
        });
    }

    /// From now on every request goes to `requests` and is served.
    void record() {
        server.setInterceptor([this](const Request& request) {
            requests(request);
            return server.serve(request);
        });
    }

    /// From now on every request is served, then goes to `requests`, and its reply waits for a
    /// `release`.
    void holdReplies() {
        server.setInterceptor([this](const Request& request) {
            auto response = server.serve(request);
            requests(request);
            released_.take();
            return response;
        });
    }

    void release() const { released_(true); }

    const standin::Certificate certificate = standin::Certificate::generate();
    Inbox<Request> requests;

private:
    Inbox<bool> released_;

public:
    standin::Server server{certificate};  // The last, since its threads use the others.
};

}  // namespace mirelto::test
