#include "storage/database.h"

#include <limits>

#include <sqlite3.h>

#include "logging/logger.h"
#include "util/hash.h"

namespace mirelto {
namespace {

using Log = Logger<Database>;

// A connection that is closing holds the file for a moment. Without patience, opening it just
// then would be reported as a wrong password.
constexpr int BUSY_TIMEOUT_MILLIS = 5000;

}  // namespace

Database::Database(const std::string& name)
    : name_(name), path_(Config::getWorkingDirInUtf8Form() + "/" + name) {}

StorageErrorCode Database::open(const std::string& password) {
    if (sqlite_) return {};
    if (name_.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return openFailure(SQLITE_CANTOPEN, "the name holds a slash or a zero byte");
    }
    const char* file = ExtendedConfig::isInMemoryDatabase() ? ":memory:" : path_.c_str();
    const int opened =
        sqlite3_open_v2(file, &sqlite_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (hasDbError(opened)) return openFailure(opened, lastMessage());
    sqlite3_busy_timeout(sqlite_, BUSY_TIMEOUT_MILLIS);

    if (!password.empty()) {
        const auto keyed = setKey(password);
        if (keyed.getMireltoErrorCode() != StorageErrorCode::OK) return keyed;
    }
    if (const int code = executeQuietly("SELECT count(*) FROM sqlite_master;"); code != SQLITE_OK) {
        return readFailure(code, password);
    }

    executeQuietly("PRAGMA journal_mode=WAL");
    executeQuietly("PRAGMA synchronous=1");
    if (Config::isSQLiteLogEnabled()) {
        sqlite3_trace(
            sqlite_, [](void*, const char* sql) { Log::trace(sql); }, nullptr);
    }
    Log::debug("Successfully opened database");
    return readOrStampVersion(password);
}

StorageErrorCode Database::setKey(const std::string& password) {
    // In a host that also links plain SQLite our calls may be bound to that library. It would
    // write in the clear, and sqlite3_key, which only SQLCipher has, would crash on its handle.
    if (!executeQuery("PRAGMA cipher_version").next()) {
        return openFailure(
            SQLITE_MISUSE,
            "this process uses an SQLite without encryption; link SQLCipher ahead of SQLite");
    }
    const int code = sqlite3_key(sqlite_, password.data(), static_cast<int>(password.size()));
    if (!hasDbError(code)) return {};
    Log::error("Failed to set password. code : {}, msg : {}, hash : {}", code, lastMessage(),
               util::hash(password));
    return {StorageErrorCode::INVALID_PASSWORD, code};
}

StorageErrorCode Database::readFailure(int code, const std::string& password) const {
    // Only a file that does not read as a database under the key given can mean a wrong key.
    // Anything else, such as a directory where the write-ahead log cannot be made, or a file
    // opened without a key that is no database, is no matter of a password.
    if ((code & 0xff) != SQLITE_NOTADB || password.empty()) return openFailure(code, lastMessage());
    Log::error("Failed to verify password. code : {}, msg : {}, hash : {}", code, lastMessage(),
               util::hash(password));
    return {StorageErrorCode::INVALID_PASSWORD, code};
}

StorageErrorCode Database::readOrStampVersion(const std::string& password) {
    {
        // Taking an unreadable version for 0 would stamp an old file without migrating it.
        auto result = executeQuery("PRAGMA user_version");
        if (!result.next()) return openFailure(result.getErrorCode(), "the version is unreadable");
        version_ = result.getInt(0);
    }
    if (version_ == 0) {
        updateVersion(ExtendedConfig::getDatabaseVersion());
        Log::vorn("Database initially created. path : {}, hash : {}", path_, util::hash(password));
    }
    return {};
}

StorageErrorCode Database::openFailure(int code, const char* reason) const {
    Log::error("Failed to open database. code : {}, msg : {}, path : {}", code, reason, path_);
    return {StorageErrorCode::OPEN_FAILURE, code};
}

bool Database::close() {
    if (!sqlite_) return true;
    statements_.clear();
    if (const int code = sqlite3_close_v2(sqlite_); hasDbError(code)) {
        Log::error("Failed to close database. code : {}, msg : {}", code, lastMessage());
        return false;
    }
    sqlite_ = nullptr;
    Log::debug("sqlite3 connection closed");
    return true;
}

bool Database::updateVersion(int version) {
    if (hasDbError(executeQuietly(fmt::format("PRAGMA user_version={}", version).c_str())))
        return false;
    version_ = version;
    return true;
}

void Database::rollback() {
    if (sqlite_ && !sqlite3_get_autocommit(sqlite_)) execute("ROLLBACK");
}

bool Database::inTransaction() const { return sqlite_ && !sqlite3_get_autocommit(sqlite_); }

int Database::execute(const char* sql) {
    const int code = executeQuietly(sql);
    if (hasDbError(code))
        Log::error("Failed to execute statement. code {}, msg : {}", code, lastMessage());
    return code;
}

int Database::syncLog() {
    // In WAL mode this is the log; a rollback journal holds nothing once its commit has returned,
    // and is closed then.
    sqlite3_file* log = nullptr;
    int code = sqlite3_file_control(sqlite_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (code == SQLITE_OK && log && log->pMethods)
        code = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (hasDbError(code)) Log::error("Failed to sync the log. code : {}, path : {}", code, path_);
    return code;
}

std::int32_t Database::getLastInsertRowId() const {
    const auto id = sqlite3_last_insert_rowid(sqlite_);
    if (id > std::numeric_limits<std::int32_t>::max()) {
        throw MireltoException(
            "There are too many rows in database. int is not enought to represent id");
    }
    return static_cast<std::int32_t>(id);
}

int Database::executeQuietly(const char* sql) {
    // Transactions begin here, so the next write after a text run outside one is the first of
    // its transaction.
    if (sqlite_ && sqlite3_get_autocommit(sqlite_)) fileCheckedInTransaction_ = false;
    return sqlite3_exec(sqlite_, sql, nullptr, nullptr, nullptr);
}

const char* Database::lastMessage() const { return sqlite3_errmsg(sqlite_); }

std::shared_ptr<Statement> Database::getStatement(std::string_view sql) {
    if (const auto cached = statements_.find(sql); cached != statements_.end())
        return cached->second;

    sqlite3_stmt* handle = nullptr;
    const int code =
        sqlite3_prepare_v2(sqlite_, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
    auto statement = std::make_shared<Statement>(sqlite_, handle);
    if (hasDbError(code)) {
        // Not cached, since the cause may pass.
        Log::error("Failed to prepare statement. code : {}, msg : {}", code, lastMessage());
    } else {
        statements_.emplace(sql, statement);
    }
    return statement;
}

int Database::refuseWriteToMovedFile(const Statement& statement) {
    if (!sqlite_ || sqlite3_stmt_readonly(statement.getStatement())) return SQLITE_OK;
    const bool inTransaction = sqlite3_get_autocommit(sqlite_) == 0;
    if (inTransaction && fileCheckedInTransaction_) return SQLITE_OK;

    // In WAL mode SQLite goes on writing to a file that has lost its name, where nothing will find
    // it again. The check costs one stat of the name, once for each transaction that writes.
    int moved = 0;
    if (sqlite3_file_control(sqlite_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved != 0) {
        Log::error("Refused to write: the database file was moved or deleted while open. path : {}",
                   path_);
        return SQLITE_READONLY_DBMOVED;
    }
    fileCheckedInTransaction_ = inTransaction;
    return SQLITE_OK;
}

int Database::step(Statement& statement) {
    if (const int refused = refuseWriteToMovedFile(statement); hasDbError(refused)) {
        statement.reset();
        return refused;
    }
    const int code = sqlite3_step(statement.getStatement());
    if (hasDbError(code)) {
        Log::error("Failed to execute update statement. code {}, msg : {}", code, lastMessage());
    }
    statement.reset();
    return code;
}

}  // namespace mirelto
