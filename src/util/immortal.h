#pragma once

namespace mirelto::util {

/// The process's one `T`, made on first use and never destroyed, because a background thread may
/// still reach it while the process exits.
template <typename T>
T& immortal() {
    static T* const instance = new T();
    return *instance;
}

}  // namespace mirelto::util
