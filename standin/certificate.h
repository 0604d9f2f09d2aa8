#pragma once

#include <string>

namespace mirelto::standin {

/// A self-signed certificate and its key, both in PEM. The key never leaves memory.
struct Certificate {
    /// `names` are the subject's alternative names, in OpenSSL's notation.
    static Certificate generate(const std::string& names = "IP:127.0.0.1,DNS:localhost");

    std::string certificate;
    std::string privateKey;
};

}  // namespace mirelto::standin
