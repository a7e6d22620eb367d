// src/core/exchanges/types/symbol_pair.h
#pragma once

#include <string>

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

}  // namespace quelt_core::exchanges::types
