// tests/core/order_book/book_test_support.h
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"
#include "core/util/decimal.h"

namespace quelt_test {

inline quelt_core::util::Decimal dec(std::string_view text) {
    auto d = quelt_core::util::Decimal::parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(quelt_core::util::Decimal{});
}

inline quelt_core::order_book::BookLevel level(std::string_view price, std::string_view qty) {
    return {dec(price), dec(qty)};
}

inline quelt_core::exchanges::types::SymbolInfo instrument(std::string_view tick = "1") {
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = dec(tick);
    info.size_precision = dec("0.001");
    info.contract_size = dec("1");
    info.trading = true;
    return info;
}

inline quelt_core::order_book::LiveOrderBook new_book(std::string_view tick = "1", std::uint64_t max_depth = 20) {
    quelt_core::order_book::OrderBookConfig settings;
    settings.max_depth = max_depth;
    auto book = quelt_core::order_book::new_live_order_book(instrument(tick), settings);
    EXPECT_TRUE(book.has_value());
    return std::move(book).value();
}

// Prices of a side in ascending order, as normalised texts.
template <class Side>
std::vector<std::string> prices_of(const quelt_core::order_book::LiveOrderBook& book, const Side& side) {
    std::vector<std::string> out;
    side.for_each_ascending(
        [&](auto price, const auto&) { out.push_back(book.price_grid.to_price(price).normalize().to_string()); });
    return out;
}

inline std::string text(const quelt_core::util::Decimal& d) { return d.normalize().to_string(); }

}  // namespace quelt_test
