#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/client_context.h"
#include "client/datatype_map.h"
#include "datatype/datatype_helper.h"
#include "datatype/datatype_impl.h"
#include "mirelto/replayer.h"
#include "protocol/messages.h"
#include "storage/datatype_storage.h"

namespace mirelto {

/// One client's datatypes, and their way to storage and synchronization. It and its datatypes own
/// each other until `close`.
class DatatypeManager final : public DatatypeHelper,
                              public std::enable_shared_from_this<DatatypeManager> {
public:
    static constexpr char LOG_TAG[] = "DatatypeManager";
    static constexpr std::size_t MAX_KEY_LENGTH = 255;

    DatatypeManager(std::shared_ptr<DatatypeStorage> storage, std::shared_ptr<ClientContext> client)
        : client_(std::move(client)), datatypeStorage_(std::move(storage)) {}

    /// Loads every stored datatype, or fails.
    [[nodiscard]] bool init();
    /// Makes every datatype memory-only and lets go of the database.
    void close();

    const DatatypeMap& getDatatypeMap() const { return datatypeMap_; }
    DatatypePtr getDatatype(const std::string& key, int typeNum, const TypeInfo& typeInfo,
                            Datatype::ErrorCode& code);
    std::shared_ptr<DatatypeReplayer> getDatatypeReplayer(const std::string& key, int typeNum,
                                                          const TypeInfo& typeInfo);

    /// Gives the client's number and owner to the datatypes that were obtained before it had them.
    [[nodiscard]] bool updateClientId();
    /// `listener` hears of each datatype that needs a synchronization, and must not block.
    void setSyncListener(std::function<void()> listener) { syncListener_.set(std::move(listener)); }

    /// Makes every stored write survive a power cut. What leaves the machine must not be lost,
    /// or the client would give its numbers again to other writes, which the service drops.
    [[nodiscard]] bool syncLog();
    /// Whether every bundle was applied; one that fails does not stop the others.
    [[nodiscard]] bool handlePushPullReply(ClientPushPullReply& reply);
    /// The datatypes that the service is ahead of.
    std::vector<DatatypePtr> handleServerPush(ServerPushOnly& push);

private:
    // DatatypeHelper (datatype_manager_helper.cpp). These run under a datatype's mutex, so they
    // never take ours.
    UUID getUserUuid() override { return client_->getOwner(); }
    bool isAnonymous() const override { return client_->authentication.get()->isAnonymous(); }
    void requireSync(const DatatypePtr& datatype) override;
    bool storeOperation(std::int32_t datatypeId, const OperationPtr& operation) override;
    bool updateDatatype(const DatatypePtr& datatype) override;
    bool updateDatatypeAndStoreOperation(const DatatypePtr& datatype,
                                         const OperationPtr& operation) override;
    bool updateSnapshot(const DatatypePtr& datatype, const OperationList& kept) override;
    bool storePushPull(const DatatypePtr& datatype, const OperationList& applied) override;
    std::optional<OperationList> loadOperations(const DatatypePtr& datatype,
                                                std::int32_t sequenceNum) override;
    bool rename(const DatatypePtr& datatype, const std::string& oldKey,
                const std::string& newKey) override;
    bool discard(const DatatypePtr& datatype) override;
    bool rollback(const DatatypePtr& datatype) override;

    std::list<DatatypePtr> loadAll(int& code);
    DatatypePtr loadStored(const std::string& key, int& code);
    bool lacksClientNum(const DatatypeImpl& impl) const;
    bool storeClientId(const DatatypeImpl& impl, int& code);
    /// What the update callback of a bundle's datatype made for it.
    struct BundleUpdate {
        DatatypePtr datatype;
        DatatypeImpl::PreparedUpdate update;
    };
    std::vector<BundleUpdate> prepareUpdates(const std::vector<OperationQueuePack*>& bundles) const;
    DatatypePtr addresseeOf(const OperationQueuePack& bundle) const;
    DatatypePtr findAddressee(const OperationQueuePack& bundle) const;
    bool applyBundle(OperationQueuePack& bundle, const BundleUpdate& prepared);

    const std::shared_ptr<ClientContext> client_;
    DatatypeMap datatypeMap_;
    util::Atomic<std::function<void()>> syncListener_;

    std::mutex mutex_;  // Keeps creation, renumbering, replies and closing apart.
    // Null once closed. A datatype uses it without the mutex, but only until `close` cuts it off.
    std::shared_ptr<DatatypeStorage> datatypeStorage_;
};

}  // namespace mirelto
