/*
 * Writes a database file by raw SQL in the layout of a given schema version, opens it through the
 * storage registry, and reads it back by raw SQL to see what opening did to it. The file has to
 * exist before the storage is asked for, because the upgrade happens while opening. Each open
 * reports its outcome in the fixture's `opened`.
 */
#include <gmock/gmock.h>

#include "storage/storage_registry.h"
#include "support/describe.h"
#include "support/remote_log.h"
#include "support/sandbox.h"
#include "support/sql_faults.h"

namespace mirelto {
namespace {

using namespace testing;

// {1: 7} and a tombstone for 2, in the form that the service sends and the form that we keep.
const std::string SERVICE_FORM =
    "02"
    "0509"
    "0201"
    "0207"
    "0609"
    "0202"
    "00";
// Both forms are hex text, so they can be spliced into an SQL x'' literal and compared with what
// hex() prints.
const std::string LOCAL_FORM =
    "02"
    "0201"
    "0509"
    "08"
    "00"
    "0207"
    "0202"
    "0609"
    "08"
    "02"
    "00";

class Migration : public Test, public test::Sandbox, public test::SqlFaults {
protected:
    /// One client, with a counter and a map, and a map of a client that is gone.
    void makeFile(int version, const std::string& lastMap = SERVICE_FORM) {
        // Tests call this once per round, and CREATE TABLE would fail on the tables of the round
        // before.
        remove(directory() / "w.db");
        sql(R"(
            CREATE TABLE client(id INTEGER PRIMARY KEY, num INTEGER NOT NULL, uuid BLOB NOT NULL,
                name TEXT UNIQUE, owner BLOB NULL, creation_time INTEGER NOT NULL,
                last_access_time INTEGER NULL, state INTEGER NOT NULL);
            CREATE TABLE datatype(id INTEGER PRIMARY KEY, session_num INTEGER NOT NULL,
                key TEXT NOT NULL, uuid BLOB NOT NULL, type INTEGER NOT NULL, type_spec BLOB,
                epoch INTEGER NOT NULL, lamport INTEGER NOT NULL, sequence_num INTEGER NOT NULL,
                state INTEGER NOT NULL, check_point_lamport INTEGER NOT NULL,
                check_point_sequence_num INTEGER NOT NULL, snapshot BLOB NOT NULL, acl BLOB NOT NULL);
            INSERT INTO client VALUES(4, 7, zeroblob(16), x'61', NULL, 0, NULL, 1);
            INSERT INTO datatype VALUES
                (1, 7, x'63', zeroblob(16), 1, NULL, 0, 8, 0, 11, 8, 0, x'2A', x''),
                (2, 7, x'6D', zeroblob(16), 5, x'00020102', 0, 8, 0, 11, 8, 0, x')" +
            SERVICE_FORM + R"(', x''),
                (3, 9, x'6D', zeroblob(16), 5, x'00020102', 0, 8, 0, 11, 8, 0, x')" +
            lastMap + "', x'');" + "PRAGMA user_version=" + std::to_string(version));
        // Files from version 110 on have client_id already. Session 7 belongs to client 4, so rows
        // 1 and 2 get 4, while row 3 with session 9 keeps NULL.
        if (version > 109) {
            sql("ALTER TABLE datatype ADD COLUMN client_id INTEGER; UPDATE datatype SET client_id "
                "= 4 WHERE session_num = 7");
        }
    }

    std::string sql(const std::string& text) const {
        return test::runSql(directory() / "w.db", text);
    }

    StorageErrorCode opened;
};

TEST_F(Migration, OldFilesGetTheColumnAndTheLocalFormOfMaps) {
    for (const int version : {109, 110, 111}) {
        makeFile(version);
        // Forgets the records of the previous round, so that the check below sees one message for
        // this version.
        test::remoteLog().set({});
        const auto datatypes = storage::getDatatypeStorage("w", "", opened);
        ASSERT_TRUE(datatypes) << version;
        // The counter's 2A stays as it is. Row 3 has no client, yet its map is converted like the
        // other.
        EXPECT_EQ(sql("PRAGMA user_version; SELECT client_id, hex(snapshot) FROM datatype"),
                  "112\n4|2A\n4|" + LOCAL_FORM + "\nNULL|" + LOCAL_FORM + "\n");
        int code = 0;
        EXPECT_EQ(test::contentOf(*datatypes->loadDatatype(4, "m", code)), "1=7");
        EXPECT_THAT(test::remoteLog().get().records,
                    ElementsAre(Pair(5, HasSubstr("Migration succeeded from " +
                                                  std::to_string(version) + " to 112"))));
    }
}

TEST_F(Migration, ANewerFileIsUsedAsFound) {
    makeFile(113);
    EXPECT_TRUE(storage::getDatatypeStorage("w", "", opened));
    // 113 is above the 112 that upgrades end at, so neither the version nor the map may be
    // rewritten.
    EXPECT_EQ(sql("PRAGMA user_version; SELECT hex(snapshot) FROM datatype WHERE id = 2"),
              "113\n" + SERVICE_FORM + "\n");
}

TEST_F(Migration, AFailureLeavesTheFileAsItWas) {
    const std::string everything = "PRAGMA user_version; SELECT *, hex(snapshot) FROM datatype";
    // The bad map is in row 3, behind a good one in row 2, so a conversion of row 2 may not
    // survive the failure either. The other two rounds have good maps and refuse a statement
    // instead.
    const std::pair<std::string, const char*> faults[] = {
        {"01C0", ""}, {SERVICE_FORM, "BEGIN"}, {SERVICE_FORM, "COMMIT"}};
    for (const auto& [lastMap, refused] : faults) {
        makeFile(109, lastMap);
        const auto before = sql(everything);
        refuse(refused);
        EXPECT_FALSE(storage::getDatatypeStorage("w", "", opened));
        refuse("");
        EXPECT_EQ(opened.getMireltoErrorCode(), StorageErrorCode::MIGRATION_FAILURE);
        EXPECT_EQ(sql(everything), before);
    }
    // The last round left a version 109 file with good maps, so with the refusal lifted the same
    // file can still be upgraded.
    EXPECT_TRUE(storage::getDatatypeStorage("w", "", opened));
}

}  // namespace
}  // namespace mirelto
