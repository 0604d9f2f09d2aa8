/*
 * Keeps a client's live datatypes registered by key and UUID, and in step with their rows in the
 * local database. `init` fills the registry from storage, getDatatype adds to it on demand, and
 * `close` empties it and drops the storage, after which getDatatype, syncLog and
 * handlePushPullReply refuse. The bundles of a reply are shared out among a few threads, while a
 * server push only picks out the datatypes that need a sync. Where both are needed, the manager's
 * mutex is taken before a datatype's own; the reverse order could deadlock.
 */
#include "client/datatype_manager.h"

#include <algorithm>
#include <atomic>

#include "client/datatype_replayer.h"
#include "datatype/datatype_factory.h"
#include "logging/logger.h"
#include "util/threads.h"

namespace mirelto {
namespace {

using Log = Logger<DatatypeManager>;

// Storing is serial, but the bundles that wait for it together are stored in one commit, and each
// commit costs the log a page or two however few rows it writes. More threads than these would
// only crowd the processor.
constexpr std::size_t MAX_APPLYING_THREADS = 8;

// Both must match: arrays of 10 and of 20 items share a type number but differ in their TypeInfo.
bool isOfType(const DatatypeImpl& impl, int typeNum, const TypeInfo& typeInfo) {
    return impl.getTypeNum() == typeNum && impl.getTypeInfo() == typeInfo;
}

}  // namespace

// Numbers the stored datatypes that lack a number, then deletes the completed ones and registers
// the rest. It cannot be part of the constructor, since shared_from_this needs an owner first.
bool DatatypeManager::init() {
    int code = sql_code::OK;
    auto datatypes = loadAll(code);

    // The process can die after storing the client's number and before passing it on.
    bool renumbered = false;
    for (const auto& datatype : datatypes) {
        if (!lacksClientNum(*datatype->getImpl())) continue;
        renumbered = storeClientId(*datatype->getImpl(), code);
        // The failure stays in `code`, which the test after the loop turns into a false result.
        if (!renumbered) break;
    }
    // Loaded afresh, because storeClientId changes the rows only and the objects read before still
    // have the old number.
    if (renumbered) datatypes = loadAll(code);
    if (hasDbError(code)) {
        Log::error("[{}] failed to load all datatypes. code : {}", client_->getNum(), code);
        return false;
    }

    for (const auto& datatype : datatypes) {
        auto& impl = *datatype->getImpl();
        Log::trace("[{}] {}({}) is being loaded...", client_->getNum(), impl.getKey(),
                   impl.getUuid());
        // A completed datatype is removed from the database and not registered, which leaves its
        // key free for a new one.
        if (datatype->isCompleteState()) {
            datatypeStorage_->deleteDatatype(impl.getId(), code);
            if (!hasDbError(code)) continue;
            Log::error("[{}] failed to delete {}({}) from local database", client_->getNum(),
                       impl.getKey(), impl.getUuid());
            return false;
        }
        if (datatypeMap_.insert(impl.getKey(), impl.getUuid(), datatype))
            impl.setHelper(shared_from_this());
    }
    return true;
}

/// With the operations after their snapshots replayed; none on a failure. It writes nothing.
std::list<DatatypePtr> DatatypeManager::loadAll(int& code) {
    auto datatypes = datatypeStorage_->loadAllDatatypes(client_->id, code);
    for (const auto& datatype : datatypes) {
        auto& impl = *datatype->getImpl();
        // The snapshot already contains the operations up to its Lamport time. With a snapshot at
        // 40 and operations 38 to 43 stored, 41 to 43 are replayed.
        const auto later =
            datatypeStorage_->getOperationsAfterLamport(impl.getId(), impl.getLamport(), code);
        // A failed replay counts as a database error, so it fails the whole load instead of
        // leaving out one datatype unnoticed.
        if (!hasDbError(code) && !util::runGuarded([&] { impl.restore(later); }))
            code = sql_code::ERROR;
        if (hasDbError(code)) return {};
    }
    return datatypes;
}

/// The key's stored datatype with the operations after its snapshot replayed, or null.
DatatypePtr DatatypeManager::loadStored(const std::string& key, int& code) {
    // Null has two meanings that the caller must tell apart by `code`: with no error there, the
    // key simply has no row.
    const auto datatype = datatypeStorage_->loadDatatype(client_->id, key, code);
    if (!datatype) return nullptr;
    auto& impl = *datatype->getImpl();
    const auto later =
        datatypeStorage_->getOperationsAfterLamport(impl.getId(), impl.getLamport(), code);
    if (!hasDbError(code) && !util::runGuarded([&] { impl.restore(later); }))
        code = sql_code::ERROR;
    return hasDbError(code) ? nullptr : datatype;
}

void DatatypeManager::close() {
    std::list<DatatypePtr>
        datatypes;  // Released after the mutex, with the host's callbacks in them.
    std::lock_guard lock(mutex_);
    datatypes = datatypeMap_.toList();
    for (const auto& datatype : datatypes) datatype->getImpl()->close();
    datatypeMap_.clear();
    // Null marks the manager as closed for the calls that come later.
    datatypeStorage_ = nullptr;
}

DatatypePtr DatatypeManager::getDatatype(const std::string& key, int typeNum,
                                         const TypeInfo& typeInfo, Datatype::ErrorCode& code) {
    const auto answer = [&](Datatype::ErrorCode result, const DatatypePtr& datatype = nullptr) {
        code = result;
        return datatype;
    };
    // First, as the kinds' own entry points check it.
    if (!hasValidSize(typeNum, typeInfo)) return answer(Datatype::INVALID_ARGUMENT);
    if (key.empty()) return answer(Datatype::INVALID_ARGUMENT);
    if (key.size() > MAX_KEY_LENGTH) return answer(Datatype::KEY_TOO_LONG);

    std::lock_guard lock(mutex_);
    if (!datatypeStorage_) return answer(Datatype::INVALID_ARGUMENT);
    // Each round ends in an answer or goes back to the lookup. A datatype just loaded from storage
    // is thus found as a registered one, and its type is checked in the same place.
    for (;;) {
        if (const auto known = datatypeMap_.find(key)) {
            return isOfType(*known->getImpl(), typeNum, typeInfo) ? answer(Datatype::OK, known)
                                                                  : answer(Datatype::TYPE_MISMATCH);
        }
        // One whose rollback failed left the registry, but its row stays the key's.
        int loaded = sql_code::OK;
        if (const auto stored = loadStored(key, loaded)) {
            if (datatypeMap_.insert(key, stored->getImpl()->getUuid(), stored))
                stored->getImpl()->setHelper(shared_from_this());
            continue;
        }
        if (hasDbError(loaded)) return answer(Datatype::DATABASE_ERROR);

        const auto created = DatatypeFactory::createDatatype(key, typeNum, typeInfo);
        auto& impl = *created->getImpl();
        // Inserting makes the datatype visible to lookups that run without the manager's mutex.
        // Its own mutex keeps those who take it waiting until the number, the row and the helper
        // are set.
        std::lock_guard unfinished(impl.getMutex());
        if (!datatypeMap_.insert(key, impl.getUuid(), created)) continue;  // A rename took the key.

        int stored = sql_code::OK;
        // Set before the insert, so that the row gets it too. It is still MIN_SESSION if the
        // client has not been opened, and updateClientId replaces it later.
        impl.updateClientNum(client_->getNum());
        impl.setId(datatypeStorage_->insertDatatype(client_->id, *created, stored));
        if (hasDbError(stored)) {
            // Without a row the datatype must not stay registered, or the next call would return
            // it as OK.
            datatypeMap_.erase(key);
            return answer(Datatype::DATABASE_ERROR);
        }
        impl.setHelper(shared_from_this());
        return answer(Datatype::OK, created);
    }
}

std::shared_ptr<DatatypeReplayer> DatatypeManager::getDatatypeReplayer(const std::string& key,
                                                                       int typeNum,
                                                                       const TypeInfo& typeInfo) {
    std::lock_guard lock(mutex_);
    const auto live = datatypeMap_.find(key);
    if (!live) return nullptr;
    std::lock_guard steady(live->getImpl()->getMutex());  // The three reads see one moment.

    int code = sql_code::OK;
    const auto failed = [&] {
        if (!hasDbError(code)) return false;
        Log::error(
            "[{}] failed to get DatatypeReplayer due to Database failure. code : {}. (Key : {}, "
            "Type : {}, TypeInfo : {})",
            client_->getNum(), code, key, typeNum, typeInfo);
        return true;
    };
    // The replayer works on this separate copy, so replaying leaves the live datatype unchanged.
    // The live one serves to show that the key is in use and to lend its mutex.
    const auto copy = datatypeStorage_->loadDatatype(client_->id, key, code);
    if (failed() || !copy) return nullptr;
    auto& impl = *copy->getImpl();
    if (!isOfType(impl, typeNum, typeInfo)) {
        Log::error(
            "[{}] User requested Datatype (Key : {}, Type : {}, TypeInfo : {}) but actually (Type "
            ": {}, Typenfo : {})",
            client_->getNum(), key, typeNum, typeInfo, impl.getTypeNum(), impl.getTypeInfo());
        return nullptr;
    }
    const auto all = datatypeStorage_->getAllOperations(impl.getId(), code);
    if (failed()) return nullptr;
    const auto later =
        datatypeStorage_->getOperationsAfterLamport(impl.getId(), impl.getLamport(), code);
    if (failed()) return nullptr;

    // A state missing from the row is derived from the history: if the first operation is a
    // create, the datatype began here, otherwise it was attaching.
    if (impl.getState() == ExtendedState::UNDEFINED) {
        const bool created = !all.empty() && all.front()->isCreate();
        impl.setState(created ? ExtendedState::LOCALLY_STORED : ExtendedState::ATTACHING);
    }
    // The second argument counts the operations already in the snapshot: with 10 stored and 3 of
    // them later, it is 7.
    return std::make_shared<DatatypeReplayerImpl>(copy, all.size() - later.size(), later);
}

bool DatatypeManager::updateClientId() {
    std::lock_guard lock(mutex_);
    for (const auto& datatype : datatypeMap_.toList()) {
        auto& impl = *datatype->getImpl();
        std::lock_guard noWriteBetween(impl.getMutex());
        if (!lacksClientNum(impl)) continue;
        // The row comes first and the object after it. If storing fails, the datatype still lacks
        // a number, so a repeated call takes it up again and skips those already done.
        if (int code = sql_code::OK; !storeClientId(impl, code)) return false;
        impl.updateClientNumAndOwner(client_->getNum(), client_->getOwner());
    }
    return true;
}

// As long as the client has no number itself, no datatype counts as lacking one.
bool DatatypeManager::lacksClientNum(const DatatypeImpl& impl) const {
    return impl.getClientNum() == MIN_SESSION && client_->getNum() != MIN_SESSION;
}

bool DatatypeManager::storeClientId(const DatatypeImpl& impl, int& code) {
    datatypeStorage_->updateClientNum(impl.getId(), client_->getNum(), client_->getOwner(), code);
    return !hasDbError(code);
}

bool DatatypeManager::syncLog() {
    std::shared_ptr<DatatypeStorage> storage;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps the storage alive if `close` runs meanwhile, and lets the log be synced
        // without holding up the manager's other calls.
        storage = datatypeStorage_;
    }
    if (!storage) return false;  // Closed, so no reply could be stored either.
    int code = sql_code::OK;
    storage->syncLog(code);
    return !hasDbError(code);
}

bool DatatypeManager::handlePushPullReply(ClientPushPullReply& reply) {
    std::vector<OperationQueuePack*> bundles;
    // These point into the reply, which must stay unchanged until all threads are done.
    for (auto& bundle : reply.getOperationQueuePacks()) bundles.push_back(&bundle);
    // Ahead of our mutex and the datatypes' ones, since the host's code may call us.
    const auto updates = prepareUpdates(bundles);

    std::lock_guard lock(mutex_);
    if (!datatypeStorage_) return false;
    Log::debug("[{}] Received PushPullReply #{}", client_->getNum(), reply.getPushPullId());

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> applied{0};
    const auto work = [&] {
        // Each increment gives an index to one thread only. A thread stops when it draws an index
        // past the end.
        for (std::size_t i = next++; i < bundles.size(); i = next++) {
            // An exception costs just its own bundle, which is then not counted, while the others
            // are still applied.
            util::runGuarded([&] { applied += applyBundle(*bundles[i], updates[i]); });
        }
    };
    // A request's thread is in no host callback here, so these guards do wait.
    std::vector<util::ThreadGuard> others;
    // The calling thread works too, so one fewer is started: none for 1 bundle, 2 for 3 bundles, 7
    // for 20.
    while (others.size() + 1 < std::min(bundles.size(), MAX_APPLYING_THREADS))
        others.emplace_back().reset(work);
    work();
    // Joins the threads before the count is read and before the locals they refer to go away.
    others.clear();
    // An empty reply is a success, since 0 equals 0. Otherwise a single failed bundle makes the
    // whole reply fail.
    return applied == bundles.size();
}

std::vector<DatatypeManager::BundleUpdate> DatatypeManager::prepareUpdates(
    const std::vector<OperationQueuePack*>& bundles) const {
    std::vector<BundleUpdate> updates;
    updates.reserve(bundles.size());
    for (const auto* bundle : bundles) {
        auto datatype = addresseeOf(*bundle);
        auto update =
            datatype ? datatype->getImpl()->prepareUpdate() : DatatypeImpl::PreparedUpdate();
        // Added even without a datatype, because applying pairs updates and bundles by index.
        updates.push_back({std::move(datatype), std::move(update)});
    }
    return updates;
}

DatatypePtr DatatypeManager::addresseeOf(const OperationQueuePack& bundle) const {
    auto datatype = datatypeMap_.find(bundle.getKey(), bundle.getUuid());
    // A late answer to a datatype that was renamed since is not for the key's next holder.
    const auto namedByUuid = datatypeMap_.find("", bundle.getUuid());
    // When the UUID alone leads to a different datatype, the bundle goes to neither. A UUID that
    // nobody is registered under leaves the first result as it is.
    if (namedByUuid && namedByUuid != datatype) datatype = nullptr;
    return datatype;
}

DatatypePtr DatatypeManager::findAddressee(const OperationQueuePack& bundle) const {
    auto datatype = addresseeOf(bundle);
    if (!datatype) {
        Log::debug("[{}] {}({}) does not exist in MireltoClient", client_->getNum(),
                   bundle.getKey(), bundle.getUuid());
    }
    return datatype;
}

bool DatatypeManager::applyBundle(OperationQueuePack& bundle, const BundleUpdate& prepared) {
    // Looked up again, since the registry may have changed after the updates were prepared without
    // the mutex.
    const auto datatype = findAddressee(bundle);
    // A bundle for a datatype that is gone counts as applied, so that it does not fail the rest of
    // the reply.
    if (!datatype) return true;
    // A datatype that took the key meanwhile gets no parameter made for another one.
    static const DatatypeImpl::PreparedUpdate none;
    const auto& update = datatype == prepared.datatype ? prepared.update : none;
    auto& impl = *datatype->getImpl();
    Log::debug("[{}] {} received {} ops.", client_->getNum(), impl.getKey(),
               bundle.getOperationQueue().size());

    // An attach brings the service's UUID. The map follows afterwards, when it is certain to stay.
    std::lock_guard lock(impl.getMutex());
    const auto before = impl.getUuid();
    if (bundle.hasAttach() && datatype->getState() == DatatypeState::ATTACHING &&
        before == bundle.getUuid()) {
        Log::warn("[{}] UUID of {}({}) has already been updated", client_->getNum(), impl.getKey(),
                  before);
    }
    const bool applied = impl.applyPushPullReply(bundle, update);
    // Checked whatever `applied` says, so the registry follows each change of UUID; otherwise
    // later bundles could not be found under the new one.
    if (impl.getUuid() != before && !datatypeMap_.updateUuid(before, impl.getUuid())) {
        Log::warn("[{}] failed to update UUID of {}({}) to {}", client_->getNum(), impl.getKey(),
                  before, impl.getUuid());
    }
    return applied;
}

// Without our mutex, which a long reply could hold: the event loop serves the whole process.
std::vector<DatatypePtr> DatatypeManager::handleServerPush(ServerPushOnly& push) {
    std::vector<DatatypePtr> behind;
    for (const auto& bundle : push.getOperationQueuePacks()) {
        auto datatype = findAddressee(bundle);
        // Only the UUID and the check point are handed on; the bundle's operations are not applied
        // here. A false answer leaves the datatype out of the list.
        if (!datatype ||
            !datatype->getImpl()->applyServerPushOnly(bundle.getUuid(), bundle.getCheckPoint()))
            continue;
        requireSync(datatype);
        Log::debug("[{}] {}({}) needs to sync. {}", client_->getNum(), datatype->getKey(),
                   bundle.getUuid(), bundle.getCheckPoint());
        // Moved last, since the log line above still reads it.
        behind.push_back(std::move(datatype));
    }
    return behind;
}

}  // namespace mirelto
