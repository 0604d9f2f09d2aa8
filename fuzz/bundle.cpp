// One byte that picks a live datatype, then a reply bundle to apply to it.

#include <optional>

#include "harness.h"

using namespace mirelto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceLog();
    // Without the byte that picks the datatype there is nothing to run.
    if (size == 0) return 0;
    std::optional<OperationQueuePack> bundle;
    try {
        bundle = OperationQueuePack::unpack(
            std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const std::exception&) {
        // An exception is the expected answer to malformed bytes, not a finding.
        return 0;
    }

    auto replica = fuzz::makeTarget(data[0]);
    const auto before = test::fingerprintOf(*replica.datatype);
    if (!replica.impl().applyPushPullReply(*bundle)) {
        // Compares with the fingerprint taken before the call, so that a partly applied bundle is
        // caught.
        fuzz::insist(test::fingerprintOf(*replica.datatype) == before,
                     "a refused bundle changes nothing");
    }
    if (replica->isCompleteState()) return 0;

    const auto content = replica.content();
    replica.restart();
    fuzz::insist(replica.content() == content, "a restart finds what was in memory");

    // A fixed seed makes the same input give the same writes again.
    std::mt19937 random(1);
    for (int i = 0; i < 3; ++i) test::writeAtRandom(*replica.datatype, random);
    replica.impl().createOperationQueuePack();
    return 0;
}
