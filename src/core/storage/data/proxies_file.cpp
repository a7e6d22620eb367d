// src/core/storage/data/proxies_file.cpp
#include "core/storage/data/proxies_file.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/yaml.h"
#include "core/storage/data/redacted_error.h"
#include "core/util/log.h"

namespace quelt_core::storage::data {

namespace {

util::log::Logger& proxies_log() {
    static auto& lg = util::log::logger("quelt_core::storage::data::proxies_file");
    return lg;
}

}  // namespace

LoadedProxies load_proxies(const std::filesystem::path& stored) {
    LoadedProxies out;
    out.proxies = load_record<Proxies>(stored, "Proxies data",
                                       {.write = {.owner_only = true}, .redact = &without_stored_values})
                      .value;
    for (auto& [key, proxy] : out.proxies.proxies) {
        auto plain = unprotect_proxy_password(proxy);
        if (plain) continue;
        proxies_log().warn("Proxy password cannot be unprotected; proxy left without it",
                           {{"proxy", proxy.name}, {"error", plain.error().to_string()}});
        out.notices.push_back(ProxyPasswordNotice{key, proxy.name, std::move(plain.error())});
    }
    return out;
}

std::expected<void, ProxiesSaveError> save_proxies_file(Proxies proxies, const std::filesystem::path& stored) {
    for (auto& [key, proxy] : proxies.proxies)
        if (auto sealed = protect_proxy_password(proxy); !sealed)
            return std::unexpected(ProxiesSaveError{std::move(sealed.error())});
    auto saved = save_record(stored, proxies, WriteOptions{.owner_only = true});
    if (!saved) return std::unexpected(ProxiesSaveError{std::move(saved.error())});
    return {};
}

}  // namespace quelt_core::storage::data
