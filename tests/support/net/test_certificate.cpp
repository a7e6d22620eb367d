#include "test_certificate.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quelt_test {

namespace {

struct PkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct BioFree { void operator()(BIO* p) const { BIO_free(p); } };
struct BnFree { void operator()(BIGNUM* p) const { BN_free(p); } };
struct ExtFree { void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); } };

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

constexpr long valid_from_seconds = -3600;  // a clock a little behind still accepts it
constexpr long valid_for_seconds = 86400;

std::string openssl_failure(std::string_view step) {
    std::string text(step);
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    return text;
}

std::expected<Pkey, std::string> make_key() {
    Pkey key(EVP_EC_gen("P-256"));
    if (!key) return std::unexpected(openssl_failure("EC P-256 key generation"));
    return key;
}

std::expected<void, std::string> add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
        return std::unexpected(openssl_failure("certificate extension " + value));
    }
    return {};
}

std::expected<void, std::string> set_random_serial(X509* cert) {
    std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert))) {
        return std::unexpected(openssl_failure("certificate serial"));
    }
    return {};
}

// Fills everything but the extensions that need the issuer; the caller signs.
std::expected<Cert, std::string> start_certificate(EVP_PKEY* key, const std::string& common_name) {
    Cert cert(X509_new());
    if (!cert) return std::unexpected(openssl_failure("X509_new"));
    if (auto r = set_random_serial(cert.get()); !r) return std::unexpected(r.error());
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_set_version(cert.get(), X509_VERSION_3) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
            reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), valid_from_seconds) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_for_seconds) ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return std::unexpected(openssl_failure("certificate fields"));
    }
    return cert;
}

template <class Write>
std::expected<std::string, std::string> to_pem(std::string_view what, Write write) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) return std::unexpected(openssl_failure(what));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::expected<CertificatePem, std::string> to_pem_pair(X509* cert, EVP_PKEY* key) {
    auto cert_pem = to_pem("certificate PEM", [&](BIO* b) { return PEM_write_bio_X509(b, cert); });
    if (!cert_pem) return std::unexpected(cert_pem.error());
    auto key_pem = to_pem("private key PEM", [&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    if (!key_pem) return std::unexpected(key_pem.error());
    return CertificatePem{std::move(*cert_pem), std::move(*key_pem)};
}

}  // namespace

struct TestAuthority::Impl {
    Pkey key;
    Cert cert;
    std::string pem;
};

std::expected<TestAuthority, std::string> TestAuthority::create() {
    auto key = make_key();
    if (!key) return std::unexpected(key.error());
    auto cert = start_certificate(key->get(), "Quelt test authority");
    if (!cert) return std::unexpected(cert.error());
    X509* c = cert->get();
    if (X509_set_issuer_name(c, X509_get_subject_name(c)) != 1) {
        return std::unexpected(openssl_failure("authority issuer"));
    }
    for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair{NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature"},
                                     std::pair{NID_subject_key_identifier, "hash"}}) {
        if (auto r = add_extension(c, c, nid, value); !r) return std::unexpected(r.error());
    }
    if (X509_sign(c, key->get(), EVP_sha256()) <= 0) {
        return std::unexpected(openssl_failure("signing the authority"));
    }
    auto pem = to_pem("authority PEM", [&](BIO* b) { return PEM_write_bio_X509(b, c); });
    if (!pem) return std::unexpected(pem.error());
    auto impl = std::make_shared<Impl>(Impl{std::move(*key), std::move(*cert), std::move(*pem)});
    return TestAuthority(std::move(impl));
}

const std::string& TestAuthority::ca_pem() const { return impl_->pem; }

std::expected<CertificatePem, std::string> TestAuthority::issue(
    const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) const {
    std::string alt_names;
    for (const auto& n : dns_names) alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + n;
    for (const auto& ip : ip_addresses) alt_names += (alt_names.empty() ? "IP:" : ",IP:") + ip;
    if (alt_names.empty()) return std::unexpected(std::string("a certificate needs a name or an address"));

    auto key = make_key();
    if (!key) return std::unexpected(key.error());
    const std::string common_name = dns_names.empty() ? ip_addresses.front() : dns_names.front();
    auto cert = start_certificate(key->get(), common_name);
    if (!cert) return std::unexpected(cert.error());
    X509* c = cert->get();
    X509* issuer = impl_->cert.get();
    if (X509_set_issuer_name(c, X509_get_subject_name(issuer)) != 1) {
        return std::unexpected(openssl_failure("certificate issuer"));
    }
    for (const auto& [nid, value] : {std::pair{NID_basic_constraints, std::string("critical,CA:FALSE")},
                                     std::pair{NID_key_usage, std::string("critical,digitalSignature")},
                                     std::pair{NID_ext_key_usage, std::string("serverAuth")},
                                     std::pair{NID_subject_key_identifier, std::string("hash")},
                                     std::pair{NID_authority_key_identifier, std::string("keyid:always")},
                                     std::pair{NID_subject_alt_name, alt_names}}) {
        if (auto r = add_extension(c, issuer, nid, value); !r) return std::unexpected(r.error());
    }
    if (X509_sign(c, impl_->key.get(), EVP_sha256()) <= 0) {
        return std::unexpected(openssl_failure("signing the certificate"));
    }
    return to_pem_pair(c, key->get());
}

std::expected<CertificatePem, std::string> TestAuthority::issue_localhost() const {
    return issue({"localhost"}, {"127.0.0.1"});
}

const std::expected<TestAuthority, std::string>& shared_test_authority() {
    static const std::expected<TestAuthority, std::string> authority = TestAuthority::create();
    return authority;
}

}  // namespace quelt_test
