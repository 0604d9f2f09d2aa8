// MIRELTO_KILLS sets the number of kills.

#include <gmock/gmock.h>
#include <sys/resource.h>

#include "support/clients.h"
#include "support/process.h"
#include "system/long_form.h"
#include "util/clock.h"
#include "util/scope_guard.h"

namespace mirelto {
namespace {

using namespace test;

class Durability : public testing::Test, public Clients {};

TEST_F(Durability, AKilledProcessKeepsEveryAcceptedWriteExactlyOnce) {
    password = "secret";
    const auto other = open("other");
    const auto remoteChanges = sharedCounter(other);
    const auto seed = fromEnvironment("MIRELTO_SEED", 1);
    SCOPED_TRACE("MIRELTO_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::size_t accepted = 0;
    std::int64_t startUpMillis = 100;

    for (auto kills = fromEnvironment("MIRELTO_KILLS", 8); kills > 0; --kills) {
        const util::Stopwatch life;
        Process writer(
            {DOOMED_WRITER, server.getHttpAddress(), server.getWebSocketAddress(), directory()});
        if (kills % 4 == 0) {  // Somewhere in its start: making, keying or loading the file.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % (startUpMillis + 1)));
        } else {
            for (auto writes = 1 + random() % 400, i = 0UL; i < writes; ++i) {
                accepted = std::stoul(writer.readLine().value());
                if (i == 0) startUpMillis = life.elapsedMillis();
                if (i % 100 != 50) continue;
                if (random() % 2 == 0) server.getService().forceSnapshots();
                remoteChanges->increase(1);
                other->syncAndWait();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        }
        writer.kill();
        while (const auto line = writer.readLine()) accepted = std::stoul(*line);

        // The file as a restart finds it: one more write may have been stored but not yet printed.
        const auto restarted = obtain("writer");
        auto code = Datatype::OK;
        std::size_t expected = 0;
        List<int>::getInstance(restarted, "numbers", code)->forEach([&](const Value& number) {
            ASSERT_EQ(number, Value(static_cast<int>(++expected)));
        });
        ASSERT_TRUE(expected == accepted || expected == accepted + 1)
            << expected << " for " << accepted;
        accepted = expected;
        restarted->close();
    }

    const auto survivor = open("writer");
    auto code = Datatype::OK;
    ASSERT_EQ(pull(survivor, counter(survivor)), SyncResult::OK);
    EXPECT_EQ(counter(survivor)->getValue(), remoteChanges->getValue());
    EXPECT_TRUE(served("numbers") == contentOf(*List<int>::getInstance(survivor, "numbers", code)));
    EXPECT_EQ(server.getService().getLog("w", "numbers").size(), accepted + 1);
    std::cout << accepted << " writes were accepted and kept\n";
}

TEST_F(Durability, AFileThatCannotGrowRefusesWritesUntilThereIsRoom) {
    password = "secret";
    const auto ann = open("ann");
    std::mt19937 random(1);
    for (const auto& kind : KINDS) datatype(ann, kind)->create(Permission::NONE);
    {
        rlimit roomy{};
        getrlimit(RLIMIT_FSIZE, &roomy);
        const rlimit tight{file_size(fileOf("ann") += "-wal") + 100'000, roomy.rlim_max};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tight);
        const util::ScopeGuard makeRoom([&] { setrlimit(RLIMIT_FSIZE, &roomy); });

        while (writeAtRandom(*datatype(ann, COUNTER), random) == Datatype::OK) continue;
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
