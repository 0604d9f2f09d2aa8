// Arguments: the two addresses and the working directory. Appends 1, 2, 3, ... to a list, adds
// each to a counter and puts it into a map, while it synchronizes, and prints each number once its
// writes are accepted. It also follows the counter "c" of others. A line on its input cuts the
// power: "now" at once, "synced" right after a synchronization has answered, which it prints first.

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <mirelto/mirelto.h>

#include "support/volatile_disk.h"

namespace {

void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << std::endl;
}

}  // namespace

int main(int, char** argv) {
    using namespace mirelto;
    const test::VolatileDisk disk;
    Config::setServerUrl(argv[1], argv[2]);
    Config::setWorkingDir(argv[3]);
    auto obtained = MireltoManager::OK;
    const auto client = MireltoManager::getClient(
        Authentication::createOmrelOAuth("writer", [](auto) {}), "w", "writer", "secret", obtained);
    if (!client) return 1;

    std::thread([client] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "synced") say(toString(client->syncAndWait()));
            test::VolatileDisk::cutPower();
        }
    }).detach();

    // Each of these does nothing if an earlier life got that far.
    auto code = Datatype::OK;
    IntCounter::getInstance(client, "c", code)->attach();
    const auto total = IntCounter::getInstance(client, "sum", code);
    total->create(Permission::READ_WRITE);
    const auto numbers = List<int>::getInstance(client, "numbers", code);
    numbers->create(Permission::READ_WRITE);
    const auto latest = Map<int, int>::getInstance(client, "m", code);
    latest->create(Permission::READ_WRITE);

    AutoSyncOption eager(true);
    eager.setAccumulationDelay(1);
    client->setAutoSync(eager);
    client->setWebSocketPushService(WebSocketPushOption(true));
    client->open();
    for (int next = static_cast<int>(numbers->size()) + 1;; ++next) {
        numbers->pushBack(next, code);
        if (code == Datatype::OK) total->increase(next, code);
        if (code == Datatype::OK) latest->put(next % 64, next, code);
        if (code != Datatype::OK) return 1;
        say(std::to_string(next));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
