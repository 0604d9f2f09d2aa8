#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "datatype/datatype_helper.h"
#include "datatype/operation.h"
#include "storage/database_queue.h"

namespace mirelto {

/// The tables of datatypes and of their operations. A datatype's row holds a snapshot; the
/// operations with a later local clock than the row's are replayed on it at load.
///
/// `code` receives SQLite's result. A call that fails stores nothing and loads nothing. The worker
/// reads a datatype without taking its mutex, which the caller therefore holds.
class DatatypeStorage {
public:
    static constexpr char LOG_TAG[] = "DatatypeStorage";

    /// The steps of a migration that concern these tables, inside its transaction.
    [[nodiscard]] static bool migrate(Database& database);

    explicit DatatypeStorage(std::shared_ptr<DatabaseQueue> queue) : queue_(std::move(queue)) {}

    /// A failure shows in the calls that follow.
    void createTable();
    void dropTable(int& code);

    /// The new row id, or -1.
    std::int32_t insertDatatype(std::int32_t clientId, const Datatype& datatype, int& code);
    void updateDatatype(const Datatype& datatype, int& code);
    void updateDatatypeAndStoreOperation(const Datatype& datatype, const Operation& operation,
                                         int& code);
    void updateKey(std::int32_t id, const std::string& oldKey, const std::string& newKey,
                   ExtendedState state, int& code);
    /// Stores the row and replaces its operations.
    void updateSnapshot(const Datatype& datatype, const OperationList& operations, int& code);
    /// For a datatype that was made before its client had a number: gives the number and the owner
    /// to the row and to the operations that had none. Timestamps stay as they are.
    void updateClientNum(std::int32_t id, std::int32_t clientNum, const UUID& owner, int& code);
    void deleteDatatype(std::int32_t id, int& code);

    void insertOperation(std::int32_t id, const Operation& operation, int& code);
    void insertPushPull(std::int32_t id, std::int16_t epoch, const CheckPoint& checkPoint,
                        const OperationList& operations, int& code);

    /// Makes every write stored so far, in any table of the file, survive a power cut.
    void syncLog(int& code);

    /// Null, without a failure, when there is no such datatype. Both loads pass over, and leave in
    /// the file, the row of an array whose size no array may have.
    DatatypePtr loadDatatype(std::int32_t clientId, const std::string& key, int& code);
    std::list<DatatypePtr> loadAllDatatypes(std::int32_t clientId, int& code);
    ByteArray getSnapshot(std::int32_t id, int& code);
    OperationList getAllOperations(std::int32_t id, int& code);
    OperationList getOperationsAfterLamport(std::int32_t id, std::int64_t localLamport, int& code);
    OperationList getOperationsAfterSequenceNumber(std::int32_t id, std::int32_t clientNum,
                                                   std::int32_t sequenceNum, int& code);

private:
    static DatatypePtr convertResultSetToDatatypePtr(ResultSet& row, bool withSnapshot);
    static bool rewriteMaps(Database& database);

    std::shared_ptr<DatabaseQueue> queue_;
};

}  // namespace mirelto
