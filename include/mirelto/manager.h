#pragma once

#include <list>
#include <memory>
#include <string>

#include "mirelto/client.h"

namespace mirelto {

/// The entry point. It hands out clients, one for each name whatever the workspace, and closes
/// those still open when the process exits. Every call may be made from any thread or callback.
class MIRELTO_API MireltoManager {
public:
    enum ErrorCode : int {
        OK = 0,
        NULL_AUTHENTICATION = 1,
        EMPTY_WORKSPACE = 2,
        EMPTY_CLIENT_NAME = 4,
        /// A password was given, and the file does not read as a database with it.
        WRONG_PASSWORD = 8,
        /// The file cannot be opened, read, migrated or written, or its client cannot be loaded.
        DATABASE_ERROR = 1000,
    };

    MireltoManager() = delete;

    /// The client of that name if there is one, or null.
    static std::shared_ptr<MireltoClient> getClient(const std::string& clientName);

    /// The client of that name if there is one, whatever the other arguments. Otherwise one that
    /// is loaded from, or made in, a database file of its own, encrypted unless `password` is
    /// empty.
    static std::shared_ptr<MireltoClient> getClient(
        const std::shared_ptr<Authentication>& authentication, const std::string& workspaceKey,
        const std::string& clientName, const std::string& password, ErrorCode& code);

    /// The same with one file for all clients of the workspace, keyed with the password of
    /// `Config`.
    static std::shared_ptr<MireltoClient> getMirelto(
        const std::shared_ptr<Authentication>& authentication, const std::string& workspaceKey,
        const std::string& clientName, ErrorCode& code);

    /// Closes every client, and the log. False, with nothing closed, while the host holds any.
    static bool dropAllClients();

    /// The names of the clients that `getMirelto` has stored for the workspace.
    static std::list<std::string> getLocalMireltosInWorkspace(const std::string& workspaceKey);
    /// Deletes one of them with all its data, unsent writes included. False unless it is closed.
    static bool deleteLocalMirelto(const std::string& workspaceKey, const std::string& clientName);
};

MIRELTO_API const char* toString(MireltoManager::ErrorCode code);
inline const char* getErrorCodeAsString(MireltoManager::ErrorCode code) { return toString(code); }

}  // namespace mirelto
