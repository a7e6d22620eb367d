#pragma once

// Rules every Binance wire record shares. The records themselves stand
// beside the code that reads them (ws_api.cpp, http.cpp,
// user_data_wire.h); how a venue declares them is in docs/wire-records.md.

#include <charconv>
#include <cstdint>
#include <string_view>

#include "core/codec/json_text.h"
#include "core/codec/reader.h"
#include "exchanges/binance/ws_api.h"

namespace binance {

// The status's text ("NEW"), or its index 0 to 3; anything else, null
// included, is Other rather than a failure: a status this client does not
// know must not cost the rest of the event.
[[nodiscard]] inline BinanceOrderStatus binance_order_status_named(std::string_view name) {
    if (name == "NEW") return BinanceOrderStatus::New;
    if (name == "FILLED") return BinanceOrderStatus::Filled;
    if (name == "PARTIALLY_FILLED") return BinanceOrderStatus::PartiallyFilled;
    if (name == "CANCELED") return BinanceOrderStatus::Canceled;
    return BinanceOrderStatus::Other;
}

}  // namespace binance

template <>
struct quelt_core::codec::Codec<binance::BinanceOrderStatus> {
    template <Reader R>
    static DecodeResult<void> read(R& r, binance::BinanceOrderStatus& out) {
        out = binance::BinanceOrderStatus::Other;
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        if (*kind == ValueKind::string) {
            auto name = r.read_string();
            if (!name) return std::unexpected(std::move(name.error()));
            out = binance::binance_order_status_named(*name);
            return {};
        }
        if (*kind == ValueKind::integer) {
            NumberText number;
            if (auto n = read_into(r, number); !n) return n;
            std::uint64_t index = 0;
            const auto* end = number.text.data() + number.text.size();
            const auto parsed = std::from_chars(number.text.data(), end, index);
            if (parsed.ec == std::errc{} && parsed.ptr == end && index <= 3)
                out = static_cast<binance::BinanceOrderStatus>(index);
            return {};
        }
        return r.skip_value();
    }
};
