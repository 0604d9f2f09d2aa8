#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "storage/database.h"
#include "util/task_executor.h"

namespace mirelto {

/// A database and the one thread on which it is used. The file stays open as long as this lives.
class DatabaseQueue {
public:
    static constexpr char LOG_TAG[] = "DatabaseQueue";

    explicit DatabaseQueue(const std::string& fileName);
    virtual ~DatabaseQueue();

    // These run on the calling thread, so only while nobody else uses the queue.
    StorageErrorCode open(const std::string& password) { return database_.open(password); }
    bool close() { return database_.close(); }
    bool needMigration() const;
    /// On false the file is as it was.
    [[nodiscard]] bool migrate();

    /// Runs `body(Database&)` on the worker and returns its result code, or a failing one when it
    /// throws. A body must not use its own queue.
    template <typename Body>
    [[nodiscard]] int inDatabase(Body&& body) {
        int code = sql_code::ERROR;
        const auto task = [&] { code = body(database_); };
        executor_.sync(std::cref(task));
        return code;
    }

    /// The same inside a transaction, of which nothing remains when the result is a failure.
    /// Transactions that wait for the worker together share one commit, each in a savepoint of its
    /// own: one that fails leaves nothing of itself and spares the others, and a commit that fails
    /// fails them all.
    template <typename Body>
    [[nodiscard]] int inTransaction(Body&& body) {
        Transaction transaction{[&](Database& database) { return body(database); }};
        return run(transaction);
    }

    /// How many transactions wait for the worker to take them up.
    std::size_t countWaiting();

protected:
    /// Returns once `task` has run on the worker. It throws only when it could not queue the task,
    /// as when memory runs out, which a test makes happen by overriding it.
    virtual void awaitWorker(const std::function<void()>& task) { executor_.sync(task); }

private:
    struct Transaction {
        std::function<int(Database&)> body;
        int code = sql_code::ERROR;   // What a body that throws leaves.
        Transaction* next = nullptr;  // In the waiting list, then in the batch that took it.
        bool taken = false;           // By a batch, under the waiting mutex.
        bool finished = false;        // By that batch, under the waiting mutex.
    };

    /// Transactions linked through `next`, so that moving them never allocates.
    struct Chain {
        Transaction* first = nullptr;
        Transaction* last = nullptr;

        void push(Transaction& transaction);
        void append(Chain& other);
        void remove(const Transaction& transaction);
    };

    int run(Transaction& transaction);
    void withdraw(Transaction& transaction);
    void finish(const Chain& batch);
    void commitWaiting(const Transaction& own);
    void takeWaiting(Chain& batch);
    Transaction* following(Chain& batch, const Transaction& transaction);
    Transaction* commitFrom(Chain& batch, Transaction& first);
    bool runFirst(Transaction& transaction);
    bool runInSavepoint(Transaction& transaction);
    bool runBody(Transaction& transaction);

    Database database_;
    std::mutex waitingMutex_;
    Chain waiting_;  // On the stacks of their callers, who wait for them.
    std::condition_variable batchFinished_;
    TaskExecutor executor_;  // Destroyed first, so its last tasks still find the database open.
};

}  // namespace mirelto
