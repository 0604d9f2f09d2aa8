#pragma once

#include <string>
#include <utility>
#include <vector>

#include "util/atomic.h"

namespace mirelto::test {

/// What the library told the remote log client that the tests define.
struct RemoteLog {
    int createResult = 0;
    std::vector<std::string> created;  // The arguments of each createInstance.
    std::vector<std::pair<int, std::string>> records;
    int destroyed = 0;
};

util::Atomic<RemoteLog>& remoteLog();

}  // namespace mirelto::test
