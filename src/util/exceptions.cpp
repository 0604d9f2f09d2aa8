#include "mirelto/exceptions.h"

#include "logging/logger.h"

namespace mirelto {
namespace {

constexpr char TAG[] = "MireltoException";

}  // namespace

MireltoException::MireltoException(const char* message) : MireltoException(std::string(message)) {}

MireltoException::MireltoException(const std::string& message) : std::runtime_error(message) {
    logger::error(TAG, message);
}

MireltoException::MireltoException(const std::error_code& code)
    : std::runtime_error(code.message()) {
    logger::debug(TAG, code.message());
}

}  // namespace mirelto
