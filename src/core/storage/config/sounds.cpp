#include "core/storage/config/sounds.h"

namespace quelt_core::storage::config {

std::optional<util::Decimal> parse_threshold_text(std::string_view text) {
    auto d = util::Decimal::parse_plain_or_scientific(text);
    if (!d) return std::nullopt;
    return *d;
}

}  // namespace quelt_core::storage::config
