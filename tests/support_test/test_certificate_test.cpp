#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "support/net/test_certificate.h"

namespace {

struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct StoreFree { void operator()(X509_STORE* p) const { X509_STORE_free(p); } };
struct StoreCtxFree { void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); } };
using Cert = std::unique_ptr<X509, X509Free>;

Cert parse(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Seconds from now to the given certificate time (negative: in the past).
long seconds_from_now(const ASN1_TIME* t) {
    int days = 0;
    int seconds = 0;
    ASN1_TIME_diff(&days, &seconds, nullptr, t);
    return days * 86400L + seconds;
}

bool chains_to(X509* leaf, X509* authority) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    X509_STORE_add_cert(store.get(), authority);
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf, nullptr);
    return X509_verify_cert(ctx.get()) == 1;
}

TEST(TestAuthority, IssuesLoopbackCertificatesValidFromAnHourAgoForADay) {
    const auto& authority = quelt_test::shared_test_authority();
    ASSERT_TRUE(authority.has_value()) << authority.error();
    const auto issued = authority->issue_localhost();
    ASSERT_TRUE(issued.has_value()) << issued.error();
    const Cert leaf = parse(issued->certificate_pem);
    const Cert ca = parse(authority->ca_pem());
    ASSERT_TRUE(leaf && ca);
    EXPECT_NE(issued->private_key_pem.find("PRIVATE KEY"), std::string::npos);

    EXPECT_EQ(X509_check_host(leaf.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), "127.0.0.1", 0), 1);
    EXPECT_NE(X509_check_host(leaf.get(), "example.com", 0, 0, nullptr), 1);

    EXPECT_NEAR(seconds_from_now(X509_get0_notBefore(leaf.get())), -3600, 60);
    EXPECT_NEAR(seconds_from_now(X509_get0_notAfter(leaf.get())), 86400, 60);
    EXPECT_NEAR(seconds_from_now(X509_get0_notBefore(ca.get())), -3600, 60);

    EXPECT_TRUE(chains_to(leaf.get(), ca.get()));
    auto other = quelt_test::TestAuthority::create();
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_FALSE(chains_to(leaf.get(), parse(other->ca_pem()).get()));
}

TEST(TestAuthority, RefusesACertificateWithoutNames) {
    const auto& authority = quelt_test::shared_test_authority();
    ASSERT_TRUE(authority.has_value()) << authority.error();
    EXPECT_FALSE(authority->issue({}, {}).has_value());
}

}  // namespace
