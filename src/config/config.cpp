/*
 * Holds the library's settings in one process-wide object and reads and writes them through static
 * functions. Flags and numbers are atomic words, while texts, maps and functions sit in
 * `util::Published`; the log level alone is kept outside the object. Setters with a rule to
 * enforce check the value first and leave the old one in place when they return false or throw.
 * The URL functions combine the stored server addresses with the protocol version and the
 * workspace key at the time of the call. All settings can be copied out as a snapshot and put back
 * later.
 */
#include "mirelto/config.h"

#include <functional>

#include <sys/stat.h>

#include "config/extended_config.h"
#include "config/hosts.h"
#include "logging/logger.h"
#include "mirelto/exceptions.h"
#include "util/immortal.h"
#include "util/published.h"

namespace mirelto {
namespace {

constexpr char TAG[] = "Config";
constexpr int MIB = 1024 * 1024;

/// An atomic that can be copied along with the other settings.
template <typename T>
struct Word : std::atomic<T> {
    // Not explicit, so that the settings below can be initialised with "= false" or "= 600".
    Word(T value) : std::atomic<T>(value) {}
    // `std::atomic` cannot be copied, and without this constructor and the assignment below
    // `ConfigImpl` could not be either, which saving and restoring need.
    Word(const Word& other) : std::atomic<T>(other.load()) {}
    Word& operator=(const Word& other) {
        this->store(other.load());
        return *this;
    }
};

/// Gives what precedes the protocol version in a request URL, for an API gateway service id.
using HttpUrlBuilder = std::function<std::string(const std::string& serviceId)>;

// The partner is read when a URL is built, so a later `setApiGwPartner` takes effect without a new
// builder. Partner "p" and service "s" give the host followed by "/p/s". `host` is kept as a
// pointer and must outlive the builder.
HttpUrlBuilder gatewayAt(const char* host) {
    return [host](const std::string& serviceId) {
        return fmt::format("https://{}/{}/{}", host, Config::getApiGwPartner(), serviceId);
    };
}

std::string pushServiceAt(const char* host) { return fmt::format("wss://{}", host); }

// Derives from `Config` so that a copy can be handed out under that type. Copying goes member by
// member, so a setting added here is saved and restored without further code.
struct ConfigImpl : Config {
    Word<bool> sqliteLogEnabled = false;
    Word<bool> networkLogEnabled = false;
    Word<bool> consoleLogEnabled = false;
    Word<bool> fileLogEnabled = true;
    Word<bool> testEnvironment = false;
    Word<bool> inMemoryDatabase = false;
    Word<int> environment = DEV;
    Word<int> maxDatatypeSize = 2 * MIB;
    Word<int> maxOperationQueueSize = 10 * MIB;
    Word<int> maxPushPullSize = 10 * MIB;
    Word<int> maxBackOffDelay = 600;
    Word<int> maxWebSocketIdleTimeout = 1'800'000;
    // This address and the next must agree with the initial `environment`, since `setEnvironment`
    // is what otherwise keeps the three in step.
    util::Published<HttpUrlBuilder> httpUrlBuilder{gatewayAt(hosts::DEV_GATEWAY)};
    util::Published<std::string> webSocketAddress{pushServiceAt(hosts::DEV_PUSH)};
    util::Published<Utf8String> workingDir{Utf8String(".")};
    util::Published<std::string> databasePassword;
    util::Published<std::string> logFileName{"mirelto"};
    util::Published<std::string> apiGwPartner{"mirelto"};
    util::Published<std::map<std::string, std::string>> additionalHeaders;
};

// Adds the log level, which `ExtendedConfig` keeps, so that a snapshot covers it as well.
struct SavedConfig : ConfigImpl {
    int logLevel;
};

// The one live set of settings. Snapshots are copies, and changing the live set leaves them as
// they were.
ConfigImpl& gConfig() { return util::immortal<ConfigImpl>(); }

// Both bounds are allowed. For the back-off delay 10 and 600 are stored, while 9 and 601 return
// false and change nothing.
bool setWithin(Word<int>& setting, int value, int lowest, int highest) {
    if (value < lowest || value > highest) return false;
    setting.store(value);
    return true;
}

/// `shown` is the path as the host gave it.
bool checkDirectory(const Utf8String& path, const std::string& shown) {
    struct stat status {};
    // `stat` follows symbolic links, so a link to a directory passes. It also fails when a parent
    // directory may not be searched, not just when the path is absent.
    if (stat(path.getPlatformDependentString().c_str(), &status) != 0) {
        logger::error(TAG,
                      "Unable to switch working directory because supplied path '{}' failed stat "
                      "test. It might not exist",
                      shown);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        logger::error(
            TAG,
            "Unable to switch working directory because supplied path '{}' is not a directory.",
            shown);
        return false;
    }
    return true;
}

}  // namespace

// Also replaces addresses given to `setServerUrl`, so of the two calls the later one decides where
// requests go.
void Config::setEnvironment(Environment environment) {
    // An enum can hold other values through a cast. Checked before the first store, so that a
    // refusal leaves all three settings alone.
    if (environment != DEV && environment != REAL) {
        throw IllegalArgumentException("Environment can be DEV or REAL");
    }
    const bool real = environment == REAL;
    gConfig().httpUrlBuilder.set(gatewayAt(real ? hosts::REAL_GATEWAY : hosts::DEV_GATEWAY));
    gConfig().webSocketAddress.set(pushServiceAt(real ? hosts::REAL_PUSH : hosts::DEV_PUSH));
    gConfig().environment.store(environment);
}

// The environment setting stays as it is; just the addresses change. Both are checked before
// either is stored.
void Config::setServerUrl(const std::string& httpAddress, const std::string& webSocketAddress,
                          const char* firstSegment, const char* secondSegment) {
    if (httpAddress.empty()) throw IllegalArgumentException("HTTP server address is empty");
    if (webSocketAddress.empty()) {
        throw IllegalArgumentException("WebSocket server address is empty");
    }
    std::string base = httpAddress;
    for (const char* segment : {firstSegment, secondSegment}) {
        // A null segment is skipped. Address "A" with segments "x" and null gives "A/x".
        if (segment) base.append("/").append(segment);
    }
    // Unlike the gateway builder, this one ignores the service id, and the partner has no part in
    // the URL. It owns a copy of the text, so the arguments need not outlive the call.
    gConfig().httpUrlBuilder.set([base](const std::string&) { return base; });
    gConfig().webSocketAddress.set(webSocketAddress);
}

bool Config::setApiGwPartner(const std::string& partner) {
    if (partner.empty()) return false;
    gConfig().apiGwPartner.set(partner);
    return true;
}

const std::string& Config::getApiGwPartner() { return gConfig().apiGwPartner.get(); }

std::string Config::getProtocolVersionAsString() {
    return "v" + std::to_string(ExtendedConfig::PROTOCOL_VERSION);
}

bool Config::setWorkingDir(const std::string& path) {
    const Utf8String directory(path);
    if (directory.isEmpty()) {
        logger::error(TAG, "Unable to switch working directory because supplied path is empty");
        return false;
    }
    if (!directory.isValid()) {
        logger::error(TAG, "Unable to switch working directory. Malformed UTF8 string. {}", path);
        return false;
    }
    // Only "/" separates names: a trailing backslash is part of the directory's name. The text
    // that is checked is the one stored; the root becomes the empty text, since names are joined
    // to the directory with "/".
    const Utf8String stored(path.substr(0, path.find_last_not_of('/') + 1));
    // An empty path was refused above, so an empty `stored` means that the path was all slashes:
    // `find_last_not_of` gives `npos`, and adding 1 wraps to 0. The check then needs "/", because
    // `stat` fails on an empty path. In the ordinary case "/data/app//" is checked and stored as
    // "/data/app".
    if (!checkDirectory(stored.isEmpty() ? Utf8String("/") : stored, path)) return false;
    gConfig().workingDir.set(stored);
    return true;
}

// Empty for the root directory, so that adding "/" and a name gives a correct path there too.
const std::string& Config::getWorkingDirInUtf8Form() {
    return gConfig().workingDir.get().getNativeString();
}

void Config::setDatabasePassword(const std::string& password) {
    gConfig().databasePassword.set(password);
}

const std::string& Config::getDatabasePassword() { return gConfig().databasePassword.get(); }

void Config::setLogLevel(LogLevel level) { ExtendedConfig::logLevel_ = level; }

void Config::enableConsoleLog(bool enabled) { gConfig().consoleLogEnabled.store(enabled); }
bool Config::isConsoleLogEnabled() { return gConfig().consoleLogEnabled; }

void Config::enableFileLog(bool enabled, const std::string& fileName) {
    // Checked before the flag is stored, so that a throw does not leave the log enabled without a
    // name.
    if (enabled && fileName.empty()) {
        throw IllegalArgumentException("File log is enabled but filename is empty");
    }
    gConfig().fileLogEnabled.store(enabled);
    // Stored when disabling as well, so such a call also replaces the former name.
    gConfig().logFileName.set(fileName);
}

bool Config::isFileLogEnabled() { return gConfig().fileLogEnabled; }

void Config::enableSQLiteLog(bool enabled) { gConfig().sqliteLogEnabled.store(enabled); }
bool Config::isSQLiteLogEnabled() { return gConfig().sqliteLogEnabled; }

void Config::enableNetworkLog(bool enabled) { gConfig().networkLogEnabled.store(enabled); }
bool Config::isNetworkLoggingEnabled() { return gConfig().networkLogEnabled; }

bool Config::setMaxDatatypeSize(int bytes) {
    // The default of 2 MiB is the lowest value allowed, so this can raise the limit or bring it
    // back, but not go below the default.
    return setWithin(gConfig().maxDatatypeSize, bytes, 2 * MIB, 10 * MIB);
}

int Config::getMaxDatatypeSize() { return gConfig().maxDatatypeSize; }

bool Config::setMaxOperationQueueSize(int bytes) {
    // Here the default of 10 MiB is the highest value allowed, so the queue can only be made
    // smaller than it starts out.
    return setWithin(gConfig().maxOperationQueueSize, bytes, 1024, 10 * MIB);
}

int Config::getMaxOperationQueueSize() { return gConfig().maxOperationQueueSize; }

bool Config::setMaxBackOffDelay(int seconds) {
    return setWithin(gConfig().maxBackOffDelay, seconds, 10, 600);
}

int Config::getMaxBackOffDelay() { return gConfig().maxBackOffDelay; }

int Config::getMinHistoryCountLimit() { return 10; }
int Config::getMaxHistoryCountLimit() { return 50'000; }

std::string ExtendedConfig::getHttpServerUrl(const std::string& serviceId,
                                             const std::string& workspaceKey,
                                             const std::string& path) {
    // The builder returned by `get` is called at once with the service id. With base "B", version
    // 1, workspace "w" and path "p" the result is "B/v1/workspaces/w/requests/p".
    return fmt::format("{}/v{}/workspaces/{}/requests/{}",
                       gConfig().httpUrlBuilder.get()(serviceId), PROTOCOL_VERSION, workspaceKey,
                       path);
}

std::string ExtendedConfig::getWebSocketServerUrl(const std::string& workspaceKey) {
    // The workspace key goes in as it stands, without escaping. `WebSocketPush::connect` checks it
    // as a path segment before it asks for this URL.
    return fmt::format("{}/v{}/workspaces/{}/connection", gConfig().webSocketAddress.get(),
                       PROTOCOL_VERSION, workspaceKey);
}

int ExtendedConfig::getEnvironment() { return gConfig().environment; }

const char* ExtendedConfig::getEnvironmentAsString() {
    // The test flag wins over the environment, whose own value stays DEV or REAL beneath it.
    if (isTestEnvironment()) return "test";
    return getEnvironment() == Config::REAL ? "real" : "dev";
}

bool ExtendedConfig::isTestEnvironment() { return gConfig().testEnvironment; }
void ExtendedConfig::setTestEnvironment(bool enabled) { gConfig().testEnvironment.store(enabled); }

bool ExtendedConfig::isInMemoryDatabase() {
    // The flag counts only in the test environment. It may be set beforehand and takes effect once
    // that environment is turned on.
    return isTestEnvironment() && gConfig().inMemoryDatabase;
}

void ExtendedConfig::setInMemoryDatabase(bool enabled) {
    gConfig().inMemoryDatabase.store(enabled);
}

const std::string& ExtendedConfig::getLogFileName() { return gConfig().logFileName.get(); }
const Utf8String& ExtendedConfig::getWorkingDir() { return gConfig().workingDir.get(); }

const std::map<std::string, std::string>& ExtendedConfig::getAdditionalHeaders() {
    return gConfig().additionalHeaders.get();
}

void ExtendedConfig::setAdditionalHeaders(std::map<std::string, std::string> headers) {
    gConfig().additionalHeaders.set(std::move(headers));
}

int ExtendedConfig::getMaxPushPullSize() { return gConfig().maxPushPullSize; }

bool ExtendedConfig::setMaxPushPullSize(int bytes) {
    // Refuses nothing but negative sizes; zero is allowed.
    return setWithin(gConfig().maxPushPullSize, bytes, 0, std::numeric_limits<int>::max());
}

int ExtendedConfig::getMaxWebSocketIdleTimeout() { return gConfig().maxWebSocketIdleTimeout; }

bool ExtendedConfig::setMaxWebSocketIdleTimeout(int milliseconds) {
    // The lowest limit equals one heartbeat of the push channel, 25,000 ms, so the first tick
    // after a connection opens still pings.
    return setWithin(gConfig().maxWebSocketIdleTimeout, milliseconds, 25'000, 3'600'000);
}

std::shared_ptr<Config> ExtendedConfig::getConfig() {
    // The braces copy the live settings into the base part and put the log level after them, so
    // the order must follow the declaration of `SavedConfig`.
    return std::make_shared<SavedConfig>(SavedConfig{gConfig(), getLogLevel()});
}

void ExtendedConfig::setConfig(const std::shared_ptr<Config>& config) {
    // Null is ignored and leaves the current settings in force.
    if (!config) return;
    // Only getConfig can make a Config, whose constructor is protected.
    const auto& saved = static_cast<const SavedConfig&>(*config);
    // Assigns the `ConfigImpl` part alone, one setting after another, which is why the log level
    // needs a line of its own.
    gConfig() = saved;
    logLevel_ = saved.logLevel;
}

}  // namespace mirelto
