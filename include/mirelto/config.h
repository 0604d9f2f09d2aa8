#pragma once

#include <string>

#include "mirelto/export.h"

namespace mirelto {

/// The process-wide settings. They may be changed from any thread, as a rule before the first
/// client is obtained. A setter that refuses its value changes nothing.
class MIRELTO_API Config {
public:
    enum Environment : int { DEV = 0, REAL = 1 };
    enum LogLevel : int { TRACE, DEBUG, INFO, NOTICE, WARN, ERROR, CRITICAL, ALERT, EMERG };

    /// Selects the addresses that the library was built with. The default is `DEV`.
    /// Throws `IllegalArgumentException` for any other value than these two.
    static void setEnvironment(Environment environment);

    /// Uses these addresses ("https://host:port", "wss://host:port") until the next
    /// `setEnvironment`. Each segment that is not null is appended to the path of the first.
    /// Throws `IllegalArgumentException` for an empty address.
    static void setServerUrl(const std::string& httpAddress, const std::string& webSocketAddress,
                             const char* firstSegment = nullptr,
                             const char* secondSegment = nullptr);

    /// Any text but the empty one; "mirelto" by default.
    static bool setApiGwPartner(const std::string& partner);
    static const std::string& getApiGwPartner();

    static std::string getProtocolVersionAsString();

    /// Where database and log files lie, "." by default. The directory must exist; it is kept
    /// without its trailing slashes.
    static bool setWorkingDir(const std::string& path);
    static const std::string& getWorkingDirInUtf8Form();

    /// The key of the workspace databases. Empty, the default, leaves them unencrypted.
    static void setDatabasePassword(const std::string& password);
    static const std::string& getDatabasePassword();

    /// `INFO` by default. Applies at once; the console and file settings are read at the first
    /// record, and again after `MireltoManager::dropAllClients`.
    static void setLogLevel(LogLevel level);

    /// Off by default.
    static void enableConsoleLog(bool enabled);
    static bool isConsoleLogEnabled();

    /// On by default, to `<fileName>.log` with five older copies of 5 MiB each.
    /// Throws `IllegalArgumentException` when enabled with an empty name.
    static void enableFileLog(bool enabled, const std::string& fileName = "mirelto");
    static bool isFileLogEnabled();

    /// Logs, at trace level, every SQL statement of the databases opened from now on.
    static void enableSQLiteLog(bool enabled);
    static bool isSQLiteLogEnabled();

    /// Writes the WebSocket library's own log to standard output. Read once, at the first push
    /// connection of the process.
    static void enableNetworkLog(bool enabled);
    static bool isNetworkLoggingEnabled();

    /// The bytes of values that one datatype may hold: 2 MiB (the default) to 10 MiB.
    static bool setMaxDatatypeSize(int bytes);
    static int getMaxDatatypeSize();

    /// The bytes of unsent operations that one datatype may queue: 1 KiB to 10 MiB (the default).
    static bool setMaxOperationQueueSize(int bytes);
    static int getMaxOperationQueueSize();

    /// The longest wait between retries: 10 to 600 (the default) seconds.
    static bool setMaxBackOffDelay(int seconds);
    static int getMaxBackOffDelay();

    /// The range of `Datatype::setMaxHistorySize`.
    static int getMinHistoryCountLimit();
    static int getMaxHistoryCountLimit();

protected:
    Config() = default;
};

}  // namespace mirelto
