#include <gtest/gtest.h>

#include "support/local_service.h"
#include "support/process.h"
#include "util/hash.h"

namespace mirelto {
namespace {

using namespace test;

class Exit : public testing::TestWithParam<std::string>, public LocalService {};

TEST_P(Exit, IsCleanWithARequestInFlightAndPushConnected) {
    Inbox<bool> inFlight, released;
    server.setInterceptor([=](const Request& request) {
        if (request.target.find("pushpull") != std::string::npos) {
            inFlight(true);
            released.take();
        }
        return server.serve(request);
    });
    std::vector<std::string> command{LEAVING_HOST};
    if (GetParam() == "unload") command = {MODULE_LOADER, LEAVING_MODULE};
    command.insert(command.end(), {GetParam(), server.getHttpAddress(),
                                   server.getWebSocketAddress(), directory()});

    // The leak checker cannot see the threads that a forked child lacks, and it crashes on the
    // thread-local blocks of a loaded module unless it leaves them to the loader.
    setenv("ASAN_OPTIONS", GetParam() == "fork" ? "detect_leaks=0" : "intercept_tls_get_addr=0", 1);
    Process host(command);
    inFlight.take();
    ASSERT_TRUE(eventually([&] { return server.countPushConnections() == 1; }));
    host.closeInput();
    EXPECT_EQ(host.readLine(), "leaving");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // The reply comes amid the exit.
    released(true);
    EXPECT_EQ(host.wait(), 0);
    EXPECT_FALSE(exists(directory() / (util::hash(GetParam()) + ".db-wal")))
        << "The file was not closed";
}

INSTANTIATE_TEST_SUITE_P(By, Exit,
                         testing::Values("return", "exit", "callback", "parameter", "fork",
                                         "unload"),
                         [](const auto& way) { return way.param; });

}  // namespace
}  // namespace mirelto
