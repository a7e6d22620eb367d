// src/core/order_book/alerts.h
#pragma once

#include <cstddef>

namespace quelt_core::order_book {

// One event of a live book's alert queue; the alert code gives it its kinds.
struct BookAlertEvent {};

// The queue keeps the newest events only.
inline constexpr std::size_t alert_queue_capacity = 64;

}  // namespace quelt_core::order_book
