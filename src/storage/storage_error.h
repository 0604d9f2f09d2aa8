#pragma once

namespace mirelto {

/// SQLite's result codes, for the files that do not include SQLite.
namespace sql_code {
constexpr int OK = 0;
constexpr int ERROR = 1;
constexpr int CANNOT_OPEN = 14;
constexpr int ROW = 100;
constexpr int DONE = 101;
}  // namespace sql_code

constexpr bool hasDbError(int code) {
    return code != sql_code::OK && code != sql_code::ROW && code != sql_code::DONE;
}

/// The result of opening a database.
class [[nodiscard]] StorageErrorCode {
public:
    enum Code { OK = 0, INVALID_PASSWORD = 1, MIGRATION_FAILURE = 2, OPEN_FAILURE = 3 };

    StorageErrorCode() = default;
    StorageErrorCode(Code code, int dbErrorCode)
        : mireltoErrorCode_(code), dbErrorCode_(dbErrorCode) {}

    Code getMireltoErrorCode() const { return mireltoErrorCode_; }
    void setMireltoErrorCode(Code code) { mireltoErrorCode_ = code; }
    int getDbErrorCode() const { return dbErrorCode_; }

private:
    Code mireltoErrorCode_ = OK;
    int dbErrorCode_ = sql_code::OK;
};

}  // namespace mirelto
