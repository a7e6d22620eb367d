// src/core/storage/config/sounds.h
#pragma once

// The sounds section of the general settings ("sounds" in
// config/general.yaml): the master switch, one switch and optional file per
// alert sound, and the thresholds of the market alerts.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/describe/class.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/util/decimal.h"

namespace quelt_core::storage::config {

// One alert sound: whether it sounds, and a file the user picked for it.
// `enabled` is required even inside the defaulted sounds section: an entry
// that names only a file says nothing about whether it should sound.
struct SoundEvent {
    bool enabled = false;
    std::optional<std::string> file;

    friend bool operator==(const SoundEvent&, const SoundEvent&) = default;
};
BOOST_DESCRIBE_STRUCT(SoundEvent, (), (enabled, file))

// A decimal threshold that hand-edited files write in many ways: a quoted
// text, a plain integer, a float (taken through its shortest text, so 0.1
// stays exactly 0.1) or scientific notation (1e4). It is a Decimal in every
// other respect.
struct ThresholdDecimal : util::Decimal {
    constexpr ThresholdDecimal() noexcept = default;
    constexpr ThresholdDecimal(util::Decimal value) noexcept : util::Decimal(value) {}
};

// What a threshold that is no decimal is told it should be.
inline constexpr std::string_view threshold_expectation = "a Decimal type representing a fixed-point number";

// Plain or scientific decimal text; none when it is neither.
[[nodiscard]] std::optional<util::Decimal> parse_threshold_text(std::string_view text);

namespace sounds_detail {
inline constexpr SoundEvent on{true, std::nullopt};
inline constexpr SoundEvent off{false, std::nullopt};
}  // namespace sounds_detail

// The events in the order the alert sounds number their slots; market
// alerts start off, trading and connection sounds on.
struct SoundsConfig {
    bool enabled = true;
    SoundEvent order_filled = sounds_detail::on;
    SoundEvent order_placed = sounds_detail::on;
    SoundEvent order_canceled = sounds_detail::on;
    SoundEvent price_level_alert = sounds_detail::off;
    SoundEvent signal_level = sounds_detail::on;
    SoundEvent large_trade_alert = sounds_detail::off;
    SoundEvent spread_jump_alert = sounds_detail::off;
    SoundEvent conditional_filled = sounds_detail::on;
    SoundEvent large_book_volume_alert = sounds_detail::off;
    SoundEvent large_volume_1_alert = sounds_detail::off;
    SoundEvent large_volume_2_alert = sounds_detail::off;
    SoundEvent order_placed_limit = sounds_detail::on;
    SoundEvent order_placed_market = sounds_detail::on;
    SoundEvent order_placed_stop_market = sounds_detail::on;
    SoundEvent order_placed_stop_limit = sounds_detail::on;
    SoundEvent order_placed_trailing = sounds_detail::on;
    SoundEvent order_rejected = sounds_detail::on;
    SoundEvent cancel_failed = sounds_detail::on;
    SoundEvent ws_disconnected = sounds_detail::on;
    SoundEvent ws_reconnected = sounds_detail::on;
    SoundEvent auth_failed = sounds_detail::on;
    SoundEvent alarm = sounds_detail::on;
    // Stored with the large-trade sound; the live book's large-trade alert
    // takes its threshold from the pane instead.
    ThresholdDecimal large_trade_min_size_quote = util::Decimal(100000);
    // Percent change of the spread that sounds `spread_jump_alert`.
    ThresholdDecimal spread_jump_percent = util::Decimal(50);
    // Quote volume of a level that sounds `large_book_volume_alert`.
    ThresholdDecimal large_book_volume_min_quote = util::Decimal(500000);

    friend bool operator==(const SoundsConfig&, const SoundsConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(SoundsConfig, (),
                      (enabled, order_filled, order_placed, order_canceled, price_level_alert, signal_level,
                       large_trade_alert, spread_jump_alert, conditional_filled, large_book_volume_alert,
                       large_volume_1_alert, large_volume_2_alert, order_placed_limit, order_placed_market,
                       order_placed_stop_market, order_placed_stop_limit, order_placed_trailing, order_rejected,
                       cancel_failed, ws_disconnected, ws_reconnected, auth_failed, alarm,
                       large_trade_min_size_quote, spread_jump_percent, large_book_volume_min_quote))

struct SoundsConfigRules {
    static constexpr bool all_defaults = true;
};
SoundsConfigRules codec_rules(const SoundsConfig*);

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::ThresholdDecimal> {
    template <Writer W>
    static void write(W& w, const quelt_core::storage::config::ThresholdDecimal& value) {
        generic_write(w, static_cast<const util::Decimal&>(value));
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::config::ThresholdDecimal& out) {
        using quelt_core::storage::config::threshold_expectation;
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        if constexpr (R::encoding == Encoding::yaml) {
            // A plain float is taken by its value, not by its spelling.
            if (*kind == ValueKind::floating) {
                auto v = r.read_f64(expect::f64);
                if (!v) return std::unexpected(std::move(v.error()));
                const auto d = util::Decimal::from_f64(*v);
                if (!d) return std::unexpected(r.locate(DecodeError::invalid_value(Found::floating(*v), threshold_expectation)));
                out = *d;
                return {};
            }
        }
        DecodeResult<std::string> text = [&] {
            if constexpr (requires { { r.read_decimal_text() } -> std::same_as<DecodeResult<std::string>>; })
                return r.read_decimal_text();
            else
                return r.read_string();
        }();
        if (!text) {
            DecodeError e = std::move(text.error());
            if (e.kind == DecodeError::Kind::invalid_type || e.kind == DecodeError::Kind::invalid_value)
                e.expected = threshold_expectation;
            return std::unexpected(std::move(e));
        }
        const auto d = quelt_core::storage::config::parse_threshold_text(*text);
        if (!d) return std::unexpected(r.locate(DecodeError::invalid_value(Found::string(*text), threshold_expectation)));
        out = *d;
        return {};
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::SoundsConfig, any)
