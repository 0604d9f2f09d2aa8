/*
 * Gives the fuzzers a muted log, a check that aborts the process, and replicas built from a target
 * number. That number holds kind and stage together, so 0 to TARGETS - 1 meets each pair once. The
 * random writes are seeded with the client number, which repeats the sequence in each run.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/kinds.h"
#include "support/replica.h"

namespace mirelto::fuzz {

// 9 is one above EMERG, the highest level.
inline void silenceLog() { Config::setLogLevel(static_cast<Config::LogLevel>(9)); }

inline void insist(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

enum class Stage { ATTACHING, CREATED, ATTACHED, DETACHING, DELETING, COUNT };
constexpr int TARGETS = static_cast<int>(Stage::COUNT) * std::size(test::KINDS);

/// A live datatype of some kind, at some stage of its life, with content and unsent writes.
inline test::Replica<Datatype> makeTarget(int target, std::int32_t clientNum = 1) {
    const auto& kind = test::KINDS[target % std::size(test::KINDS)];
    // With n kinds, target 2n + 1 is kind 1 at stage 2, ATTACHED.
    const auto stage = static_cast<Stage>(target % TARGETS / std::size(test::KINDS));
    test::Replica<Datatype> replica(clientNum, kind.typeInfo, kind.typeNum);
    // An attaching datatype cannot be written yet, so it returns before the writes.
    if (stage == Stage::ATTACHING) {
        replica->attachOrCreate(Permission::READ_WRITE);
        return replica;
    }
    if (stage == Stage::CREATED) {
        replica->create(Permission::READ_WRITE);
    } else {
        replica.attached();
    }
    std::mt19937 random(clientNum);
    for (int i = 0; i < 8; ++i) test::writeAtRandom(*replica.datatype, random);
    if (stage == Stage::DETACHING) replica->detach();
    if (stage == Stage::DELETING) replica->remove();
    return replica;
}

}  // namespace mirelto::fuzz
