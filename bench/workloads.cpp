#include "workloads.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <sqlite3.h>

#include "client/datatype_manager.h"
#include "datatype/impl/list_operations.h"
#include "datatype/impl/map_operations.h"
#include "storage/sql.h"
#include "storage/storage_registry.h"
#include "support/clients.h"
#include "support/replica.h"

namespace mirelto::bench {
namespace {

using namespace test;

constexpr int LARGE = 100'000;
// A sample of stored writes is one checkpoint cycle: some 470 writes fill a log of a thousand
// pages, one of the table and one of its index for each. A run takes twenty pairs of samples.
constexpr int PAIRS = 20;
constexpr int CYCLE_AT_MOST = LARGE;
constexpr int LOAD_PAIRS = 5;

/// Microseconds for each of `items`, all of which `work` does.
template <typename Work>
double timeAll(int items, Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           items;
}

/// The same for `step(i)`, which does one.
template <typename Step>
double timeEach(int items, Step step) {
    return timeAll(items, [&] {
        for (int i = 0; i < items; ++i) step(i);
    });
}

Value smallKey(int i) { return "key-" + std::to_string(i * 7919LL % LARGE); }

/// A typical write of the kind, which must be accepted.
void writeTo(Datatype& datatype, int i) {
    auto code = Datatype::DATABASE_ERROR;
    switch (datatype.getImpl()->getTypeNum()) {
        case IntCounter::TYPE_NUM: static_cast<IntCounter&>(datatype).increase(i, code); break;
        case RealCounter::TYPE_NUM: static_cast<RealCounter&>(datatype).increase(i, code); break;
        case BaseVariable::TYPE_NUM: static_cast<BaseVariable&>(datatype).set(i, code); break;
        case BaseArray::TYPE_NUM:
            static_cast<BaseArray&>(datatype).set(i % ARRAY_SLOTS, i, code);
            break;
        case BaseMap::TYPE_NUM: static_cast<BaseMap&>(datatype).put(smallKey(i), i, code); break;
        default: static_cast<BaseList&>(datatype).pushBack(i, code);
    }
    if (code != Datatype::OK) throw std::runtime_error("A write was refused");
}

/// Real clients, without the log file and the hooks that tests put on SQLite.
struct World : Clients {
    explicit World(const std::string& key = "") {
        password = key;
        Config::enableFileLog(false);
        sqlite3_reset_auto_extension();
    }

    /// On the client, after that many writes.
    DatatypePtr create(const Kind& kind, int writes = 0, const std::string& client = "ann") {
        auto created = datatype(open(client), kind);
        created->create(Permission::READ_WRITE);
        for (int i = 0; i < writes; ++i) writeTo(*created, i);
        return created;
    }
};

/// The floor of a write: the row of one of the kind's operations, through SQLCipher alone.
class BareInserts {
public:
    BareInserts(const Kind& kind, const std::filesystem::path& file, const std::string& password) {
        Replica<Datatype> author(1, kind.typeInfo, kind.typeNum);
        writeTo(*author.attached().datatype, 5'000);  // As from the middle of a sample.
        const auto operation = author.unsent().back();
        packed_ = operation->pack();
        typeNum_ = operation->getTypeNum();

        sqlite3* database = nullptr;
        sqlite3_open(file.c_str(), &database);
        database_.reset(database);
        if (!password.empty())
            sqlite3_key(database, password.data(), static_cast<int>(password.size()));
        execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=1");
        execute(sql::CREATE_OPERATION_TABLE);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database, sql::INSERT_OPERATION, -1, &insert, nullptr);
        insert_.reset(insert);
    }

    void execute(const char* text) {
        require(sqlite3_exec(database_.get(), text, nullptr, nullptr, nullptr) == SQLITE_OK, text);
    }

    /// The next row, in a transaction of its own unless one is open.
    void insert() {
        const int i = rows_++;
        int column = 0;
        for (const int value : {1, i, int{MIN_EPOCH}, i, 1, MIN_SEQUENCE + i, typeNum_})
            sqlite3_bind_int(insert_.get(), ++column, value);
        sqlite3_bind_blob(insert_.get(), ++column, packed_.data(), static_cast<int>(packed_.size()),
                          SQLITE_STATIC);
        if (sqlite3_step(insert_.get()) != SQLITE_DONE)
            throw std::runtime_error("An insert failed");
        sqlite3_reset(insert_.get());
    }

private:
    ByteArray packed_;
    int typeNum_ = 0;
    int rows_ = 0;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> database_{nullptr, sqlite3_close};
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert_{nullptr, sqlite3_finalize};
};

double insertsInOneTransaction(int rows) {
    const Sandbox sandbox;
    BareInserts floor(MAP, sandbox.directory() / "floor.db", "");
    return timeAll(rows, [&] {
        floor.execute("BEGIN");
        for (int i = 0; i < rows; ++i) floor.insert();
        floor.execute("COMMIT");
    });
}

/// Microseconds for each write from the end of one checkpoint of `file`'s log to the end of the
/// next. A commit in WAL mode only appends to the log, and the file itself grows only when a
/// checkpoint copies the log into it. A checkpoint costs as much as a hundred commits or more:
/// writes that stop where the file grows pay for exactly their share, where a fixed count of them
/// would hold one checkpoint more or less by chance.
template <typename Write>
double timeCheckpointCycle(const std::filesystem::path& file, Write write) {
    const auto size = std::filesystem::file_size(file);
    double elapsed = 0;
    int writes = 0;
    do {
        require(++writes <= CYCLE_AT_MOST, "reach a checkpoint");
        elapsed += timeAll(1, write);
    } while (std::filesystem::file_size(file) == size);
    return elapsed / writes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Sets "cost", "floor" and the counter `ratioName` from `pairs` pairs of samples of `work` and
/// of `floor`, taken one right after the other: the medians of each side, and of `ratio` (cost,
/// floor) of each pair. Each side goes first in turn, so that both find as often what the other
/// leaves.
template <typename Work, typename Floor, typename Ratio>
void measureInPairs(benchmark::State& state, int pairs, Work work, Floor floor,
                    const char* ratioName, Ratio ratio) {
    std::vector<double> costs(pairs), floors(pairs), ratios(pairs);
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair % 2 == 0) {
            costs[pair] = work();
            floors[pair] = floor();
        } else {
            floors[pair] = floor();
            costs[pair] = work();
        }
        ratios[pair] = ratio(costs[pair], floors[pair]);
    }
    state.counters["cost"] = median(costs);
    state.counters["floor"] = median(floors);
    state.counters[ratioName] = median(ratios);
}

/// Stored writes beside their floor, in pairs of samples taken one right after the other, so that
/// both of a pair see the same machine: the same load, page cache and disk. Each side writes to a
/// file of its own in the same directory, and the two files grow alike. The rate of a pair is the
/// floor's cost over the library's.
void writesBesideTheirFloor(benchmark::State& state, const Kind& kind,
                            const std::string& password) {
    World world(password);
    const auto target = world.create(kind);
    const auto floorFile = world.directory() / "floor.db";
    BareInserts floor(kind, floorFile, password);
    int written = 0;
    const auto library = [&] {
        return timeCheckpointCycle(world.fileOf("ann"), [&] { writeTo(*target, written++); });
    };
    const auto bare = [&] { return timeCheckpointCycle(floorFile, [&] { floor.insert(); }); };
    for ([[maybe_unused]] const auto run : state) {
        // Up to its first checkpoint, each side also sets up its file and grows its log.
        library();
        bare();
        measureInPairs(state, PAIRS, library, bare, "rate",
                       [](double cost, double floorCost) { return floorCost / cost; });
    }
}

/// What a write pays to learn that its file still has its name: one question to SQLite.
double movedFileChecks() {
    const Sandbox sandbox;
    sqlite3* database = nullptr;
    sqlite3_open((sandbox.directory() / "checked.db").c_str(), &database);
    require(sqlite3_exec(database, "PRAGMA journal_mode=WAL; CREATE TABLE t(x)", nullptr, nullptr,
                         nullptr) == SQLITE_OK,
            "create");
    const double cost = timeEach(LARGE, [&](int) {
        int moved = 0;
        require(
            sqlite3_file_control(database, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
                moved == 0,
            "check");
    });
    sqlite3_close(database);
    return cost;
}

/// The floor of a request: libcurl alone, on a kept connection, to a server that only echoes.
double barePosts() {
    LocalService service;
    service.server.setInterceptor([](const Request& request) {
        return Response{200, request.body};
    });
    const std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    const std::string body(80, 'x');
    const curl_write_callback discard = [](char*, std::size_t, std::size_t size, void*) {
        return size;
    };
    curl_easy_setopt(handle.get(), CURLOPT_URL, service.server.getHttpAddress().c_str());
    curl_easy_setopt(handle.get(), CURLOPT_CAINFO, std::getenv("SSL_CERT_FILE"));
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, discard);
    const auto post = [&](int) { require(curl_easy_perform(handle.get()) == CURLE_OK, "post"); };
    post(0);
    return timeEach(2000, post);
}

/// A stored map or list, and the frame in which another client's `LARGE` small items come to it.
class LargeReply : Sandbox {
public:
    explicit LargeReply(const Kind& kind) {
        auto code = Datatype::OK;
        const auto target = manager_->getDatatype("key", kind.typeNum, kind.typeInfo, code);
        target->attach();
        OperationQueue operations;
        HashKey last{Timestamp::minimum()};
        for (int i = 1; i <= LARGE; ++i) {
            const OperationId id(MIN_EPOCH, i, 9, MIN_SEQUENCE + i);
            OperationPtr operation =
                std::make_shared<OperationMapPut>(smallKey(i), Slot{i, Timestamp(id)});
            if (&kind == &LIST)
                operation = std::make_shared<OperationListAdd>(last, smallKey(i), Timestamp(id));
            operation->setOperationId(id);
            operations.put(operation);
            last = {Timestamp(id)};
        }
        const auto frameOf = [&](OperationQueue queue) {
            const CheckPoint reached(static_cast<std::int64_t>(queue.size()), MIN_SEQUENCE);
            return ClientPushPullReply(1, 1,
                                       {{target->getImpl()->getUuid(),
                                         "",
                                         kind.typeNum,
                                         MIN_EPOCH,
                                         std::move(queue),
                                         reached,
                                         {},
                                         0}})
                .pack();
        };
        frame_ = frameOf(OperationQueue());
        apply();  // Attached first, so that the operations are stored one by one.
        frame_ = frameOf(std::move(operations));
    }
    ~LargeReply() { manager_->close(); }

    void apply() {
        require(manager_->handlePushPullReply(*Protocol::unpack(frame_)->as<ClientPushPullReply>()),
                "apply");
    }

private:
    std::shared_ptr<DatatypeManager> manager_ = std::make_shared<DatatypeManager>(
        storage::getDatatypeStorage("reply"),
        std::make_shared<ClientContext>("w", Client({UUID(), 1, "ann", UUID(), 1}, 0, 0, {}),
                                        nullptr));
    ByteArray frame_;
};

double heapForEachItem(const Kind& kind) {
    LargeReply reply(kind);
    const auto inUse = [] {
        return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd);
    };
    const double before = inUse();
    reply.apply();
    return (inUse() - before) / LARGE;
}

double writeWithUnsent(const Kind& kind, const std::string& password, int unsent, int writes) {
    World world(password);
    const auto target = world.create(kind, unsent);
    return timeEach(writes, [&](int i) { writeTo(*target, i); });
}

double queueBesideTombstones(int tombstones) {
    World world;
    const auto queue = std::static_pointer_cast<BaseList>(world.create(LIST));
    auto code = Datatype::OK;
    // Half of them at each end of the one live element.
    for (const int value : {0, 1, 0})
        queue->pushAll(std::list<Value>(value == 0 ? tombstones / 2 : 1, value), code);
    queue->popAll({0}, code);
    return timeEach(1000, [&](int i) {
        writeTo(*queue, i);
        queue->popFront(code);
    });
}

/// Loading a client of `LARGE` stored operations beside one of a tenth as many, in pairs of loads
/// taken one right after the other, as the stored writes are: a load lasts a fraction of a second,
/// and the machine may be slower in one of them than in another. The ratio of a pair is the larger
/// load's cost for each operation over the smaller's.
void loadsBesideASmallerOne(benchmark::State& state) {
    World world;
    world.create(MAP, LARGE, "large");
    world.create(MAP, LARGE / 10, "small");
    const auto timeLoad = [&](const char* client, int operations) {
        world.obtain(client)->close();
        // Closing freed the writer's map and queue, chunk by chunk. glibc leaves the coalescing of
        // those chunks to its next large allocation, which would be the load's first: the load
        // would pay for the setup, and the more so the larger the setup was.
        malloc_trim(0);
        return timeAll(operations, [&] { world.obtain(client); });
    };
    const auto large = [&] { return timeLoad("large", LARGE); };
    const auto small = [&] { return timeLoad("small", LARGE / 10); };
    for ([[maybe_unused]] const auto run : state) {
        measureInPairs(state, LOAD_PAIRS, large, small, "ratio",
                       [](double cost, double floorCost) { return cost / floorCost; });
    }
}

double syncDatatypes(int count) {
    World world;
    const auto ann = world.open("ann");
    for (int i = 0; i < count; ++i)
        World::counter(ann, std::to_string(i))->create(Permission::NONE);
    ann->syncAndWait();
    for (int i = 0; i < count; ++i) World::counter(ann, std::to_string(i))->increase(1);
    return timeAll(count, [&] {
        require(ann->syncAndWait() == SyncResult::OK && !ann->hasUpdate(), "synchronize");
    });
}

double syncOneChange() {
    World world;
    const auto ann = world.open("ann");
    const auto shared = World::sharedCounter(ann);
    return timeEach(1000, [&](int i) {
        writeTo(*shared, i);
        require(ann->syncAndWait() == SyncResult::OK, "synchronize");
    });
}

/// With the default accumulation delay, which each side waits once.
double writeToCallback() {
    World world;
    const auto ann = world.open("ann"), bob = world.open("bob");
    const auto written = World::sharedCounter(ann);
    Inbox<std::shared_ptr<UpdateParam<IntCounter>>> updates;
    World::sharedCounter(bob)->setUpdateCallback(updates);
    for (const auto& client : {ann, bob}) client->setAutoSync(AutoSyncOption(true));
    bob->setWebSocketPushService(WebSocketPushOption(true));
    const auto roundTrip = [&](int i) {
        writeTo(*written, i);
        updates.take();
    };
    roundTrip(0);
    return timeEach(10, roundTrip);
}

template <typename Step>
double inMemory(const Kind& kind, int filled, Step step) {
    const auto target = DatatypeFactory::createDatatype("key", kind.typeNum, kind.typeInfo);
    for (int i = 0; i < filled; ++i) writeTo(*target, i);
    return timeEach(LARGE, [&](int i) { step(*target, i); });
}

template <typename Measure, typename... Args>
void add(const std::string& name, Measure measure, Args... arguments) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        for ([[maybe_unused]] const auto run : state)
            state.counters["cost"] = measure(arguments...);
    })->Iterations(1);
}

}  // namespace

void registerWorkloads() {
    for (const auto& [file, password] : {std::pair("plain", ""), {"keyed", "secret"}}) {
        for (const auto& kind : KINDS) {
            benchmark::RegisterBenchmark(fmt::format("write/{}/{}", kind.name, file).c_str(),
                                         writesBesideTheirFloor, kind, std::string(password))
                ->Iterations(1);
        }
    }
    add("reply", [] {
        LargeReply reply(MAP);
        return timeAll(LARGE, [&] { reply.apply(); });
    });
    add("insert/batch", insertsInOneTransaction, LARGE);
    add("unsent/small", writeWithUnsent, COUNTER, "", 1000, 2000);
    add("unsent/large", writeWithUnsent, COUNTER, "", LARGE, 2000);
    add("queue/small", queueBesideTombstones, 1000);
    add("queue/large", queueBesideTombstones, LARGE);
    benchmark::RegisterBenchmark("load", loadsBesideASmallerOne)->Iterations(1);
    add("datatypes/small", syncDatatypes, 500);
    add("datatypes/large", syncDatatypes, 5000);
    add("sync", syncOneChange);
    add("post", barePosts);
    add("moved", movedFileChecks);
    add("heap/map", [] { return heapForEachItem(MAP); });
    add("heap/list", [] { return heapForEachItem(LIST); });
    add("latency", writeToCallback);
    add("memory/put", [] { return inMemory(MAP, 0, writeTo); });
    add("memory/append", [] { return inMemory(LIST, 0, writeTo); });
    add("memory/insert", [] {
        std::mt19937 random(1);
        auto code = Datatype::OK;
        return inMemory(LIST, 0, [&](Datatype& list, int i) {
            static_cast<BaseList&>(list).insert(static_cast<int>(random() % (i + 1)), i, code);
        });
    });
    add("memory/pop", [] {
        auto code = Datatype::OK;
        return inMemory(LIST, LARGE,
                        [&](Datatype& list, int) { static_cast<BaseList&>(list).popFront(code); });
    });
}

}  // namespace mirelto::bench
