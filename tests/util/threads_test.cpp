/*
 * Exercises the threading helpers, mostly with real threads, and checks each through effects
 * visible from outside. An `Inbox` passes a value between threads, and `eventually` waits for
 * effects with no completion signal. Plain variables shared with a worker are read only after a
 * hand-over, join or close.
 */
#include "util/threads.h"

#include <ctime>
#include <vector>

#include <gmock/gmock.h>

#include "support/sandbox.h"
#include "support/waiting.h"
#include "util/retry_count.h"
#include "util/scheduled_thread.h"
#include "util/synchronized_map.h"
#include "util/task_executor.h"

namespace mirelto {
namespace {

TEST(Threads, AnExceptionFromAHostCallbackIsLoggedAndNothingMore) {
    const test::Sandbox sandbox;
    util::CallbackHolder<std::function<void(const char*)>> holder;
    holder.invoke("nobody listens");
    holder.setCallback([](const char* text) { throw std::runtime_error(text); });
    holder.invoke("from the host");
    EXPECT_TRUE(
        test::eventually([&] { return sandbox.log().find("from the host") != std::string::npos; }));
}

TEST(Threads, AGuardWaitsForItsThreadButNotOnIt) {
    auto guard = std::make_unique<util::ThreadGuard>();
    int steps = 0;
    guard->reset([&] { steps = 1; });
    test::Inbox<bool> mayGo, done;
    // This reset must finish the first task, or `steps` might still be 0. `mayGo` holds the new
    // thread until reset has returned, because the thread then destroys the guard that owns it;
    // joining itself there would never end. The inboxes are copied since nothing waits for the
    // thread afterwards.
    guard->reset([&, mayGo, done] {
        mayGo.take();
        guard = nullptr;
        done(steps == 1);
    });
    mayGo(true);
    EXPECT_TRUE(done.take());
}

TEST(Threads, AGuardDoesNotWaitInsideAHostCallback) {
    test::Inbox<bool> callbackReturned, done;
    util::ThreadGuard guard;
    guard.reset([=] { done(callbackReturned.take()); });
    // The thread ends only after `callbackReturned` is sent below, so a join that waited here
    // would deadlock.
    util::callHost([&] { guard.join(); });
    callbackReturned(true);
    EXPECT_TRUE(done.take());
}

TEST(Threads, AScheduleRepeatsUntilItsTaskThrowsAndNeverRestarts) {
    std::atomic<int> runs{0};
    util::ScheduledThread schedule;
    EXPECT_TRUE(schedule.run(
        [&] {
            // The third run throws and ends the schedule, so the count stays at 3.
            if (++runs == 3) throw 0;
        },
        0, 1));
    EXPECT_TRUE(test::eventually([&] { return runs >= 3; }));
    EXPECT_FALSE(schedule.run([] {}, 0, 1));
    schedule.stop();
    EXPECT_EQ(runs, 3);

    util::ScheduledThread waiting;
    EXPECT_TRUE(waiting.run([] { FAIL(); }, 3'600'000, 1));
    waiting.stop();
    EXPECT_FALSE(waiting.run([] {}, 0, 1));
}

TEST(SynchronizedMap, KeepsTheFirstValueOfAKeyAndRemovesInKeyOrder) {
    util::SynchronizedMap<int, std::string> map;
    // The second put for key 1 is ignored, so "a" survives.
    for (const auto& [key, value] : {std::pair{3, "c"}, {1, "a"}, {2, "b"}, {1, "again"}}) {
        map.put(key, value);
    }
    std::string found = "untouched";
    EXPECT_FALSE(map.get(4, found));
    EXPECT_EQ(found, "untouched");
    EXPECT_TRUE(map.get(1, found));
    EXPECT_EQ(found, "a");

    std::string visited;
    const int removed = map.removeIf([&](const std::string& value) {
        visited += value;
        return value != "b";
    });
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(visited, "abc");
    EXPECT_EQ(map.size(), 1U);
}

TEST(RetryCount, TriplesUpToTheMaximum) {
    RetryCount retry;
    // Each delay is read before the increase: 0 steps to 1, then triples, and 243 * 3 = 729 is
    // capped at 600.
    for (const int expected : {0, 1, 3, 9, 27, 81, 243, 600, 600}) {
        EXPECT_EQ(retry.getDelay(), expected);
        retry.increase();
    }
    retry.reset();
    EXPECT_EQ(retry.getDelay(), 0);
}

TEST(TaskExecutor, RunsTasksOneAtATimeAndSurvivesThoseThatThrow) {
    TaskExecutor executor;
    int unguarded = 0;
    std::vector<std::thread> callers(4);
    for (auto& caller : callers) {
        caller = std::thread([&] {
            // An exception escaping `sync` would terminate the process. The unlocked counter
            // reaches 4 * 2000 only if tasks never overlap.
            executor.sync([] { throw std::runtime_error("dropped"); });
            for (int i = 0; i < 2000; ++i) executor.sync([&] { ++unguarded; });
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(unguarded, 8000);
}

TEST(TaskExecutor, CloseRunsWhatIsQueuedAndNothingLater) {
    TaskExecutor executor;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) executor.async([&, i] { order.push_back(i); });
    executor.close();
    // After close, `sync` must return without running its task.
    executor.sync([&] { order.push_back(9); });
    EXPECT_THAT(order, testing::ElementsAre(0, 1, 2));
}

TEST(TaskExecutor, AnIdleWorkerUsesNoProcessorTime) {
    TaskExecutor executor;
    executor.sync([] {});
    const auto before = std::clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // The idleness being measured.
    // Sleeping adds no processor time, whereas a spinning worker would soon exceed this 20 ms
    // limit.
    EXPECT_LT(std::clock() - before, CLOCKS_PER_SEC / 50);
}

}  // namespace
}  // namespace mirelto
