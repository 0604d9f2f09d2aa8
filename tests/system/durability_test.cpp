// MIRELTO_KILLS sets the number of kills, and MIRELTO_CUTS the number of power cuts.

#include <algorithm>
#include <sstream>

#include <gmock/gmock.h>
#include <sys/resource.h>

#include "support/clients.h"
#include "support/process.h"
#include "support/volatile_disk.h"
#include "system/long_form.h"
#include "util/clock.h"
#include "util/scope_guard.h"

namespace mirelto {
namespace {

using namespace test;

// Ends a writer process at a random moment, opens the file it leaves under the same client name in
// this process, and compares the contents with the lines it printed and with what the service
// holds. `letWrite` picks the moment, and a second client supplies changes from outside.
class Durability : public testing::Test, public Clients {
protected:
    /// For the writers: their file is keyed, and another client changes the counter "c" that
    /// they follow.
    void beginWriting() {
        // The same key that the writer programs pass to `getClient`, so that this process can open
        // the file they leave behind.
        password = "secret";
        other_ = open("other");
        remoteChanges_ = sharedCounter(other_);
    }

    /// Hands the writer's lines to `read`, for a random number of them, while the service and the
    /// other client change things now and then; or, with `onlyItsStart`, waits for a moment
    /// somewhere in the writer's start: making, keying or loading its file.
    void letWrite(Process& writer, bool onlyItsStart,
                  const std::function<void(const std::string&)>& read) {
        const util::Stopwatch life;
        // Returns without reading, so lines printed meanwhile stay in the pipe for the caller. If
        // the last timed start took 40 ms, the wait is 0 to 40 ms.
        if (onlyItsStart) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(random_() % (startUpMillis_ + 1)));
            return;
        }
        // Reads 1 to 400 lines. One `auto` declares both variables, so 0UL has to match the type
        // of the generator's arithmetic.
        for (auto writes = 1 + random_() % 400, i = 0UL; i < writes; ++i) {
            read(writer.readLine().value());
            if (i == 0) startUpMillis_ = life.elapsedMillis();
            if (i % 100 != 50) continue;
            if (random_() % 2 == 0) server.getService().forceSnapshots();
            remoteChanges_->increase(1);
            other_->syncAndWait();
        }
    }

    const unsigned seed_ = fromEnvironment("MIRELTO_SEED", 1);
    std::mt19937 random_{seed_};
    ClientPtr other_;
    std::shared_ptr<IntCounter> remoteChanges_;

private:
    // Used until a writer's start has been timed. With the default 8 kills the very first one
    // already falls in the start, because 8 % 4 is 0, and so waits up to 100 ms.
    std::int64_t startUpMillis_ = 100;
};

/// The numbers of a list as `contentOf` gives them.
std::vector<long> numbersIn(const std::string& content) {
    std::istringstream text(content);
    return {std::istream_iterator<long>(text), std::istream_iterator<long>()};
}

bool countsFromOne(const std::vector<long>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != static_cast<long>(i) + 1) return false;
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

/// How many of the first numbers of `whole` are those of `front`, in order.
std::size_t sharedStart(const std::vector<long>& front, const std::vector<long>& whole) {
    // With both ends given, `mismatch` stops at the end of the shorter list: {1, 2, 3} against {1,
    // 2} gives 2.
    return std::mismatch(front.begin(), front.end(), whole.begin(), whole.end()).first -
           front.begin();
}

TEST_F(Durability, AKilledProcessKeepsEveryAcceptedWriteExactlyOnce) {
    SCOPED_TRACE("MIRELTO_SEED=" + std::to_string(seed_));
    beginWriting();
    std::size_t accepted = 0;

    for (auto kills = fromEnvironment("MIRELTO_KILLS", 8); kills > 0; --kills) {
        Process writer(
            {DOOMED_WRITER, server.getHttpAddress(), server.getWebSocketAddress(), directory()});
        letWrite(writer, kills % 4 == 0,
                 [&](const std::string& line) { accepted = std::stoul(line); });
        std::this_thread::sleep_for(std::chrono::microseconds(random_() % 1000));
        // Lines printed before the kill are still in the pipe. They must be read to the end, or
        // `accepted` could lag behind the file by more than the one write allowed below.
        writer.kill();
        while (const auto line = writer.readLine()) accepted = std::stoul(*line);

        // The file as a restart finds it: one more write may have been stored but not yet printed.
        const auto restarted = obtain("writer");
        auto code = Datatype::OK;
        std::size_t expected = 0;
        List<int>::getInstance(restarted, "numbers", code)->forEach([&](const Value& number) {
            ASSERT_EQ(number, Value(static_cast<int>(++expected)));
        });
        // If 57 was the last line and the kill fell between storing 58 and printing it, the file
        // rightly holds 58 numbers; 56 or 59 would be wrong.
        ASSERT_TRUE(expected == accepted || expected == accepted + 1)
            << expected << " for " << accepted;
        // A write that was stored but not printed counts from here on. Otherwise two of them in
        // successive rounds, with no line printed between, would put the file two ahead and fail
        // the check.
        accepted = expected;
        restarted->close();
    }

    const auto survivor = open("writer");
    auto code = Datatype::OK;
    ASSERT_EQ(pull(survivor, counter(survivor)), SyncResult::OK);
    EXPECT_EQ(counter(survivor)->getValue(), remoteChanges_->getValue());
    EXPECT_TRUE(served("numbers") == contentOf(*List<int>::getInstance(survivor, "numbers", code)));
    // One entry for each number and one more for the list's creation. A write sent again after a
    // kill and logged twice would make the log longer.
    EXPECT_EQ(server.getService().getLog("w", "numbers").size(), accepted + 1);
    std::cout << accepted << " writes were accepted and kept\n";
}

// A cut puts back what each file held at its last sync, so the writes since are gone. Those that
// the service holds must not be: the service would take the next writes that reuse their numbers
// for repeats, and the replica would never converge.
TEST_F(Durability, APowerCutKeepsEveryWriteThatTheServiceHoldsAndTheReplicasConverge) {
    SCOPED_TRACE("MIRELTO_SEED=" + std::to_string(seed_));
    beginWriting();
    std::size_t lost = 0, unsentLost = 0, cutsAfterSync = 0;

    const auto cuts = fromEnvironment("MIRELTO_CUTS", 9);
    for (auto round = 1U; round <= cuts; ++round) {
        Process writer(
            {UNPLUGGED_WRITER, server.getHttpAddress(), server.getWebSocketAddress(), directory()});
        std::size_t printed = 0;
        bool synchronized = false;
        const auto read = [&](const std::string& line) {
            if (line.find_first_not_of("0123456789") == std::string::npos) {
                printed = std::stoul(line);
            } else {
                synchronized = line == "OK";
            }
        };
        // Of the default 9 rounds, 5 cuts during the start, 3, 6 and 9 after a synchronization,
        // and the others at once. In round 15, where both divisors fit, the start wins.
        const bool onlyItsStart = round % 5 == 0;
        letWrite(writer, onlyItsStart, read);
        const bool afterSync = !onlyItsStart && round % 3 == 0;
        if (!afterSync) std::this_thread::sleep_for(std::chrono::microseconds(random_() % 1000));
        // The writer goes on appending while its input thread synchronizes, so numbers may come
        // before and after the result line. The loop takes both until the output ends.
        writer.writeLine(afterSync ? "synced" : "now");
        while (const auto line = writer.readLine()) read(*line);
        writer.wait();
        cutsAfterSync += afterSync && synchronized;

        // The file as a restart finds it: intact, and holding all that the service holds.
        const auto restarted = obtain("writer");
        auto code = Datatype::OK;
        const auto kept = numbersIn(contentOf(*List<int>::getInstance(restarted, "numbers", code)));
        EXPECT_TRUE(countsFromOne(kept)) << "in cut " << round;
        const auto held = numbersIn(served("numbers"));
        // If the service holds 1 to 120 and the file 1 to 118, two are lost. A file ahead of the
        // service has lost none.
        const auto lostThisTime = held.size() - sharedStart(held, kept);
        EXPECT_EQ(lostThisTime, 0U)
            << "of " << held.size() << " that the service holds, in cut " << round;
        lost += lostThisTime;
        // `min` keeps the unsigned difference from wrapping: 130 printed and 125 kept adds 5,
        // while a round that printed nothing over a file of 120 numbers adds 0.
        unsentLost += printed - std::min(printed, kept.size());
        restarted->close();
    }

    // Every write that the service acknowledged is in every replica, and they agree.
    const auto survivor = open("writer");
    const auto fresh = open("fresh");
    const std::pair<const char*, const Kind*> written[] = {
        {"c", &COUNTER}, {"sum", &COUNTER}, {"numbers", &LIST}, {"m", &MAP}};
    const auto replicaOf = [](const ClientPtr& client, const char* key, const Kind& kind) {
        auto code = Datatype::OK;
        auto replica = client->getDatatype(key, kind.typeNum, kind.typeInfo, code);
        require(replica != nullptr, std::string("obtain ") + key);
        return replica;
    };
    // The writer's client goes first: its synchronization sends the numbers that were still
    // waiting in its file, so that the fresh client, coming second, can receive them too.
    for (const auto& client : {survivor, fresh}) {
        for (const auto& [key, kind] : written) {
            const auto replica = replicaOf(client, key, *kind);
            if (replica->getState() == DatatypeState::UNDEFINED) replica->attach();
            announce(*replica);
        }
        EXPECT_EQ(client->syncAndWait(), SyncResult::OK);
    }
    int differing = 0;
    for (const auto& client : {survivor, fresh}) {
        for (const auto& [key, kind] : written) {
            const auto content = contentOf(*replicaOf(client, key, *kind));
            if (content == served(key)) continue;
            ++differing;
            ADD_FAILURE() << key << " of " << (client == fresh ? "a fresh client" : "the writer")
                          << " differs from the service's: " << content.substr(0, 200);
        }
    }
    const auto held = numbersIn(served("numbers"));
    EXPECT_TRUE(countsFromOne(held)) << "at the service";
    const auto reports = occurrences(log(), "lost writes from its file");
    EXPECT_EQ(reports, 0U);
    std::cout << cuts << " power cuts, " << cutsAfterSync << " of them right after a "
              << "synchronization that answered OK. The service took " << held.size()
              << " numbers; at the next start " << lost << " of them were gone from the file, "
              << "besides " << unsentLost << " that had not been sent. " << differing
              << " replicas differ from the service's, and " << reports
              << " times the writer found its file behind the service.\n";
}

// The write itself is accepted while the disk still works, and syncs start to fail just before
// sending. The client must therefore sync its log before the request goes out, and send nothing if
// that fails.
TEST_F(Durability, WritesThatCannotBeMadeToLastAreNotSent) {
    const VolatileDisk disk;
    const auto ann = open("ann");
    const auto local = sharedCounter(ann);
    const auto later = counter(ann, "later");
    record();
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"a write", [&] { local->increase(1); }},
        {"a create", [&] { later->create(Permission::READ_WRITE); }},
    };
    for (const auto& [name, write] : writes) {
        write();
        VolatileDisk::failSyncs(true);
        EXPECT_EQ(ann->syncAndWait(), SyncResult::SYNC_FAILED) << name;
        EXPECT_TRUE(requests.empty()) << name;
        VolatileDisk::failSyncs(false);
        // The write stayed pending: repeating the synchronization with a working disk sends it,
        // without another call to `write`.
        EXPECT_EQ(ann->syncAndWait(), SyncResult::OK) << name;
        EXPECT_THAT(requests.take().target, testing::HasSubstr("pushpull")) << name;
    }
    EXPECT_EQ(served(), "1");
    EXPECT_TRUE(later->isWorking());
    EXPECT_THAT(log(), testing::HasSubstr("Failed to sync the log. code : 1034, path : " +
                                          fileOf("ann").string()));

    // Nothing that it would send needs the disk.
    VolatileDisk::failSyncs(true);
    EXPECT_EQ(pull(ann, local), SyncResult::OK);
    EXPECT_FALSE(requests.empty());
}

TEST_F(Durability, AFileThatCannotGrowRefusesWritesUntilThereIsRoom) {
    password = "secret";
    const auto ann = open("ann");
    std::mt19937 random(1);
    for (const auto& kind : KINDS) datatype(ann, kind)->create(Permission::NONE);
    {
        rlimit roomy{};
        getrlimit(RLIMIT_FSIZE, &roomy);
        // `+=` extends the file name, which gives the write-ahead log beside the database. A log
        // of 50,000 bytes gets a limit of 150,000. The hard limit is kept, since an unprivileged
        // process could not raise a lowered one again.
        const rlimit tight{file_size(fileOf("ann") += "-wal") + 100'000, roomy.rlim_max};
        // By default SIGXFSZ ends the process. Ignoring it turns a write past the limit into an
        // error that the client can report, so this comes before the limit is set.
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tight);
        const util::ScopeGuard makeRoom([&] { setrlimit(RLIMIT_FSIZE, &roomy); });

        while (writeAtRandom(*datatype(ann, COUNTER), random) == Datatype::OK) continue;
        // Counter writes have used up the room. Now a write of each kind must fail and leave the
        // fingerprint as it was, so that nothing refused lingers in memory.
        for (const auto& kind : KINDS) {
            const auto before = fingerprintOf(*datatype(ann, kind));
            EXPECT_EQ(writeAtRandom(*datatype(ann, kind), random), Datatype::DATABASE_ERROR)
                << kind;
            EXPECT_EQ(fingerprintOf(*datatype(ann, kind)), before) << kind;
        }
        EXPECT_EQ(ann->syncAndWait(), SyncResult::APPLY_fAILED);
    }

    std::map<std::string, std::string> written;
    for (const auto& kind : KINDS) {
        EXPECT_EQ(writeAtRandom(*datatype(ann, kind), random), Datatype::OK) << kind;
        written[kind.name] = contentOf(*datatype(ann, kind));
    }
    EXPECT_EQ(restart("ann")->syncAndWait(), SyncResult::OK);
    for (const auto& [key, content] : written) EXPECT_EQ(served(key), content) << key;
}

// On POSIX an open descriptor keeps working after its file is renamed or unlinked, so writes would
// seem to succeed and be missing at the next start. The client has to notice the move and refuse.
TEST_F(Durability, AFileMovedOrDeletedWhileOpenTakesNoMoreWrites) {
    const std::pair<const char*, void (*)(const std::filesystem::path&)> moves[] = {
        {"renamed", [](const auto& file) { rename(file, file.string() + ".old"); }},
        {"deleted", [](const auto& file) { remove(file); }},
    };
    const auto other = open("other");
    const auto remoteChanges = sharedCounter(other);
    for (const auto& [name, move] : moves) {
        const auto client = open(name);
        const auto local = sharedCounter(client);
        // Leaves one write to send and one change to receive, so that the `pull` after the move
        // has work in both directions.
        local->increase(1);
        remoteChanges->increase(10);
        ASSERT_EQ(other->syncAndWait(), SyncResult::OK);
        move(fileOf(name));

        const auto before = fingerprintOf(*local);
        auto code = Datatype::OK;
        local->increase(100, code);
        EXPECT_EQ(code, Datatype::DATABASE_ERROR) << name;
        EXPECT_EQ(pull(client, local), SyncResult::APPLY_fAILED) << name;
        EXPECT_EQ(fingerprintOf(*local), before) << name;
        EXPECT_FALSE(IntCounter::getInstance(client, "new", code)) << name;
        EXPECT_EQ(code, Datatype::DATABASE_ERROR) << name;
        EXPECT_THAT(log(), testing::HasSubstr("Refused to write: the database file was moved or "
                                              "deleted while open. path : " +
                                              fileOf(name).string()));
    }
}

}  // namespace
}  // namespace mirelto
