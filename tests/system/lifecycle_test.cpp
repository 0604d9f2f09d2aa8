// MIRELTO_ACTIONS sets the actions of each thread, and MIRELTO_ROUNDS the rounds of reopening.

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/clients.h"
#include "system/long_form.h"

namespace mirelto {
namespace {

using namespace test;

/// Does one random thing to one of two clients. The callbacks that it sets do the same.
class Meddler : public std::enable_shared_from_this<Meddler> {
public:
    // Runs on the test's threads and inside callbacks, so calls overlap, and `active_` has to be a
    // count and not a flag.
    void act(std::mt19937& random) {
        // Counted first, so that `stop` cannot miss a call that is about to pass the flag.
        ++active_;
        if (!stopped_) actOn(obtain(random() % 2 == 0 ? "ann" : "bob"), random);
        --active_;
    }

    // Raises the flag before it waits, so the count can settle at zero. A callback that comes
    // later still enters `act`, but finds the flag and touches no client.
    bool stop() {
        stopped_ = true;
        return eventually([this] { return active_ == 0; });
    }

private:
    /// Acts one time in two, so that chains of callbacks die out.
    auto callback() {
        // The captured pointer keeps the meddler alive for as long as somebody stores the
        // callback, which is what lets the test find a leftover one through `use_count`. It also
        // means that a meddler must be owned by a shared_ptr.
        return [self = shared_from_this()](const auto&) {
            // A generator cannot be shared between threads without a lock, so each callback run
            // makes its own, seeded from an atomic counter.
            std::mt19937 random(++self->callbacks_);
            if (random() % 2 == 0) self->act(random);
        };
    }

    ClientPtr obtain(const std::string& name) {
        auto code = MireltoManager::OK;
        auto client =
            MireltoManager::getMirelto(Clients::user("user", callback()), "w", name, code);
        EXPECT_EQ(code, MireltoManager::OK);
        return client;
    }

    void actOn(const ClientPtr& client, std::mt19937& random) {
        AutoSyncOption autoSync(random() % 4 != 0);
        autoSync.setAccumulationDelay(1);
        autoSync.setPostSyncCallback(callback());
        WebSocketPushOption push(random() % 4 != 0);
        push.setWebSocketPushCallback(callback());
        // Draws 10 to 15 fall to `default`, so six in sixteen actions write. Opening has three
        // cases against one for closing, so a closed client tends to be reopened soon.
        switch (random() % 16) {
            case 0: client->close(); break;
            case 1: client->open(callback()); break;
            case 2:
            case 3: client->openAndWait(); break;
            case 4: client->sync(callback()); break;
            case 5: client->syncAndWait(); break;
            case 6: client->setAutoSync(autoSync); break;
            case 7: client->setWebSocketPushService(push); break;
            case 8: client->setAuthentication(Clients::user("user", callback())); break;
            case 9: client->toString(); break;
            default: write(client, random);
        }
    }

    void write(const ClientPtr& client, std::mt19937& random) {
        const auto& kind = KINDS[random() % std::size(KINDS)];
        auto code = Datatype::OK;
        const auto datatype = client->getDatatype(kind.name, kind.typeNum, kind.typeInfo, code);
        if (!datatype) return;
        if (const auto map = std::dynamic_pointer_cast<BaseMap>(datatype))
            map->setUpdateCallback(callback());
        datatype->attachOrCreate(Permission::READ_WRITE);
        contentOf(*datatype);
        writeAtRandom(*datatype, random);
    }

    // `act` raises `active_` and then reads this flag, while `stop` sets the flag and then reads
    // `active_`. Only the default, sequentially consistent order rules out that both miss the
    // other's change, so neither may be relaxed.
    std::atomic<bool> stopped_{false};
    std::atomic<int> active_{0};
    std::atomic<unsigned> callbacks_{0};
};

class Lifecycle : public testing::Test, public Clients {
protected:
    // For /proc/self/fd the count includes the descriptor that the iterator itself holds, equally
    // in both measurements.
    static std::ptrdiff_t entriesOf(const char* directory) {
        return std::distance(std::filesystem::directory_iterator(directory), {});
    }
};

TEST_F(Lifecycle, AnythingMayHappenAtOnceFromAnywhere) {
    // Answers 401 to requests 10, 20, 30 and so on. The count sits behind a shared_ptr because an
    // atomic cannot be copied with the lambda.
    server.setInterceptor(
        [this, count = std::make_shared<std::atomic<int>>()](const Request& request) {
            return ++*count % 10 == 0 ? Response{401} : server.serve(request);
        });
    const auto meddler = std::make_shared<Meddler>();
    std::vector<std::future<void>> threads;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        threads.push_back(std::async(std::launch::async, [&, seed] {
            std::mt19937 random(seed);
            for (auto actions = fromEnvironment("MIRELTO_ACTIONS", 600); actions > 0; --actions) {
                meddler->act(random);
                if (random() % 200 == 0) server.dropAllConnections();
            }
        }));
    }
    // The order matters: first the threads end, then `stop` waits out the callbacks, and then the
    // clients are dropped, so that nobody asks for a client again afterwards.
    for (auto& thread : threads) thread.get();
    ASSERT_TRUE(meddler->stop());
    EXPECT_TRUE(MireltoManager::dropAllClients());
    // Every thread has ended, and no client, option or datatype keeps its callbacks alive.
    EXPECT_TRUE(eventually([&] { return meddler.use_count() == 1; })) << meddler.use_count();
}

TEST_F(Lifecycle, OpeningAndClosingLeaksNoThreadOrDescriptor) {
    const auto round = [&] {
        const auto ann = open("ann");
        ann->setWebSocketPushService(WebSocketPushOption(true));
        sharedCounter(ann)->increase(1);
        ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
        ann->setAutoSync(AutoSyncOption(true));
        // Waits for the push connection to be up, so that `close` has one to take down.
        ASSERT_TRUE(eventually([&] { return server.countPushConnections() == 1; }));
        ann->close();
        ASSERT_TRUE(eventually([&] { return server.countPushConnections() == 0; }));
    };
    const auto usage = [&] {
        return std::pair(entriesOf("/proc/self/task"), entriesOf("/proc/self/fd"));
    };

    round();  // It starts what lasts by design: the event loop and one kept connection.
    const auto [threads, descriptors] = usage();
    for (auto rounds = fromEnvironment("MIRELTO_ROUNDS", 40); rounds > 0; --rounds) round();
    const auto isBack = [&, before = std::pair(threads, descriptors)] {
        return usage().first <= before.first && usage().second <= before.second;
    };
    EXPECT_TRUE(eventually(isBack));
    std::cout << "Threads " << threads << " -> " << usage().first << ", descriptors " << descriptors
              << " -> " << usage().second << "\n";
}

}  // namespace
}  // namespace mirelto
