// src/core/order_book/order_tracking.cpp
#include "core/order_book/order_tracking.h"

#include <algorithm>
#include <array>

namespace quelt_core::order_book {
namespace {

constexpr std::array<std::string_view, conditional_kind_count> tags = {"sl-", "tp-", "tr-", "lb-", "ls-"};

}  // namespace

std::optional<ConditionalKind> order_tag_kind(const std::optional<std::string>& client_id) noexcept {
    if (!client_id) return std::nullopt;
    const std::string_view id = *client_id;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (id.starts_with(tags[i])) return static_cast<ConditionalKind>(i);
    }
    return std::nullopt;
}

std::string_view conditional_tag(ConditionalKind kind) noexcept { return tags[static_cast<std::size_t>(kind)]; }

bool tracked_order_ids_contain(const TrackedOrderIds& tracked, std::string_view order_id) {
    return std::any_of(tracked.by_kind.begin(), tracked.by_kind.end(), [&](const auto& ids) {
        return std::find(ids.begin(), ids.end(), order_id) != ids.end();
    });
}

}  // namespace quelt_core::order_book
