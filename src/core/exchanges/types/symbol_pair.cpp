// src/core/exchanges/types/symbol_pair.cpp
#include "core/exchanges/types/symbol_pair.h"

#include <algorithm>

namespace quelt_core::exchanges::types {

namespace {

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return out;
}

int quote_rank(std::string_view quote) {
    if (quote == "USDT") return 0;
    if (quote == "USDC") return 1;
    if (quote == "USD1") return 2;
    return 3;
}

}  // namespace

SymbolPair new_symbol_pair(std::string_view base, std::string_view quote) {
    return SymbolPair{upper_ascii(base), upper_ascii(quote)};
}

bool symbol_pair_sort_less(const SymbolPair& a, const SymbolPair& b) {
    // std::string compares as unsigned bytes, shorter prefix first.
    if (const int c = a.base.compare(b.base); c != 0) return c < 0;
    if (const int ra = quote_rank(a.quote), rb = quote_rank(b.quote); ra != rb) return ra < rb;
    return a.quote < b.quote;
}

}  // namespace quelt_core::exchanges::types
