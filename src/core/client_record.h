/*
 * Holds a client's identity and the table row built around it. A `Client` owns its `ClientId` and
 * forwards identity reads and writes to it, so the number, the owner and the row id are stored
 * once. The row adds two times and a state, of which the state alone has a setter.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/clocks.h"
#include "core/uuid.h"
#include "mirelto/client_state.h"

namespace mirelto {

/// Who a local client is. The service supplies the number and the owner at the first open, and
/// the database the row id.
class ClientId {
public:
    // A new client gets a fresh random identifier from `UUID()`. Besides the name, the rest are
    // placeholders until the setters replace them: `MIN_SESSION` for the number, the empty UUID
    // for the owner and -1 for the row id.
    explicit ClientId(std::string clientName)
        : ClientId(UUID(), MIN_SESSION, std::move(clientName), UUID::getEmptyUuid(), -1) {}
    // Takes an identity whose parts are already known, and generates nothing.
    ClientId(const UUID& uuid, std::int32_t clientNum, std::string clientName, const UUID& owner,
             std::int32_t id)
        : uuid_(uuid),
          owner_(owner),
          clientNum_(clientNum),
          clientName_(std::move(clientName)),
          id_(id) {}

    const UUID& getUuid() const { return uuid_; }
    const std::string& getClientName() const { return clientName_; }
    const UUID& getOwner() const { return owner_; }
    void setOwner(const UUID& owner) { owner_ = owner; }
    std::int32_t getClientNum() const { return clientNum_; }
    void setClientNum(std::int32_t clientNum) { clientNum_ = clientNum; }
    std::int32_t getId() const { return id_; }
    void setId(std::int32_t id) { id_ = id; }

private:
    // Neither this nor the name has a setter, so both stay as constructed unless the whole object
    // is assigned.
    UUID uuid_;
    UUID owner_;
    std::int32_t clientNum_;
    std::string clientName_;
    std::int32_t id_;
};

/// One row of the client table.
class Client {
public:
    Client(ClientId clientId, std::int64_t creationTime, std::int64_t lastAccessTime,
           ClientState state)
        : clientId_(std::move(clientId)),
          creationTime_(creationTime),
          lastAccessTime_(lastAccessTime),
          state_(state) {}

    const ClientId& getClientId() const { return clientId_; }
    const UUID& getUuid() const { return clientId_.getUuid(); }
    const std::string& getName() const { return clientId_.getClientName(); }
    const UUID& getOwner() const { return clientId_.getOwner(); }
    void setOwner(const UUID& owner) { clientId_.setOwner(owner); }
    std::int32_t getNum() const { return clientId_.getClientNum(); }
    void setNum(std::int32_t clientNum) { clientId_.setClientNum(clientNum); }
    std::int32_t getId() const { return clientId_.getId(); }
    void setId(std::int32_t id) { clientId_.setId(id); }

    std::int64_t getCreationTime() const { return creationTime_; }
    std::int64_t getLastAccessTime() const { return lastAccessTime_; }
    ClientState getState() const { return state_; }
    void setState(ClientState state) { state_ = state; }
    const char* getStateAsString() const {
        // A state other than `ONLINE` reads as offline.
        return state_ == ClientState::ONLINE ? "Online" : "Offline";
    }

private:
    ClientId clientId_;
    std::int64_t creationTime_;
    std::int64_t lastAccessTime_;
    ClientState state_;
};

}  // namespace mirelto
