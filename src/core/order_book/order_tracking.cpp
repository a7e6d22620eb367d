// src/core/order_book/order_tracking.cpp
#include "core/order_book/order_tracking.h"

#include <algorithm>

namespace quelt_core::order_book {

bool tracked_order_ids_contain(const TrackedOrderIds& tracked, std::string_view order_id) {
    return std::any_of(tracked.by_kind.begin(), tracked.by_kind.end(), [&](const auto& ids) {
        return std::find(ids.begin(), ids.end(), order_id) != ids.end();
    });
}

}  // namespace quelt_core::order_book
