// What a datatype asks of its client.

#include "client/datatype_manager.h"
#include "datatype/datatype_impl.h"
#include "logging/logger.h"
#include "util/threads.h"

namespace mirelto {

using Log = Logger<DatatypeManager>;

void DatatypeManager::requireSync(const DatatypePtr&) {
    if (const auto listener = syncListener_.get()) listener();
}

bool DatatypeManager::storeOperation(std::int32_t datatypeId, const OperationPtr& operation) {
    int code = sql_code::OK;
    datatypeStorage_->insertOperation(datatypeId, *operation, code);
    return !hasDbError(code);
}

bool DatatypeManager::updateDatatype(const DatatypePtr& datatype) {
    if (datatype->isCompleteState()) return discard(datatype);
    int code = sql_code::OK;
    datatypeStorage_->updateDatatype(*datatype, code);
    return !hasDbError(code);
}

bool DatatypeManager::updateDatatypeAndStoreOperation(const DatatypePtr& datatype,
                                                      const OperationPtr& operation) {
    int code = sql_code::OK;
    datatypeStorage_->updateDatatypeAndStoreOperation(*datatype, *operation, code);
    return !hasDbError(code);
}

bool DatatypeManager::updateSnapshot(const DatatypePtr& datatype, const OperationList& kept) {
    int code = sql_code::OK;
    datatypeStorage_->updateSnapshot(*datatype, kept, code);
    return !hasDbError(code);
}

bool DatatypeManager::storePushPull(const DatatypePtr& datatype, const OperationList& applied) {
    const auto& impl = *datatype->getImpl();
    int code = sql_code::OK;
    datatypeStorage_->insertPushPull(impl.getId(), impl.getEpoch(), impl.getCheckPoint(), applied,
                                     code);
    return !hasDbError(code);
}

std::optional<OperationList> DatatypeManager::loadOperations(const DatatypePtr& datatype,
                                                             std::int32_t sequenceNum) {
    const auto& impl = *datatype->getImpl();
    int code = sql_code::OK;
    auto operations = datatypeStorage_->getOperationsAfterSequenceNumber(
        impl.getId(), impl.getClientNum(), sequenceNum, code);
    if (hasDbError(code)) return std::nullopt;
    return operations;
}

bool DatatypeManager::rename(const DatatypePtr& datatype, const std::string& oldKey,
                             const std::string& newKey) {
    const auto& impl = *datatype->getImpl();
    if (datatypeMap_.find(oldKey) != datatype) {
        Log::warn("[{}] {} can't be renamed because it does not exist", client_->getNum(), oldKey);
        return false;
    }
    // It holds both keys until the row is settled, so that no second row can take either.
    if (newKey.size() > MAX_KEY_LENGTH || !datatypeMap_.insert(newKey, impl.getUuid(), datatype)) {
        Log::warn("[{}] {} can't be renamed because the new key is too long or in use",
                  client_->getNum(), oldKey);
        return false;
    }
    int code = sql_code::OK;
    datatypeStorage_->updateKey(impl.getId(), oldKey, newKey, impl.getState(), code);
    if (hasDbError(code)) {
        datatypeMap_.erase(newKey, oldKey);
        return false;
    }
    datatypeMap_.erase(oldKey, newKey);
    requireSync(datatype);
    return true;
}

bool DatatypeManager::discard(const DatatypePtr& datatype) {
    const auto& impl = *datatype->getImpl();
    int code = sql_code::OK;
    datatypeStorage_->deleteDatatype(impl.getId(), code);
    if (hasDbError(code)) {
        Log::error("[{}] failed to delete Datatype {}({}) from local database", client_->getNum(),
                   impl.getKey(), impl.getUuid());
        return false;
    }
    // Only now, or the key could be obtained again and get a second row.
    if (!datatypeMap_.erase(impl.getKey())) {
        Log::error("[{}] does not have element {}({})", client_->getNum(), impl.getKey(),
                   impl.getUuid());
    }
    return true;
}

bool DatatypeManager::rollback(const DatatypePtr& datatype) {
    auto& impl = *datatype->getImpl();
    int code = sql_code::OK;
    const auto giveUp = [&](const char* reason) {
        Log::critical("[{}] {}. code : {}, (Id : {}, Key :{}, UUID : {})", client_->getNum(),
                      reason, code, impl.getId(), impl.getKey(), impl.getUuid());
        // The key's next caller is given what the database holds, once it reads again.
        if (datatypeMap_.find(impl.getKey()) == datatype) datatypeMap_.erase(impl.getKey());
        impl.abandon();
        return false;
    };
    const auto copy = datatypeStorage_->loadDatatype(client_->id, impl.getKey(), code);
    if (!copy) return giveUp("Failed to rollback datatype. Datatype from Database is null");

    const auto& stored = *copy->getImpl();
    const auto later =
        datatypeStorage_->getOperationsAfterLamport(stored.getId(), stored.getLamport(), code);
    if (hasDbError(code) || !util::runGuarded([&] { impl.rollBackTo(stored, later); })) {
        return giveUp("An exception occured while doing rollback datatype from Database");
    }
    return true;
}

}  // namespace mirelto
