/*
 * Turns messages into frames and frames back into messages. One table ties a message number to its
 * name, its path and the function that builds the message from a body; decoding, naming and path
 * lookup go through it. Decoding reads the header first, because the number found there selects
 * the reader for the body. Encoding packs the body first, because its length goes ahead of it in
 * the frame.
 */
#include "protocol/protocol.h"

#include "logging/logger.h"
#include "protocol/messages.h"
#include "transform/byte_codec.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

constexpr char PATH_FOR_CLIENT_CREATE[] = "clients/create";
constexpr char PATH_FOR_CLIENT_ACTIVATE[] = "clients/activate";
constexpr char PATH_FOR_CLIENT_DEACTIVATE[] = "clients/inactivate";
constexpr char PATH_FOR_PUSHPULL[] = "clients/pushpull";

struct Kind {
    Protocol::ProtocolNumber number;
    const char* name;
    const char* path;
    std::shared_ptr<Protocol> (*read)(std::int32_t clientNum, Unpacker& body);
};

// The lambda captures nothing, so it converts to a plain function pointer and the table can be a
// constant. Message must offer NUMBER and a constructor from client number and unpacker.
template <typename Message>
constexpr Kind kind(const char* name, const char* path = "") {
    return {Message::NUMBER, name, path,
            [](std::int32_t clientNum, Unpacker& body) -> std::shared_ptr<Protocol> {
                return std::make_shared<Message>(clientNum, body);
            }};
}

constexpr Kind KINDS[] = {
    kind<ClientCreateRequest>("ClientCreateRequest", PATH_FOR_CLIENT_CREATE),
    kind<ClientCreateReply>("ClientCreateReply"),
    kind<ClientActivate>("ClientActivate", PATH_FOR_CLIENT_ACTIVATE),
    kind<ClientActivateReply>("ClientActivateReply", PATH_FOR_CLIENT_ACTIVATE),
    kind<ClientDeactivate>("ClientDeactivate", PATH_FOR_CLIENT_DEACTIVATE),
    kind<ClientPushPullRequest>("ClientPushPullRequest", PATH_FOR_PUSHPULL),
    kind<ClientPushPullReply>("ClientPushPullReply"),
    kind<ServerPushOnly>("ServerPushOnly"),
};

// A number without a row throws, so even a message that is just sent needs one: pack calls getName
// for its trace.
const Kind& kindOf(Protocol::ProtocolNumber number) {
    for (const auto& candidate : KINDS) {
        if (candidate.number == number) return candidate;
    }
    throw UnknownProtocol();
}

}  // namespace

std::shared_ptr<Protocol> Protocol::unpack(ByteView frame) {
    ByteUnpacker header(frame);
    header.readShort();  // Any version is read alike.
    const auto number = static_cast<ProtocolNumber>(header.readShort());
    const auto clientNum = header.readInt();
    Unpacker body(header.readDataView());
    // Kind bytes 00 65 give 101, so the body goes to the ClientCreateRequest constructor.
    return kindOf(number).read(clientNum, body);
}

const char* Protocol::getName() const { return kindOf(protocolNum_).name; }
std::string Protocol::getPath() const { return kindOf(protocolNum_).path; }

ByteArray Protocol::pack() const {
    Packer packer;
    doPack(packer);
    const auto body = packer.take();
    auto frame = BytePacker()
                     .writeShort(VERSION)
                     .writeShort(static_cast<std::int16_t>(protocolNum_))
                     .writeInt(clientNum_)
                     .writeData(body)
                     .finish();
    Logger<Protocol>::trace("[{}] encoded {}. body size/total size({}/{})", clientNum_, getName(),
                            body.size(), frame.size());
    return frame;
}

}  // namespace mirelto
