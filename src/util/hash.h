#pragma once

#include <string>
#include <string_view>

namespace mirelto::util {

/// Two lowercase hexadecimal digits for each byte.
std::string toHex(std::string_view bytes);

/// The SHA-256 digest of `text`, in hexadecimal.
std::string hash(std::string_view text);

}  // namespace mirelto::util
