#include "storage/database_queue.h"

#include <new>

#include "logging/logger.h"
#include "storage/datatype_storage.h"
#include "util/scope_guard.h"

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

int DatabaseQueue::run(Transaction& transaction) {
    {
        std::lock_guard lock(waitingMutex_);
        waiting_.push_back(&transaction);
    }
    // This task, or one that ran before it, has run the transaction by the time it returns. The
    // executor is closed only with the queue, so none is ever left waiting.
    executor_.sync([&] { commitWaiting(transaction); });
    return transaction.code;
}

// Every commit writes each page that it changed to the log, and every thousand pages in the log
// cost a checkpoint. Transactions of small rows change few pages between them, so one commit for
// all that wait writes a fraction of what a commit for each would.
void DatabaseQueue::commitWaiting(const Transaction& own) {
    {
        std::lock_guard lock(waitingMutex_);
        if (own.taken) return;
    }
    Batch batch;
    takeWaiting(batch);
    for (std::size_t next = 0; next < batch.size();) next = commitFrom(batch, next);
}

bool DatabaseQueue::takeWaiting(Batch& batch) {
    std::lock_guard lock(waitingMutex_);
    if (waiting_.empty()) return false;
    try {
        batch.insert(batch.end(), waiting_.begin(), waiting_.end());
    } catch (const std::bad_alloc&) {
        return false;  // They wait for the next commit, while this one goes through as it is.
    }
    for (auto* transaction : waiting_) transaction->taken = true;
    waiting_.clear();
    return true;
}

/// Runs the transactions from `first` in one commit, with those that arrive meanwhile, and returns
/// where it stopped: at the end, or after one that failed and took the whole transaction with it.
std::size_t DatabaseQueue::commitFrom(Batch& batch, std::size_t first) {
    if (const int begun = database_.beginTransaction(); hasDbError(begun)) {
        for (auto each = first; each < batch.size(); ++each) batch[each]->code = begun;
        return batch.size();
    }
    const util::ScopeGuard unlessCommitted([this] { database_.rollback(); });
    const auto failAll = [&](std::size_t end, int code) {
        for (auto each = first; each < end; ++each) {
            if (!hasDbError(batch[each]->code)) batch[each]->code = code;
        }
    };

    // The callers of a batch wait for its commit, so every other caller joins it at most once.
    auto end = first;
    do {
        for (; end < batch.size(); ++end) {
            auto& transaction = *batch[end];
            // The first needs no savepoint: when it fails, the transaction holds nothing else.
            if (end == first ? runAlone(transaction) : runInSavepoint(transaction)) continue;
            failAll(end, transaction.code);
            return end + 1;
        }
    } while (takeWaiting(batch));
    if (const int committed = database_.commit(); hasDbError(committed)) failAll(end, committed);
    return end;
}

bool DatabaseQueue::runAlone(Transaction& transaction) {
    try {
        transaction.code = transaction.body(database_);
    } catch (...) {
        transaction.code = sql_code::ERROR;
    }
    return !hasDbError(transaction.code);
}

/// False when the transaction around it did not survive: after some errors, such as a full disk,
/// SQLite rolls back the whole transaction by itself.
bool DatabaseQueue::runInSavepoint(Transaction& transaction) {
    if (const int saved = database_.execute("SAVEPOINT task"); hasDbError(saved)) {
        transaction.code = saved;
        return false;
    }
    const bool succeeded = runAlone(transaction);
    if (!succeeded && hasDbError(database_.execute("ROLLBACK TO task"))) return false;
    if (const int released = database_.execute("RELEASE task"); hasDbError(released)) {
        if (succeeded) transaction.code = released;
        return false;
    }
    return true;
}

}  // namespace mirelto
