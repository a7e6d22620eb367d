// src/core/exchanges/types/symbol_pair.h
#pragma once

#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

namespace quelt_core::exchanges::types {

// The two assets of an instrument, as the user and the stored files name
// them; each venue spells its own symbol text from them.
struct SymbolPair {
    std::string base;
    std::string quote;

    friend bool operator==(const SymbolPair&, const SymbolPair&) = default;
};
BOOST_DESCRIBE_STRUCT(SymbolPair, (), (base, quote))

// The pair with both texts upper-cased (ASCII letters only), as pairs are
// built from what a user or a venue typed. The codecs never change case.
[[nodiscard]] SymbolPair new_symbol_pair(std::string_view base, std::string_view quote);

// The order pairs are shown in: by base, then the stable coins USDT, USDC
// and USD1 before any other quote, then by quote. Texts compare byte by
// byte and case-sensitively, so a lower-case "usdt" is just another quote.
// A strict weak order: use it with a stable sort to keep equal pairs in the
// order they were collected.
[[nodiscard]] bool symbol_pair_sort_less(const SymbolPair& a, const SymbolPair& b);

}  // namespace quelt_core::exchanges::types
