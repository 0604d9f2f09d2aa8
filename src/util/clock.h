#pragma once

#include <chrono>
#include <cstdint>

namespace mirelto::util {

/// Since the Unix epoch.
inline std::int64_t currentTimeInMillis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

/// Measures a duration, also across a change of the system's time.
class Stopwatch {
public:
    std::int64_t elapsedMillis() const {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace mirelto::util
