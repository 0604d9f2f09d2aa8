#pragma once

#include <string>

namespace mirelto::test {

/// Makes SQLite itself fail, on every connection opened while this lives.
class SqlFaults {
public:
    SqlFaults();
    SqlFaults(const SqlFaults&) = delete;
    ~SqlFaults();

    /// Refuses "BEGIN", "COMMIT" or a pragma of that name; the empty text refuses nothing.
    void refuse(std::string statement);
    /// Lets that many more writes through, then fails every write at its commit; reads go on.
    void failWritesAfter(int successes);
    void failWrites(bool failing) { failWritesAfter(failing ? 0 : -1); }
    /// Interrupts every statement as it runs, reads and writes alike.
    void failReads(bool failing);
};

/// Makes SQLite find its files as in a directory without write access, while this lives: files
/// that are there open as usual, and none can be made or removed. Unlike permission bits, it also
/// holds for root.
class ReadOnlyDirectory {
public:
    ReadOnlyDirectory();
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ~ReadOnlyDirectory();
};

/// Runs statements on a connection of its own, and gives the rows as lines of values between "|".
std::string runSql(const std::string& path, const std::string& sql,
                   const std::string& password = "");

}  // namespace mirelto::test
