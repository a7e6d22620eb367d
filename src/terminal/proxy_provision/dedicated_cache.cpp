// src/terminal/proxy_provision/dedicated_cache.cpp
#include "terminal/proxy_provision/dedicated_cache.h"

#include <mutex>
#include <utility>

#include "core/util/log.h"

namespace quelt_terminal::proxy_provision {
namespace {

namespace storage = quelt_core::storage;

const quelt_core::util::log::Logger& provision_log() {
    static const auto& lg = quelt_core::util::log::logger("quelt_terminal::proxy_provision");
    return lg;
}

// A password sealed for another user or machine stays sealed: such a proxy
// cannot log in, so it is not offered as a route.
bool unseal(DedicatedCache& cache) {
    if (!cache.proxy) return true;
    return quelt_core::storage::data::unprotect_proxy_password(*cache.proxy).has_value();
}

}  // namespace

storage::StorageResult<DedicatedCache> load_dedicated_proxy_cache() {
    auto cache = storage::read_record<DedicatedCache>(dedicated_proxy_cache_path);
    // The reader's error may quote the file, and the file holds a login.
    if (!cache) return std::unexpected(storage::data::without_stored_values(std::move(cache.error())));
    if (!unseal(*cache)) cache->proxy.reset();
    return cache;
}

std::expected<void, storage::data::SealedFileSaveError> save_dedicated_proxy_cache(DedicatedCache cache) {
    using storage::data::SealedFileSaveError;
    if (cache.proxy) {
        if (auto sealed = storage::data::protect_proxy_password(*cache.proxy); !sealed)
            return std::unexpected(SealedFileSaveError{std::move(sealed.error())});
    }
    auto saved = storage::save_record(dedicated_proxy_cache_path, cache, storage::WriteOptions{.owner_only = true});
    if (!saved) return std::unexpected(SealedFileSaveError{std::move(saved.error())});
    return {};
}

void store_dedicated_proxy_cache(DedicatedCache cache) {
    if (auto saved = save_dedicated_proxy_cache(std::move(cache)); !saved)
        provision_log().warn("dedicated proxy cache save failed", {{"error", saved.error().to_string()}});
}

DedicatedCache load_dedicated_proxy_cache_or_default() {
    auto cache = storage::load_record<DedicatedCache>(
                     dedicated_proxy_cache_path, dedicated_proxy_cache_label,
                     {.write = {.owner_only = true}, .redact = &storage::data::without_stored_values})
                     .value;
    if (!unseal(cache)) cache.proxy.reset();
    return cache;
}

bool restore_dedicated_proxy(const DedicatedCache& cache, const quelt_core::exchanges::ProxyRouter& router,
                             std::int64_t now_unix) {
    if (!cache.proxy || !cache.expires_unix || *cache.expires_unix <= now_unix) return false;
    provision_log().info("dedicated proxy restored from cache", {{"addr", cache.proxy->address}});
    std::lock_guard lock(router.dedicated->mutex);
    router.dedicated->value = cache.proxy;
    return true;
}

}  // namespace quelt_terminal::proxy_provision
