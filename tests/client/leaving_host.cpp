// Arguments: how to leave, the two addresses, the working directory. It opens a client with push
// and a request in flight, waits for its input to end, and leaves without closing anything.

#include <cstdlib>
#include <iostream>
#include <string_view>

#include <mirelto/mirelto.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirelto;

namespace {

std::shared_ptr<MireltoClient> client;  // Destroyed after the library has closed it.

void leaveFromACallback() {
    client->open([](ClientResult) { std::exit(0); });
    for (;;) pause();
}

/// Leaves from the `createParam` that the reply in flight calls.
class LeavingUpdateCallback final : public BaseUpdateCallback {
public:
    std::shared_ptr<BaseUpdateParam> createParam(std::shared_ptr<Datatype> /*datatype*/) override {
        std::exit(0);
    }
    void invoke(std::shared_ptr<BaseUpdateParam> /*param*/) override {}
};

int forkAChildThatLeaves() {
    const pid_t child = fork();
    if (child == 0) std::exit(0);
    int status = 1;
    waitpid(child, &status, 0);
    return status == 0 ? 0 : 1;
}

}  // namespace

extern "C" MIRELTO_API int run(char** argv) {
    Config::setServerUrl(argv[2], argv[3]);
    Config::setWorkingDir(argv[4]);
    auto obtained = MireltoManager::OK;
    client = MireltoManager::getClient(Authentication::createOmrelOAuth("ann", nullptr), "w",
                                       argv[1], "secret", obtained);
    const std::string_view how = argv[1];
    auto code = Datatype::OK;
    const auto counter = IntCounter::getInstance(client, argv[1], code);
    if (how == "parameter") counter->setUpdateCallback(new LeavingUpdateCallback);
    counter->create(Permission::NONE);
    client->setAutoSync(AutoSyncOption(true));
    client->setWebSocketPushService(WebSocketPushOption(true));
    if (client->openAndWait() != ClientResult::OK) return 1;

    std::cin.get();
    std::cout << "leaving" << std::endl;
    if (how == "exit") std::exit(0);
    if (how == "callback") leaveFromACallback();
    if (how == "parameter") {
        for (;;) pause();
    }
    return how == "fork" ? forkAChildThatLeaves() : 0;
}

int main(int, char** argv) { return run(argv); }
