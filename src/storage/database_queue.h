#pragma once

#include <functional>
#include <string>

#include "storage/database.h"
#include "util/scope_guard.h"
#include "util/task_executor.h"

namespace mirelto {

/// A database and the one thread on which it is used. The file stays open as long as this lives.
class DatabaseQueue {
public:
    static constexpr char LOG_TAG[] = "DatabaseQueue";

    explicit DatabaseQueue(const std::string& fileName);
    ~DatabaseQueue();

    // These run on the calling thread, so only while nobody else uses the queue.
    StorageErrorCode open(const std::string& password) { return database_.open(password); }
    bool close() { return database_.close(); }
    bool needMigration() const;
    /// On false the file is as it was.
    [[nodiscard]] bool migrate();

    /// Runs `body(Database&)` on the worker and returns its result code, or a failing one when it
    /// throws. A body must not use its own queue.
    template <typename Body>
    [[nodiscard]] int inDatabase(Body&& body) {
        int code = sql_code::ERROR;
        const auto task = [&] { code = body(database_); };
        executor_.sync(std::cref(task));
        return code;
    }

    /// The same inside a transaction, of which nothing remains when the result is a failure.
    template <typename Body>
    [[nodiscard]] int inTransaction(Body&& body) {
        return inDatabase([&](Database& database) {
            if (const int begun = database.beginTransaction(); hasDbError(begun)) return begun;
            const util::ScopeGuard unlessCommitted([&] { database.rollback(); });
            const int code = body(database);
            if (hasDbError(code)) return code;
            const int committed = database.commit();
            return hasDbError(committed) ? committed : code;
        });
    }

private:
    Database database_;
    TaskExecutor executor_;  // Destroyed first, so its last tasks still find the database open.
};

}  // namespace mirelto
