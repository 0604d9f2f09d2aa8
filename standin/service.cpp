#include "standin/service.h"

#include <algorithm>

#include "util/clock.h"

namespace mirelto::standin {

std::optional<ByteArray> Service::serve(const std::string& workspace, const std::string& credential,
                                        ByteArray frame) try {
    const auto message = Protocol::unpack(std::move(frame));
    std::lock_guard lock(mutex_);
    auto& space = workspaces_[workspace];
    if (const auto* create = message->as<ClientCreateRequest>()) {
        return createClient(space, users_[credential], *create);
    }
    auto* request = message->as<ClientPushPullRequest>();
    if (!request) return std::nullopt;

    const Asker asker{request->getClientNum(), space.clients.at(request->getClientNum()).user};
    BundleList answers;
    for (const auto& bundle : request->getOperationQueuePacks()) {
        answers.push_back(space.answer(bundle, asker, credential.empty()));
    }
    return ClientPushPullReply(asker.clientNum, request->getPushPullId(), std::move(answers))
        .pack();
} catch (...) {
    return std::nullopt;
}

ByteArray Service::createClient(Workspace& workspace, const UUID& user,
                                const ClientCreateRequest& request) {
    using Code = ClientCreateReply::Code;
    auto& clients = workspace.clients;
    auto client = std::find_if(clients.begin(), clients.end(), [&](const auto& known) {
        return known.second.uuid == request.getClientUuid();
    });
    if (client == clients.end()) {
        client = clients.emplace(++lastClientNum_, Registration{request.getClientUuid(), user, {}})
                     .first;
    }
    const auto code = client->second.user == user ? Code::OK : Code::OWNER_NOT_MATCHED;
    return ClientCreateReply(client->first, code, util::currentTimeInMillis(), user).pack();
}

void Service::subscribe(int connection, const std::string& workspace, std::int32_t clientNum,
                        const std::string& clientUuid, const PushSink& sink) {
    using Code = ClientActivateReply::Code;
    const auto activate = [&](Code code) { sink(ClientActivateReply(clientNum, code).pack()); };
    std::lock_guard lock(mutex_);
    auto& space = workspaces_[workspace];
    const auto client = space.clients.find(clientNum);
    if (client == space.clients.end()) return activate(Code::INVALID_CLIENT_UUID);
    if (client->second.uuid.toString() != clientUuid)
        return activate(Code::CLIENT_NUMBER_AND_UUID_DO_NOT_MATCH);

    activate(Code::OK);
    BundleList checkPoints;
    for (const auto& [uuid, datatype] : space.datatypes) {
        if (datatype.isAttached(clientNum)) checkPoints.push_back(datatype.announcement(clientNum));
    }
    sink(ServerPushOnly(clientNum, std::move(checkPoints)).pack());
    client->second.sinks.emplace(connection, sink);
}

void Service::unsubscribe(int connection) {
    std::lock_guard lock(mutex_);
    for (auto& [name, space] : workspaces_) {
        for (auto& [clientNum, client] : space.clients) client.sinks.erase(connection);
    }
}

void Service::forceSnapshots() {
    std::lock_guard lock(mutex_);
    for (auto& [name, space] : workspaces_) {
        for (auto& [uuid, datatype] : space.datatypes) datatype.forceSnapshots();
    }
}

void Service::advanceEpoch() {
    std::lock_guard lock(mutex_);
    for (auto& [name, space] : workspaces_) {
        for (auto& [uuid, datatype] : space.datatypes) {
            if (datatype.isDeleted()) continue;
            datatype.advanceEpoch();
            space.announce(datatype, MIN_SESSION);
        }
    }
}

DatatypePtr Service::getReplica(const std::string& workspace, const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto* datatype = workspaces_[workspace].find(key);
    return datatype ? datatype->getReplica() : nullptr;
}

std::vector<OperationPtr> Service::getLog(const std::string& workspace, const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto* datatype = workspaces_[workspace].find(key);
    return datatype ? datatype->getLog() : std::vector<OperationPtr>();
}

SharedDatatype* Service::Workspace::find(const std::string& key) {
    const auto found = latestByKey.find(key);
    return found == latestByKey.end() || found->second->isDeleted() ? nullptr : found->second;
}

OperationQueuePack Service::Workspace::answer(const OperationQueuePack& request, const Asker& asker,
                                              bool anonymous) {
    auto known = datatypes.find(request.getUuid());
    if (known == datatypes.end()) {
        auto* holder = find(request.getKey());
        if (holder && request.hasAttach()) return holder->attach(request, asker);
        if (!request.hasCreate()) return refusal(request, OperationError::UNKNOWN_DATATYPE);
        if (holder) return refusal(request, OperationError::KEY_IN_USE);
        if (anonymous) return refusal(request, OperationError::NO_PERMISSION_TO_CREATE);
        known = datatypes.try_emplace(request.getUuid(), request, asker.clientNum).first;
        latestByKey[request.getKey()] = &known->second;
    }
    auto& datatype = known->second;
    const auto lengthBefore = datatype.getLog().size();
    auto reply = datatype.exchange(request, asker);
    if (datatype.getLog().size() != lengthBefore) announce(datatype, asker.clientNum);
    return reply;
}

void Service::Workspace::announce(const SharedDatatype& datatype, std::int32_t author) {
    for (const auto& [clientNum, client] : clients) {
        if (clientNum == author || !datatype.isAttached(clientNum)) continue;
        for (const auto& [connection, sink] : client.sinks) {
            sink(ServerPushOnly(clientNum, {datatype.announcement(clientNum)}).pack());
        }
    }
}

}  // namespace mirelto::standin
