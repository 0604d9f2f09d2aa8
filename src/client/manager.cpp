#include "mirelto/manager.h"

#include <map>
#include <mutex>
#include <vector>

#include "client/client_impl.h"
#include "logging/logger.h"
#include "storage/storage_registry.h"
#include "util/hash.h"
#include "util/immortal.h"
#include "util/process_exit.h"

namespace mirelto {
namespace {

using ClientPtr = std::shared_ptr<MireltoClient>;
using ErrorCode = MireltoManager::ErrorCode;

constexpr char TAG[] = "MireltoManager";

/// A client stays here until its `close` has finished, so that a name never has two writers.
struct Registry {
    struct Entry {
        ClientPtr client;
        const MireltoClient::Impl* impl;
    };

    std::recursive_mutex mutex;  // Held while a client is loaded, never while one is waited for.
    std::map<std::string, Entry> clients;
};

Registry& registry() { return util::immortal<Registry>(); }

void removeMireltoClient(const MireltoClient::Impl& closed) {
    ClientPtr removed;  // Released after the mutex.
    std::lock_guard lock(registry().mutex);
    auto& clients = registry().clients;
    if (const auto found = clients.find(closed.getContext().name);
        found != clients.end() && found->second.impl == &closed) {
        removed = std::move(found->second.client);
        clients.erase(found);
    }
    logger::debug(TAG, "Closed MireltoClient");
}

std::vector<ClientPtr> allClients() {
    std::lock_guard lock(registry().mutex);
    std::vector<ClientPtr> clients;
    for (const auto& [name, entry] : registry().clients) clients.push_back(entry.client);
    return clients;
}

void cleanUp() {
    for (const auto& client : allClients()) client->close();
}

ErrorCode checkArguments(const std::shared_ptr<Authentication>& authentication,
                         const std::string& workspaceKey, const std::string& clientName) {
    const auto refuse = [](const char* reason, ErrorCode code) {
        logger::warn(TAG, reason);
        return code;
    };
    if (!authentication)
        return refuse("Authentication is null", MireltoManager::NULL_AUTHENTICATION);
    if (workspaceKey.empty())
        return refuse("Workspace key is empty", MireltoManager::EMPTY_WORKSPACE);
    if (clientName.empty())
        return refuse("Client name is empty", MireltoManager::EMPTY_CLIENT_NAME);
    authentication::narrow(authentication)->setWorkspaceKey(workspaceKey);
    return MireltoManager::OK;
}

/// Null on a database error.
std::unique_ptr<Client> loadOrInsertRecord(ClientStorage& storage, const std::string& name) {
    int code = sql_code::OK;
    if (auto stored = storage.loadClient(name, code)) {
        logger::debug(TAG, "Found client '{}' on Disk", name);
        stored->setState(ClientState::OFFLINE);
        return stored;
    }
    if (hasDbError(code)) {
        logger::error(TAG, "Failed to load MireltoClient from Database. code : {}", code);
        return nullptr;
    }
    logger::debug(TAG, "Created new client '{}'", name);
    auto created = std::make_unique<Client>(ClientId(name), 0, 0, ClientState::OFFLINE);
    created->setId(storage.insertClient(*created, code));
    if (!hasDbError(code)) return created;
    logger::error(TAG, "Failed to insert MireltoClient into Database. code : {}", code);
    return nullptr;
}

/// The caller holds the registry's mutex.
ClientPtr loadAndRegister(const std::shared_ptr<Authentication>& authentication,
                          const std::string& workspaceKey, const std::string& clientName,
                          const std::string& databaseName, const std::string& password,
                          ErrorCode& code) {
    StorageErrorCode opened;
    auto clientStorage = storage::getClientStorage(databaseName, password, opened);
    const bool wrongPassword = opened.getMireltoErrorCode() == StorageErrorCode::INVALID_PASSWORD;
    code = wrongPassword ? MireltoManager::WRONG_PASSWORD : MireltoManager::DATABASE_ERROR;
    const auto record = clientStorage ? loadOrInsertRecord(*clientStorage, clientName) : nullptr;
    if (!record) return nullptr;

    auto datatypeStorage = storage::getDatatypeStorage(databaseName);  // Open, so it cannot fail.
    const auto impl = std::make_shared<MireltoClient::Impl>(
        std::make_shared<ClientContext>(workspaceKey, *record,
                                        authentication::narrow(authentication)),
        std::move(clientStorage), std::move(datatypeStorage), removeMireltoClient);
    if (!impl->getDatatypeManager().init()) {
        logger::error(TAG, "Unable to initialize MireltoClient '{}' due to Database error",
                      clientName);
        impl->close();
        return nullptr;
    }

    util::runAtExit<cleanUp>();
    auto client = std::make_shared<MireltoClient>(impl);
    registry().clients[clientName] = {client, impl.get()};
    code = MireltoManager::OK;
    return client;
}

std::shared_ptr<ClientStorage> workspaceStorage(const std::string& workspaceKey) {
    StorageErrorCode ignored;
    return workspaceKey.empty() ? nullptr : storage::getMireltoStorage(workspaceKey, ignored);
}

}  // namespace

ClientPtr MireltoManager::getClient(const std::string& clientName) {
    std::lock_guard lock(registry().mutex);
    const auto found = registry().clients.find(clientName);
    if (found == registry().clients.end()) return nullptr;
    logger::debug(TAG, "Found client '{}' in Memory", clientName);
    return found->second.client;
}

ClientPtr MireltoManager::getClient(const std::shared_ptr<Authentication>& authentication,
                                    const std::string& workspaceKey, const std::string& clientName,
                                    const std::string& password, ErrorCode& code) {
    std::lock_guard lock(registry().mutex);
    code = OK;
    if (auto known = getClient(clientName)) return known;
    code = checkArguments(authentication, workspaceKey, clientName);
    if (code != OK) return nullptr;
    return loadAndRegister(authentication, workspaceKey, clientName, util::hash(clientName),
                           password, code);
}

ClientPtr MireltoManager::getMirelto(const std::shared_ptr<Authentication>& authentication,
                                     const std::string& workspaceKey, const std::string& clientName,
                                     ErrorCode& code) {
    std::lock_guard lock(registry().mutex);
    code = checkArguments(authentication, workspaceKey, clientName);
    if (code != OK) return nullptr;
    if (auto known = getClient(clientName)) return known;
    return loadAndRegister(authentication, workspaceKey, clientName, workspaceKey,
                           Config::getDatabasePassword(), code);
}

bool MireltoManager::dropAllClients() {
    std::vector<ClientPtr> dropped;
    {
        std::lock_guard lock(registry().mutex);
        for (const auto& [name, entry] : registry().clients) {
            if (entry.client.use_count() == 1) continue;
            logger::error(TAG, "Dropping all clients has failed. becuase {} has reference count {}",
                          name, entry.client.use_count());
            return false;
        }
        dropped = allClients();
    }
    for (auto& client : dropped) std::exchange(client, nullptr)->close();
    logger::debug(TAG, "Successfully dropped all clients");
    logger::close();
    return true;
}

std::list<std::string> MireltoManager::getLocalMireltosInWorkspace(
    const std::string& workspaceKey) {
    std::lock_guard lock(registry().mutex);
    const auto clients = workspaceStorage(workspaceKey);
    return clients ? clients->getClientList() : std::list<std::string>();
}

bool MireltoManager::deleteLocalMirelto(const std::string& workspaceKey,
                                        const std::string& clientName) {
    std::lock_guard lock(registry().mutex);
    const auto clients =
        registry().clients.count(clientName) == 0 ? workspaceStorage(workspaceKey) : nullptr;
    if (!clients) return false;

    int code = sql_code::OK;
    const auto record = clients->loadClient(clientName, code);
    if (record) clients->deleteClient(record->getId(), code);
    if (hasDbError(code)) {
        Logger<MireltoClient::Impl>::error(
            "[{}] failed to delete MireltoClient due to Database error. code : {}", clientName,
            code);
    }
    return record && !hasDbError(code);
}

const char* toString(MireltoManager::ErrorCode code) {
    switch (code) {
        case MireltoManager::OK: return "OK";
        case MireltoManager::NULL_AUTHENTICATION: return "NULL_AUTHENTICATION";
        case MireltoManager::EMPTY_WORKSPACE: return "EMPTY_WORKSPACE";
        case MireltoManager::EMPTY_CLIENT_NAME: return "EMPTY_CLIENT_NAME";
        case MireltoManager::WRONG_PASSWORD: return "WRONG_PASSWORD";
        case MireltoManager::DATABASE_ERROR: return "DATABASE_ERROR";
    }
    return "UNKNOWN";
}

}  // namespace mirelto
