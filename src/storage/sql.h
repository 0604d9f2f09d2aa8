/*
 * Holds the SQL for creating, filling, reading and removing clients, datatypes and operations.
 * Rows are linked by plain numbers: operation.datatype_id is the id of a datatype, and
 * datatype.client_id the id of a client. No foreign key guards these links, so a parent's removal
 * needs separate statements for its children. Values are bound by position, which makes the order
 * of the question marks a contract with the calling code, while columns are often read by name, so
 * renaming one breaks its readers too.
 */
#pragma once

// The statements of the three tables. SQLite keeps a CREATE text in the file as it is written,
// blanks and all, so those texts are part of the file format.
namespace mirelto::sql {

// Clients

constexpr char CREATE_CLIENT_TABLE[] =
    "CREATE TABLE IF NOT EXISTS client("
    "id                 INTEGER     PRIMARY KEY,"
    "num                INTEGER     NOT NULL,"
    "uuid               BLOB        NOT NULL,"
    "name               TEXT        UNIQUE,"
    "owner              BLOB        NULL, "
    "creation_time      INTEGER     NOT NULL,"
    "last_access_time   INTEGER     NULL,"
    "state              INTEGER     NOT NULL)";
// The id is left out, and SQLite assigns it because the column is an INTEGER PRIMARY KEY. A name
// that is already taken fails on the UNIQUE constraint.
constexpr char INSERT_CLIENT[] =
    "INSERT INTO client(num, uuid, name, owner, creation_time, last_access_time, state) VALUES(? , "
    "? , ? , ? , ? , ?, ?)";
// Leaves uuid and name as they were inserted.
constexpr char UPDATE_CLIENT[] =
    "UPDATE client SET num = ?, owner = ?, creation_time = ?, last_access_time = ?, state = ? "
    "WHERE id = ?";
constexpr char LOAD_CLIENT[] = "SELECT * FROM client WHERE name = ?";
constexpr char GET_CLIENT_LIST[] = "SELECT name FROM client";
// Has to run before DELETE_DATATYPES_IN_CLIENT: it finds the operations through the datatype rows,
// and once those are gone it matches nothing.
constexpr char DELETE_OPERATIONS_IN_CLIENT[] =
    "DELETE FROM operation where datatype_id IN (SELECT id FROM datatype WHERE client_id = ?)";
constexpr char DELETE_DATATYPES_IN_CLIENT[] = "DELETE FROM datatype WHERE client_id = ?";
constexpr char DELETE_CLIENT[] = "DELETE FROM client WHERE id = ?";

// Datatypes

constexpr char CREATE_DATATYPE_TABLE[] =
    "\n            CREATE TABLE IF NOT EXISTS datatype (\n"
    "            id                         INTEGER     PRIMARY KEY,\n"
    "\t\t\tclient_id\t\t\t\t   INTEGER\t   NOT NULL,\n"
    "            session_num                INTEGER     NOT NULL,\n"
    "            key                        TEXT        NOT NULL,\n"
    "            uuid                       BLOB        NOT NULL,\n"
    "            type                       INTEGER     NOT NULL,\n"
    "            type_spec                  BLOB,\n"
    "            epoch                      INTEGER     NOT NULL,\n"
    "            lamport                    INTEGER     NOT NULL,\n"
    "            sequence_num               INTEGER     NOT NULL,\n"
    "            state                      INTEGER     NOT NULL,\n"
    "            check_point_lamport        INTEGER     NOT NULL,\n"
    "            check_point_sequence_num   INTEGER     NOT NULL,\n"
    "            snapshot                   BLOB        NOT NULL,\n"
    "\t\t\tacl                        BLOB        NOT NULL)\n            ";
// The index is not UNIQUE, so it does not stop two rows from having the same number and key.
constexpr char CREATE_INDEX_FOR_SESSION_NUM_AND_KEY[] =
    "CREATE INDEX IF NOT EXISTS idx_session_num_and_key ON datatype(session_num, key)";
// Takes fourteen values in the order of the columns. snapshot and acl are NOT NULL, and an empty
// byte array is bound as NULL, so an empty one makes the insert fail; type_spec may be empty.
constexpr char INSERT_DATATYPE[] =
    "\n\t\t\tINSERT INTO datatype(\n"
    "\t\t\t\tclient_id,\n"
    "                session_num,\n"
    "                key,\n"
    "                uuid,\n"
    "                type,\n"
    "                type_spec,\n"
    "                epoch,\n"
    "                lamport,\n"
    "                sequence_num,\n"
    "                state,\n"
    "                check_point_lamport,\n"
    "                check_point_sequence_num,\n"
    "                snapshot,\n"
    "                acl)\n"
    "                VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n\t\t";
// Leaves out client_id, session_num, key, type and type_spec. The number and the key have
// statements of their own below; the other three stay as inserted.
constexpr char UPDATE_DATATYPE[] =
    "\n            UPDATE datatype\n"
    "            SET uuid = ?, epoch = ?, lamport = ?, sequence_num = ?, state = ?, "
    "check_point_lamport = ?,\n"
    "                check_point_sequence_num = ?, snapshot = ?, acl = ?\n"
    "            WHERE id = ?\n\t\t";
// The old key in the condition guards against a stale rename: if the row went from a to b in the
// meantime, a request to turn a into c changes nothing.
constexpr char UPDATE_DATATYPE_KEY[] =
    "\n            UPDATE datatype\n"
    "            SET key = ?, state = ?\n"
    "            WHERE id = ? AND key = ?\n        ";
// Runs together with UPDATE_CHECKPOINT in one transaction when operations are stored by
// insertPushPull.
constexpr char UPDATE_EPOCH[] =
    "\n\t\t\tUPDATE datatype\n"
    "\t\t\tSET epoch = ?\n"
    "\t\t\tWHERE id = ?\n\t\t";
constexpr char UPDATE_CHECKPOINT[] =
    "\n            UPDATE datatype\n"
    "            SET check_point_lamport = ?,\n"
    "                check_point_sequence_num = ?\n"
    "            WHERE id = ?\n            ";
// The key is bound as a BLOB, just as INSERT_DATATYPE and UPDATE_DATATYPE_KEY store it. Binding it
// as TEXT in one of them alone would make this comparison miss the row.
constexpr char LOAD_DATATYPE[] = "SELECT * FROM datatype WHERE client_id = ? AND key = ?";
constexpr char LOAD_ALL_DATATYPES[] = "SELECT * FROM datatype WHERE client_id = ?";
constexpr char LOAD_SNAPSHOT[] = "SELECT snapshot FROM datatype WHERE id = ?";
constexpr char DELETE_DATATYPE[] = "DELETE from datatype WHERE id = ?";
constexpr char DROP_DATATYPE_TABLE[] = "DROP TABLE IF EXISTS datatype";

// Operations

constexpr char CREATE_OPERATION_TABLE[] =
    "\n\t\t\tCREATE TABLE IF NOT EXISTS operation (\n"
    "\t\t\t\tdatatype_id    INTEGER     NOT NULL,\n"
    "\t\t\t\tlocal_lamport  INTEGER     NOT NULL,\n"
    "\t\t\t\tepoch          INTEGER     NOT NULL,\n"
    "\t\t\t\tlamport        INTEGER     NOT NULL,\n"
    "\t\t\t\tsession_num    INTEGER     NOT NULL,\n"
    "\t\t\t\tsequence_num   INTEGER     NOT NULL,\n"
    "\t\t\t\ttype           INTEGER     NOT NULL,\n"
    "\t\t\t\tsnapshot       BLOB,\n"
    "\t\t\t\tPRIMARY KEY(datatype_id, local_lamport))\n\t\t";
// The pair of datatype_id and local_lamport is the primary key. A plain INSERT fails on a repeated
// pair and does not replace the stored row.
constexpr char INSERT_OPERATION[] =
    "\n            INSERT INTO operation(\n"
    "                datatype_id,\n"
    "                local_lamport,\n"
    "                epoch,\n"
    "                lamport,\n"
    "                session_num,\n"
    "                sequence_num,\n"
    "                type,\n"
    "                snapshot)\n"
    "            VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n        ";
// Serves both the removal of a datatype and the replacement of its operations when a new snapshot
// is stored.
constexpr char DELETE_OPERATIONS[] = "DELETE FROM operation WHERE datatype_id = ?";
// Gives the rows in no promised order; a caller that replays them in sequence needs one of the
// sorted queries below.
constexpr char GET_ALL_OPERATIONS[] = "SELECT snapshot FROM operation WHERE datatype_id = ?";
// The bound is exclusive: with 7 the first row has a local lamport of 8 or more. Sorting by it
// returns the operations in the order of the local clock.
constexpr char GET_OPERATIONS_AFTER_LAMPORT[] =
    "SELECT snapshot FROM operation WHERE datatype_id = ? AND local_lamport > ? ORDER BY "
    "local_lamport ASC";
// Restricts the rows to one session_num, because operations of different clients may share a
// sequence number.
constexpr char GET_OPERATIONS_AFTER_SEQUENCENUM[] =
    "SELECT snapshot FROM operation WHERE datatype_id = ? AND session_num = ? AND sequence_num > ? "
    "ORDER BY sequence_num ASC";
constexpr char DROP_OPERATION_TABLE[] = "DROP TABLE IF EXISTS operation";

// Giving a datatype its client's number

constexpr char LOAD_OWNERSHIP[] =
    "SELECT acl, check_point_lamport, check_point_sequence_num FROM datatype WHERE id = ?";
// Changes the number and the acl in one statement, so the row cannot have the one without the
// other.
constexpr char UPDATE_OWNERSHIP[] = "UPDATE datatype SET session_num = ?, acl = ? WHERE id = ?";
// Selects local_lamport beside the blob because UPDATE_SESSION_NUM needs it to find the same row
// again.
constexpr char GET_OPERATION_ROWS[] =
    "SELECT local_lamport, snapshot FROM operation WHERE datatype_id = ?";
// The condition names the whole primary key, so at most one row changes. The blob is replaced
// along with the column because the packed operation contains the number as well.
constexpr char UPDATE_SESSION_NUM[] =
    "UPDATE operation SET session_num = ?, snapshot = ? where datatype_id = ? AND local_lamport = "
    "?";

}  // namespace mirelto::sql
