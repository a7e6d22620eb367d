#pragma once

#include <string>
#include <string_view>

namespace exchange_core {

// The text with the values of credential-like JSON fields and query
// parameters (API key, secret, signature, passphrase, listen key, token)
// replaced by "***", so that frames and requests can go into trace lines.
[[nodiscard]] std::string mask_secrets(std::string_view text);

}  // namespace exchange_core
