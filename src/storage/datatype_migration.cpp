// Files up to version 109 lack datatype.client_id; files up to 111 keep maps in the form in which
// the service sends them.

#include <vector>

#include "datatype/datatype_impl.h"
#include "logging/logger.h"
#include "storage/datatype_storage.h"

namespace mirelto {
namespace {

using Log = Logger<DatatypeStorage>;

// This appears in log texts alone; which steps run depends on the version that the file has.
constexpr int CURRENT = ExtendedConfig::getDatabaseVersion();

template <typename... Values>
bool runStep(Database& database, const char* doing, const char* sql, const Values&... values) {
    if (!hasDbError(database.executeUpdate(sql, values...))) return true;
    Log::error("Failed to migrate db from {} to {} while {}", database.getVersion(), CURRENT,
               doing);
    return false;
}

// The column has to exist before it can be filled. A datatype with session_num 70 gets the id of
// the client whose num is 70; where no client matches, the subquery yields NULL, which the added
// column accepts.
bool addClientId(Database& database) {
    return runStep(database, "adding COLUMN 'client_id'",
                   "ALTER TABLE datatype ADD COLUMN client_id INTEGER") &&
           runStep(database, "updating client_id",
                   "UPDATE datatype SET client_id = (SELECT id FROM client WHERE num = "
                   "datatype.session_num)");
}

}  // namespace

bool DatatypeStorage::migrate(Database& database) {
    const int from = database.getVersion();
    try {
        // A file at 105 takes both steps, one at 110 only the second and one at 112 neither. A
        // step that fails ends the chain.
        return (from > 109 || addClientId(database)) && (from > 111 || rewriteMaps(database));
    } catch (const std::exception&) {
        Log::error("Migration failed from {} to {}", from, CURRENT);
        return false;
    }
}

bool DatatypeStorage::rewriteMaps(Database& database) {
    // Read to the end first: a row that changes under a running query may be met again.
    std::vector<std::pair<std::int32_t, ByteArray>> rewritten;
    auto row = database.executeQuery("SELECT * FROM datatype WHERE type = 5");
    while (row.next()) {
        const auto map = convertResultSetToDatatypePtr(row, /*withSnapshot=*/false);
        // The conversion above left the snapshot out because the stored bytes are still in the
        // service's form; here they are read as such, to be packed again below.
        map->getImpl()->setSnapshot(row.getBlob("snapshot"), nullptr, /*serverForm=*/true);
        rewritten.emplace_back(map->getImpl()->getId(), map->getImpl()->packSnapshot());
    }
    // A failed read ends the loop just as the last row does, so it has to be told apart before
    // anything is written.
    if (row.hasError()) return false;

    for (const auto& [id, snapshot] : rewritten) {
        if (!runStep(database, "updating snapshot", "UPDATE datatype SET snapshot = ? WHERE id = ?",
                     snapshot, id)) {
            return false;
        }
    }
    Log::info("Migrated Maps from {} to {}", database.getVersion(), CURRENT);
    return true;
}

}  // namespace mirelto
