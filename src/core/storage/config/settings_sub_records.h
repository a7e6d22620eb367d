// src/core/storage/config/settings_sub_records.h
#pragma once

// Small records of the general settings that several sections share: the
// main window's visibility switches, one order-book font, the quote-unit
// volume preset defaults, and the one-field defaults of the recurring-orders
// and deviation-capture panes. The local API settings live in local_api.h,
// one alert sound in sounds.h.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/value_or_range.h"
#include "core/exchanges/types/currency_type.h"

namespace quelt_core::storage::config {

// What the main window shows besides the panes.
struct Visibility {
    bool header = true;
    bool trading_locker = true;

    friend bool operator==(const Visibility&, const Visibility&) = default;
};
BOOST_DESCRIBE_STRUCT(Visibility, (), (header, trading_locker))
struct VisibilityRules {
    static constexpr bool all_defaults = true;
};
VisibilityRules codec_rules(const Visibility*);

// One order-book font; both keys are required.
struct Font {
    std::uint32_t size = 0;
    bool bold = false;

    friend bool operator==(const Font&, const Font&) = default;
};
BOOST_DESCRIBE_STRUCT(Font, (), (size, bold))

// One volume preset as decimals, read from what the user typed.
using VolumeValue = exchanges::types::DecimalValueOrRange;

// The decimal form of one volume text: "100" or "10 - 20". Fails with one
// of "invalid decimal value", "invalid range start", "invalid range end",
// "range start must be <= range end". A leading "-" splits like any other,
// so a negative number is refused as a range without a start.
[[nodiscard]] std::expected<VolumeValue, std::string> parse_volume_text(std::string_view text);

// The text a preset is typed as: the decimal, or "start - end".
[[nodiscard]] std::string volume_text(const VolumeValue& value);

// A list of presets stored as their texts; one unreadable text fails the
// whole record rather than dropping a button silently.
struct VolumeTextList : std::vector<VolumeValue> {
    using vector::vector;
};

// The quote-unit preset defaults: one list for every venue, and lists by
// venue name that replace it there.
struct VolumesQuote {
    bool persist_user_values = false;
    VolumeTextList default_values;
    std::map<std::string, VolumeTextList> exchanges;

    friend bool operator==(const VolumesQuote&, const VolumesQuote&) = default;
};
BOOST_DESCRIBE_STRUCT(VolumesQuote, (), (persist_user_values, default_values, exchanges))
struct VolumesQuoteRules {
    static constexpr std::array keys{std::string_view{"persist_user_values"}, std::string_view{"default"},
                                     std::string_view{"exchanges"}};
};
VolumesQuoteRules codec_rules(const VolumesQuote*);

// The unit new recurring orders are given in.
struct RecurringOrdersConfig {
    exchanges::types::CurrencyType currency_type = exchanges::types::CurrencyType::Quote;

    friend bool operator==(const RecurringOrdersConfig&, const RecurringOrdersConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(RecurringOrdersConfig, (), (currency_type))
struct RecurringOrdersConfigRules {
    static constexpr bool all_defaults = true;
};
RecurringOrdersConfigRules codec_rules(const RecurringOrdersConfig*);

// The unit new deviation-capture orders are given in.
struct DeviationCaptureConfig {
    exchanges::types::CurrencyType currency_type = exchanges::types::CurrencyType::Quote;

    friend bool operator==(const DeviationCaptureConfig&, const DeviationCaptureConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(DeviationCaptureConfig, (), (currency_type))
struct DeviationCaptureConfigRules {
    static constexpr bool all_defaults = true;
};
DeviationCaptureConfigRules codec_rules(const DeviationCaptureConfig*);

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::VolumeTextList> {
    using List = quelt_core::storage::config::VolumeTextList;

    template <Writer W>
    static void write(W& w, const List& value) {
        w.begin_seq(value.size());
        for (const auto& v : value) {
            w.seq_element();
            w.write_str(quelt_core::storage::config::volume_text(v));
        }
        w.end_seq();
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, List& out) {
        std::vector<std::string> texts;
        if (auto got = read_into(r, texts); !got) return got;
        out.clear();
        for (const auto& text : texts) {
            auto value = quelt_core::storage::config::parse_volume_text(text);
            if (!value) return std::unexpected(r.locate(DecodeError::custom(value.error())));
            out.push_back(std::move(*value));
        }
        return {};
    }
};
