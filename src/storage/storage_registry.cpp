#include "storage/storage_registry.h"

#include <map>
#include <mutex>

#include "logging/logger.h"
#include "util/immortal.h"

namespace mirelto::storage {
namespace {

constexpr char TAG[] = "StorageManager";

struct Registry {
    std::mutex mutex;  // Held while a file is opened and migrated.
    std::map<std::string, std::weak_ptr<DatabaseQueue>> queues;

    std::shared_ptr<DatabaseQueue> find(const std::string& name) const {
        const auto found = queues.find(name);
        return found == queues.end() ? nullptr : found->second.lock();
    }
};

Registry& registry() { return util::immortal<Registry>(); }

std::shared_ptr<DatabaseQueue> getOrCreateDatabaseQueue(const std::string& name,
                                                        const std::string& password,
                                                        StorageErrorCode& code) {
    if (auto existing = registry().find(name)) {
        logger::trace(TAG, "Return existing DatabaseQueue '{}'", name);
        return existing;
    }
    auto queue = std::make_shared<DatabaseQueue>(sanitizeName(name));
    code = queue->open(password);
    if (code.getMireltoErrorCode() != StorageErrorCode::OK) return nullptr;
    if (queue->needMigration() && !queue->migrate()) {
        code.setMireltoErrorCode(StorageErrorCode::MIGRATION_FAILURE);
        return nullptr;
    }
    registry().queues[name] = queue;
    logger::trace(TAG, "Created DatabaseQueue '{}'", name);
    return queue;
}

template <typename Storage>
std::shared_ptr<Storage> getStorage(const std::string& name, const std::string& password,
                                    StorageErrorCode& code) {
    std::lock_guard lock(registry().mutex);
    auto queue = getOrCreateDatabaseQueue(name, password, code);
    if (!queue) return nullptr;
    auto storage = std::make_shared<Storage>(std::move(queue));
    storage->createTable();
    return storage;
}

}  // namespace

std::string sanitizeName(const std::string& name) {
    return name.find(".db") == std::string::npos ? name + ".db" : name;
}

std::shared_ptr<ClientStorage> getClientStorage(const std::string& name,
                                                const std::string& password,
                                                StorageErrorCode& code) {
    return getStorage<ClientStorage>(name, password, code);
}

std::shared_ptr<DatatypeStorage> getDatatypeStorage(const std::string& name,
                                                    const std::string& password,
                                                    StorageErrorCode& code) {
    return getStorage<DatatypeStorage>(name, password, code);
}

std::shared_ptr<ClientStorage> getMireltoStorage(const std::string& name, StorageErrorCode& code) {
    return getClientStorage(name, Config::getDatabasePassword(), code);
}

std::shared_ptr<DatatypeStorage> getDatatypeStorage(const std::string& name) {
    StorageErrorCode ignored;
    return getDatatypeStorage(name, Config::getDatabasePassword(), ignored);
}

std::shared_ptr<DatabaseQueue> getDatabaseQueue(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    return registry().find(name);
}

bool closeStorage(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    const auto queue = registry().find(name);
    return queue && queue->close() && registry().queues.erase(name) != 0;
}

}  // namespace mirelto::storage
