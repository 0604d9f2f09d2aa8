/*
 * Turns message bodies into objects and back. Each constructor that takes an Unpacker reads the
 * fields in the order in which the class's doPack writes them, then delegates to the constructor
 * from fields, so the two have to change together. The reply classes also translate their code
 * byte into a ClientResult, and lists of bundles go through one shared pair of helpers.
 */
#include "protocol/messages.h"

#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

// The byte is not checked against the enumerators, so the result may be a value without a name.
// With a base of std::int8_t, 0x9A becomes -102, a create reply's OWNER_NOT_MATCHED.
template <typename Enum>
Enum readEnum(Unpacker& body) {
    return static_cast<Enum>(body.readByte());
}

BundleList readBundles(Unpacker& body) {
    BundleList bundles;
    // A count of zero or less gives an empty list. A count of 2 takes two data views, and the
    // bundles keep the order in which they were written.
    for (auto count = body.readInt(); count > 0; --count) {
        bundles.push_back(OperationQueuePack::unpack(body.readDataView()));
    }
    return bundles;
}

void writeBundles(Packer& body, const BundleList& bundles) {
    // Written for an empty list too, since readBundles starts by reading a count.
    body.writeCount(bundles.size());
    for (const auto& bundle : bundles) body.writeData(bundle.pack());
}

}  // namespace

// The braces matter here and in the constructors below that read several fields: they evaluate the
// reads from left to right, while parentheses would leave the order open. The frame's client
// number is dropped.
ClientCreateRequest::ClientCreateRequest(std::int32_t, Unpacker& body)
    : ClientCreateRequest{body.readUuid(), readEnum<SyncType>(body), body.readString()} {}

void ClientCreateRequest::doPack(Packer& body) const {
    body.writeUuid(clientUuid_)
        .writeByte(static_cast<std::int8_t>(syncType_))
        .writeString(systemInfo_);
}

ClientCreateReply::ClientCreateReply(std::int32_t clientNum, Unpacker& body)
    : ClientCreateReply{clientNum, readEnum<Code>(body), body.readLong(), body.readUuid()} {}

ClientResult ClientCreateReply::getResult() const {
    switch (code_) {
        case Code::OK: return ClientResult::OK;
        case Code::OWNER_NOT_MATCHED: return ClientResult::OWNER_NOT_MATCHED;
        // Any other code is a failure, whether it has a name or not; 0 ends here, for example.
        default: return ClientResult::INVALID_SYNC_AGENT;
    }
}

void ClientCreateReply::doPack(Packer& body) const {
    body.writeByte(static_cast<std::int8_t>(code_)).writeLong(creationTime_).writeUuid(userUuid_);
}

ClientActivate::ClientActivate(std::int32_t clientNum, Unpacker& body)
    : ClientActivate{clientNum, body.readUuid(), readEnum<SyncType>(body), body.readUuid()} {}

void ClientActivate::doPack(Packer& body) const {
    body.writeUuid(clientUuid_).writeByte(static_cast<std::int8_t>(syncType_)).writeUuid(userUuid_);
}

ClientActivateReply::ClientActivateReply(std::int32_t clientNum, Unpacker& body)
    : ClientActivateReply(clientNum, readEnum<Code>(body)) {}

ClientResult ClientActivateReply::getResult() const {
    switch (code_) {
        case Code::INVALID_SYNC_AGENT: return ClientResult::INVALID_SYNC_AGENT;
        case Code::INVALID_CLIENT_UUID: return ClientResult::INVALID_CLIENT_UUID;
        case Code::CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH:
            return ClientResult::CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH;
        case Code::OWNER_NOT_MATCHED: return ClientResult::OWNER_NOT_MATCHED;
        // Takes OK and also a code without a case above, unlike the create reply, where an
        // unlisted code is a failure.
        default: return ClientResult::OK;
    }
}

void ClientActivateReply::doPack(Packer& body) const {
    body.writeByte(static_cast<std::int8_t>(code_));
}

template <Protocol::ProtocolNumber Number>
PushPullMessage<Number>::PushPullMessage(std::int32_t clientNum, Unpacker& body)
    : PushPullMessage{clientNum, body.readInt(), readBundles(body)} {}

template <Protocol::ProtocolNumber Number>
void PushPullMessage<Number>::doPack(Packer& body) const {
    // The id goes out before the count, because writeInt has to return the packer before
    // writeBundles can run.
    writeBundles(body.writeInt(pushPullId_), operationQueuePacks_);
}

// The template's constructor and doPack are defined in this source file, so other files can link
// only against the numbers instantiated here. A further number needs its own line.
template class PushPullMessage<Protocol::ProtocolNumber::PUSH_PULL>;
template class PushPullMessage<Protocol::ProtocolNumber::PUSH_PULL_REPLY>;

ServerPushOnly::ServerPushOnly(std::int32_t clientNum, Unpacker& body)
    : ServerPushOnly(clientNum, readBundles(body)) {}

void ServerPushOnly::doPack(Packer& body) const { writeBundles(body, operationQueuePacks_); }

}  // namespace mirelto
