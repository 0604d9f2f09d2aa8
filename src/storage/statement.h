#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/uuid.h"
#include "mirelto/value.h"
#include "storage/storage_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mirelto {

/// A prepared statement. On one whose preparation failed, every bind and step fails.
class Statement {
public:
    static constexpr char LOG_TAG[] = "Statement";

    Statement(sqlite3* sqlite, sqlite3_stmt* statement) : sqlite_(sqlite), statement_(statement) {}

    sqlite3* getSqlite() const { return sqlite_; }
    sqlite3_stmt* getStatement() const { return statement_.get(); }

    /// Binds the next parameters without copying them: they must live until `reset`.
    /// A failure is logged, and left for the step to report.
    template <typename... Values>
    void bind(const Values&... values) {
        (checkBound(bindValue(values)), ...);
    }

    void reset();

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    int bindValue(std::int64_t value);
    /// As TEXT, up to its terminating zero. Without this a literal would become a temporary
    /// string, gone before the step.
    int bindValue(const char* value);
    /// As a BLOB, also for a TEXT column: SQLite never finds a BLOB equal to a TEXT.
    int bindValue(const std::string& value);
    /// As a BLOB, or as NULL when it is empty.
    int bindValue(const ByteArray& value);
    void checkBound(int code) const;

    sqlite3* sqlite_;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
    int bindIndex_ = 0;
};

/// A cursor over a statement, which it resets at its end. Columns are named by index or by name;
/// a name that the result lacks throws `std::out_of_range`.
class ResultSet {
public:
    static constexpr char LOG_TAG[] = "ResultSet";

    explicit ResultSet(std::shared_ptr<Statement> statement) : statement_(std::move(statement)) {}
    ResultSet(ResultSet&&) = default;
    ~ResultSet() { close(); }

    void close();

    /// False at the end of the rows and on a failure; `hasError` tells which.
    [[nodiscard]] bool next();
    bool hasError() const { return hasDbError(errorCode_); }
    /// The result of the last step.
    int getErrorCode() const { return errorCode_; }

    int columnCount() const;
    int findIndex(std::string_view name) const;

    int getInt(int index) const;
    std::int64_t getLong(int index) const;
    /// A NULL reads as empty.
    ByteArray getBlob(int index) const;
    std::string getString(int index) const { return std::string(getBytes(index)); }

    int getInt(std::string_view name) const { return getInt(findIndex(name)); }
    std::int64_t getLong(std::string_view name) const { return getLong(findIndex(name)); }
    ByteArray getBlob(std::string_view name) const { return getBlob(findIndex(name)); }
    std::string getString(std::string_view name) const { return getString(findIndex(name)); }
    /// A NULL reads as the empty UUID; any length but 16 throws.
    UUID getUuid(std::string_view name) const;

private:
    std::string_view getBytes(int index) const;

    std::shared_ptr<Statement> statement_;
    mutable std::map<std::string, int, std::less<>> columnIndices_;  // Built on first use.
    int errorCode_ = sql_code::OK;
};

}  // namespace mirelto
