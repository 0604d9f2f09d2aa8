#include "support/volatile_disk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "util/immortal.h"

namespace mirelto::test {
namespace {

/// What must be put back into a file to give it what it held when it was last synced.
struct Unsynced {
    sqlite3_int64 syncedSize = 0;
    // The bytes that each write since then overwrote, where they lay, oldest first. They are put
    // back newest first, so that the oldest of each place land last.
    std::vector<std::pair<sqlite3_int64, std::string>> overwritten;
};

struct Disk {
    std::mutex mutex;  // Held by every change to a file, and by the cut for good.
    std::map<std::string, Unsynced> files;
    bool failingSyncs = false;
};

Disk& disk() { return util::immortal<Disk>(); }

sqlite3_vfs& realFiles() {
    static sqlite3_vfs& found = *sqlite3_vfs_find(nullptr);
    return found;
}

/// Our part of SQLite's file object, which the real layer's part follows.
struct WatchedFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string path;  // Empty for a file without a name, which nobody opens again.

    static WatchedFile& of(sqlite3_file* file) { return *reinterpret_cast<WatchedFile*>(file); }
    const sqlite3_io_methods& realMethods() const { return *real->pMethods; }

    /// Nothing for a file without a name. The caller holds the disk's mutex.
    Unsynced* unsynced() const {
        if (path.empty()) return nullptr;
        const auto found = disk().files.find(path);
        return found == disk().files.end() ? nullptr : &found->second;
    }

    void keepWhatIsOverwritten(sqlite3_int64 offset, sqlite3_int64 length) const {
        auto* changes = unsynced();
        if (!changes) return;
        const auto end = std::min(offset + length, changes->syncedSize);
        if (offset >= end) return;  // Beyond the synced end, all is cut off anyway.
        std::string bytes(static_cast<std::size_t>(end - offset), '\0');
        // A short read leaves zeros, which is what the file held there.
        realMethods().xRead(real, bytes.data(), static_cast<int>(bytes.size()), offset);
        changes->overwritten.emplace_back(offset, std::move(bytes));
    }
};

// The calls that change a file, and its sync, which makes the changes last.

int writeFile(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    const auto& watched = WatchedFile::of(file);
    std::lock_guard lock(disk().mutex);
    watched.keepWhatIsOverwritten(offset, amount);
    return watched.realMethods().xWrite(watched.real, data, amount, offset);
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size) {
    const auto& watched = WatchedFile::of(file);
    std::lock_guard lock(disk().mutex);
    if (const auto* changes = watched.unsynced()) {
        watched.keepWhatIsOverwritten(size, changes->syncedSize - size);
    }
    return watched.realMethods().xTruncate(watched.real, size);
}

int syncFile(sqlite3_file* file, int flags) {
    const auto& watched = WatchedFile::of(file);
    std::lock_guard lock(disk().mutex);
    if (disk().failingSyncs) return SQLITE_IOERR_FSYNC;
    const int code = watched.realMethods().xSync(watched.real, flags);
    auto* changes = watched.unsynced();
    if (code != SQLITE_OK || !changes) return code;
    changes->overwritten.clear();
    return watched.realMethods().xFileSize(watched.real, &changes->syncedSize);
}

int closeFile(sqlite3_file* file) {
    auto& watched = WatchedFile::of(file);
    const int code = watched.realMethods().xClose(watched.real);
    watched.~WatchedFile();
    return code;
}

/// A call that the real layer makes as it is: reads, locks, and the shared memory of the log's
/// index, which is no file of the disk's, since a restart builds it anew.
template <auto method, typename Result, typename... Arguments>
constexpr auto makeForward(Result (*sqlite3_io_methods::*)(sqlite3_file*, Arguments...)) {
    return +[](sqlite3_file* file, Arguments... arguments) {
        auto* real = WatchedFile::of(file).real;
        return (real->pMethods->*method)(real, arguments...);
    };
}

template <auto method>
constexpr auto forward = makeForward<method>(method);

// Version 2 has no memory mapping, which would read past these calls.
constexpr sqlite3_io_methods WATCHED_METHODS = {
    2,
    closeFile,
    forward<&sqlite3_io_methods::xRead>,
    writeFile,
    truncateFile,
    syncFile,
    forward<&sqlite3_io_methods::xFileSize>,
    forward<&sqlite3_io_methods::xLock>,
    forward<&sqlite3_io_methods::xUnlock>,
    forward<&sqlite3_io_methods::xCheckReservedLock>,
    forward<&sqlite3_io_methods::xFileControl>,
    forward<&sqlite3_io_methods::xSectorSize>,
    forward<&sqlite3_io_methods::xDeviceCharacteristics>,
    forward<&sqlite3_io_methods::xShmMap>,
    forward<&sqlite3_io_methods::xShmLock>,
    forward<&sqlite3_io_methods::xShmBarrier>,
    forward<&sqlite3_io_methods::xShmUnmap>,
    nullptr,
    nullptr,
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto& watched = *new (file) WatchedFile{{nullptr}, nullptr, name ? name : ""};
    watched.real = reinterpret_cast<sqlite3_file*>(&watched + 1);
    auto& real = realFiles();
    if (const int code = real.xOpen(&real, name, watched.real, flags, outFlags);
        code != SQLITE_OK) {
        watched.~WatchedFile();
        return code;
    }
    watched.base.pMethods = &WATCHED_METHODS;
    if (watched.path.empty()) return SQLITE_OK;

    std::lock_guard lock(disk().mutex);
    // One that was closed and opened again keeps what its last sync left, which may be less than
    // it holds now.
    if (const auto [added, isNew] = disk().files.try_emplace(watched.path); isNew) {
        watched.realMethods().xFileSize(watched.real, &added->second.syncedSize);
    }
    return SQLITE_OK;
}

int deleteFile(sqlite3_vfs*, const char* name, int syncDirectory) {
    std::lock_guard lock(disk().mutex);
    disk().files.erase(name);
    auto& real = realFiles();
    return real.xDelete(&real, name, syncDirectory);
}

sqlite3_vfs& watchedFiles() {
    static sqlite3_vfs vfs = [] {
        auto copy = realFiles();
        copy.pNext = nullptr;
        copy.zName = "power-cut";
        copy.szOsFile = static_cast<int>(sizeof(WatchedFile)) + realFiles().szOsFile;
        copy.xOpen = openFile;
        copy.xDelete = deleteFile;
        return copy;
    }();
    return vfs;
}

[[noreturn]] void failToCut(const std::string& path) {
    std::perror(("Cannot put back " + path).c_str());
    std::abort();
}

void putBack(const std::string& path, const Unsynced& changes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return;  // Removed since, by a process that had synced its removal.
    for (auto change = changes.overwritten.rbegin(); change != changes.overwritten.rend();
         ++change) {
        const auto& [offset, bytes] = *change;
        if (pwrite(file, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
            failToCut(path);
    }
    if (ftruncate(file, changes.syncedSize) != 0) failToCut(path);
    ::close(file);
}

}  // namespace

VolatileDisk::VolatileDisk() { sqlite3_vfs_register(&watchedFiles(), 1); }

// Files opened meanwhile keep it until they close; without a cut it only passes their calls on.
VolatileDisk::~VolatileDisk() {
    failSyncs(false);
    sqlite3_vfs_unregister(&watchedFiles());
    sqlite3_vfs_register(&realFiles(), 1);
}

void VolatileDisk::failSyncs(bool failing) {
    std::lock_guard lock(disk().mutex);
    disk().failingSyncs = failing;
}

void VolatileDisk::cutPower() {
    disk().mutex.lock();  // Never released: nothing is written after the power is gone.
    for (const auto& [path, changes] : disk().files) putBack(path, changes);
    _exit(0);
}

}  // namespace mirelto::test
