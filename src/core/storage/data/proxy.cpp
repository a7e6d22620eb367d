// src/core/storage/data/proxy.cpp
#include "core/storage/data/proxy.h"

namespace quelt_core::storage::data {

std::expected<void, quelt_platform::ProtectError> protect_proxy_password(Proxy& proxy) {
    // No login, no secret: sealing nothing would only make the proxy
    // unusable on another machine.
    if (proxy.password.empty() || quelt_platform::is_protected(proxy.password)) return {};
    auto sealed = quelt_platform::protect(proxy.password);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    proxy.password = std::move(*sealed);
    return {};
}

std::expected<void, quelt_platform::ProtectError> unprotect_proxy_password(Proxy& proxy) {
    if (!quelt_platform::is_protected(proxy.password)) return {};
    auto plain = quelt_platform::unprotect(proxy.password);
    if (!plain) return std::unexpected(std::move(plain.error()));
    proxy.password = std::move(*plain);
    return {};
}

std::expected<void, quelt_platform::ProtectError> protect_proxy_passwords(std::vector<Proxy>& proxies) {
    for (auto& proxy : proxies)
        if (auto sealed = protect_proxy_password(proxy); !sealed) return sealed;
    return {};
}

std::vector<std::string> unprotect_proxy_passwords(std::vector<Proxy>& proxies) {
    std::vector<std::string> still_sealed;
    for (auto& proxy : proxies)
        if (!unprotect_proxy_password(proxy)) still_sealed.push_back(proxy.name);
    return still_sealed;
}

std::optional<std::size_t> match_proxy_selection_kind(std::string_view kind) {
    for (std::size_t i = 0; i < proxy_selection_kinds.size(); ++i)
        if (proxy_selection_kinds[i] == kind) return i;
    return std::nullopt;
}

}  // namespace quelt_core::storage::data
