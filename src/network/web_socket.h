#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <string>

#include "mirelto/value.h"

namespace mirelto {

/// Hears what happens to a `WebSocket`. No lock is held, so it may call the socket.
class WebSocketDelegator {
public:
    // Each of these runs on a thread of its own, after the connection's previous one has returned.
    virtual void onOpen() = 0;
    /// `responseCode` is the HTTP status of the handshake, or 0 when none came.
    virtual void onFail(int responseCode, const std::string& message) = 0;
    virtual void onClose() = 0;

    /// Runs on the event loop that all connections of the process share, and must not block it.
    virtual void onMessage(const ByteArray& bytes) = 0;
    virtual void breakBackOff() = 0;

protected:
    ~WebSocketDelegator() = default;
};

/// One secure WebSocket connection, checked against OpenSSL's default trust store. It answers
/// pings no faster than the peer reads the pongs, so that what it holds stays bounded.
/// Any thread may call it, and no call waits for the event loop but `openAndWait`.
class WebSocket {
public:
    static constexpr char LOG_TAG[] = "WebSocket";

    WebSocket(std::string uri, std::weak_ptr<WebSocketDelegator> delegator);
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;
    ~WebSocket() { close(); }

    /// For the handshake. The first value of a name stays.
    void addHeader(const std::string& name, const std::string& value);

    /// Whether the connection opened. When it cannot even be tried, that is logged and the
    /// delegator hears nothing.
    std::shared_future<bool> open(int handshakeTimeoutMillis);
    bool openAndWait(int handshakeTimeoutMillis) { return open(handshakeTimeoutMillis).get(); }
    bool isOpen() const;
    /// The most messages that the connection has held at once, received or to be sent, since it
    /// was opened.
    std::size_t getMostMessagesHeld() const;

    /// False when the connection is not open.
    bool ping();
    void send(ByteArray bytes);

    /// For good. The delegator hears of nothing that happens afterwards.
    void close();

private:
    class Impl;

    std::shared_ptr<Impl> impl_;
};

}  // namespace mirelto
