#include "util/hash.h"

#include <openssl/sha.h>

namespace mirelto::util {

std::string toHex(std::string_view bytes) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) text += {DIGITS[byte >> 4], DIGITS[byte & 0x0F]};
    return text;
}

std::string hash(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH] = {};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return toHex({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace mirelto::util
