// Writes valid inputs into <directory>/{bundle,frame,json}, to get the fuzzers past the framing.

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "protocol/messages.h"
#include "util/hash.h"

using namespace mirelto;
using namespace mirelto::test;

namespace {

constexpr char DOCUMENT[] =
    R"({"a":[1,-2.5e3,true,null],"b":{"c":"\u00e9\n"},"d":18446744073709551615})";

/// Replies that the target takes: a peer's operations, snapshots and refusals.
BundleList repliesTo(int target) {
    const auto ours = fuzz::makeTarget(target);
    // Same kind as ours, but moved to stage 2, ATTACHED, as client 9: with n kinds, target 3n + 1
    // becomes 2n + 1.
    const auto peer = fuzz::makeTarget(
        target % static_cast<int>(std::size(KINDS)) + 2 * static_cast<int>(std::size(KINDS)), 9);
    peer->setMaxHistorySize(10);
    peer.impl().updateUserAcl(UUID(2, 2), Permission::READ);
    auto operations = peer.unsent();
    auto content = util::toHex(asText(peer.impl().packSnapshot()));
    switch (peer.impl().getTypeNum()) {  // What only the service and other kinds of client send.
        case BaseMap::TYPE_NUM:
            // Replaces the peer's own snapshot, whereas the array and list cases below keep theirs
            // and add one operation.
            content = "02" + at(3, 9) + "0201 05A1'x'" + at(4, 9) + "0202 00";
            break;
        case BaseArray::TYPE_NUM:
            operations.push_back(remote(72, "01" + at(20, 9) + "0201 08A2'{}'"));
            break;
        case BaseList::TYPE_NUM:
            operations.push_back(remote(53, "04CB3FF8000000000000 AA" + at(2, 1) + at(20, 9)));
            break;
        default: break;
    }
    const auto snapshot = ours.snapshot(content, 30, peer.impl().getAcl().pack());
    // A refusal carries the error first and then the same snapshot that the plain snapshot reply
    // uses.
    const auto refusal = [&](int code) {
        return ours.reply({std::make_shared<OperationError>(code), snapshot}, Bundle::ERROR);
    };
    return {ours.reply(operations, 0, 1),
            ours.reply({remote(1, "A0 A0"), remote(2, "")}, Bundle::ATTACH | Bundle::DELETE),
            ours.snapshotReply(snapshot), refusal(OperationError::READ_REVOKED),
            refusal(OperationError::WRITE_REVOKED)};
}

}  // namespace

int main(int, char** argv) {
    fuzz::silenceLog();
    // The lambda keeps one count for all directories, so numbers are not consecutive within one:
    // target 0 writes bundle seeds 1 to 5, then frame seed 6.
    auto save = [root = std::filesystem::path(argv[1]), count = 0](
                    const char* fuzzer, const std::string& input) mutable {
        create_directories(root / fuzzer);
        // Binary mode keeps newline bytes in packed data from being translated on platforms that
        // do so.
        std::ofstream(root / fuzzer / ("seed-" + std::to_string(++count)), std::ios::binary)
            << input;
    };

    for (int target = 0; target < fuzz::TARGETS; ++target) {
        const auto replies = repliesTo(target);
        for (const auto& reply : replies)
            save("bundle", static_cast<char>(target) + asText(reply.pack()));
        // The same five replies travel again as one message, this time inside the outer framing.
        save("frame", asText(ClientPushPullReply(1, 1, replies).pack()));
    }
    save("frame", asText(ServerPushOnly(1, repliesTo(0)).pack()));
    save("frame", asText(ClientCreateReply(1, ClientCreateReply::Code::OK, 0, UUID(1, 1)).pack()));
    save("frame", asText(ClientActivateReply(1, ClientActivateReply::Code::OK).pack()));
    save("json", DOCUMENT);
    // Arrays nested MAX_DEPTH deep with nothing inside: a depth of 3 would give [[[]]].
    save("json", std::string(JsonParser::MAX_DEPTH, '[') + std::string(JsonParser::MAX_DEPTH, ']'));
}
