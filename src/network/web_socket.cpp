#include "network/web_socket.h"

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#define ASIO_STANDALONE
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include "logging/logger.h"
#include "network/injection.h"
#include "util/future.h"
#include "util/immortal.h"
#include "util/process_exit.h"
#include "util/threads.h"

namespace mirelto {
namespace {

using Log = Logger<WebSocket>;

/// A ping is answered only while the connection holds this few messages. websocketpp would queue
/// a pong for every ping, so a peer that pings faster than it reads could make us hold any amount;
/// this way it is answered at the pace at which it reads, as a pong may answer only the latest.
constexpr std::size_t MOST_MESSAGES_FOR_A_PONG = 4;

/// How many messages of one connection are alive: the ones being read, and those waiting to be
/// sent or being sent.
struct MessageCount {
    std::atomic<std::size_t> alive{0};
    std::atomic<std::size_t> most{0};
};

/// websocketpp's allocator of a connection's messages, but for their count.
template <typename Message>
class CountedMessages : public std::enable_shared_from_this<CountedMessages<Message>> {
public:
    // websocketpp looks these up by their names.
    using ptr = std::shared_ptr<CountedMessages>;
    using weak_ptr = std::weak_ptr<CountedMessages>;
    using message_ptr = typename Message::ptr;

    /// The count of the connection that made `message`.
    static std::shared_ptr<MessageCount> countOf(const message_ptr& message) {
        return std::get_deleter<Release>(message)->count;
    }

    message_ptr get_message() { return counted(new Message(this->shared_from_this())); }
    message_ptr get_message(websocketpp::frame::opcode::value opcode, std::size_t size) {
        return counted(new Message(this->shared_from_this(), opcode, size));
    }
    bool recycle(Message*) { return false; }

private:
    struct Release {
        std::shared_ptr<MessageCount> count;

        void operator()(Message* message) const {
            --count->alive;
            delete message;
        }
    };

    message_ptr counted(Message* message) {
        const auto alive = ++count_->alive;
        if (alive > count_->most) count_->most = alive;  // Made on one thread at a time.
        return message_ptr(message, Release{count_});
    }

    const std::shared_ptr<MessageCount> count_ = std::make_shared<MessageCount>();
};

/// websocketpp's TLS client, but for its count of messages, and for how long an ending
/// connection waits for the peer's goodbye. Its failure is reported only after that wait, so a
/// server that hangs in the handshake would otherwise hold `openAndWait` seconds past its
/// time-out.
struct TlsClient : websocketpp::config::asio_tls_client {
    using message_type = websocketpp::message_buffer::message<CountedMessages>;
    using con_msg_manager_type = CountedMessages<message_type>;
    using endpoint_msg_manager_type =
        websocketpp::message_buffer::alloc::endpoint_msg_manager<con_msg_manager_type>;

    // websocketpp looks these up by their names.
    struct transport_config : asio_tls_client::transport_config {  // NOLINT(*-identifier-naming)
        static const long timeout_socket_shutdown = 500;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;
};

using EndPoint = websocketpp::client<TlsClient>;
using Connection = EndPoint::connection_type;

/// The event loop of every connection of the process. websocketpp's connections are not safe
/// across threads, so once one is started, only this loop touches it.
class WebSocketEndPoint {
public:
    static WebSocketEndPoint& getInstance() { return util::immortal<WebSocketEndPoint>(); }

    WebSocketEndPoint() {
        configureLogs();
        endpoint_.set_tls_init_handler([](const websocketpp::connection_hdl&) {
            auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tlsv12_client);
            context->set_default_verify_paths();
            context->set_verify_mode(asio::ssl::verify_peer);
            return context;
        });
        endpoint_.init_asio();
        endpoint_.start_perpetual();
        makeErrorCategories();
        thread_ = std::thread([this] {
            while (!util::runGuarded([this] { endpoint_.run(); })) continue;
        });
        util::runAtExit<stop>();
    }

    EndPoint& getClient() { return endpoint_; }

    template <typename Task>
    void post(Task task) {
        asio::post(endpoint_.get_io_service(), std::move(task));
    }

private:
    /// The handlers use static objects of websocketpp and asio, which are about to be destroyed.
    static void stop() {
        auto& instance = getInstance();
        instance.endpoint_.stop();
        if (instance.thread_.get_id() != std::this_thread::get_id()) instance.thread_.join();
    }

    /// The loop's handlers compare error codes with these static objects, which are made on first
    /// use. Made ahead of the exit hook, they are destroyed only once the loop has stopped.
    static void makeErrorCategories() {
        websocketpp::error::get_category();
        websocketpp::extensions::error::get_category();
        websocketpp::processor::error::get_processor_category();
        websocketpp::transport::error::get_category();
        websocketpp::transport::asio::error::get_category();
        websocketpp::transport::asio::socket::get_socket_category();
        asio::error::get_addrinfo_category();
        asio::error::get_misc_category();
        asio::error::get_netdb_category();
        asio::error::get_ssl_category();
        asio::ssl::error::get_stream_category();
    }

    void configureLogs() {
        namespace log = websocketpp::log;
        endpoint_.clear_access_channels(log::alevel::all);
        endpoint_.clear_error_channels(log::elevel::all);
        if (!Config::isNetworkLoggingEnabled()) return;
        // These two channels print the handshake, credentials included.
        endpoint_.set_access_channels(log::alevel::all & ~log::alevel::devel &
                                      ~log::alevel::debug_handshake);
        endpoint_.set_error_channels(log::elevel::all);
        endpoint_.get_elog().set_ostream(&std::cout);
    }

    EndPoint endpoint_;
    std::thread thread_;
};

/// Verifying the peer covers the chain alone; without this any trusted certificate would do.
void expectHostName(Connection& connection) {
    auto* parameters = SSL_get0_param(connection.get_socket().native_handle());
    const auto& host = connection.get_host();
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) != 1 &&
        X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) != 1) {
        throw std::invalid_argument("invalid host name");
    }
}

void closeIfOpen(Connection& connection) {
    if (connection.get_state() != websocketpp::session::state::open) return;
    std::error_code error;
    connection.close(websocketpp::close::status::normal, "This connection is closing.", error);
    Log::debug("Connection is being closed");
    if (error) Log::error("WebSocket close failed. error msg : {}", error.message());
}

}  // namespace

class WebSocket::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(std::string uri, std::weak_ptr<WebSocketDelegator> delegator)
        : uri_(std::move(uri)), delegator_(std::move(delegator)) {}

    void addHeader(const std::string& name, const std::string& value) {
        std::lock_guard lock(mutex_);
        headers_.emplace(name, value);
    }

    std::shared_future<bool> open(int timeoutMillis) {
        std::lock_guard lock(mutex_);
        if (closed_) return util::makeReadyFuture(false);
        if (!connection_.expired()) return openFuture_.get();
        try {
            auto connection = makeConnection(timeoutMillis);
            connection_ = connection;
            openFuture_.reset();
            auto& endPoint = WebSocketEndPoint::getInstance();
            endPoint.post([&endPoint, connection] { endPoint.getClient().connect(connection); });
            return openFuture_.get();
        } catch (const std::exception& error) {
            Log::warn("Failed to obtain WebSocket connection. {}", error.what());
            return util::makeReadyFuture(false);
        }
    }

    bool isOpen() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    std::size_t getMostMessagesHeld() const {
        std::lock_guard lock(mutex_);
        return messages_ ? messages_->most.load() : 0;
    }

    bool ping() {
        std::lock_guard lock(mutex_);
        if (!opened_) return false;
        onEventLoop([payload = "ping" + std::to_string(++pingCount_)](Connection& connection) {
            std::error_code ignored;  // A broken connection reports itself by closing.
            connection.ping(payload, ignored);
        });
        return true;
    }

    void send(ByteArray bytes) {
        std::lock_guard lock(mutex_);
        if (!opened_) {
            Log::info("Unable to send data to server. Connection is not established");
            return;
        }
        onEventLoop([bytes = std::move(bytes)](Connection& connection) {
            if (const auto error = connection.send(bytes.data(), bytes.size())) {
                Log::error("Failed to send request. error msg : {}", error.message());
            } else {
                Log::info("Sent binary message whose size is {}", bytes.size());
            }
        });
    }

    /// The handlers stay in place, since the loop may be running one; they see the flag.
    void close() {
        std::lock_guard lock(mutex_);
        if (std::exchange(closed_, true)) return;
        openFuture_.set(false);
        if (std::exchange(opened_, false)) onEventLoop(closeIfOpen);
    }

private:
    using Event = std::function<void(WebSocketDelegator&)>;

    EndPoint::connection_ptr makeConnection(int timeoutMillis) {
        if (!network::areSafeHeaders(headers_)) {
            throw std::invalid_argument("A header holds a line break or a zero byte");
        }
        std::error_code error;
        auto connection = WebSocketEndPoint::getInstance().getClient().get_connection(uri_, error);
        if (error) throw std::system_error(error);
        expectHostName(*connection);
        for (const auto& [name, value] : headers_) connection->append_header(name, value);
        connection->set_open_handshake_timeout(timeoutMillis);
        messages_ = TlsClient::con_msg_manager_type::countOf(
            connection->get_message(websocketpp::frame::opcode::binary, 0));
        connection->set_ping_handler([messages = messages_](auto&&...) {
            return messages->alive <= MOST_MESSAGES_FOR_A_PONG;
        });

        // A connection owns its handlers, so it is alive whenever they run.
        auto& raw = *connection;
        connection->set_open_handler([self = shared_from_this(), &raw](auto) {
            if (!self->report(/*opened=*/true, &WebSocketDelegator::onOpen)) closeIfOpen(raw);
        });
        connection->set_close_handler([self = shared_from_this()](auto) {
            self->report(/*opened=*/false, &WebSocketDelegator::onClose);
        });
        connection->set_fail_handler([self = shared_from_this(), &raw](auto) {
            self->report(/*opened=*/false,
                         [status = raw.get_response_code(), text = raw.get_ec().message()](
                             auto& delegator) { delegator.onFail(status, text); });
        });
        connection->set_message_handler([self = shared_from_this()](auto, const auto& message) {
            const auto& payload = message->get_payload();
            self->deliver([&](auto& delegator) {
                delegator.onMessage({payload.begin(), payload.end()});
            });
        });
        return connection;
    }

    template <typename Task>
    void onEventLoop(Task task) {
        WebSocketEndPoint::getInstance().post([weak = connection_, task = std::move(task)] {
            if (const auto connection = weak.lock()) task(*connection);
        });
    }

    /// Notes the new state and tells the delegator on a new thread. False once we are closed.
    bool report(bool opened, Event event) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        opened_ = opened;
        openFuture_.set(opened);
        const auto delivered = std::make_shared<util::Future>();
        util::runDetached([self = shared_from_this(), event = std::move(event), delivered,
                           previous = std::exchange(lastDelivery_, delivered->get())] {
            if (previous.valid()) previous.wait();
            self->deliver(event);
            delivered->set(true);
        });
        return true;
    }

    void deliver(const Event& event) {
        std::unique_lock lock(mutex_);
        const auto delegator = closed_ ? nullptr : delegator_.lock();
        lock.unlock();
        if (delegator) util::runGuarded([&] { event(*delegator); });
    }

    const std::string uri_;
    const std::weak_ptr<WebSocketDelegator> delegator_;

    mutable std::mutex mutex_;
    bool opened_ = false;
    bool closed_ = false;
    std::map<std::string, std::string> headers_;
    std::weak_ptr<Connection> connection_;  // The loop owns it, and it owns us.
    util::Future openFuture_;
    std::shared_future<bool> lastDelivery_;
    std::int64_t pingCount_ = 0;
    std::shared_ptr<const MessageCount> messages_;
};

WebSocket::WebSocket(std::string uri, std::weak_ptr<WebSocketDelegator> delegator)
    : impl_(std::make_shared<Impl>(std::move(uri), std::move(delegator))) {}

void WebSocket::addHeader(const std::string& name, const std::string& value) {
    impl_->addHeader(name, value);
}

std::shared_future<bool> WebSocket::open(int handshakeTimeoutMillis) {
    return impl_->open(handshakeTimeoutMillis);
}

bool WebSocket::isOpen() const { return impl_->isOpen(); }
std::size_t WebSocket::getMostMessagesHeld() const { return impl_->getMostMessagesHeld(); }
bool WebSocket::ping() { return impl_->ping(); }
void WebSocket::send(ByteArray bytes) { impl_->send(std::move(bytes)); }
void WebSocket::close() { impl_->close(); }

}  // namespace mirelto
