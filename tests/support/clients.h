#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/describe.h"
#include "support/kinds.h"
#include "support/local_service.h"
#include "support/sql_faults.h"
#include "util/hash.h"

namespace mirelto::test {

using ClientPtr = std::shared_ptr<MireltoClient>;

/// Throws, for the steps that only set a test up.
inline void require(bool succeeded, const std::string& step) {
    if (!succeeded) throw std::runtime_error("Failed to " + step);
}

/// Real clients of the workspace "w", each with its own file, against a stand-in service.
class Clients : public LocalService, public SqlFaults {
public:
    ~Clients() {
        for (const auto& [name, client] : clients_) client->close();
    }

    static std::shared_ptr<Authentication> user(
        const std::string& token, Authentication::FailureCallback onFailure = [](auto) {}) {
        return Authentication::createOmrelOAuth(token, std::move(onFailure));
    }

    /// Not opened yet; the user is named like the client.
    ClientPtr obtain(const std::string& name) {
        auto code = MireltoManager::OK;
        auto client = MireltoManager::getClient(user(name), "w", name, password, code);
        require(client != nullptr, "obtain " + name + ": " + toString(code));
        return clients_[name] = client;
    }

    ClientPtr open(const std::string& name) {
        auto client = obtain(name);
        require(client->openAndWait() == ClientResult::OK, "open " + name);
        return client;
    }

    /// Closes the client and opens its successor from the file.
    ClientPtr restart(const std::string& name) {
        clients_.at(name)->close();
        return open(name);
    }

    /// Leaves the client to the test and the registry.
    void forget(const std::string& name) { clients_.erase(name); }

    static DatatypePtr datatype(const ClientPtr& client, const Kind& kind) {
        auto code = Datatype::OK;
        auto obtained = client->getDatatype(kind.name, kind.typeNum, kind.typeInfo, code);
        require(obtained != nullptr, "obtain a datatype");
        return obtained;
    }

    static std::shared_ptr<IntCounter> counter(const ClientPtr& client,
                                               const std::string& key = "c") {
        auto code = Datatype::OK;
        auto obtained = IntCounter::getInstance(client, key, code);
        require(obtained != nullptr, "obtain a counter");
        return obtained;
    }

    /// Attached to, or created in, the service.
    static std::shared_ptr<IntCounter> sharedCounter(const ClientPtr& client,
                                                     const std::string& key = "c") {
        auto obtained = counter(client, key);
        obtained->attachOrCreate(Permission::READ_WRITE);
        require(client->syncAndWait() == SyncResult::OK && obtained->isWorking(),
                "share a counter");
        return obtained;
    }

    /// Synchronizes as after a push about `wanted`.
    SyncResult pull(const ClientPtr& client, const DatatypePtr& wanted) {
        announce(*wanted);
        return client->syncAndWait();
    }

    /// Tells a datatype what a push would, without a channel's timing.
    void announce(const Datatype& behind) {
        const auto replica = server.getService().getReplica("w", behind.getKey());
        if (!replica) return;
        const auto length = server.getService().getLog("w", behind.getKey()).size();
        behind.getImpl()->applyServerPushOnly(replica->getImpl()->getUuid(),
                                              {static_cast<std::int64_t>(length), MIN_SEQUENCE});
    }

    /// What the service has under the key.
    std::string served(const std::string& key = "c") {
        const auto replica = server.getService().getReplica("w", key);
        return replica ? contentOf(*replica) : "(none)";
    }

    std::filesystem::path fileOf(const std::string& name) const {
        return directory() / (util::hash(name) + ".db");
    }
    std::string sql(const std::string& name, const std::string& text) const {
        return runSql(fileOf(name), text, password);
    }

    std::string password;

private:
    std::map<std::string, ClientPtr> clients_;
};

}  // namespace mirelto::test
