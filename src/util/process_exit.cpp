#include <openssl/crypto.h>

namespace mirelto::util {
namespace {

// At its first use OpenSSL would register an exit handler that frees its state, though a thread
// of ours may be in the middle of a request just then. The system frees it just as well.
[[maybe_unused]] const int OPENSSL_STAYS = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

}  // namespace
}  // namespace mirelto::util
