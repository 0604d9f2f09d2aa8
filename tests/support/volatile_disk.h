#pragma once

namespace mirelto::test {

/// Files as a disk with a write cache keeps them. While this lives, SQLite opens its files through
/// it, and of each file that it opens by name, what it held when it was last synced is known.
/// `cutPower` puts exactly that back into every such file and ends the process, as a loss of power
/// would: what was written and never synced is gone, whether a moment or minutes before.
class VolatileDisk {
public:
    VolatileDisk();
    VolatileDisk(const VolatileDisk&) = delete;
    ~VolatileDisk();

    /// Makes every sync fail, changing nothing, or succeed again.
    static void failSyncs(bool failing);
    /// Writes that are under way finish first, and no other begins.
    [[noreturn]] static void cutPower();
};

}  // namespace mirelto::test
