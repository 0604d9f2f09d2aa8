#pragma once

#include <unistd.h>

#include "util/holder.h"

namespace mirelto::util {

/// Has `Hook` run once when the process exits, ahead of the destructors of all static objects
/// that exist at the first call. A forked child has none of our threads, and skips it.
template <void (*Hook)()>
void runAtExit() {
    static Holder<pid_t> process(
        [] {
            if (process.get() == getpid()) Hook();
        },
        getpid());
}

}  // namespace mirelto::util
