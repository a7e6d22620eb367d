// src/core/exchanges/types/connection_credentials.h
#pragma once

#include <optional>
#include <string>

namespace quelt_core::exchanges::types {

// What an adapter needs to connect one account. It holds secrets in clear
// in memory only: it has no Debug text and is never logged; the key alone
// names the account in log lines and notices.
struct ConnectionCredentials {
    std::string api_key;
    std::string secret;
    std::optional<std::string> passphrase;
};

}  // namespace quelt_core::exchanges::types
