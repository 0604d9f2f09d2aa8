#include "mirelto/client.h"

#include <fmt/format.h>

#include "client/client_impl.h"

namespace mirelto {

MireltoClient::MireltoClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_future<ClientResult> MireltoClient::open() { return impl_->open(); }
void MireltoClient::open(std::function<void(ClientResult)> callback) {
    impl_->open(std::move(callback));
}
void MireltoClient::close() { impl_->close(); }

bool MireltoClient::sync(std::function<void(SyncResult)> callback) {
    return impl_->sync(std::move(callback)).has_value();
}

SyncResult MireltoClient::syncAndWait() { return impl_->syncAndWait(); }
bool MireltoClient::hasUpdate() { return impl_->hasUpdate(); }
bool MireltoClient::setAutoSync(const AutoSyncOption& option) { return impl_->setAutoSync(option); }

bool MireltoClient::setWebSocketPushService(const WebSocketPushOption& option) {
    return impl_->setWebSocketPushService(option);
}

bool MireltoClient::setAuthentication(const std::shared_ptr<Authentication>& authentication) {
    return impl_->setAuthentication(authentication::narrow(authentication));
}

std::shared_ptr<Authentication> MireltoClient::getAuthentication() const {
    return impl_->getContext().authentication.get();
}

void MireltoClient::setErrorCallback(std::function<void(ClientResult)> callback) {
    impl_->setErrorCallback(std::move(callback));
}

std::shared_ptr<Datatype> MireltoClient::getDatatype(const std::string& key, int typeNum,
                                                     const TypeInfo& typeInfo,
                                                     Datatype::ErrorCode& code) {
    return impl_->getDatatypeManager().getDatatype(key, typeNum, typeInfo, code);
}

std::shared_ptr<DatatypeReplayer> MireltoClient::getDatatypeReplayer(const std::string& key,
                                                                     int typeNum,
                                                                     const TypeInfo& typeInfo) {
    return impl_->getDatatypeManager().getDatatypeReplayer(key, typeNum, typeInfo);
}

bool MireltoClient::contains(const std::shared_ptr<Datatype>& datatype) const {
    return datatype && impl_->getDatatypeManager().getDatatypeMap().find(datatype->getKey());
}

const std::string& MireltoClient::getName() const { return impl_->getContext().name; }
const std::string& MireltoClient::getWorkspaceKey() const {
    return impl_->getContext().workspaceKey;
}
ClientState MireltoClient::getState() const { return impl_->getContext().record.get().getState(); }

const char* MireltoClient::getStateAsString() const {
    return impl_->getContext().record.get().getStateAsString();
}

std::string MireltoClient::toString() const {
    return fmt::format(
        "Mirelto Client [\n\tName : {}, \n\tWorkspaceKey : {}, \n\tState : {},\n\t{}\n]", getName(),
        getWorkspaceKey(), getStateAsString(),
        impl_->getDatatypeManager().getDatatypeMap().toString("\t"));
}

}  // namespace mirelto
