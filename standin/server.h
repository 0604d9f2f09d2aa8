#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin/certificate.h"
#include "standin/service.h"
#include "util/text.h"

namespace mirelto::standin {

struct Request {
    int connection;  ///< The same for requests that came over one connection.
    bool isUpgrade;  ///< Asks for a push connection.
    std::string method;
    std::string target;
    std::map<std::string, std::string, util::LessIgnoringCase> headers;
    std::string body;

    /// Empty when there is none.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

struct Response {
    /// As a status: the connection breaks in the middle of the answer.
    static constexpr int LOST = 0;
    /// As a status: the upgrade is accepted.
    static constexpr int UPGRADED = 101;

    int status = 200;
    std::string body = {};
    std::vector<std::pair<std::string, std::string>> headers = {};
};

/// Serves a `Service` over HTTPS and secure WebSocket, on one port of the loopback interface.
class Server {
public:
    /// Stands between a request and `serve`. It runs on the connection's own thread, so it may
    /// delay, repeat, lose or replace either the request or the reply.
    using Interceptor = std::function<Response(const Request&)>;
    /// Hears "ping <payload>", "message <bytes>" and "close <code> <reason>" from push connections.
    using PushObserver = std::function<void(std::string)>;

    explicit Server(const Certificate& certificate);
    /// Waits for interceptors that are running.
    ~Server();

    std::string getHttpAddress() const;
    std::string getWebSocketAddress() const;
    Service& getService();

    /// What the service answers when nothing intercepts the request.
    Response serve(const Request& request);

    void setInterceptor(Interceptor interceptor);
    void setPushObserver(PushObserver observer);

    std::size_t countPushConnections() const;
    /// Sends the bytes over every push connection.
    void push(const ByteArray& frame);
    /// Sends `count` pings with the payload (at most 125 bytes) over every push connection, and
    /// reads nothing from it until they are written: a peer that is slow to take our pongs.
    void floodPings(std::size_t count, const std::string& payload);
    void dropPushConnections();
    /// Also those that are idle or in the middle of a request.
    void dropAllConnections();

private:
    class Connection;
    struct Impl;

    std::unique_ptr<Impl> impl_;
};

}  // namespace mirelto::standin
