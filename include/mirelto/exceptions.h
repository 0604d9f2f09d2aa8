#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

#include "mirelto/export.h"

namespace mirelto {

/// The root of the library's exceptions. Constructing one logs its message, so that an error is
/// on record even when a caller swallows it.
class MIRELTO_API MireltoException : public std::runtime_error {
public:
    explicit MireltoException(const char* message);
    explicit MireltoException(const std::string& message);
    /// Logs at debug level, where the others log at error level.
    explicit MireltoException(const std::error_code& code);
};

class MIRELTO_API IllegalArgumentException : public MireltoException {
public:
    using MireltoException::MireltoException;
};

/// Bytes from the service or from the database cannot be decoded.
class MIRELTO_API UnsupportedOperationException : public MireltoException {
public:
    using MireltoException::MireltoException;
};

}  // namespace mirelto
