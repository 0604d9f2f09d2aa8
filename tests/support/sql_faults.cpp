/*
 * Makes SQLite fail through its own extension points. `SqlFaults` registers an automatic extension
 * that hooks each connection as it opens; the hooks read a shared plan and flag, so faults can
 * change while connections are in use. `ReadOnlyDirectory` instead replaces the default file
 * layer. `runSql` opens an ordinary connection, which meets the same faults while they last.
 */
#include "support/sql_faults.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <sqlite3.h>

#include "util/atomic.h"
#include "util/immortal.h"

namespace mirelto::test {
namespace {

struct Plan {
    std::string refused;
    int writesLeft = -1;  // Negative for no limit.
};

util::Atomic<Plan>& plan() { return util::immortal<util::Atomic<Plan>>(); }
std::atomic<bool>& interrupting() { return util::immortal<std::atomic<bool>>(); }

int authorize(void*, int action, const char* subject, const char*, const char*, const char*) {
    // For these two actions the subject is the name to compare. For others it can be null, so the
    // action must be tested first.
    const bool named = action == SQLITE_TRANSACTION || action == SQLITE_PRAGMA;
    return named && plan().get().refused == subject ? SQLITE_DENY : SQLITE_OK;
}

int vetoCommit(void*) {
    return plan().with([](Plan& current) {
        // A nonzero result turns the commit into a rollback. From 2, two commits pass (2, 1, 0)
        // and each later one fails; -1 is never counted down.
        if (current.writesLeft <= 0) return current.writesLeft == 0;
        --current.writesLeft;
        return false;
    });
}

// Called at every step of a statement, and also as the step returns, so no statement escapes.
int interrupt(void*) { return interrupting() ? 1 : 0; }

int install(sqlite3* connection, const char**, const void*) {
    sqlite3_commit_hook(connection, vetoCommit, nullptr);
    sqlite3_progress_handler(connection, 1, interrupt, nullptr);
    return sqlite3_set_authorizer(connection, authorize, nullptr);
}

sqlite3_vfs& writableFiles() {
    // Looked up once, before our layer becomes the default. A later lookup would find that layer,
    // and its open would call itself.
    static sqlite3_vfs& found = *sqlite3_vfs_find(nullptr);
    return found;
}

int openOnlyExisting(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto& real = writableFiles();
    // Stays 1 for temporary files without a name and for opens that may not create, so those go
    // straight to the real layer.
    int exists = 1;
    if (name && (flags & SQLITE_OPEN_CREATE) != 0) {
        real.xAccess(&real, name, SQLITE_ACCESS_EXISTS, &exists);
    }
    if (exists == 0) {
        // Tells SQLite that there is no open file to close.
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return real.xOpen(&real, name, file, flags, outFlags);
}

int keepEveryFile(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

sqlite3_vfs& readOnlyDirectory() {
    static sqlite3_vfs vfs = [] {
        auto copy = writableFiles();
        copy.pNext = nullptr;
        copy.zName = "read-only-directory";
        copy.xOpen = openOnlyExisting;
        copy.xDelete = keepEveryFile;
        return copy;
    }();
    return vfs;
}

}  // namespace

ReadOnlyDirectory::ReadOnlyDirectory() { sqlite3_vfs_register(&readOnlyDirectory(), 1); }

ReadOnlyDirectory::~ReadOnlyDirectory() {
    sqlite3_vfs_unregister(&readOnlyDirectory());
    sqlite3_vfs_register(&writableFiles(), 1);
}

SqlFaults::SqlFaults() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(install)); }

SqlFaults::~SqlFaults() {
    // Connections that are still open keep their hooks, so the plan and the flag must go back to
    // harmless values as well.
    sqlite3_reset_auto_extension();
    plan().set({});
    interrupting() = false;
}

void SqlFaults::refuse(std::string statement) {
    plan().with([&](Plan& current) { current.refused = std::move(statement); });
}

void SqlFaults::failWritesAfter(int successes) {
    plan().with([&](Plan& current) { current.writesLeft = successes; });
}

void SqlFaults::failReads(bool failing) { interrupting() = failing; }

std::string runSql(const std::string& path, const std::string& sql, const std::string& password) {
    sqlite3* handle = nullptr;
    sqlite3_open(path.c_str(), &handle);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(handle, sqlite3_close);
    // The key has to be set before the first statement reads the file.
    if (!password.empty()) sqlite3_key(handle, password.data(), static_cast<int>(password.size()));

    std::string rows;
    const auto collect = [](void* target, int count, char** values, char**) {
        // A row of 1 and null becomes "1|NULL" and a line end.
        for (int i = 0; i < count; ++i) {
            static_cast<std::string*>(target)
                ->append(values[i] ? values[i] : "NULL")
                .append(i + 1 < count ? "|" : "\n");
        }
        return 0;
    };
    if (sqlite3_exec(handle, sql.c_str(), collect, &rows, nullptr) != SQLITE_OK) {
        // The exception copies the message before the connection closes and frees it.
        throw std::runtime_error(sqlite3_errmsg(handle));
    }
    return rows;
}

}  // namespace mirelto::test
