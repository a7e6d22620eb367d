// src/core/order_book/order_tracking.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt_core::order_book {

// The conditional orders the terminal tracks itself, told apart by the tag
// their client id starts with: "sl-", "tp-", "tr-", "lb-", "ls-".
enum class ConditionalKind : std::uint8_t { StopLoss, TakeProfit, Trailing, LimitBuy, LimitSell };

inline constexpr std::size_t conditional_kind_count = 5;

// A trailing stop followed by the terminal; order tracking fills it in.
struct TrailingStopTrack {};

// The order ids tracked per conditional kind, indexed by `ConditionalKind`.
struct TrackedOrderIds {
    std::array<std::vector<std::string>, conditional_kind_count> by_kind;
    // Exit orders left over when the account's position closed, kept apart
    // so that no lookup takes them for open tracked orders; the adapter takes
    // them to cancel them at the venue.
    std::vector<std::string> orphaned_conditional_ids;

    std::vector<std::string>& of(ConditionalKind kind) { return by_kind[static_cast<std::size_t>(kind)]; }
    const std::vector<std::string>& of(ConditionalKind kind) const {
        return by_kind[static_cast<std::size_t>(kind)];
    }
    bool operator==(const TrackedOrderIds&) const = default;
};

// The kind whose tag starts the client id ("sl-", "tp-", "tr-", "lb-",
// "ls-", compared byte for byte); none when the id is absent, shorter than
// three bytes or untagged.
[[nodiscard]] std::optional<ConditionalKind> order_tag_kind(const std::optional<std::string>& client_id) noexcept;

// The tag text of a kind.
[[nodiscard]] std::string_view conditional_tag(ConditionalKind kind) noexcept;

// Whether any of the five lists holds the id.
[[nodiscard]] bool tracked_order_ids_contain(const TrackedOrderIds& tracked, std::string_view order_id);

}  // namespace quelt_core::order_book
