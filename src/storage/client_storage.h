#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "core/client_record.h"
#include "storage/database_queue.h"

namespace mirelto {

/// The table of the clients of one file. `code` receives SQLite's result.
class ClientStorage {
public:
    explicit ClientStorage(std::shared_ptr<DatabaseQueue> queue) : queue_(std::move(queue)) {}

    /// A failure shows in the calls that follow.
    void createTable();

    /// The new row id, or -1.
    std::int32_t insertClient(const Client& client, int& code);
    /// The name and the UUID never change.
    void updateClient(const Client& client, int& code);
    /// With its datatypes and their operations.
    void deleteClient(std::int32_t id, int& code);
    /// Null when there is none, and on a failure.
    std::unique_ptr<Client> loadClient(const std::string& name, int& code);
    /// The names, as far as they could be read.
    std::list<std::string> getClientList();

private:
    std::shared_ptr<DatabaseQueue> queue_;
};

}  // namespace mirelto
