#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "storage/statement.h"
#include "storage/storage_error.h"

namespace mirelto {

/// One SQLCipher connection with its prepared statements. It takes no lock: see `DatabaseQueue`.
/// Calls that return an `int` return SQLite's result code.
class Database {
public:
    static constexpr char LOG_TAG[] = "Database";

    /// `name` is that of a file in the working directory, which is not touched yet.
    explicit Database(const std::string& name);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { close(); }

    /// Opens or creates the file, keys it unless the password is empty, and proves it readable.
    /// `INVALID_PASSWORD` means that, with a password given, the file does not read as a database;
    /// every other failure is `OPEN_FAILURE`.
    StorageErrorCode open(const std::string& password);
    /// No result set may be open.
    bool close();

    /// The schema version, as read at opening or written since.
    int getVersion() const { return version_; }
    bool updateVersion(int version);

    [[nodiscard]] int beginTransaction() { return execute("BEGIN TRANSACTION"); }
    [[nodiscard]] int commit() { return execute("COMMIT"); }
    /// Leaves no transaction open; SQLite has often rolled back a failed one by itself.
    void rollback();
    /// Whether a transaction is open. After some errors SQLite ends one by itself.
    bool inTransaction() const;

    /// Runs a text without preparing it for reuse.
    int execute(const char* sql);

    /// Forces what the log holds to the disk, so that every commit so far survives a power cut.
    /// Commits reach the disk by themselves only when the log is written back into the file.
    [[nodiscard]] int syncLog();

    /// Runs a statement with `values` for its placeholders. A write fails, changing nothing, once
    /// the file has been moved or deleted since it was opened.
    template <typename... Values>
    [[nodiscard]] int executeUpdate(std::string_view sql, const Values&... values) {
        const auto statement = getStatement(sql);
        statement->bind(values...);
        return step(*statement);
    }

    /// `values` must outlive the result, and the same text must not be run again meanwhile.
    template <typename... Values>
    ResultSet executeQuery(std::string_view sql, const Values&... values) {
        auto statement = getStatement(sql);
        statement->bind(values...);
        return ResultSet(std::move(statement));
    }

    /// Throws `MireltoException` when it does not fit.
    std::int32_t getLastInsertRowId() const;

private:
    StorageErrorCode setKey(const std::string& password);
    StorageErrorCode readFailure(int code, const std::string& password) const;
    StorageErrorCode readOrStampVersion(const std::string& password);
    StorageErrorCode openFailure(int code, const char* reason) const;
    int executeQuietly(const char* sql);
    /// A failing code, logged, for a write when the file no longer has the name it was opened by.
    int refuseWriteToMovedFile(const Statement& statement);
    const char* lastMessage() const;
    std::shared_ptr<Statement> getStatement(std::string_view sql);
    int step(Statement& statement);

    const std::string name_;
    const std::string path_;
    sqlite3* sqlite_ = nullptr;
    std::map<std::string, std::shared_ptr<Statement>, std::less<>> statements_;
    int version_ = 0;
    bool fileCheckedInTransaction_ = false;
};

}  // namespace mirelto
