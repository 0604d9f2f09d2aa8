#include "standin/certificate.h"

#include <memory>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace mirelto::standin {
namespace {

void require(bool succeeded) {
    if (!succeeded) throw std::runtime_error("Cannot make a certificate");
}

template <typename T, typename Free>
std::unique_ptr<T, Free> own(T* pointer, Free free) {
    require(pointer != nullptr);
    return {pointer, free};
}

template <typename Write>
std::string toPem(Write write) {
    const auto memory = own(BIO_new(BIO_s_mem()), BIO_free);
    require(write(memory.get()) == 1);
    char* text = nullptr;
    const auto size = BIO_get_mem_data(memory.get(), &text);
    return {text, static_cast<std::size_t>(size)};
}

}  // namespace

Certificate Certificate::generate(const std::string& names) {
    constexpr long DAY = 24L * 60 * 60;
    const auto key = own(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    const auto x509 = own(X509_new(), X509_free);
    const auto alternatives =
        own(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, names.c_str()),
            X509_EXTENSION_free);
    const auto* commonName = reinterpret_cast<const unsigned char*>("Mirelto stand-in");
    auto* subject = X509_get_subject_name(x509.get());

    require(X509_set_version(x509.get(), X509_VERSION_3) &&
            ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1) &&
            X509_gmtime_adj(X509_getm_notBefore(x509.get()), -DAY) &&
            X509_gmtime_adj(X509_getm_notAfter(x509.get()), 30 * DAY) &&
            X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, commonName, -1, -1, 0) &&
            X509_set_issuer_name(x509.get(), subject) && X509_set_pubkey(x509.get(), key.get()) &&
            X509_add_ext(x509.get(), alternatives.get(), -1) &&
            X509_sign(x509.get(), key.get(), EVP_sha256()));

    return {
        toPem([&](BIO* out) { return PEM_write_bio_X509(out, x509.get()); }), toPem([&](BIO* out) {
            return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        })};
}

}  // namespace mirelto::standin
