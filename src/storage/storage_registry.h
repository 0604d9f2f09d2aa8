#pragma once

#include <memory>
#include <string>

#include "storage/client_storage.h"
#include "storage/datatype_storage.h"

/// Hands out the tables of a database file, opening and migrating it on first use. All tables of
/// one name share a connection, which closes with the last of them. While it is open, a later
/// caller's password is not looked at.
///
/// On a failure the result is null and `code` says why.
namespace mirelto::storage {

/// The file name: with ".db" appended, unless that occurs in it.
std::string sanitizeName(const std::string& name);

std::shared_ptr<ClientStorage> getClientStorage(const std::string& name,
                                                const std::string& password,
                                                StorageErrorCode& code);
std::shared_ptr<DatatypeStorage> getDatatypeStorage(const std::string& name,
                                                    const std::string& password,
                                                    StorageErrorCode& code);

/// These use the password of the settings.
std::shared_ptr<ClientStorage> getMireltoStorage(const std::string& name, StorageErrorCode& code);
std::shared_ptr<DatatypeStorage> getDatatypeStorage(const std::string& name);

/// The queue of a file that is open, or null.
std::shared_ptr<DatabaseQueue> getDatabaseQueue(const std::string& name);

/// Closes the file under its tables, whose calls then fail. None may be in use.
bool closeStorage(const std::string& name);

}  // namespace mirelto::storage
