#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "mirelto/config.h"
#include "util/utf8_string.h"

namespace mirelto {

/// The settings and constants that only the library sees.
class ExtendedConfig {
public:
    static constexpr std::int16_t PROTOCOL_VERSION = 1;
    static constexpr int DATABASE_VERSION = 112;

    static constexpr int getProtocolVersion() { return PROTOCOL_VERSION; }
    static constexpr int getDatabaseVersion() { return DATABASE_VERSION; }
    static constexpr const char* getMireltoVersion() { return "1.1.0_9"; }
    static const char* getVornLoggerName() { return "_vorn_"; }

    static std::string getHttpServerUrl(const std::string& serviceId,
                                        const std::string& workspaceKey, const std::string& path);
    static std::string getWebSocketServerUrl(const std::string& workspaceKey);

    static int getEnvironment();
    static const char* getEnvironmentAsString();
    static bool isTestEnvironment();
    static void setTestEnvironment(bool enabled);
    /// Holds only in the test environment.
    static bool isInMemoryDatabase();
    static void setInMemoryDatabase(bool enabled);

    static int getLogLevel() { return logLevel_.load(std::memory_order_relaxed); }
    static const std::string& getLogFileName();
    static const Utf8String& getWorkingDir();

    static const std::map<std::string, std::string>& getAdditionalHeaders();
    static void setAdditionalHeaders(std::map<std::string, std::string> headers);
    static int getMaxPushPullSize();
    static bool setMaxPushPullSize(int bytes);
    static int getMaxWebSocketIdleTimeout();
    static bool setMaxWebSocketIdleTimeout(int milliseconds);

    /// A copy of every setting, which `setConfig` puts back.
    static std::shared_ptr<Config> getConfig();
    static void setConfig(const std::shared_ptr<Config>& config);

private:
    friend class Config;

    // Apart from the other settings, so that a suppressed record costs a comparison and no call.
    static inline std::atomic<int> logLevel_{Config::INFO};
};

}  // namespace mirelto
