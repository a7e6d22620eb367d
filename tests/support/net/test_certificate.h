#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace quelt_test {

// A certificate and its private key, both PEM text.
struct CertificatePem {
    std::string certificate_pem;
    std::string private_key_pem;
};

// A certificate authority made in memory when a test binary first needs one,
// so no key or certificate is ever stored in the tree. A client under test
// trusts `ca_pem()` alone; every fake server's certificate is issued by it,
// so a certificate for another host name fails only its host-name check.
// Keys are EC P-256; certificates are valid from an hour ago for a day.
class TestAuthority {
public:
    [[nodiscard]] static std::expected<TestAuthority, std::string> create();

    // The self-signed certificate of the authority, to trust.
    const std::string& ca_pem() const;

    // A server certificate for the given DNS names and IP addresses (text
    // form), signed by this authority.
    [[nodiscard]] std::expected<CertificatePem, std::string> issue(
        const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) const;

    // The usual loopback server certificate: DNS:localhost, IP:127.0.0.1.
    [[nodiscard]] std::expected<CertificatePem, std::string> issue_localhost() const;

private:
    struct Impl;
    explicit TestAuthority(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// The authority of this test binary, made on first use (thread-safe).
[[nodiscard]] const std::expected<TestAuthority, std::string>& shared_test_authority();

}  // namespace quelt_test
