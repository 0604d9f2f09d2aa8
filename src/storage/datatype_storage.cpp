/*
 * Stores datatypes and their operations in SQLite and builds them again from their rows. The
 * public methods hand a lambda to the shared queue, which runs it against the database and returns
 * its result code; work that takes several dependent writes goes through a transaction, a lone
 * write or a read does not. Writes pack objects into blobs and bind them by position to the
 * statements in sql.h, while object loads unpack rows by column name. Helpers return the first
 * failing code at once, so that the transaction learns of it and later steps do not run.
 */
#include "storage/datatype_storage.h"

#include "datatype/datatype_factory.h"
#include "logging/logger.h"
#include "mirelto/array.h"
#include "storage/sql.h"

namespace mirelto {
namespace {

using Log = Logger<DatatypeStorage>;

// Writes the changeable columns of the row that has the datatype's id. The arguments follow the
// order of the question marks in UPDATE_DATATYPE, with the id last. The snapshot is passed in so
// that a caller can pack it once and also use its size. An id without a row changes nothing and is
// not reported as a failure.
int updateRow(Database& database, const DatatypeImpl& impl, const ByteArray& snapshot) {
    return database.executeUpdate(
        sql::UPDATE_DATATYPE, impl.getUuid().getBytes(), impl.getEpoch(), impl.getLamport(),
        impl.getSequenceNum(), static_cast<int>(impl.getState()), impl.getCheckPoint().getLamport(),
        impl.getCheckPoint().getSequenceNum(), snapshot, impl.getAcl().pack(), impl.getId());
}

// The row repeats clocks and numbers that the operation object carries, so that queries can filter
// and sort by them without unpacking the blob. A second operation with the same datatype id and
// local lamport breaks the primary key and fails.
int insertOne(Database& database, std::int32_t id, const Operation& operation) {
    return database.executeUpdate(sql::INSERT_OPERATION, id, operation.getLocalLamport(),
                                  operation.getEpoch(), operation.getLamport(),
                                  operation.getClientNum(), operation.getSequenceNum(),
                                  operation.getTypeNum(), operation.pack());
}

// Stops at the first failure and returns its code; rows inserted before it are undone only by a
// surrounding transaction, so call this inside one. An empty list counts as success.
int insertAll(Database& database, std::int32_t id, const OperationList& operations) {
    for (const auto& operation : operations) {
        if (const int code = insertOne(database, id, *operation); hasDbError(code)) return code;
    }
    return sql_code::DONE;
}

// Reads the blob by name, so a query used with this must select a column called snapshot.
OperationPtr convertResultSetToOperationPtr(ResultSet& row) {
    return Operation::createOperation(row.getBlob("snapshot"));
}

/// Every row of a query or, when one cannot be read or converted, none: never a short list.
template <typename Convert, typename... Values>
auto loadRows(DatabaseQueue& queue, int& code, Convert convert, const char* query,
              const Values&... values) {
    std::list<std::invoke_result_t<Convert, ResultSet&>> loaded;
    // The lambda may capture locals by reference because the queue hands back its result, and so
    // has finished with them, before this function goes on.
    code = queue.inDatabase([&](Database& database) {
        auto row = database.executeQuery(query, values...);
        while (row.next()) loaded.push_back(convert(row));
        return row.getErrorCode();
    });
    // A read that breaks off at the fourth row has already put three in the list; they are dropped
    // so that the caller does not take them for the whole.
    if (hasDbError(code)) loaded.clear();
    return loaded;
}

// Gives a client number to the operations of one datatype that still carry MIN_SESSION. It
// collects them first and updates afterwards, so the query has ended before its table changes. It
// has to run in the caller's transaction, since a failure midway leaves some operations with the
// new number and others without.
int renumberOperations(Database& database, std::int32_t id, std::int32_t clientNum,
                       const UUID& owner, std::int32_t lastSent) {
    OperationList unnumbered;
    auto row = database.executeQuery(sql::GET_OPERATION_ROWS, id);
    while (row.next()) {
        auto operation = convertResultSetToOperationPtr(row);
        // The number is taken from the unpacked operation. One that already has a client's number
        // stays as it is, so a second run finds nothing left to do.
        if (operation->getClientNum() != MIN_SESSION) continue;
        // The column value is half of the primary key, and the update below finds its row by it.
        operation->setLocalLamport(row.getLong("local_lamport"));
        unnumbered.push_back(std::move(operation));
    }

    int code = row.getErrorCode();
    for (const auto& operation : unnumbered) {
        if (hasDbError(code)) break;
        operation->setClientNum(clientNum);
        // Operations past the check point also get the owner. With lastSent 3, those numbered 2
        // and 3 receive just the client number, while 4 and 5 receive both.
        if (operation->getSequenceNum() > lastSent) operation->setOwner(owner);
        // The number is stored twice, in session_num and inside the packed blob, and both have to
        // change together: queries filter by the column, and loaded operations take theirs from
        // the blob.
        code = database.executeUpdate(sql::UPDATE_SESSION_NUM, clientNum, operation->pack(), id,
                                      operation->getLocalLamport());
    }
    return code;
}

}  // namespace

// Each statement has IF NOT EXISTS, so this can run on a file that has the tables already. The
// index comes after the table it is built on.
void DatatypeStorage::createTable() {
    static_cast<void>(queue_->inDatabase([](Database& database) {
        database.execute(sql::CREATE_DATATYPE_TABLE);
        database.execute(sql::CREATE_OPERATION_TABLE);
        return database.execute(sql::CREATE_INDEX_FOR_SESSION_NUM_AND_KEY);
    }));
}

void DatatypeStorage::dropTable(int& code) {
    code = queue_->inTransaction([](Database& database) {
        const int dropped = database.execute(sql::DROP_DATATYPE_TABLE);
        return hasDbError(dropped) ? dropped : database.execute(sql::DROP_OPERATION_TABLE);
    });
}

// The id is assigned by SQLite, since the insert names no id column. The passed datatype is const
// and does not learn its id here; the caller has to take it from the return value.
std::int32_t DatatypeStorage::insertDatatype(std::int32_t clientId, const Datatype& datatype,
                                             int& code) {
    const auto& impl = *datatype.getImpl();
    std::int32_t id = -1;
    code = queue_->inTransaction([&](Database& database) {
        const int inserted = database.executeUpdate(
            sql::INSERT_DATATYPE, clientId, impl.getClientNum(), impl.getKey(),
            impl.getUuid().getBytes(), impl.getTypeNum(), impl.getTypeInfo().pack(),
            impl.getEpoch(), impl.getLamport(), impl.getSequenceNum(),
            static_cast<int>(impl.getState()), impl.getCheckPoint().getLamport(),
            impl.getCheckPoint().getSequenceNum(), impl.packSnapshot(), impl.getAcl().pack());
        // This has to be asked in the same run on the queue, before another insert on the
        // connection replaces the value.
        if (!hasDbError(inserted)) id = database.getLastInsertRowId();
        return inserted;
    });
    // The transaction can still fail after the insert went through, and then the id that was read
    // belongs to no stored row.
    return hasDbError(code) ? -1 : id;
}

void DatatypeStorage::updateDatatype(const Datatype& datatype, int& code) {
    const auto& impl = *datatype.getImpl();
    code = queue_->inDatabase(
        [&](Database& database) { return updateRow(database, impl, impl.packSnapshot()); });
}

// The row and the operation go in together, so the file cannot hold the new state of the datatype
// without the operation stored with it, or the reverse.
void DatatypeStorage::updateDatatypeAndStoreOperation(const Datatype& datatype,
                                                      const Operation& operation, int& code) {
    const auto& impl = *datatype.getImpl();
    code = queue_->inTransaction([&](Database& database) {
        const int updated = updateRow(database, impl, impl.packSnapshot());
        return hasDbError(updated) ? updated : insertOne(database, impl.getId(), operation);
    });
}

// The row changes only if it still has oldKey. When the id or the old key does not match, nothing
// is written and code shows no failure.
void DatatypeStorage::updateKey(std::int32_t id, const std::string& oldKey,
                                const std::string& newKey, ExtendedState state, int& code) {
    code = queue_->inDatabase([&](Database& database) {
        return database.executeUpdate(sql::UPDATE_DATATYPE_KEY, newKey, static_cast<int>(state), id,
                                      oldKey);
    });
}

void DatatypeStorage::updateSnapshot(const Datatype& datatype, const OperationList& operations,
                                     int& code) {
    const auto& impl = *datatype.getImpl();
    code = queue_->inTransaction([&](Database& database) {
        const auto snapshot = impl.packSnapshot();
        // The old operations go first because the list may contain some of them again, and a
        // repeated local lamport would break the primary key. The snapshot was packed before this,
        // so packing does not fall between the writes.
        int last = database.executeUpdate(sql::DELETE_OPERATIONS, impl.getId());
        if (!hasDbError(last)) last = updateRow(database, impl, snapshot);
        if (hasDbError(last)) return last;
        Log::debug("[{}] Updated Snapshot. The size of snapshot is {}, OpId({})", impl.getKey(),
                   snapshot.size(), impl.getOperationId());
        return insertAll(database, impl.getId(), operations);
    });
}

void DatatypeStorage::updateClientNum(std::int32_t id, std::int32_t clientNum, const UUID& owner,
                                      int& code) {
    code = queue_->inTransaction([&](Database& database) {
        auto row = database.executeQuery(sql::LOAD_OWNERSHIP, id);
        // Without such a row there is nothing to number, and the code is that of a query that
        // ended normally; after a failed read it is the error.
        if (!row.next()) return row.getErrorCode();
        auto property = DatatypeProperty::create(row.getBlob("acl"));
        const CheckPoint synchronized(row.getLong("check_point_lamport"),
                                      row.getInt("check_point_sequence_num"));
        // Everything needed has been copied out by now. Closing resets the query before the same
        // row is updated, and the cursor must not be used after it.
        row.close();

        // An owner that the service has named is not ours to replace.
        if (synchronized.getLamport() == 0 || property.getOwner() == UUID::getEmptyUuid()) {
            property.setOwner(owner);
        }
        const int updated =
            database.executeUpdate(sql::UPDATE_OWNERSHIP, clientNum, property.pack(), id);
        if (hasDbError(updated)) return updated;
        // The operations are renumbered even where the owner in the row was kept. The sequence
        // number of the check point separates those that get the owner from those that get the
        // number alone.
        return renumberOperations(database, id, clientNum, owner, synchronized.getSequenceNum());
    });
}

// The tables declare no foreign key, so the operations have to be deleted by a statement of their
// own; otherwise they would stay behind under an id without a datatype.
void DatatypeStorage::deleteDatatype(std::int32_t id, int& code) {
    code = queue_->inTransaction([&](Database& database) {
        const int deleted = database.executeUpdate(sql::DELETE_DATATYPE, id);
        return hasDbError(deleted) ? deleted : database.executeUpdate(sql::DELETE_OPERATIONS, id);
    });
}

void DatatypeStorage::syncLog(int& code) {
    code = queue_->inDatabase([](Database& database) { return database.syncLog(); });
}

void DatatypeStorage::insertOperation(std::int32_t id, const Operation& operation, int& code) {
    code =
        queue_->inDatabase([&](Database& database) { return insertOne(database, id, operation); });
}

// Operations, epoch and check point are stored as one unit: a check point kept without its
// operations would claim progress that the file cannot show. One operation that is already stored
// makes the whole call fail.
void DatatypeStorage::insertPushPull(std::int32_t id, std::int16_t epoch,
                                     const CheckPoint& checkPoint, const OperationList& operations,
                                     int& code) {
    code = queue_->inTransaction([&](Database& database) {
        int last = insertAll(database, id, operations);
        if (!hasDbError(last)) last = database.executeUpdate(sql::UPDATE_EPOCH, epoch, id);
        if (hasDbError(last)) return last;
        return database.executeUpdate(sql::UPDATE_CHECKPOINT, checkPoint.getLamport(),
                                      checkPoint.getSequenceNum(), id);
    });
}

DatatypePtr DatatypeStorage::loadDatatype(std::int32_t clientId, const std::string& key,
                                          int& code) {
    DatatypePtr datatype;
    code = queue_->inDatabase([&](Database& database) {
        auto row = database.executeQuery(sql::LOAD_DATATYPE, clientId, key);
        // A row that converts to null is passed over and the next one tried; the first usable row
        // ends the loop. The query has no ORDER BY, so among several usable rows with one key
        // SQLite decides which comes first.
        while (!datatype && row.next())
            datatype = convertResultSetToDatatypePtr(row, /*withSnapshot=*/true);
        return row.getErrorCode();
    });
    return datatype;
}

std::list<DatatypePtr> DatatypeStorage::loadAllDatatypes(std::int32_t clientId, int& code) {
    const auto convert = [](ResultSet& row) {
        return convertResultSetToDatatypePtr(row, /*withSnapshot=*/true);
    };
    auto datatypes = loadRows(*queue_, code, convert, sql::LOAD_ALL_DATATYPES, clientId);
    // Rows that were passed over stand in the list as null and are taken out here, so callers need
    // not check the entries.
    datatypes.remove(nullptr);
    if (hasDbError(code)) Log::error("Failed to load all datatypes from Database. code : {}", code);
    return datatypes;
}

// A missing row, a stored NULL and a failed read all give an empty array; code sets the failure
// apart, but not the first two from each other.
ByteArray DatatypeStorage::getSnapshot(std::int32_t id, int& code) {
    auto rows = loadRows(
        *queue_, code, [](ResultSet& row) { return row.getBlob(0); }, sql::LOAD_SNAPSHOT, id);
    return rows.empty() ? ByteArray() : std::move(rows.front());
}

// The query has no ORDER BY, so the order of the list is not fixed, unlike in the two methods
// below.
OperationList DatatypeStorage::getAllOperations(std::int32_t id, int& code) {
    return loadRows(*queue_, code, convertResultSetToOperationPtr, sql::GET_ALL_OPERATIONS, id);
}

OperationList DatatypeStorage::getOperationsAfterLamport(std::int32_t id, std::int64_t localLamport,
                                                         int& code) {
    return loadRows(*queue_, code, convertResultSetToOperationPtr,
                    sql::GET_OPERATIONS_AFTER_LAMPORT, id, localLamport);
}

// Sequence numbers are compared within the operations of one client number, so operations stored
// under another number are left out. The bound is exclusive: after 4 the list starts at 5 or
// later.
OperationList DatatypeStorage::getOperationsAfterSequenceNumber(std::int32_t id,
                                                                std::int32_t clientNum,
                                                                std::int32_t sequenceNum,
                                                                int& code) {
    return loadRows(*queue_, code, convertResultSetToOperationPtr,
                    sql::GET_OPERATIONS_AFTER_SEQUENCENUM, id, clientNum, sequenceNum);
}

// Without the snapshot the datatype is built from an empty array; the migration uses this for
// bytes that it has to read in another form. Columns are found by name, so the query must select
// each one used here.
DatatypePtr DatatypeStorage::convertResultSetToDatatypePtr(ResultSet& row, bool withSnapshot) {
    const auto typeNum = static_cast<std::int8_t>(row.getInt("type"));
    auto typeInfo = TypeInfo::createTypeInfo(row.getBlob("type_spec"));
    // The size is checked before the factory is called, so no array is built from a size outside
    // the range. The row is only skipped, not changed.
    if (!hasValidSize(typeNum, typeInfo)) {
        Log::error("Passed over datatype {} (id {}): an array has 1 to {} slots",
                   row.getString("key"), row.getInt("id"), MAX_ARRAY_SIZE);
        return nullptr;
    }
    return DatatypeFactory::createDatatype({
        row.getInt("id"),
        row.getString("key"),
        row.getUuid("uuid"),
        typeNum,
        std::move(typeInfo),
        static_cast<ExtendedState>(row.getInt("state")),
        OperationId(static_cast<std::int16_t>(row.getInt("epoch")), row.getLong("lamport"),
                    row.getInt("session_num"), row.getInt("sequence_num")),
        CheckPoint(row.getLong("check_point_lamport"), row.getInt("check_point_sequence_num")),
        withSnapshot ? row.getBlob("snapshot") : ByteArray(),
        row.getBlob("acl"),
    });
}

}  // namespace mirelto
