/*
 * Stores and loads client rows by handing lambdas to the database queue, which runs them on its
 * worker while the caller waits; that wait lets them capture locals by reference. In a
 * transaction, a failing code returned from the lambda undoes what it wrote.
 */
#include "storage/client_storage.h"

#include "storage/sql.h"

namespace mirelto {

void ClientStorage::createTable() {
    static_cast<void>(queue_->inDatabase(
        [](Database& database) { return database.execute(sql::CREATE_CLIENT_TABLE); }));
}

std::int32_t ClientStorage::insertClient(const Client& client, int& code) {
    std::int32_t id = -1;
    code = queue_->inTransaction([&](Database& database) {
        const int inserted = database.executeUpdate(
            sql::INSERT_CLIENT, client.getNum(), client.getUuid().getBytes(), client.getName(),
            client.getOwner().getBytes(), client.getCreationTime(), client.getLastAccessTime(),
            static_cast<int>(client.getState()));
        // Read in the same task, before another insert on this connection can replace it. An id
        // above 2147483647 throws here, which the queue turns into a failing code and a rollback.
        if (!hasDbError(inserted)) id = database.getLastInsertRowId();
        return inserted;
    });
    // The commit follows the lambda, so id may already be 7 when the commit fails and row 7 is
    // gone.
    return hasDbError(code) ? -1 : id;
}

void ClientStorage::updateClient(const Client& client, int& code) {
    code = queue_->inDatabase([&](Database& database) {
        return database.executeUpdate(sql::UPDATE_CLIENT, client.getNum(),
                                      client.getOwner().getBytes(), client.getCreationTime(),
                                      client.getLastAccessTime(),
                                      static_cast<int>(client.getState()), client.getId());
    });
}

void ClientStorage::deleteClient(std::int32_t id, int& code) {
    code = queue_->inTransaction([&](Database& database) {
        // The first failure skips the remaining deletes and becomes the result, so those already
        // done are rolled back.
        int last = database.executeUpdate(sql::DELETE_OPERATIONS_IN_CLIENT, id);
        if (!hasDbError(last)) last = database.executeUpdate(sql::DELETE_DATATYPES_IN_CLIENT, id);
        if (!hasDbError(last)) last = database.executeUpdate(sql::DELETE_CLIENT, id);
        return last;
    });
}

std::unique_ptr<Client> ClientStorage::loadClient(const std::string& name, int& code) {
    std::unique_ptr<Client> client;
    code = queue_->inTransaction([&](Database& database) {
        auto row = database.executeQuery(sql::LOAD_CLIENT, name);
        while (row.next()) {
            client = std::make_unique<Client>(
                ClientId(row.getUuid("uuid"), row.getInt("num"), row.getString("name"),
                         row.getUuid("owner"), row.getInt("id")),
                row.getLong("creation_time"), row.getLong("last_access_time"),
                static_cast<ClientState>(row.getInt("state")));
        }
        return row.getErrorCode();
    });
    // An error after a row was read, or in the commit, would otherwise leave a client beside a
    // failing code.
    if (hasDbError(code)) client.reset();
    return client;
}

std::list<std::string> ClientStorage::getClientList() {
    std::list<std::string> names;
    // The code is dropped, so names read before an error are still returned.
    static_cast<void>(queue_->inDatabase([&](Database& database) {
        auto row = database.executeQuery(sql::GET_CLIENT_LIST);
        while (row.next()) names.push_back(row.getString(0));
        return row.getErrorCode();
    }));
    return names;
}

}  // namespace mirelto
