/*
 * Checks the global settings: which values they accept, how refusals are reported, and how server
 * URLs and the working directory are derived from them. Setters mostly refuse by returning false,
 * some by throwing, and either way the former value must stay. The settings are shared by the
 * whole process, and several tests read initial values, so they need a state that earlier tests
 * have not changed.
 */
#include <fstream>

#include <gmock/gmock.h>

#include "config/extended_config.h"
#include "config/hosts.h"
#include "mirelto/exceptions.h"
#include "support/sandbox.h"

namespace mirelto {
namespace {

using testing::HasSubstr;

class Settings : public testing::Test, public test::Sandbox {};

TEST_F(Settings, ARangeIsInclusiveAndARefusedValueChangesNothing) {
    const struct {
        bool (*set)(int);
        int (*get)();
        int initial, lowest, highest;
    } settings[] = {
        {Config::setMaxDatatypeSize, Config::getMaxDatatypeSize, 2097152, 2097152, 10485760},
        {Config::setMaxOperationQueueSize, Config::getMaxOperationQueueSize, 10485760, 1024,
         10485760},
        {Config::setMaxBackOffDelay, Config::getMaxBackOffDelay, 600, 10, 600},
        {ExtendedConfig::setMaxWebSocketIdleTimeout, ExtendedConfig::getMaxWebSocketIdleTimeout,
         1800000, 25000, 3600000},
    };
    // For the back-off delay, 9 and 601 are refused and 600 stays; then 600 and 10 are accepted.
    for (const auto& setting : settings) {
        EXPECT_FALSE(setting.set(setting.lowest - 1));
        EXPECT_FALSE(setting.set(setting.highest + 1));
        EXPECT_EQ(setting.get(), setting.initial);
        // Highest first, so that the second call always changes something, even where the initial
        // value is already one of the limits.
        for (const int value : {setting.highest, setting.lowest}) {
            EXPECT_TRUE(setting.set(value));
            EXPECT_EQ(setting.get(), value);
        }
    }
    EXPECT_FALSE(ExtendedConfig::setMaxPushPullSize(-1));
    EXPECT_FALSE(Config::setApiGwPartner(""));
    // Here a bad value throws instead of returning false, and the log file keeps its name.
    EXPECT_THROW(Config::enableFileLog(true, ""), IllegalArgumentException);
    EXPECT_EQ(ExtendedConfig::getLogFileName(), "mirelto");
}

TEST_F(Settings, UrlsFollowTheEnvironmentOrTheLastAddressesGiven) {
    const auto request = [] { return ExtendedConfig::getHttpServerUrl("id", "K", "P"); };
    const auto push = [] { return ExtendedConfig::getWebSocketServerUrl("K"); };
    const std::string https = "https://", wss = "wss://";
    EXPECT_EQ(request(), https + hosts::DEV_GATEWAY + "/mirelto/id/v1/workspaces/K/requests/P");

    Config::setServerUrl("A", "W", "S", nullptr);
    // The empty second address spoils the whole call: "B" must not be taken either, as the URLs
    // below still start with A and W.
    EXPECT_THROW(Config::setServerUrl("B", ""), IllegalArgumentException);
    EXPECT_THROW(Config::setEnvironment(Config::Environment(2)), IllegalArgumentException);
    // With given addresses the path comes from "S", and the id passed by the caller does not
    // appear.
    EXPECT_EQ(request(), "A/S/v1/workspaces/K/requests/P");
    EXPECT_EQ(push(), "W/v1/workspaces/K/connection");

    // Choosing an environment puts its hosts back in place of the given addresses.
    Config::setEnvironment(Config::REAL);
    Config::setApiGwPartner("acme");
    // The partner replaces the first part of the request path; the push URL does not contain it.
    EXPECT_EQ(request(), https + hosts::REAL_GATEWAY + "/acme/id/v1/workspaces/K/requests/P");
    EXPECT_EQ(push(), wss + hosts::REAL_PUSH + "/v1/workspaces/K/connection");
}

TEST_F(Settings, TheWorkingDirectoryMustBeOne) {
    const std::string path = directory();
    std::ofstream(path + "/file").put('x');
    // The second path is a UTF-8 lead byte with nothing after it. The four reasons differ, so a
    // line logged for one case cannot satisfy another.
    const std::pair<std::string, const char*> refused[] = {
        {"", "supplied path is empty"},
        {"\xC3", "Malformed UTF8 string"},
        {path + "/none", "It might not exist"},
        {path + "/file", "is not a directory."},
    };
    for (const auto& [candidate, reason] : refused) {
        EXPECT_FALSE(Config::setWorkingDir(candidate));
        EXPECT_THAT(log(), HasSubstr(reason));
    }
}

TEST_F(Settings, TheWorkingDirectoryIsStoredAsCheckedWithoutItsTrailingSlashes) {
    const std::string path = directory();
    create_directory(directory() / "lone\\");
    create_directory(directory() / "both");
    // The order counts, since a refused path must leave the one stored before it. A backslash is
    // part of a name here: "lone\" exists and "lone" does not, while for "both" it is the other
    // way round. The root loses its only slash and is kept as an empty string.
    const struct {
        std::string given;
        bool stored;
        std::string kept;
    } cases[] = {
        {path + "///", true, path},
        {"/", true, ""},
        {path + "/lone\\", true, path + "/lone\\"},
        {path + "/lone\\//", true, path + "/lone\\"},
        {path + "/lone", false, path + "/lone\\"},
        {path + "/both\\", false, path + "/lone\\"},
    };
    for (const auto& [given, stored, kept] : cases) {
        EXPECT_EQ(Config::setWorkingDir(given), stored) << given;
        EXPECT_EQ(Config::getWorkingDirInUtf8Form(), kept) << given;
    }
}

TEST_F(Settings, ASavedCopyPutsEverythingBack) {
    const auto saved = ExtendedConfig::getConfig();
    Config::setLogLevel(Config::ERROR);
    ExtendedConfig::setInMemoryDatabase(true);
    // The flag alone has no effect; it shows only once the test environment is on as well.
    EXPECT_FALSE(ExtendedConfig::isInMemoryDatabase());
    ExtendedConfig::setTestEnvironment(true);
    EXPECT_TRUE(ExtendedConfig::isInMemoryDatabase());

    // One call takes back all three changes made since the copy.
    ExtendedConfig::setConfig(saved);
    EXPECT_EQ(ExtendedConfig::getLogLevel(), Config::INFO);
    EXPECT_FALSE(ExtendedConfig::isInMemoryDatabase());
}

}  // namespace
}  // namespace mirelto
