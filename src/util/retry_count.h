#pragma once

#include <algorithm>

#include "mirelto/config.h"

namespace mirelto {

/// The back-off delay in seconds: 0, then 1, 3, 9, ... up to the configured maximum.
class RetryCount {
public:
    int getDelay() const { return delay_; }
    void increase() {
        delay_ = delay_ == 0 ? 1 : std::min(3 * delay_, Config::getMaxBackOffDelay());
    }
    void reset() { delay_ = 0; }

private:
    int delay_ = 0;
};

}  // namespace mirelto
