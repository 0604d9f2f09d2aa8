// Arguments: the two addresses and the working directory. Appends 1, 2, 3, ... to a list while it
// synchronizes, and prints each number once it is accepted, until it is killed.

#include <chrono>
#include <iostream>
#include <thread>

#include <mirelto/mirelto.h>

int main(int, char** argv) {
    using namespace mirelto;
    Config::setServerUrl(argv[1], argv[2]);
    Config::setWorkingDir(argv[3]);
    auto obtained = MireltoManager::OK;
    const auto client = MireltoManager::getClient(
        Authentication::createOmrelOAuth("writer", [](auto) {}), "w", "writer", "secret", obtained);
    if (!client) return 1;

    // Each of these does nothing if an earlier life got that far.
    auto code = Datatype::OK;
    IntCounter::getInstance(client, "c", code)->attach();
    const auto numbers = List<int>::getInstance(client, "numbers", code);
    numbers->create(Permission::NONE);

    AutoSyncOption eager(true);
    eager.setAccumulationDelay(1);
    client->setAutoSync(eager);
    client->setWebSocketPushService(WebSocketPushOption(true));
    client->open();
    for (int next = static_cast<int>(numbers->size()) + 1;; ++next) {
        numbers->pushBack(next, code);
        if (code != Datatype::OK) return 1;
        std::cout << next << std::endl;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
