#pragma once

namespace mirelto::test {

/// Files as a disk without power keeps them. From `install` on, every file that SQLite opens by
/// name is watched: what it held when it was last synced is known, and `cutPower` puts exactly
/// that back into every such file and ends the process, as if the machine had lost power.
/// What was written and never synced is gone, whether the process wrote it a moment or minutes
/// before.
class PowerCut {
public:
    /// Makes the watching layer the default one of SQLite; call it before any file is opened.
    static void install();
    /// Writes that are under way finish first, and no other begins.
    [[noreturn]] static void cutPower();
};

}  // namespace mirelto::test
