// src/core/util/format.h
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/decimal.h"

namespace quelt_core::util {

// How the interface writes a number. Every shown price, quantity and amount
// goes through these so that grouping, rounding and the compact forms agree
// across tables, panes and toasts. None of them fails: a text that is not a
// number passes through as ordinary characters.

// Puts one blank between groups of three characters of the integer part (the
// text before the first point), counted from the right; a leading minus sign
// stays in front without a blank after it, and the fraction, point included,
// follows unchanged. "1234567.891" gives "1 234 567.891".
[[nodiscard]] std::string format_with_thousands_separators(std::string_view text);

// The value rounded half away from zero to `decimals` places, written with
// exactly that many (5 with 2 gives "5.00"), then grouped. A value that rounds
// to zero is written without a sign.
[[nodiscard]] std::string format_decimal_grouped(const Decimal& value, std::uint32_t decimals);

// The value's own text (all digits of its scale), grouped.
[[nodiscard]] std::string format_grouped_number(const Decimal& value);

// The short form of large amounts: 15300 gives "15K", 1540 "1.5K", -2500000
// "-2.5M". Magnitudes that round below 1000 are rounded to `decimals` places
// and written without added zeros. Zero gives an empty text.
[[nodiscard]] std::string format_compact_amount(const Decimal& value, std::uint32_t decimals);

// The magnitude: in the short form when `compact` is set and it is at least
// 1000, otherwise with two decimals, grouped.
[[nodiscard]] std::string format_abs_amount(const Decimal& value, bool compact);

// An amount of a currency or coin: two decimals for dollar-like assets, up to
// three without trailing zeros for the rest, grouped. Zero gives an empty text.
[[nodiscard]] std::string format_asset_amount(std::string_view asset, const Decimal& value);

// Tiny numbers with the leading fraction zeros counted: "0.00001234" gives
// "(4)1234", "-0.000567" gives "-(3)567". Texts with fewer than two leading
// fraction zeros, an all-zero fraction or an integer part other than a lone
// zero come back unchanged.
[[nodiscard]] std::string compact_small_number_text(std::string_view text);

// The nearest whole multiple of `step`, a tie going to the even multiple,
// written in the step's places (123.456 with step 0.01 gives 123.46, 10.25
// with step 0.5 gives 10.0). A zero step, or a quotient too large for a
// decimal, leaves the value as it is.
[[nodiscard]] Decimal round_to_step(const Decimal& value, const Decimal& step);

// The tiny-number form of a price text when the order-book setting asks for
// it, the text unchanged otherwise.
[[nodiscard]] std::string format_compact_small_price(std::string_view text, bool enabled);

}  // namespace quelt_core::util
