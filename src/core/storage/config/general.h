// src/core/storage/config/general.h
#pragma once

// The general settings section ("general" in config/general.yaml): the
// terminal-wide switches, the clock and its time zone, alarms, the
// remembered places and sizes of dialogs and the local API settings. Every
// key has a default, so files written before a key existed still read.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/storage/config/local_api.h"

namespace quelt_core::storage::config {

enum class Language : std::uint8_t { English, Russian };
BOOST_DESCRIBE_ENUM(Language, English, Russian)

// What the language choice shows for a language: each named in itself,
// whatever the interface language, so a user who cannot read the current
// one still finds their own.
[[nodiscard]] std::string language_display_text(Language language);

// Frames per second of the interface.
enum class TickRate : std::uint8_t { Hz30, Hz60, Hz120 };
BOOST_DESCRIBE_ENUM(TickRate, Hz30, Hz60, Hz120)

// The bar interval whose change the time-frame alarm marks.
enum class TfAlarmInterval : std::uint8_t { M15, M30, H1, H4 };
BOOST_DESCRIBE_ENUM(TfAlarmInterval, M15, M30, H1, H4)

// A fixed offset from UTC in seconds east, always strictly within one day.
// Stored as "+05:30" (with ":ss" only when it has seconds).
struct UtcOffset {
    std::int32_t seconds = 0;

    friend bool operator==(const UtcOffset&, const UtcOffset&) = default;
};

// Why an offset text does not read; the texts are what the user sees.
enum class UtcOffsetError : std::uint8_t { invalid, too_short, out_of_range };
std::string_view to_string(UtcOffsetError error);

// A sign ("+", "-" or U+2212), two hour digits, any run of colons and
// blanks, two minute digits; anything after the minutes is ignored.
[[nodiscard]] std::expected<UtcOffset, UtcOffsetError> parse_utc_offset(std::string_view text);
// The stored text: "+05:30", "-00:30", "+01:02:03".
[[nodiscard]] std::string format_utc_offset(UtcOffset offset);

// A pair of 32-bit floats (x, y) or (width, height), stored as a sequence
// of two numbers.
using FloatPair = std::pair<float, float>;

struct General {
    bool trading_enabled = true;
    UtcOffset timezone;
    bool show_time = true;
    bool start_maximized = true;
    Language language = Language::English;
    bool compact_account_labels = true;
    std::uint32_t account_label_max_chars = 10;
    bool compact_table_prices = true;
    bool compact_table_volumes = true;
    bool error_reporting = true;
    bool clock_detached = false;
    std::uint16_t clock_detached_size = 24;
    std::optional<FloatPair> clock_position;
    // Kept as written; the clock shows at most 3.
    std::uint8_t millisecond_digits = 0;
    TickRate tick_rate = TickRate::Hz60;
    // Kept as written; whoever scales clamps it where it is used.
    std::uint16_t scale_percent = 100;
    std::uint16_t tab_label_size = 14;
    bool alarm_enabled = false;
    std::string alarm_time = "08:00";
    bool tf_alarm_enabled = false;
    TfAlarmInterval tf_alarm_interval = TfAlarmInterval::H1;
    FloatPair settings_modal_offset{0.0F, 0.0F};
    FloatPair markets_modal_offset{0.0F, 0.0F};
    FloatPair order_book_settings_modal_offset{0.0F, 0.0F};
    FloatPair watchlist_filter_modal_offset{0.0F, 0.0F};
    FloatPair screener_filter_modal_offset{0.0F, 0.0F};
    // None: the dialog's own size.
    std::optional<FloatPair> finres_modal_size;
    std::optional<FloatPair> journal_modal_size;
    std::optional<FloatPair> settings_modal_size;
    std::optional<FloatPair> markets_modal_size;
    std::optional<FloatPair> order_book_settings_modal_size;
    std::optional<FloatPair> watchlist_filter_modal_size;
    std::optional<FloatPair> screener_filter_modal_size;
    std::optional<FloatPair> notifications_modal_size;
    LocalApiConfig local_api;

    friend bool operator==(const General&, const General&) = default;
};
BOOST_DESCRIBE_STRUCT(General, (),
                      (trading_enabled, timezone, show_time, start_maximized, language, compact_account_labels,
                       account_label_max_chars, compact_table_prices, compact_table_volumes, error_reporting,
                       clock_detached, clock_detached_size, clock_position, millisecond_digits, tick_rate,
                       scale_percent, tab_label_size, alarm_enabled, alarm_time, tf_alarm_enabled,
                       tf_alarm_interval, settings_modal_offset, markets_modal_offset,
                       order_book_settings_modal_offset, watchlist_filter_modal_offset,
                       screener_filter_modal_offset, finres_modal_size, journal_modal_size, settings_modal_size,
                       markets_modal_size, order_book_settings_modal_size, watchlist_filter_modal_size,
                       screener_filter_modal_size, notifications_modal_size, local_api))

struct GeneralRules {
    static constexpr bool all_defaults = true;
};
GeneralRules codec_rules(const General*);

// One frame of the interface at the tick rate: 1 s / 30, 60 or 120.
[[nodiscard]] std::chrono::nanoseconds frame_period(TickRate rate);

// How often the interface ticks for the clock: 1 s / 10^digits while the
// clock shows sub-second digits (at most 3 count), never faster than one
// frame; 250 ms otherwise.
[[nodiscard]] std::chrono::nanoseconds clock_tick_period(const General& general);

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::UtcOffset> {
    template <Writer W>
    static void write(W& w, const quelt_core::storage::config::UtcOffset& value) {
        w.write_str(quelt_core::storage::config::format_utc_offset(value));
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::config::UtcOffset& out) {
        auto text = r.read_string();
        if (!text) return std::unexpected(std::move(text.error()));
        const auto offset = quelt_core::storage::config::parse_utc_offset(*text);
        if (!offset) return std::unexpected(r.locate(DecodeError::custom(std::string(to_string(offset.error())))));
        out = *offset;
        return {};
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::General, any)
