#include "storage/database_queue.h"

#include <sqlite3.h>

#include "logging/logger.h"
#include "storage/datatype_storage.h"
#include "util/scope_guard.h"

namespace mirelto {

namespace {

using Log = Logger<DatabaseQueue>;

// What SQLite reports of a statement whose transaction it rolled back.
constexpr int ROLLED_BACK = SQLITE_ABORT_ROLLBACK;

}  // namespace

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

std::size_t DatabaseQueue::countWaiting() {
    std::lock_guard lock(waitingMutex_);
    std::size_t count = 0;
    for (const auto* each = waiting_.first; each; each = each->next) ++count;
    return count;
}

int DatabaseQueue::run(Transaction& transaction) {
    {
        std::lock_guard lock(waitingMutex_);
        waiting_.push(transaction);
    }
    try {
        // This task, or one that ran before it, has run the transaction by the time it returns.
        // The executor is closed only with the queue, so none is ever left waiting.
        awaitWorker([&] { commitWaiting(transaction); });
    } catch (...) {
        withdraw(transaction);
    }
    return transaction.code;
}

/// Once no task of its own will run it, a transaction must leave the queue before its caller
/// returns: at once while it waits, or when the batch that took it meanwhile is done with it.
void DatabaseQueue::withdraw(Transaction& transaction) {
    std::unique_lock lock(waitingMutex_);
    if (transaction.taken) {
        batchFinished_.wait(lock, [&] { return transaction.finished; });
    } else {
        waiting_.remove(transaction);
    }
}

// Every commit writes each page that it changed to the log, and every thousand pages in the log
// cost a checkpoint. Transactions of small rows change few pages between them, so one commit for
// all that wait writes a fraction of what a commit for each would.
void DatabaseQueue::commitWaiting(const Transaction& own) {
    {
        std::lock_guard lock(waitingMutex_);
        if (own.taken) return;
    }
    Chain batch;
    const util::ScopeGuard finishing([&] { finish(batch); });
    takeWaiting(batch);
    for (auto* next = batch.first; next;) next = commitFrom(batch, *next);
}

/// Lets go the callers whose tasks could not be queued: the worker touches `batch` no more.
void DatabaseQueue::finish(const Chain& batch) {
    {
        std::lock_guard lock(waitingMutex_);
        for (auto* transaction = batch.first; transaction; transaction = transaction->next) {
            transaction->finished = true;
        }
    }
    batchFinished_.notify_all();
}

void DatabaseQueue::takeWaiting(Chain& batch) {
    std::lock_guard lock(waitingMutex_);
    for (auto* transaction = waiting_.first; transaction; transaction = transaction->next) {
        transaction->taken = true;
    }
    batch.append(waiting_);
}

/// The next in `batch`, which first takes in those that wait when `transaction` is its last.
DatabaseQueue::Transaction* DatabaseQueue::following(Chain& batch, const Transaction& transaction) {
    if (!transaction.next) takeWaiting(batch);
    return transaction.next;
}

/// Runs the transactions from `first` in one commit, with those that arrive meanwhile, and returns
/// where it stopped: at the end (null), or after one that failed and took the whole transaction
/// with it.
DatabaseQueue::Transaction* DatabaseQueue::commitFrom(Chain& batch, Transaction& first) {
    if (const int begun = database_.beginTransaction(); hasDbError(begun)) {
        for (auto* each = &first; each; each = each->next) each->code = begun;
        return nullptr;
    }
    const util::ScopeGuard unlessCommitted([this] { database_.rollback(); });
    const auto failUpTo = [&](const Transaction* end, int code) {
        for (auto* each = &first; each != end; each = each->next) {
            if (!hasDbError(each->code)) each->code = code;
        }
    };

    // The callers of a batch wait for its commit, so every other caller joins it at most once.
    for (auto* each = &first; each; each = following(batch, *each)) {
        // The first needs no savepoint: when it fails, the transaction holds nothing else.
        if (each == &first ? runFirst(*each) : runInSavepoint(*each)) continue;
        failUpTo(each, each->code);
        return each->next;
    }
    if (const int committed = database_.commit(); hasDbError(committed)) {
        failUpTo(nullptr, committed);
    }
    return nullptr;
}

bool DatabaseQueue::runFirst(Transaction& transaction) {
    return runBody(transaction) && !hasDbError(transaction.code);
}

/// False when the transaction around it did not survive.
bool DatabaseQueue::runInSavepoint(Transaction& transaction) {
    if (const int saved = database_.execute("SAVEPOINT task"); hasDbError(saved)) {
        transaction.code = saved;
        return false;
    }
    if (!runBody(transaction)) return false;
    const bool succeeded = !hasDbError(transaction.code);
    if (!succeeded && hasDbError(database_.execute("ROLLBACK TO task"))) return false;
    if (const int released = database_.execute("RELEASE task"); hasDbError(released)) {
        if (succeeded) transaction.code = released;
        return false;
    }
    return true;
}

/// False when the transaction did not survive the body: after some errors, such as a full disk or
/// an interrupt, SQLite rolls back the whole transaction by itself, even under a body that then
/// carries on and succeeds.
bool DatabaseQueue::runBody(Transaction& transaction) {
    try {
        transaction.code = transaction.body(database_);
    } catch (...) {
        transaction.code = sql_code::ERROR;
    }
    if (database_.inTransaction()) return true;
    if (!hasDbError(transaction.code)) transaction.code = ROLLED_BACK;
    return false;
}

void DatabaseQueue::Chain::push(Transaction& transaction) {
    (last ? last->next : first) = &transaction;
    last = &transaction;
}

void DatabaseQueue::Chain::append(Chain& other) {
    if (!other.first) return;
    (last ? last->next : first) = other.first;
    last = other.last;
    other = {};
}

void DatabaseQueue::Chain::remove(const Transaction& transaction) {
    Transaction* previous = nullptr;
    for (auto* each = first; each != &transaction; each = each->next) {
        if (!each) return;
        previous = each;
    }
    (previous ? previous->next : first) = transaction.next;
    if (last == &transaction) last = previous;
}

}  // namespace mirelto
