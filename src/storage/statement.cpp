/*
 * Wraps SQLite's C calls for binding values, stepping through rows and reading columns. A
 * Statement owns the prepared handle and can be used again after a reset; a ResultSet shares that
 * Statement, steps it and resets it on closing. Values are bound first, then next is called, and
 * columns are read while it returns true. Errors of binding and stepping are logged here, and the
 * code of the last step stays in the ResultSet.
 */
#include "storage/statement.h"

#include <stdexcept>

#include <sqlite3.h>

#include "logging/logger.h"

namespace mirelto {

// Ties the repeated constants to SQLite's own, so that a difference stops the build.
static_assert(sql_code::OK == SQLITE_OK && sql_code::ERROR == SQLITE_ERROR &&
              sql_code::CANNOT_OPEN == SQLITE_CANTOPEN && sql_code::ROW == SQLITE_ROW &&
              sql_code::DONE == SQLITE_DONE);

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

// SQLite keeps bindings across a reset, and these point to memory of the caller, so they are
// cleared as well. A failed preparation leaves no handle to clear.
void Statement::reset() {
    if (statement_) {
        sqlite3_clear_bindings(getStatement());
        sqlite3_reset(getStatement());
    }
    bindIndex_ = 0;
}

// SQLite counts parameters from 1, hence the increment before use. The position advances even when
// a bind fails, so later values keep their places.
int Statement::bindValue(std::int64_t value) {
    return sqlite3_bind_int64(getStatement(), ++bindIndex_, value);
}

int Statement::bindValue(const char* value) {
    return sqlite3_bind_text(getStatement(), ++bindIndex_, value, -1, SQLITE_STATIC);
}

// The explicit length keeps zero bytes inside the string. An empty string becomes a BLOB of length
// zero, not NULL.
int Statement::bindValue(const std::string& value) {
    return sqlite3_bind_blob64(getStatement(), ++bindIndex_, value.data(), value.size(),
                               SQLITE_STATIC);
}

int Statement::bindValue(const ByteArray& value) {
    if (value.empty()) return sqlite3_bind_null(getStatement(), ++bindIndex_);
    return sqlite3_bind_blob64(getStatement(), ++bindIndex_, value.data(), value.size(),
                               SQLITE_STATIC);
}

void Statement::checkBound(int code) const {
    if (!hasDbError(code)) return;
    Logger<Statement>::error("Failed to bind argument. code : {}, msg : {}", code,
                             sqlite3_errmsg(sqlite_));
}

// The pointer is taken out first, so a second close, such as the destructor's, does nothing. After
// closing, neither next nor the getters may be called.
void ResultSet::close() {
    if (const auto statement = std::exchange(statement_, nullptr)) statement->reset();
}

// On a statement without a handle the step itself returns an error, so a failed preparation shows
// up here.
bool ResultSet::next() {
    errorCode_ = sqlite3_step(statement_->getStatement());
    if (hasError()) {
        auto* sqlite = statement_->getSqlite();
        Logger<ResultSet>::error("ResultSet has failed. code : {}, msg : {}", errorCode_,
                                 sqlite ? sqlite3_errmsg(sqlite) : "N/A");
    }
    return errorCode_ == SQLITE_ROW;
}

int ResultSet::columnCount() const { return sqlite3_column_count(statement_->getStatement()); }

// The names are collected once per ResultSet. If two columns share a name, emplace keeps the
// first.
int ResultSet::findIndex(std::string_view name) const {
    if (columnIndices_.empty()) {
        for (int i = 0; i < columnCount(); ++i) {
            columnIndices_.emplace(sqlite3_column_name(statement_->getStatement(), i), i);
        }
    }
    const auto found = columnIndices_.find(name);
    if (found == columnIndices_.end()) {
        throw std::out_of_range("There is no column by that name. " + std::string(name));
    }
    return found->second;
}

// SQLite gives 0 for a NULL and the low 32 bits of a larger number.
int ResultSet::getInt(int index) const {
    return sqlite3_column_int(statement_->getStatement(), index);
}

std::int64_t ResultSet::getLong(int index) const {
    return sqlite3_column_int64(statement_->getStatement(), index);
}

// Copies the bytes, since SQLite's pointer is valid only until the next step or reset.
ByteArray ResultSet::getBlob(int index) const {
    const auto bytes = getBytes(index);
    return {bytes.begin(), bytes.end()};
}

UUID ResultSet::getUuid(std::string_view name) const {
    const auto bytes = getBytes(findIndex(name));
    if (bytes.empty()) return UUID::getEmptyUuid();
    // The constructor below gets a pointer without a length, so the size must be checked first.
    if (bytes.size() != UUID::BYTE_SIZE) {
        throw UnsupportedOperationException("Unable to decode. A stored UUID has 16 bytes");
    }
    return UUID(bytes.data());
}

std::string_view ResultSet::getBytes(int index) const {
    auto* statement = statement_->getStatement();
    // The blob is requested before its size, the order SQLite advises. A NULL gives a null pointer
    // and length 0, which makes an empty view.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))};
}

}  // namespace mirelto
