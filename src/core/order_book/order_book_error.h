// src/core/order_book/order_book_error.h
#pragma once

#include <string>
#include <utility>

namespace quelt_core::order_book {

// The failure of a live-book operation: a text the caller logs. The book
// operations run with the slot locked on a stream's hot path, so the error
// is built only when something went wrong and carries nothing else.
struct OrderBookError {
    std::string message;

    explicit OrderBookError(std::string text) : message(std::move(text)) {}

    const std::string& to_string() const { return message; }  // Display text
    std::string debug_string() const { return "OrderBookError(\"" + message + "\")"; }
    bool operator==(const OrderBookError&) const = default;
};

}  // namespace quelt_core::order_book
