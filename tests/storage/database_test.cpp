/*
 * Checks how database files are opened, keyed and named, how values are bound, and how
 * DatabaseQueue carries out transactions from several threads. The fixture supplies a directory to
 * work in and switches that make chosen SQLite operations fail. What was stored is mostly read
 * back with runSql, apart from the queue under test, so only committed rows count. Tests of shared
 * commits first keep the queue's worker busy while callers line up, which fixes the order of the
 * transactions instead of leaving it to timing.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <gmock/gmock.h>

#include "config/extended_config.h"
#include "storage/storage_registry.h"
#include "support/allocations.h"
#include "support/remote_log.h"
#include "support/sandbox.h"
#include "support/sql_faults.h"
#include "support/waiting.h"
#include "util/hash.h"

namespace mirelto {
namespace {

using namespace testing;
using namespace std::string_literals;

class Files : public Test, public test::Sandbox, public test::SqlFaults {
protected:
    StorageErrorCode::Code open(const std::string& name, const std::string& password) {
        return opening(name, password).first;
    }

    /// Both codes, the library's and SQLite's.
    std::pair<StorageErrorCode::Code, int> opening(const std::string& name,
                                                   const std::string& password) {
        StorageErrorCode code;
        // The pointer is compared and dropped at once, so this helper does not keep the file open.
        // A test that needs it open holds a pointer of its own.
        const bool opened = storage::getClientStorage(name, password, code) != nullptr;
        EXPECT_EQ(opened, code.getMireltoErrorCode() == StorageErrorCode::OK);
        return {code.getMireltoErrorCode(), code.getDbErrorCode()};
    }
};

TEST_F(Files, ANewFileIsStampedAndAnnouncedOnce) {
    test::remoteLog().set({});
    EXPECT_EQ(open("w", "secret"), StorageErrorCode::OK);
    // Names the same file as "w", which now exists, so this open must add no second record.
    EXPECT_EQ(open("w.db", "secret"), StorageErrorCode::OK);
    const std::string path = directory() / "w.db";
    EXPECT_EQ(test::runSql(path, "PRAGMA user_version; PRAGMA journal_mode", "secret"),
              "112\nwal\n");
    EXPECT_THAT(test::remoteLog().get().records,
                ElementsAre(Pair(5, HasSubstr("[Database] Database initially created. path : " +
                                              path + ", hash : " + util::hash("secret")))));
}

TEST_F(Files, AWrongPasswordIsRefusedUnlessTheFileIsOpen) {
    ASSERT_EQ(open("w", "secret"), StorageErrorCode::OK);
    // Nothing holds the file any more, so it is opened anew and the password is put to the test.
    EXPECT_EQ(open("w", "guessed"), StorageErrorCode::INVALID_PASSWORD);
    EXPECT_THAT(log(), AllOf(HasSubstr(util::hash("guessed")), Not(HasSubstr("guessed"))));

    StorageErrorCode code;
    const auto held = storage::getClientStorage("w", "secret", code);
    // While `held` keeps the storage open, a request for it gets that same storage and the
    // password is not checked again.
    EXPECT_EQ(open("w", "guessed"), StorageErrorCode::OK);
    // Closes the database even though `held` still points to the storage, whose next load then
    // reports an error instead of reading.
    EXPECT_TRUE(storage::closeStorage("w"));
    int result = 0;
    EXPECT_FALSE(held->loadClient("anyone", result));
    EXPECT_EQ(result, 21);
}

TEST_F(Files, OnlyAFileThatDoesNotReadAsKeyedMeansAWrongPassword) {
    constexpr int CANNOT_OPEN = 14, NOT_A_DATABASE = 26;
    ASSERT_EQ(open("keyed", "secret"), StorageErrorCode::OK);
    std::ofstream(directory() / "damaged.db") << std::string(4096, 'x');
    // SQLite gives the same code for a damaged file and for a wrong key, so the password decides:
    // with one, code 26 is taken for a wrong password, and without one for a failure to open. A
    // damaged file opened with a password is therefore reported as INVALID_PASSWORD. The last row
    // shows that the refused attempts left the keyed file usable.
    const struct {
        const char* name;
        const char* password;
        bool readOnly;
        std::pair<StorageErrorCode::Code, int> expected;
    } cases[] = {
        {"keyed", "secret", true, {StorageErrorCode::OPEN_FAILURE, CANNOT_OPEN}},
        {"damaged", "", false, {StorageErrorCode::OPEN_FAILURE, NOT_A_DATABASE}},
        {"keyed", "", false, {StorageErrorCode::OPEN_FAILURE, NOT_A_DATABASE}},
        {"damaged", "secret", false, {StorageErrorCode::INVALID_PASSWORD, NOT_A_DATABASE}},
        {"keyed", "guessed", false, {StorageErrorCode::INVALID_PASSWORD, NOT_A_DATABASE}},
        {"keyed", "secret", false, {StorageErrorCode::OK, 0}},
    };
    for (const auto& [name, password, readOnly, expected] : cases) {
        // Lasts for one round of the loop, so the directory is writable again for the next case.
        const auto directoryAsFound =
            readOnly ? std::make_unique<test::ReadOnlyDirectory>() : nullptr;
        EXPECT_EQ(opening(name, password), expected) << name << " with '" << password << "'";
    }
    EXPECT_THAT(log(), HasSubstr("Failed to open database. code : 14"));
}

TEST_F(Files, ANameCannotLeaveTheWorkingDirectory) {
    // With the working directory one level down, a name that climbs out would still land inside
    // the sandbox, where the test can look for it.
    create_directory(directory() / "inner");
    Config::setWorkingDir(directory() / "inner");
    EXPECT_EQ(open("../escaped", ""), StorageErrorCode::OPEN_FAILURE);
    // The suffix keeps the zero byte, so the name has nine characters. Passed on as a C string it
    // would end at "cut", hence the look for that file below.
    EXPECT_EQ(open("cut\0short"s, ""), StorageErrorCode::OPEN_FAILURE);
    EXPECT_FALSE(exists(directory() / "escaped.db") || exists(directory() / "inner/cut"));
}

TEST_F(Files, ANameThatHoldsDbAnywhereIsTheFileName) {
    // The name gets an ending only if ".db" occurs nowhere in it: "y.dbz" stays as it is, while
    // "z.d" becomes "z.d.db".
    const std::pair<const char*, const char*> names[] = {
        {"w", "w.db"}, {"x.db", "x.db"}, {"y.dbz", "y.dbz"}, {"z.d", "z.d.db"}};
    for (const auto& [name, file] : names) {
        EXPECT_EQ(open(name, ""), StorageErrorCode::OK) << name;
        EXPECT_TRUE(exists(directory() / file)) << name;
    }
}

TEST_F(Files, AnUnreadableVersionIsNotTakenForANewFile) {
    // If the failed read passed for version 0, an existing database would be set up as though it
    // were new.
    refuse("user_version");
    EXPECT_EQ(open("w", ""), StorageErrorCode::OPEN_FAILURE);
}

TEST_F(Files, TheTestEnvironmentCanKeepItInMemoryAndTraceIt) {
    ExtendedConfig::setTestEnvironment(true);
    ExtendedConfig::setInMemoryDatabase(true);
    Config::enableSQLiteLog(true);
    Config::setLogLevel(Config::TRACE);
    EXPECT_EQ(open("w", ""), StorageErrorCode::OK);
    EXPECT_FALSE(exists(directory() / "w.db"));
    EXPECT_THAT(log(), HasSubstr("[Database] CREATE TABLE IF NOT EXISTS client("));
}

TEST_F(Files, ValuesAreBoundAsBlobsAndReadByName) {
    Database database("w.db");
    ASSERT_EQ(database.open("").getMireltoErrorCode(), StorageErrorCode::OK);
    const std::string text = "a\0b"s, empty;
    const ByteArray none;
    // Shows how the type bound depends on the C++ type: the empty std::string arrives as a blob,
    // the empty ByteArray as null and the literal as text. The zero byte inside `text` must
    // survive, and INT64_MIN needs the full 64 bits.
    auto row = database.executeQuery("SELECT ? AS t, typeof(?), typeof(?), typeof(?), ? AS n", text,
                                     empty, none, "literal", INT64_MIN);
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.getString("t"), text);
    EXPECT_EQ(row.getString(1) + " " + row.getString(2) + " " + row.getString(3), "blob null text");
    EXPECT_EQ(row.getLong("n"), INT64_MIN);
    EXPECT_THAT([&] { row.getInt("x"); },
                ThrowsMessage<std::out_of_range>(StrEq("There is no column by that name. x")));
    // Running out of rows also makes next() false, so hasError() is what tells the end from a
    // failure.
    EXPECT_FALSE(row.next() || row.hasError());

    // The same statement has to work once the table exists, so a failure to prepare it must not be
    // remembered.
    EXPECT_TRUE(hasDbError(database.executeUpdate("INSERT INTO later VALUES(?)", 1)));
    database.execute("CREATE TABLE later(x)");
    EXPECT_EQ(database.executeUpdate("INSERT INTO later VALUES(?)", 1), sql_code::DONE);
}

TEST_F(Files, ATransactionThatFailsAnywhereLeavesNothingAndNoneOpen) {
    DatabaseQueue queue("w.db");
    ASSERT_EQ(queue.open("").getMireltoErrorCode(), StorageErrorCode::OK);
    ASSERT_EQ(
        queue.inDatabase([](Database& database) { return database.execute("CREATE TABLE t(x)"); }),
        0);
    const auto insert = [](Database& database) {
        return database.executeUpdate("INSERT INTO t VALUES(1)");
    };
    // Throws an int after a successful insert, so the queue must catch more than std::exception
    // and undo the row.
    const auto insertAndThrow = [&](Database& database) -> int { throw insert(database); };

    for (const char* statement : {"BEGIN", "COMMIT"}) {
        // A refused BEGIN stops the body from being stored at all, while a refused COMMIT comes
        // after the insert, which must then be rolled back.
        refuse(statement);
        EXPECT_TRUE(hasDbError(queue.inTransaction(insert))) << statement;
    }
    refuse("");
    EXPECT_TRUE(hasDbError(queue.inTransaction(insertAndThrow)));
    // The thrown 0 would mean success as a return value, but a throw counts as an error whatever
    // it carries.
    EXPECT_TRUE(hasDbError(queue.inDatabase([](Database&) -> int { throw 0; })));
    // Would fail if an earlier attempt had left its transaction open, since SQLite does not nest
    // BEGIN. Its row is the only one counted below.
    EXPECT_EQ(queue.inTransaction(insert), sql_code::DONE);
    EXPECT_EQ(test::runSql(directory() / "w.db", "SELECT count(*) FROM t"), "1\n");
}

TEST_F(Files, AFileMovedWhileOpenTakesNoWriteInATransactionOrAlone) {
    // SQLite's extended code for a database that became read-only because its file moved: 8 + 4 *
    // 256.
    constexpr int MOVED = 1032;
    DatabaseQueue queue("w.db");
    ASSERT_EQ(queue.open("").getMireltoErrorCode(), StorageErrorCode::OK);
    const auto insert = [](Database& database) {
        return database.executeUpdate("INSERT INTO t VALUES(1)");
    };
    const auto count = [](Database& database) {
        auto row = database.executeQuery("SELECT count(*) FROM t");
        return row.next() ? row.getInt(0) : -1;
    };
    ASSERT_EQ(
        queue.inDatabase([](Database& database) { return database.execute("CREATE TABLE t(x)"); }),
        0);
    ASSERT_EQ(queue.inTransaction(insert), sql_code::DONE);

    // The open connection still reaches the renamed file, so without a check the writes would go
    // on into elsewhere.db.
    rename(directory() / "w.db", directory() / "elsewhere.db");
    EXPECT_EQ(queue.inTransaction(insert), MOVED);
    EXPECT_EQ(queue.inDatabase(insert), MOVED);
    // Reading goes on, and finds only the row from before the move.
    EXPECT_EQ(queue.inDatabase(count), 1);
    EXPECT_THAT(log(), HasSubstr("the database file was moved or deleted while open. path : " +
                                 (directory() / "w.db").string()));
}

/// On a new file, with the empty table t(x).
[[nodiscard]] bool openWithTable(DatabaseQueue& queue) {
    return queue.open("").getMireltoErrorCode() == StorageErrorCode::OK &&
           queue.inDatabase([](Database& database) {
               return database.execute("CREATE TABLE t(x)");
           }) == sql_code::OK;
}

/// A body that inserts `value` into t.
std::function<int(Database&)> insert(int value) {
    // Captures by copy, because the body runs later and on the queue's worker.
    return [=](Database& database) {
        return database.executeUpdate("INSERT INTO t VALUES(?)", value);
    };
}

/// Runs the bodies as transactions of their own threads, queued in this order while the worker is
/// busy, and gives their results. `whenQueued` runs just before the worker is let go.
std::vector<int> runQueuedTogether(
    DatabaseQueue& queue, const std::vector<std::function<int(Database&)>>& bodies,
    const std::function<void()>& whenQueued = [] {}) {
    // `occupied` tells that the worker is inside the blocking task, and `released` lets it go on.
    std::promise<void> occupied, released;
    std::thread busy([&, go = released.get_future()] {
        static_cast<void>(queue.inDatabase([&](Database&) {
            occupied.set_value();
            go.wait();
            return 0;
        }));
    });
    // Without this wait the first transaction could reach an idle worker and run alone.
    occupied.get_future().wait();
    // Given its full size before the threads start, so they write to separate elements that never
    // move.
    std::vector<int> codes(bodies.size());
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        callers.emplace_back([&, i] { codes[i] = queue.inTransaction(bodies[i]); });
        // The next caller starts only when this one is counted, which fixes the order. The
        // blocking task is not part of the count, so the first caller makes it 1.
        EXPECT_TRUE(test::eventually([&] { return queue.countWaiting() == i + 1; }));
    }
    whenQueued();
    released.set_value();
    busy.join();
    for (auto& caller : callers) caller.join();
    return codes;
}

TEST_F(Files, TransactionsThatWaitTogetherShareACommitAndEachFailsAlone) {
    DatabaseQueue queue("w.db");
    ASSERT_EQ(queue.open("").getMireltoErrorCode(), StorageErrorCode::OK);
    ASSERT_EQ(queue.inDatabase(
                  [](Database& database) { return database.execute("CREATE TABLE t(x UNIQUE)"); }),
              0);
    // With `thenFail` the second insert of the same value breaks UNIQUE, so the body fails with
    // one row already written. That row has to go without taking its neighbours' rows along.
    const auto insert = [](int value, bool thenFail = false) {
        return [=](Database& database) {
            const int inserted = database.executeUpdate("INSERT INTO t VALUES(?)", value);
            return thenFail ? database.executeUpdate("INSERT INTO t VALUES(?)", value) : inserted;
        };
    };
    const auto insertAndThrow = [](Database& database) -> int {
        throw database.executeUpdate("INSERT INTO t VALUES(0)");
    };
    constexpr int CONSTRAINT = 19, FULL = 13;

    // One commit is let through: all that succeed must be in it.
    failWritesAfter(1);
    EXPECT_THAT(runQueuedTogether(queue, {insert(1, true), insert(2), insert(3, true), insert(4),
                                          insertAndThrow, insert(5)}),
                ElementsAre(CONSTRAINT, sql_code::DONE, CONSTRAINT, sql_code::DONE, sql_code::ERROR,
                            sql_code::DONE));
    EXPECT_EQ(test::runSql(directory() / "w.db", "SELECT group_concat(x) FROM t"), "2,4,5\n");

    // As SQLite does after some I/O errors: the work before it is lost too, and must not count.
    const auto endEverything = [](Database& database) {
        // Ends the transaction that all three bodies share. The insert of 6 had succeeded but is
        // gone, so it reports FULL as well, while 7 runs afterwards in a new transaction.
        database.execute("ROLLBACK");
        return FULL;
    };
    failWrites(false);
    EXPECT_THAT(runQueuedTogether(queue, {insert(6), endEverything, insert(7)}),
                ElementsAre(FULL, FULL, sql_code::DONE));

    failWrites(true);
    // Both inserts succeed in their bodies and the shared commit fails, so both callers must get
    // the error.
    for (const auto& code : runQueuedTogether(queue, {insert(8), insert(9)})) {
        EXPECT_TRUE(hasDbError(code)) << code;
    }
    failWrites(false);
    EXPECT_EQ(test::runSql(directory() / "w.db", "SELECT group_concat(x) FROM t"), "2,4,5,7\n");
}

TEST_F(Files, WorkThatSQLiteRolledBackUnderABodyThatCarriedOnFailsAndTheRestCommitsAfresh) {
    DatabaseQueue queue("w.db");
    ASSERT_TRUE(openWithTable(queue));
    // An interrupted write takes its whole transaction down with it.
    const auto insertPastAnInterrupt = [this](int value) {
        return [this, value](Database& database) {
            failReads(true);
            // The body ignores this failure and reports success, so its return value cannot show
            // the queue that the transaction is gone.
            static_cast<void>(database.executeUpdate("INSERT INTO t VALUES(?)", value));
            failReads(false);
            return sql_code::DONE;
        };
    };
    // SQLite's extended code for work aborted by a rollback: 4 + 2 * 256.
    constexpr int ROLLED_BACK = 516;

    // The rollback takes with it whatever ran earlier in the batch: in the second case 4 and 5
    // fail along with 6, though their own inserts went well. Bodies after it start a new
    // transaction and commit. The table is not emptied between the cases, so the second result
    // still holds 2 and 3.
    const struct {
        std::vector<std::function<int(Database&)>> bodies;
        std::vector<int> expected;
        const char* stored;
    } cases[] = {
        {{insertPastAnInterrupt(1), insert(2), insert(3)},
         {ROLLED_BACK, sql_code::DONE, sql_code::DONE},
         "2,3\n"},
        {{insert(4), insert(5), insertPastAnInterrupt(6), insert(7)},
         {ROLLED_BACK, ROLLED_BACK, ROLLED_BACK, sql_code::DONE},
         "2,3,7\n"},
    };
    for (const auto& [bodies, expected, stored] : cases) {
        EXPECT_THAT(runQueuedTogether(queue, bodies), ElementsAreArray(expected));
        EXPECT_EQ(test::runSql(directory() / "w.db", "SELECT group_concat(x) FROM t"), stored);
    }
}

TEST_F(Files, TransactionsThatWaitWhenMemoryRunsOutAreAllRunAndNoneIsLeftBehind) {
    DatabaseQueue queue("w.db");
    ASSERT_TRUE(openWithTable(queue));
    // Prepared here, so that the bodies need no memory of their own.
    ASSERT_EQ(queue.inTransaction(insert(0)), sql_code::DONE);
    std::thread::id worker;
    const auto noteWorker = [&](Database&) {
        // Taken from inside a body, which is where the worker's own id can be had. The failing
        // allocations are aimed at that thread alone.
        worker = std::this_thread::get_id();
        return 0;
    };
    ASSERT_EQ(queue.inDatabase(noteWorker), 0);

    // Empty at first, so that the callers can queue normally. It is filled just before the worker
    // is let go and reset once the callers have been joined.
    std::optional<test::FailingAllocations> failing;
    EXPECT_THAT(runQueuedTogether(queue, {insert(1), insert(2)}, [&] { failing.emplace(worker); }),
                ElementsAre(sql_code::DONE, sql_code::DONE));
    failing.reset();
    // Shows that the queue still works with memory back, and the count of rows that no body ran
    // twice.
    EXPECT_EQ(queue.inTransaction(insert(3)), sql_code::DONE);
    EXPECT_EQ(test::runSql(directory() / "w.db", "SELECT group_concat(x) FROM t"), "0,1,2,3\n");
}

/// A queue on which a transaction can be made to fail to queue its task, as when memory runs out.
class QueueThatCanFailToQueue : public DatabaseQueue {
public:
    using DatabaseQueue::DatabaseQueue;

    /// The next transaction fails to queue its task, once `meanwhile` has run.
    void failNextQueueing(std::function<void()> meanwhile) {
        // Stored before the flag is raised, so a thread that sees the flag also finds the
        // function.
        meanwhile_ = std::move(meanwhile);
        failing_ = true;
    }

private:
    void awaitWorker(const std::function<void()>& task) override {
        // The exchange lowers the flag before `meanwhile_` runs, so only one call fails and a
        // transaction started from within `meanwhile_` is queued normally.
        if (!failing_.exchange(false)) return DatabaseQueue::awaitWorker(task);
        // By now the transaction is already among those waiting, so the worker or other callers
        // can meet it before the throw.
        meanwhile_();
        throw std::bad_alloc();
    }

    std::function<void()> meanwhile_;
    std::atomic<bool> failing_{false};
};

TEST_F(Files, ATransactionThatCannotBeQueuedIsWithdrawnOrAwaitedBeforeItsCallerReturns) {
    QueueThatCanFailToQueue queue("w.db");
    ASSERT_TRUE(openWithTable(queue));

    queue.failNextQueueing([] {});
    EXPECT_EQ(queue.inTransaction(insert(0)), sql_code::ERROR);
    EXPECT_EQ(queue.countWaiting(), 0u);

    // With the worker held, nothing takes it in, and it leaves from between two others.
    std::thread later;
    int laterCode = 0;
    const auto failBetweenTwo = [&] {
        queue.failNextQueueing([&] {
            later = std::thread([&] { laterCode = queue.inTransaction(insert(2)); });
            // The three are insert(1), the one about to fail and insert(2). Withdrawing the middle
            // one must leave the other two in place.
            EXPECT_TRUE(test::eventually([&] { return queue.countWaiting() == 3; }));
        });
        EXPECT_EQ(queue.inTransaction(insert(0)), sql_code::ERROR);
        EXPECT_EQ(queue.countWaiting(), 2u);
    };
    EXPECT_THAT(runQueuedTogether(queue, {insert(1)}, failBetweenTwo), ElementsAre(sql_code::DONE));
    later.join();
    EXPECT_EQ(laterCode, sql_code::DONE);

    // A batch on the worker takes the transaction in before its caller learns that it failed.
    std::promise<void> batchRunning;
    std::thread running([&] {
        const auto insertOnceTheOtherWaits = [&](Database& database) {
            batchRunning.set_value();
            // The running batch no longer counts its own transaction as waiting, so the 1 is the
            // transaction queued further down. Holding on until then lets this batch pick it up.
            EXPECT_TRUE(test::eventually([&] { return queue.countWaiting() == 1; }));
            return insert(3)(database);
        };
        EXPECT_EQ(queue.inTransaction(insertOnceTheOtherWaits), sql_code::DONE);
    });
    std::promise<void> returned;
    const auto insertOnceItsCallerCouldReturn = [&,
                                                 left = returned.get_future()](Database& database) {
        // Time enough for a caller that did not wait to return meanwhile.
        left.wait_for(std::chrono::milliseconds(100));
        return insert(4)(database);
    };
    batchRunning.get_future().wait();
    queue.failNextQueueing(
        [&] { EXPECT_TRUE(test::eventually([&] { return queue.countWaiting() == 0; })); });
    // Since the body does run, the caller gets its result and not the failure to queue. It also
    // has to wait for it, because the body uses locals of this function.
    EXPECT_EQ(queue.inTransaction(insertOnceItsCallerCouldReturn), sql_code::DONE);
    returned.set_value();
    running.join();
    // The rows of the two withdrawn transactions, both 0, are missing.
    EXPECT_EQ(test::runSql(directory() / "w.db", "SELECT group_concat(x) FROM t"), "1,2,3,4\n");
}

}  // namespace
}  // namespace mirelto
