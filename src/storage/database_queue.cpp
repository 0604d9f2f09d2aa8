#include "storage/database_queue.h"

#include "logging/logger.h"
#include "storage/datatype_storage.h"

namespace mirelto {

using Log = Logger<DatabaseQueue>;

DatabaseQueue::DatabaseQueue(const std::string& fileName) : database_(fileName) {
    Log::debug("DatabaseQueue is being created");
}

DatabaseQueue::~DatabaseQueue() { Log::debug("DatabaseQueue is being destroyed"); }

bool DatabaseQueue::needMigration() const {
    return database_.getVersion() > 0 &&
           database_.getVersion() < ExtendedConfig::getDatabaseVersion();
}

bool DatabaseQueue::migrate() {
    Log::info("Database migration is running...");
    const int from = database_.getVersion();
    const int to = ExtendedConfig::getDatabaseVersion();
    const auto fail = [&](const char* step) {
        Log::error("Migration failed from {} to {}. {} failure", from, to, step);
        database_.rollback();
        return false;
    };

    if (hasDbError(database_.beginTransaction())) return fail("Begin");
    // No version has changed the client table.
    if (!DatatypeStorage::migrate(database_)) return fail("DatatypeStorage migration");
    if (!database_.updateVersion(to)) return fail("Version update");
    if (hasDbError(database_.commit())) return fail("Commit");
    Log::vorn("Migration succeeded from {} to {}", from, to);
    return true;
}

}  // namespace mirelto
