/*
 * Plays the database for one datatype, holding a packed row and a table of packed operations in
 * memory. Writes go through `insert` and `writeRow`, which both refuse while `failWrites` is set,
 * and reading back unpacks fresh objects, as a restart would. Loading, rolling back and storing a
 * push-pull need a row to be present.
 */
#pragma once

#include <map>
#include <optional>

#include "datatype/datatype_factory.h"
#include "datatype/datatype_helper.h"

namespace mirelto::test {

/// Keeps one datatype as the database would: packed, and keyed by local clock. It can be told to
/// fail.
class MemoryHelper final : public DatatypeHelper {
public:
    UUID user{1, 1};
    bool anonymous = false;
    bool failWrites = false;
    bool failReads = false;
    int syncRequests = 0;
    int rollbacks = 0;
    // Empty until the first `writeRow`, and again after `discard`.
    std::optional<DatatypeRow> row;
    std::map<std::int64_t, ByteArray> operations;

    /// What a restart finds: the row, and the operations after its snapshot.
    std::pair<DatatypePtr, OperationList> load() const {
        OperationList later;
        for (const auto& [localLamport, bytes] : operations) {
            // The snapshot already has the operations up to the row's lamport. With the row at 5,
            // those from 6 on are returned.
            if (localLamport > row->operationId.getLamport()) {
                later.push_back(Operation::createOperation(bytes));
            }
        }
        return {DatatypeFactory::createDatatype(*row), later};
    }

    UUID getUserUuid() override { return user; }
    bool isAnonymous() const override { return anonymous; }
    void requireSync(const DatatypePtr&) override { ++syncRequests; }

    bool storeOperation(std::int32_t, const OperationPtr& operation) override {
        return insert(operations, {operation});
    }

    bool updateDatatype(const DatatypePtr& datatype) override {
        // A datatype in a complete state loses its row and operations instead of being saved.
        return datatype->isCompleteState() ? discard(datatype) : writeRow(datatype);
    }

    bool updateDatatypeAndStoreOperation(const DatatypePtr& datatype,
                                         const OperationPtr& operation) override {
        // `insert` goes first because it can also fail on a duplicate clock, and then the row
        // stays untouched. Once it succeeds, `writeRow` does too, so both change or neither.
        return insert(operations, {operation}) && writeRow(datatype);
    }

    bool updateSnapshot(const DatatypePtr& datatype, const OperationList& kept) override {
        // Starts from an empty table, so `kept` replaces all the stored operations.
        return insert({}, kept) && writeRow(datatype);
    }

    bool storePushPull(const DatatypePtr& datatype, const OperationList& applied) override {
        if (!insert(operations, applied)) return false;
        // The snapshot and its lamport stay as they were, so `load` still hands out the applied
        // operations that come after them.
        row->checkPoint = datatype->getImpl()->getCheckPoint();
        row->operationId.setEpoch(datatype->getImpl()->getEpoch());
        return true;
    }

    std::optional<OperationList> loadOperations(const DatatypePtr& datatype,
                                                std::int32_t sequenceNum) override {
        // A failed read, as opposed to an empty list, which means that nothing matched.
        if (failReads) return std::nullopt;
        OperationList own;
        for (const auto& [localLamport, bytes] : operations) {
            auto operation = Operation::createOperation(bytes);
            // Leaves out other clients' operations. The map's order makes the result ascend by
            // local clock.
            if (operation->getClientNum() == datatype->getImpl()->getClientNum() &&
                operation->getSequenceNum() > sequenceNum) {
                own.push_back(std::move(operation));
            }
        }
        return own;
    }

    bool rename(const DatatypePtr& datatype, const std::string&, const std::string&) override {
        return writeRow(datatype);
    }

    bool discard(const DatatypePtr&) override {
        // Empties the table, or fails before the row is touched.
        if (!insert({}, {})) return false;
        row.reset();
        return true;
    }

    bool rollback(const DatatypePtr& datatype) override {
        ++rollbacks;
        // Throws away what the datatype holds in memory in favour of the stored row and the
        // operations after it.
        const auto [stored, later] = load();
        datatype->getImpl()->rollBackTo(*stored->getImpl(), later);
        return true;
    }

private:
    /// The table becomes `table` plus `added`, unless two operations share a local clock.
    bool insert(std::map<std::int64_t, ByteArray> table, const OperationList& added) {
        if (failWrites) return false;
        for (const auto& operation : added) {
            // `table` is a copy, so giving up here leaves `operations` as it was. Adding clocks 5
            // and 4 to a table with 3 and 4 fails at 4, and 5 is not kept either.
            if (!table.emplace(operation->getLocalLamport(), operation->pack()).second)
                return false;
        }
        operations = std::move(table);
        return true;
    }

    bool writeRow(const DatatypePtr& datatype) {
        if (failWrites) return false;
        const auto& impl = *datatype->getImpl();
        // There is a single row, so its id is fixed at 1.
        row = {1,
               impl.getKey(),
               impl.getUuid(),
               impl.getTypeNum(),
               impl.getTypeInfo(),
               impl.getState(),
               impl.getOperationId(),
               impl.getCheckPoint(),
               impl.packSnapshot(),
               impl.getAcl().pack()};
        return true;
    }
};

}  // namespace mirelto::test
