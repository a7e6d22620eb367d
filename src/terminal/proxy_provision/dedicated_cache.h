// src/terminal/proxy_provision/dedicated_cache.h
#pragma once

// The dedicated proxy assigned to this install, kept across restarts so that
// a still-valid assignment routes traffic from the first moment of a start,
// before the assignment task has asked anew. Log target:
// quelt_terminal::proxy_provision.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/proxy_router.h"
#include "core/storage/data/proxy.h"
#include "core/storage/data/redacted_error.h"
#include "core/storage/io.h"

namespace quelt_terminal::proxy_provision {

inline constexpr std::string_view dedicated_proxy_cache_path = "data/dedicated_proxy.ron";
inline constexpr std::string_view dedicated_proxy_cache_label = "Dedicated proxy cache";

// The assignment service's last answer; all absent after it answered "none".
struct DedicatedCache {
    std::optional<quelt_core::storage::data::Proxy> proxy;
    // Unix seconds.
    std::optional<std::int64_t> expires_unix;
    // Stored for the record; nothing reads it back.
    std::optional<std::int64_t> refresh_after_unix;

    friend bool operator==(const DedicatedCache&, const DedicatedCache&) = default;
};
BOOST_DESCRIBE_STRUCT(DedicatedCache, (), (proxy, expires_unix, refresh_after_unix))

// The file holds the proxy's login: its password is sealed for the current
// user at rest, and the file is readable by its owner only.
[[nodiscard]] quelt_core::storage::StorageResult<DedicatedCache> load_dedicated_proxy_cache();
// Seals the password in its own copy first; nothing is written when it
// cannot be sealed, and the old file stays.
[[nodiscard]] std::expected<void, quelt_core::storage::data::SealedFileSaveError> save_dedicated_proxy_cache(
    DedicatedCache cache);
// The assignment task's save: a failure is logged ("dedicated proxy cache
// save failed") and the next answer tries again.
void store_dedicated_proxy_cache(DedicatedCache cache);

// The start-up load: never fails. A missing file is created with the
// default record, a broken one set aside and replaced by it.
[[nodiscard]] DedicatedCache load_dedicated_proxy_cache_or_default();

// Puts the cached proxy into the router's dedicated slot when its expiry is
// later than `now_unix` (equal counts as expired), logging "dedicated proxy
// restored from cache" with the address, never the login. Answers whether
// it did.
bool restore_dedicated_proxy(const DedicatedCache& cache, const quelt_core::exchanges::ProxyRouter& router,
                             std::int64_t now_unix);

}  // namespace quelt_terminal::proxy_provision

QUELT_DECLARE_RECORD_CODEC(quelt_terminal::proxy_provision::DedicatedCache, ron)
