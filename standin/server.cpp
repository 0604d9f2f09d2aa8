#include "standin/server.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <sys/socket.h>

#include "util/atomic.h"

namespace mirelto::standin {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using Tcp = net::ip::tcp;
using HttpRequest = http::request<http::string_body>;

/// What follows `before` in `text`, up to `terminator`.
std::string field(const std::string& text, const std::string& before, char terminator) {
    const auto found = text.find(before);
    if (found == std::string::npos) return "";
    const auto start = found + before.size();
    return text.substr(start, text.find(terminator, start) - start);
}

std::string workspaceOf(const Request& request) {
    return field(request.target, "/workspaces/", '/');
}

std::string credentialOf(const Request& request) {
    return request.header("X-VARTO-access-token") + request.header("Authorization") +
           field(request.header("Cookie"), "QPX_AUT=", ';');
}

}  // namespace

/// One socket and the thread that serves it: first as HTTP, then perhaps as a push connection.
class Server::Connection {
public:
    Connection(Server& server, net::ssl::context& tls, int id)
        : server_(server), id_(id), stream_(context_, tls) {}
    ~Connection() {
        if (thread_.joinable()) thread_.join();
    }

    Tcp::socket& socket() { return stream_.next_layer().next_layer(); }
    bool isPush() const { return isPush_; }
    bool isFinished() const { return descriptor_.get() < 0; }

    void start() {
        descriptor_.set(socket().native_handle());
        thread_ = std::thread([this] { run(); });
    }

    void drop() {
        descriptor_.with(
            [](int descriptor) { return descriptor >= 0 && shutdown(descriptor, SHUT_RDWR); });
    }

    void send(ByteArray frame) {
        net::post(context_, [this, frame = std::move(frame)]() mutable {
            outbox_.push_back(std::move(frame));
            if (outbox_.size() == 1) writeNext();
        });
    }

    /// Written by the connection's own thread, which reads nothing meanwhile.
    void floodPings(std::size_t count, const std::string& payload) {
        net::post(context_, [this, count, payload] {
            constexpr std::size_t PER_WRITE = 1024;
            // A server's frame is not masked: the final bit with the opcode, then the length.
            const std::string ping =
                std::string{'\x89', static_cast<char>(payload.size())} + payload;
            std::string pings;
            for (std::size_t i = 0; i < PER_WRITE; ++i) pings += ping;
            boost::system::error_code error;
            for (std::size_t sent = 0; sent < count && !error; sent += PER_WRITE) {
                const auto now = std::min(count - sent, PER_WRITE);
                net::write(stream_.next_layer(), net::buffer(pings.data(), now * ping.size()),
                           error);
            }
        });
    }

private:
    void run();
    bool serveOneRequest();
    void write(const Response& response);
    void servePushes(const HttpRequest& upgrade, const Request& request);
    void observe(const std::string& event) const;
    void readNext();
    void writeNext();

    Server& server_;
    const int id_;
    net::io_context context_;
    websocket::stream<net::ssl::stream<Tcp::socket>, /*deflateSupported=*/false> stream_;
    boost::beast::flat_buffer buffer_;
    std::deque<ByteArray> outbox_;
    std::atomic<bool> isPush_{false};
    util::Atomic<int>
        descriptor_;  // Negative once closed, so that `drop` cannot hit its successor.
    std::thread thread_;
};

struct Server::Impl {
    Service service;
    util::Atomic<Interceptor> interceptor;
    util::Atomic<PushObserver> observer;
    net::ssl::context tls{net::ssl::context::tls_server};
    net::io_context context;
    Tcp::acceptor acceptor{context, {net::ip::address_v4::loopback(), 0}};
    const std::string authority = "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
    util::Atomic<std::list<std::unique_ptr<Connection>>> connections;
    std::thread accepting;

    void acceptUntilShutDown(Server& server) {
        for (int id = 1;; ++id) {
            auto connection = std::make_unique<Connection>(server, tls, id);
            boost::system::error_code error;
            if (acceptor.accept(connection->socket(), error)) return;
            connections.with([&](auto& all) {
                all.remove_if(std::mem_fn(&Connection::isFinished));
                all.emplace_back(std::move(connection))->start();
            });
        }
    }

    template <typename Visitor>
    void forEachPushConnection(Visitor visit) {
        connections.with([&](auto& all) {
            for (const auto& connection : all) {
                if (connection->isPush()) visit(*connection);
            }
        });
    }
};

void Server::Connection::run() {
    try {
        socket().set_option(Tcp::no_delay(true));
        stream_.next_layer().handshake(net::ssl::stream_base::server);
        while (serveOneRequest()) continue;
    } catch (const std::exception&) {
        // The peer went away, or was dropped.
    }
    if (isPush_.exchange(false)) server_.getService().unsubscribe(id_);
    descriptor_.with([this](int& descriptor) {
        boost::system::error_code ignored;
        socket().close(ignored);
        descriptor = -1;
    });
}

bool Server::Connection::serveOneRequest() {
    http::request_parser<http::string_body> parser;
    parser.body_limit(std::uint64_t{1} << 30);
    buffer_.reserve(64 * 1024);  // Beast reads no more at a time than the buffer holds.
    http::read(stream_.next_layer(), buffer_, parser);
    auto& message = parser.get();

    Request request{id_,
                    websocket::is_upgrade(message),
                    std::string(message.method_string()),
                    std::string(message.target()),
                    {},
                    std::move(message.body())};
    for (const auto& header : message) {
        request.headers.emplace(std::string(header.name_string()), std::string(header.value()));
    }
    const auto intercept = server_.impl_->interceptor.get();
    const auto response = intercept ? intercept(request) : server_.serve(request);
    if (response.status == Response::UPGRADED) {
        servePushes(message, request);
        return false;
    }
    write(response);
    return response.status != Response::LOST && !request.isUpgrade;
}

void Server::Connection::write(const Response& response) {
    // After no answer at all libcurl would quietly try again, so a lost one is cut short.
    const bool lost = response.status == Response::LOST;
    auto text = "HTTP/1.1 " + std::to_string(lost ? 200 : response.status) + " Stand-in\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size() + lost) + "\r\n\r\n";
    net::write(stream_.next_layer(), net::buffer(lost ? text : text + response.body));
}

void Server::Connection::servePushes(const HttpRequest& upgrade, const Request& request) {
    stream_.binary(true);
    stream_.control_callback([this](websocket::frame_type type, boost::beast::string_view payload) {
        if (type == websocket::frame_type::ping) observe("ping " + std::string(payload));
    });
    stream_.accept(upgrade);

    server_.getService().subscribe(
        id_, workspaceOf(request), std::atoi(request.header("X-MIRELTO-client-num").c_str()),
        request.header("X-MIRELTO-cuid"), [this](ByteArray frame) { send(std::move(frame)); });
    isPush_ = true;
    readNext();
    context_.run();
}

void Server::Connection::observe(const std::string& event) const {
    if (const auto observer = server_.impl_->observer.get()) observer(event);
}

void Server::Connection::readNext() {
    buffer_.clear();
    stream_.async_read(buffer_, [this](boost::system::error_code error, std::size_t) {
        if (!error) {
            observe("message " + boost::beast::buffers_to_string(buffer_.data()));
            readNext();
        } else if (const auto& reason = stream_.reason()) {
            observe("close " + std::to_string(reason.code) + " " + reason.reason.c_str());
        }
    });
}

void Server::Connection::writeNext() {
    stream_.async_write(net::buffer(outbox_.front()),
                        [this](boost::system::error_code error, std::size_t) {
                            outbox_.pop_front();
                            if (!error && !outbox_.empty()) writeNext();
                        });
}

Server::Server(const Certificate& certificate) : impl_(std::make_unique<Impl>()) {
    impl_->tls.use_certificate_chain(net::buffer(certificate.certificate));
    impl_->tls.use_private_key(net::buffer(certificate.privateKey), net::ssl::context::pem);
    impl_->accepting = std::thread([this] { impl_->acceptUntilShutDown(*this); });
}

Server::~Server() {
    shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    impl_->accepting.join();
    dropAllConnections();
    impl_->connections.set({});
}

std::string Server::getHttpAddress() const { return "https://" + impl_->authority; }
std::string Server::getWebSocketAddress() const { return "wss://" + impl_->authority; }
Service& Server::getService() { return impl_->service; }

Response Server::serve(const Request& request) {
    if (request.isUpgrade) return {Response::UPGRADED};
    const auto reply = getService().serve(workspaceOf(request), credentialOf(request),
                                          {request.body.begin(), request.body.end()});
    return reply ? Response{200, {reply->begin(), reply->end()}} : Response{400};
}

void Server::setInterceptor(Interceptor interceptor) {
    impl_->interceptor.set(std::move(interceptor));
}
void Server::setPushObserver(PushObserver observer) { impl_->observer.set(std::move(observer)); }

std::size_t Server::countPushConnections() const {
    std::size_t count = 0;
    impl_->forEachPushConnection([&](Connection&) { ++count; });
    return count;
}

void Server::push(const ByteArray& frame) {
    impl_->forEachPushConnection([&](Connection& connection) { connection.send(frame); });
}

void Server::floodPings(std::size_t count, const std::string& payload) {
    impl_->forEachPushConnection(
        [&](Connection& connection) { connection.floodPings(count, payload); });
}

void Server::dropPushConnections() { impl_->forEachPushConnection(std::mem_fn(&Connection::drop)); }

void Server::dropAllConnections() {
    impl_->connections.with([](auto& all) {
        for (const auto& connection : all) connection->drop();
    });
}

}  // namespace mirelto::standin
