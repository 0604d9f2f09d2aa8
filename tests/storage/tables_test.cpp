/*
 * Runs the client and datatype storages on a real file and checks them both by their own calls and
 * by raw SQL on that file. The fixture opens the two storages under one name, and reopening makes
 * a test read what reached the file. Calls report through the shared `code`, which carries SQLite
 * result codes. Tests of failure compare the tables as text before and after a call.
 */
#include <functional>

#include <gmock/gmock.h>

#include "storage/storage_registry.h"
#include "support/kinds.h"
#include "support/replica.h"
#include "support/sandbox.h"
#include "support/sql_faults.h"

namespace mirelto {
namespace {

using namespace test;
using namespace std::string_literals;

class Tables : public testing::Test, public Sandbox {
protected:
    void SetUp() override { reopen("w", ""); }

    void reopen(const std::string& name, const std::string& password) {
        // Both are released before either is opened, so that the fixture keeps no old storage
        // alive when the same name is opened again.
        clients = nullptr;
        datatypes = nullptr;
        StorageErrorCode opened;
        clients = storage::getClientStorage(name, password, opened);
        datatypes = storage::getDatatypeStorage(name, password, opened);
    }

    /// Stores the row as it is now, then whatever `change` makes the replica queue.
    template <typename T>
    void store(Replica<T>& replica, const std::function<void()>& change) {
        // The row goes in first, so its snapshot lacks what `change` does, and a reload has to
        // replay operations to catch up. The operations are filed under the id that the insert
        // returns.
        replica.impl().setId(datatypes->insertDatatype(1, *replica.datatype, code));
        change();
        for (const auto& operation : replica.unsent()) {
            datatypes->insertOperation(replica.impl().getId(), *operation, code);
        }
    }

    // Reads w.db, whatever name `reopen` was last given.
    std::string sql(const std::string& text) const { return runSql(directory() / "w.db", text); }

    std::string everything() const {
        return sql(
            "SELECT id, num FROM client; SELECT id, session_num, epoch, lamport, "
            "check_point_lamport, hex(acl) FROM datatype;"
            "SELECT local_lamport, session_num, hex(snapshot) FROM operation");
    }

    std::shared_ptr<ClientStorage> clients;
    std::shared_ptr<DatatypeStorage> datatypes;
    int code = 0;
};

TEST_F(Tables, AClientComesBackAsItWasStored) {
    // The zero byte would cut the name to "ann" anywhere it passed as a C string.
    const auto name = "ann\0e"s;
    EXPECT_FALSE(clients->loadClient(name, code));
    // 101 is SQLITE_DONE: the query ran and found no row, which is not an error.
    EXPECT_EQ(code, 101);

    Client client(ClientId(name), 5, 6, ClientState::OFFLINE);
    client.setId(clients->insertClient(client, code));
    // The name is taken, so the insert gives -1 and 19, SQLITE_CONSTRAINT.
    EXPECT_EQ(clients->insertClient(client, code), -1);
    EXPECT_EQ(code, 19);
    client.setNum(7);
    client.setOwner({1, 2});
    clients->updateClient(client, code);

    const auto loaded = clients->loadClient(name, code);
    ASSERT_TRUE(loaded);
    const auto fields = [](const Client& c) {
        return std::tuple(c.getId(), c.getUuid(), c.getName(), c.getNum(), c.getOwner(),
                          c.getCreationTime(), c.getLastAccessTime(), c.getState());
    };
    EXPECT_EQ(fields(*loaded), fields(client));
    EXPECT_THAT(clients->getClientList(), testing::ElementsAre(name));

    // Sets up two failures. A UUID of one byte must be reported as a database error and not as an
    // absent client. With the id at the 32-bit maximum, the next row would get 2147483648, so the
    // insert must give -1 and leave no row behind.
    sql("UPDATE client SET uuid = x'01', id = 2147483647");
    EXPECT_TRUE(!clients->loadClient(name, code) && hasDbError(code));
    EXPECT_EQ(clients->insertClient(Client(ClientId("one too many"), 0, 0, {}), code), -1);
    EXPECT_EQ(sql("SELECT count(*) FROM client"), "1\n");
}

TEST_F(Tables, EveryKindReloadsWithItsValueClocksAndUnsentOperations) {
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(1);
    for (const std::string password : {"", "secret"}) {
        reopen("kinds" + password, password);
        std::vector<Replica<Datatype>> originals;
        for (const auto& kind : KINDS) {
            // The reference holds until the next emplace_back, which may move the elements, so it
            // is not kept past this round.
            auto& replica = originals.emplace_back(7, kind.typeInfo, kind.typeNum).attached();
            const auto write = [&] {
                for (int i = 0; i < 10; ++i) writeAtRandom(*replica.datatype, random);
            };
            // These ten writes are in the snapshot that `store` saves. The ten that `store` then
            // makes are not, and come back by replay.
            write();
            store(replica, write);
        }

        reopen("kinds" + password, password);
        const auto loaded = datatypes->loadAllDatatypes(1, code);
        ASSERT_EQ(loaded.size(), originals.size());
        // Loaded datatypes are matched with the originals by position, so they must come back in
        // the order of insertion. The last check of the loop body moves `original` on.
        auto original = originals.begin();
        for (const auto& datatype : loaded) {
            auto& impl = *datatype->getImpl();
            // Operations up to the row's lamport are in its snapshot already, so replay starts
            // after it.
            impl.restore(
                datatypes->getOperationsAfterLamport(impl.getId(), impl.getLamport(), code));
            EXPECT_EQ(fingerprintOf(*datatype), fingerprintOf(*original->datatype));
            // Unsent means made by client 7 and numbered above the check point, whether or not the
            // snapshot has it.
            const auto unsent = datatypes->getOperationsAfterSequenceNumber(
                impl.getId(), 7, impl.getCheckPoint().getSequenceNum(), code);
            EXPECT_EQ(OperationQueue(unsent).pack(), OperationQueue(original++->unsent()).pack());
        }
    }
}

TEST_F(Tables, AKeyedFileHoldsNoValueInTheClear) {
    for (const std::string password : {"", "secret"}) {
        const auto name = "file" + password;
        reopen(name, password);
        Replica<BaseVariable> variable(7, TypeInfo(Type<std::string>::value));
        auto written = Datatype::OK;
        store(variable.attached(), [&] { variable->set("a private matter", written); });
        // Recent pages may still be in the write-ahead log, so the database file alone could miss
        // the text.
        const auto bytes =
            readFile(directory() / (name + ".db")) + readFile(directory() / (name + ".db-wal"));
        // Without a password the text must be found, which proves that the search would notice it
        // in the keyed file.
        EXPECT_EQ(bytes.find("a private matter") != std::string::npos, password.empty());
    }
}

TEST_F(Tables, AKeyIsStoredWhole) {
    datatypes->insertDatatype(1, IntCounter("a\0b"s, 3), code);
    datatypes->updateKey(1, "a\0b"s, "c\0d"s, ExtendedState::LOCALLY_STORED, code);
    // Neither the key cut at its zero byte nor the whole key under another client may match.
    EXPECT_FALSE(datatypes->loadDatatype(1, "c", code) ||
                 datatypes->loadDatatype(2, "c\0d"s, code));
    EXPECT_EQ(datatypes->loadDatatype(1, "c\0d"s, code)->getKey(), "c\0d"s);
    EXPECT_EQ(datatypes->getSnapshot(1, code), hex("03"));
}

TEST_F(Tables, RenumberingReachesTheRowAndOurOperationsOnly) {
    Replica<BaseVariable> variable(MIN_SESSION, TypeInfo(Type<int>::value));
    // With no user at first, the owner {4, 4} can come only from the renumbering.
    variable.helper->user = UUID::getEmptyUuid();
    auto written = Datatype::OK;
    store(variable, [&] {
        variable->create(Permission::NONE);
        variable->set(1, written);
    });
    // An operation of client 9, which keeps its number: the 9 that ends the expected output below.
    datatypes->insertOperation(1, *remote(61, "00 0509", 8), code);
    // Packed before the renumbering and compared at the end, so the new number must not change
    // these bytes.
    const auto timestamps = variable.impl().packSnapshot();

    datatypes->updateClientNum(1, 7, {4, 4}, code);
    variable.impl().updateClientNumAndOwner(7, {4, 4});
    EXPECT_EQ(sql("SELECT session_num FROM datatype; SELECT session_num FROM operation"),
              "7\n7\n7\n9\n");
    const auto own = datatypes->getOperationsAfterSequenceNumber(1, 7, MIN_SEQUENCE, code);
    EXPECT_EQ(OperationQueue(own).pack(), OperationQueue(variable.unsent()).pack());

    const auto loaded = datatypes->loadDatatype(1, "key", code);
    EXPECT_EQ(loaded->getImpl()->getAcl().getOwner(), UUID(4, 4));
    loaded->getImpl()->restore(own);
    // Replaying the stored `create` must not bring the empty owner back.
    EXPECT_EQ(loaded->getImpl()->getAcl().getOwner(), UUID(4, 4));
    // Two operations were replayed, `create` and `set`.
    EXPECT_EQ(loaded->getImpl()->getSequenceNum(), MIN_SEQUENCE + 2);
    EXPECT_EQ(loaded->getImpl()->packSnapshot(), timestamps);
}

TEST_F(Tables, ARowThatCannotBeDecodedFailsTheWholeRead) {
    Replica<IntCounter> counter(7);
    store(counter.attached(), [&] { counter->increase(counter->increase(1)); });
    datatypes->insertDatatype(1, IntCounter("broken", 0), code);
    // Spoils one operation of the first row and the type of the second. The first row stays
    // readable, so a read that merely skipped bad rows would not come back empty.
    sql("UPDATE operation SET snapshot = x'63' WHERE local_lamport = 3; UPDATE datatype SET type = "
        "99 WHERE id = 2");

    const std::function<bool()> reads[] = {
        [&] { return datatypes->loadAllDatatypes(1, code).empty(); },
        [&] { return !datatypes->loadDatatype(1, "broken", code); },
        [&] { return datatypes->getAllOperations(1, code).empty(); },
        [&] { return datatypes->getOperationsAfterLamport(1, 0, code).empty(); },
        [&] {
            return datatypes->getOperationsAfterSequenceNumber(1, 7, MIN_SEQUENCE, code).empty();
        },
    };
    for (const char* cause : {"an undecodable row", "a failing step"}) {
        for (const auto& read : reads) {
            // Keeps the error of one read from passing for that of the next.
            code = 0;
            EXPECT_TRUE(read() && hasDbError(code)) << cause << ", read " << &read - reads;
        }
        // Ends the first round by removing the tables, so that in the second the statements
        // themselves fail.
        datatypes->dropTable(code);
    }
}

TEST_F(Tables, AStatementThatFailsMidwayLeavesNothingOfItsCall) {
    clients->insertClient(Client(ClientId("ann"), 0, 0, {}), code);
    Replica<IntCounter> counter(MIN_SESSION);
    store(counter, [&] { counter->create(Permission::NONE); });
    const auto& datatype = *counter.datatype;
    const auto operation = remote(11, "01", 8);
    // Pairs each call with the statement it is to fail at. Whatever the call wrote before that
    // statement would show up in `everything`.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"INSERT ON operation",
         [&] { datatypes->updateDatatypeAndStoreOperation(datatype, *operation, code); }},
        {"INSERT ON operation", [&] { datatypes->updateSnapshot(datatype, {operation}, code); }},
        {"UPDATE OF check_point_lamport ON datatype",
         [&] {
             datatypes->insertPushPull(1, 3, {5, 5}, {operation}, code);
         }},
        {"UPDATE ON operation",
         [&] {
             datatypes->updateClientNum(1, 7, {4, 4}, code);
         }},
        {"DELETE ON operation", [&] { datatypes->deleteDatatype(1, code); }},
        {"DELETE ON client", [&] { clients->deleteClient(1, code); }},
    };
    const auto before = everything();
    for (const auto& [event, call] : calls) {
        // RAISE(ABORT) undoes just the statement that fired the trigger and leaves the transaction
        // open, so undoing earlier statements is up to the storage call. It surfaces as 19,
        // SQLITE_CONSTRAINT.
        sql("CREATE TRIGGER fault BEFORE "s + event + " BEGIN SELECT RAISE(ABORT, 'fault'); END");
        call();
        EXPECT_EQ(code, 19) << event;
        EXPECT_EQ(everything(), before) << event;
        sql("DROP TRIGGER fault");
    }
    // With no trigger left, deleting the client takes its datatypes and operations along, and
    // empty tables print nothing.
    clients->deleteClient(1, code);
    EXPECT_EQ(everything(), "");
}

}  // namespace
}  // namespace mirelto
