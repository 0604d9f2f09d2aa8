#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/extended_config.h"
#include "mirelto/value.h"
#include "transform/byte_reader.h"

namespace mirelto {

/// A frame names no kind of message.
class UnknownProtocol {};

/// A message to or from the service. Its frame is a big-endian header (version, kind, client
/// number, length of the body) and a body of msgpack values.
class Protocol {
public:
    static constexpr char LOG_TAG[] = "Protocol";
    static constexpr std::int16_t VERSION = ExtendedConfig::PROTOCOL_VERSION;

    enum class ProtocolNumber : std::int16_t {
        CLIENT_CREATE = 101,
        CLIENT_CREATE_REPLY = 1101,
        CLIENT_ACTIVATE = 102,
        CLIENT_ACTIVATE_REPLY = 1102,
        CLIENT_DEACTIVATE = 103,
        PUSH_PULL = 301,
        PUSH_PULL_REPLY = 1301,
        SERVER_PUSH = 401,
    };

    /// Throws `UnknownProtocol`, or a standard exception for a frame that cannot be decoded. The
    /// message keeps nothing of `frame`.
    static std::shared_ptr<Protocol> unpack(ByteView frame);

    virtual ~Protocol() = default;

    ProtocolNumber getProtocolNum() const { return protocolNum_; }
    std::int32_t getClientNum() const { return clientNum_; }
    const char* getName() const;
    /// Where it is posted; empty for most of what the service sends.
    std::string getPath() const;

    /// This message as that kind, or null when it is of another.
    template <typename Message>
    Message* as() {
        return protocolNum_ == Message::NUMBER ? static_cast<Message*>(this) : nullptr;
    }

    ByteArray pack() const;

protected:
    Protocol(ProtocolNumber protocolNum, std::int32_t clientNum)
        : protocolNum_(protocolNum), clientNum_(clientNum) {}

private:
    virtual void doPack(Packer& body) const = 0;

    ProtocolNumber protocolNum_;
    std::int32_t clientNum_;
};

}  // namespace mirelto
