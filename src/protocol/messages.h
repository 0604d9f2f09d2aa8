/*
 * Models the messages for creating, activating and deactivating a client, for push-pull and for
 * server push. Each class hands its NUMBER and a client number to the Protocol base and keeps only
 * the fields of the body. An outgoing message is built from its fields and written by the private
 * doPack override; an incoming one is built from the frame's client number and an Unpacker, then
 * queried through getters or, for the create and activate replies, getResult. The getters give
 * read-only access, except to the lists of bundles.
 */
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "datatype/operation_queue_pack.h"
#include "mirelto/results.h"
#include "protocol/protocol.h"

// Each kind has a constructor from its fields, and one from the client number and body of a frame.
namespace mirelto {

/// Its meaning is the service's; this library always sends 2.
enum class SyncType : std::int8_t {};

using BundleList = std::list<OperationQueuePack>;

// Sent before the service has granted a client number, so the base receives MIN_SESSION in its
// place.
class ClientCreateRequest final : public Protocol {
public:
    static constexpr auto NUMBER = ProtocolNumber::CLIENT_CREATE;

    ClientCreateRequest(const UUID& clientUuid, SyncType syncType, std::string systemInfo)
        : Protocol(NUMBER, MIN_SESSION),
          clientUuid_(clientUuid),
          syncType_(syncType),
          systemInfo_(std::move(systemInfo)) {}
    // Ignores the client number, so a request that is read back carries MIN_SESSION whatever its
    // frame said. The parameter keeps the signature the same as that of the other kinds.
    ClientCreateRequest(std::int32_t clientNum, Unpacker& body);

    const UUID& getClientUuid() const { return clientUuid_; }
    SyncType getSyncType() const { return syncType_; }
    const std::string& getSystemInfo() const { return systemInfo_; }

private:
    void doPack(Packer& body) const override;

    UUID clientUuid_;
    SyncType syncType_;
    std::string systemInfo_;
};

/// Its client number is the one that the service grants.
class ClientCreateReply final : public Protocol {
public:
    static constexpr auto NUMBER = ProtocolNumber::CLIENT_CREATE_REPLY;
    // The values are the bytes on the wire, so renumbering them breaks the exchange with the peer.
    // They must fit a signed byte, from -128 to 127, as -102 does.
    enum class Code : std::int8_t { OK = 1, OWNER_NOT_MATCHED = -102 };

    ClientCreateReply(std::int32_t clientNum, Code code, std::int64_t creationTime,
                      const UUID& userUuid)
        : Protocol(NUMBER, clientNum),
          code_(code),
          creationTime_(creationTime),
          userUuid_(userUuid) {}
    ClientCreateReply(std::int32_t clientNum, Unpacker& body);

    // Folds the code into the result type shared with ClientActivateReply. Only OK and
    // OWNER_NOT_MATCHED keep their meaning; any other code becomes INVALID_SYNC_AGENT.
    ClientResult getResult() const;
    std::int64_t getCreationTime() const { return creationTime_; }
    const UUID& getUserUuid() const { return userUuid_; }

private:
    void doPack(Packer& body) const override;

    // May hold a value that Code does not name, since it is cast from the received byte unchecked.
    Code code_;
    std::int64_t creationTime_;
    UUID userUuid_;
};

// Unlike the create request, this carries a client number in the base, and the body adds the
// user's UUID after the sync type.
class ClientActivate final : public Protocol {
public:
    static constexpr auto NUMBER = ProtocolNumber::CLIENT_ACTIVATE;

    ClientActivate(std::int32_t clientNum, const UUID& clientUuid, SyncType syncType,
                   const UUID& userUuid)
        : Protocol(NUMBER, clientNum),
          clientUuid_(clientUuid),
          syncType_(syncType),
          userUuid_(userUuid) {}
    ClientActivate(std::int32_t clientNum, Unpacker& body);

    const UUID& getClientUuid() const { return clientUuid_; }
    SyncType getSyncType() const { return syncType_; }
    const UUID& getUserUuid() const { return userUuid_; }

private:
    void doPack(Packer& body) const override;

    UUID clientUuid_;
    SyncType syncType_;
    UUID userUuid_;
};

/// The first message on a push connection.
class ClientActivateReply final : public Protocol {
public:
    static constexpr auto NUMBER = ProtocolNumber::CLIENT_ACTIVATE_REPLY;
    // A numbering of its own: OWNER_NOT_MATCHED is -4 here but -102 in ClientCreateReply, so a
    // code must not be cast from one enum to the other.
    enum class Code : std::int8_t {
        OK = 1,
        INVALID_SYNC_AGENT = -1,
        INVALID_CLIENT_UUID = -2,
        CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH = -3,
        OWNER_NOT_MATCHED = -4,
    };

    ClientActivateReply(std::int32_t clientNum, Code code)
        : Protocol(NUMBER, clientNum), code_(code) {}
    ClientActivateReply(std::int32_t clientNum, Unpacker& body);

    // Each failure listed in Code maps to the ClientResult of the same name, and whatever remains
    // gives OK.
    ClientResult getResult() const;

private:
    void doPack(Packer& body) const override;

    Code code_;
};

class ClientDeactivate final : public Protocol {
public:
    static constexpr auto NUMBER = ProtocolNumber::CLIENT_DEACTIVATE;

    explicit ClientDeactivate(std::int32_t clientNum) : Protocol(NUMBER, clientNum) {}
    // The body has no fields, so the unpacker is left untouched; it is accepted only to match the
    // constructors of the other kinds.
    ClientDeactivate(std::int32_t clientNum, Unpacker&) : ClientDeactivate(clientNum) {}

private:
    void doPack(Packer&) const override {}
};

/// A push-pull request and its reply have one layout.
template <Protocol::ProtocolNumber Number>
class PushPullMessage final : public Protocol {
public:
    // Taken from the template argument, which makes the request and the reply distinct types
    // although their fields are the same.
    static constexpr auto NUMBER = Number;

    // The list is taken by value and moved into place, so a caller that passes an rvalue avoids
    // copying the bundles.
    PushPullMessage(std::int32_t clientNum, std::int32_t pushPullId, BundleList bundles)
        : Protocol(NUMBER, clientNum),
          pushPullId_(pushPullId),
          operationQueuePacks_(std::move(bundles)) {}
    PushPullMessage(std::int32_t clientNum, Unpacker& body);

    std::int32_t getPushPullId() const { return pushPullId_; }
    // Lets the caller edit the bundles or move them out in place. What the list holds when doPack
    // runs is what gets written, count included.
    BundleList& getOperationQueuePacks() { return operationQueuePacks_; }
    const BundleList& getOperationQueuePacks() const { return operationQueuePacks_; }

private:
    void doPack(Packer& body) const override;

    // Comes first in the body, ahead of the count of bundles.
    std::int32_t pushPullId_;
    BundleList operationQueuePacks_;
};

using ClientPushPullRequest = PushPullMessage<Protocol::ProtocolNumber::PUSH_PULL>;
using ClientPushPullReply = PushPullMessage<Protocol::ProtocolNumber::PUSH_PULL_REPLY>;

/// Its bundles carry checkpoints, and no operations.
class ServerPushOnly final : public Protocol {
public:
    static constexpr auto NUMBER = ProtocolNumber::SERVER_PUSH;

    // No push-pull id here: the body is the list alone, so it cannot be read as a PushPullMessage,
    // which expects an integer before the count.
    ServerPushOnly(std::int32_t clientNum, BundleList bundles)
        : Protocol(NUMBER, clientNum), operationQueuePacks_(std::move(bundles)) {}
    ServerPushOnly(std::int32_t clientNum, Unpacker& body);

    // There is no const overload, so the bundles can be reached only through a message that is not
    // const.
    BundleList& getOperationQueuePacks() { return operationQueuePacks_; }

private:
    void doPack(Packer& body) const override;

    BundleList operationQueuePacks_;
};

}  // namespace mirelto
