#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "authentication/base_authentication.h"
#include "core/client_record.h"
#include "util/atomic.h"

namespace mirelto {

/// Who a client is, shared by all its parts and their threads, any of which may outlive it.
struct ClientContext {
    ClientContext(std::string workspace, Client client, authentication::AuthenticationPtr user)
        : workspaceKey(std::move(workspace)),
          name(client.getName()),
          id(client.getId()),
          record(std::move(client)),
          authentication(std::move(user)) {}

    std::int32_t getNum() { return record.with(std::mem_fn(&Client::getNum)); }
    UUID getOwner() { return record.with(std::mem_fn(&Client::getOwner)); }
    bool isOnline() { return record.with(std::mem_fn(&Client::getState)) == ClientState::ONLINE; }

    const std::string workspaceKey;
    const std::string name;
    const std::int32_t id;  // The row in the database.
    util::Atomic<Client> record;
    util::Atomic<authentication::AuthenticationPtr> authentication;
};

}  // namespace mirelto
