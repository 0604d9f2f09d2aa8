/*
 * Pins the bytes of the protocol's messages in one table and checks it in both directions: packing
 * must give the frame, and unpacking must give a message that packs to it again. A frame is a
 * 12-byte header (version, kind, client number and body length) followed by MessagePack values.
 * The same table supplies the frames that are cut short, and the last test covers the mapping of
 * reply codes.
 */
#include <gtest/gtest.h>

#include "datatype/state_operations.h"
#include "protocol/messages.h"
#include "support/bytes.h"

namespace mirelto {
namespace {

using test::hex;

const UUID ONE(1, 0), TWO(2, 0);
// C4 10 announces 16 bytes of binary. Both halves are written lowest byte first, so 1 starts with
// 01.
const std::string ONE_BYTES = " C410 0100000000000000 0000000000000000 ";
const std::string TWO_BYTES = " C410 0200000000000000 0000000000000000 ";

struct Case {
    std::shared_ptr<Protocol> message;
    const char* name;
    const char* path;
    std::string frame;
};

std::vector<Case> everyKind() {
    using std::make_shared;
    const auto removal = make_shared<OperationDelete>();
    removal->setOperationId({0, 5, 7, 1});
    const BundleList bundles{{ONE, "not packed", 1, 3, OperationQueue({removal}), {4, 1}, {}, 0}};
    // Three nested strings, so a change in the operation's size changes three lengths. The outer
    // one holds 1 + 18 + 4 + 9 = 32 bytes, which is 0x20; inside it, A8 wraps A7 and its 7 bytes.
    // The text "not packed" leaves no trace here.
    const auto bundle = "DA0020 00" + ONE_BYTES + "01 03 04 01 A8 A7 02 FF A3050701 A0";
    return {
        {make_shared<ClientCreateRequest>(ONE, SyncType{2}, "{}"), "ClientCreateRequest",
         "clients/create", "0001 0065 80000000 00000016" + ONE_BYTES + "02 A2'{}'"},
        {make_shared<ClientCreateReply>(7, ClientCreateReply::Code::OK, 300, TWO),
         "ClientCreateReply", "", "0001 044D 00000007 00000016 01 CD012C" + TWO_BYTES},
        {make_shared<ClientActivate>(7, ONE, SyncType{2}, TWO), "ClientActivate",
         "clients/activate", "0001 0066 00000007 00000025" + ONE_BYTES + "02" + TWO_BYTES},
        {make_shared<ClientActivateReply>(7, ClientActivateReply::Code(-3)), "ClientActivateReply",
         "clients/activate", "0001 044E 00000007 00000001 FD"},
        {make_shared<ClientDeactivate>(7), "ClientDeactivate", "clients/inactivate",
         "0001 0067 00000007 00000000"},
        {make_shared<ClientPushPullRequest>(7, 9, bundles), "ClientPushPullRequest",
         "clients/pushpull", "0001 012D 00000007 00000025 09 01" + bundle},
        {make_shared<ClientPushPullReply>(7, 9, BundleList()), "ClientPushPullReply", "",
         "0001 0515 00000007 00000002 09 00"},
        {make_shared<ServerPushOnly>(7, bundles), "ServerPushOnly", "",
         "0001 0191 00000007 00000024 01" + bundle},
    };
}

TEST(Protocol, EveryKindHasItsFrame) {
    for (const auto& [message, name, path, frame] : everyKind()) {
        EXPECT_EQ(message->pack(), hex(frame)) << name;
        const auto read =
            Protocol::unpack(hex("0005" + frame.substr(4) + "FF"));  // Any version, and a trailer.
        // Packing writes version 1 again, so the 5 that was read is not kept.
        EXPECT_EQ(read->pack(), hex(frame)) << name;
        EXPECT_STREQ(read->getName(), name);
        EXPECT_EQ(read->getPath(), path);
    }
    // The header says 7, but the reader must not take that as the client's number.
    const auto created = "0001 0065 00000007 00000016" + ONE_BYTES + "02 A2'{}'";
    EXPECT_EQ(Protocol::unpack(hex(created))->getClientNum(), MIN_SESSION);  // It has no number.
}

TEST(Protocol, ACutOrCorruptFrameNeverGivesAMessage) {
    for (const auto& kind : everyKind()) {
        // Cuts one byte more each time, down to the empty frame.
        for (auto cut = hex(kind.frame); !cut.empty();) {
            cut.pop_back();
            EXPECT_THROW(Protocol::unpack(cut), UnsupportedOperationException) << kind.name;
            if (cut.size() < 12) continue;
            auto honest = cut;  // The header admits the shorter body.
            // Byte 11 is the lowest of the length, which is enough for these short bodies: 37
            // bytes cut to 36 become 0x24. Now only the missing values can give the cut away.
            honest[11] = static_cast<char>(cut.size() - 12);
            EXPECT_THROW(Protocol::unpack(honest), UnsupportedOperationException) << kind.name;
        }
    }
    for (const char* number : {"03E7", "0000", "FFFF"}) {
        EXPECT_THROW(Protocol::unpack(hex("0001" + std::string(number) + "00000007 00000000")),
                     UnknownProtocol);
    }
    EXPECT_THROW(Protocol::unpack(hex("0001 0191 00000007 FFFFFFFF")),
                 UnsupportedOperationException);
    // The length is right, but the body claims 2,147,483,647 bundles and holds none.
    EXPECT_THROW(Protocol::unpack(hex("0001 0191 00000007 00000005 CE7FFFFFFF")),
                 UnsupportedOperationException);
}

TEST(Protocol, ReplyCodesMapToClientResults) {
    for (const auto& [code, result] :
         {std::pair(1, "OK"), {-102, "OWNER_NOT_MATCHED"}, {0, "INVALID_SYNC_AGENT"}}) {
        EXPECT_STREQ(
            toString(ClientCreateReply(7, ClientCreateReply::Code(code), 0, ONE).getResult()),
            result);
    }
    // Zero and above mean success, so 5 gives 0, while a negative code gives its magnitude, so -3
    // gives 3.
    for (const auto& [code, result] :
         {std::pair(0, 0), {5, 0}, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}}) {
        EXPECT_EQ(ClientActivateReply(7, ClientActivateReply::Code(code)).getResult(),
                  ClientResult(result));
    }
}

}  // namespace
}  // namespace mirelto
