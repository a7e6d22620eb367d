// src/core/exchanges/types/exchange.cpp
#include "core/exchanges/types/exchange.h"

#include "core/codec/record.h"

namespace quelt_core::exchanges::types {

namespace {

template <class E>
constexpr auto values_of() {
    return codec::detail::DescribedEnumMeta<E>::values;
}

template <class E>
std::string_view name_of(E value) {
    const auto& info = codec::enum_info<E>();
    const auto index = static_cast<std::size_t>(value);
    return index < info.size() ? info.variants[index].name : std::string_view{};
}

template <class E>
std::optional<E> parse_name(std::string_view text) {
    const auto index = codec::enum_info<E>().match(text);
    if (!index) return std::nullopt;
    return values_of<E>()[*index];
}

// The variant's index is its identity: the enumerators must stand in their
// declared order with the values 0, 1, 2, ...
template <class E>
constexpr bool indexes_are_positions() {
    const auto values = values_of<E>();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (static_cast<std::size_t>(values[i]) != i) return false;
    return true;
}
static_assert(indexes_are_positions<ExchangeName>() && values_of<ExchangeName>().size() == exchange_name_count);
static_assert(indexes_are_positions<MarketType>() && values_of<MarketType>().size() == market_type_count);

}  // namespace

const std::array<ExchangeName, exchange_name_count> all_exchange_names = values_of<ExchangeName>();
const std::array<MarketType, market_type_count> all_market_types = values_of<MarketType>();

std::string_view to_string(ExchangeName name) { return name_of(name); }
std::string_view to_string(MarketType market) { return name_of(market); }

std::optional<ExchangeName> parse_exchange_name(std::string_view text) { return parse_name<ExchangeName>(text); }
std::optional<MarketType> parse_market_type(std::string_view text) { return parse_name<MarketType>(text); }

}  // namespace quelt_core::exchanges::types
