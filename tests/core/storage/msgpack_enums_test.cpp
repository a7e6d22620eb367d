// The enumerations stored inside MessagePack records: a name (text or the
// same bytes as bin), an unsigned index, or a one-entry map from the name
// to its content; anything else is refused with the error a reader of the
// enclosing record hands on.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/market.h"
#include "core/exchanges/types/stored_form_test_support.h"
#include "core/exchanges/types/value_or_range.h"
#include "core/price_alerts/price_levels.h"
#include "core/storage/config/density_marks.h"
#include "core/storage/config/pane_enums.h"
#include "core/storage/data/proxy.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::Market;
using quelt_core::exchanges::types::ValueOrRange;
using quelt_core::price_alerts::CrossDirection;
using quelt_core::storage::config::DensityStatus;
using quelt_core::storage::config::FilterMark;
using quelt_core::storage::config::UserOrderTextAlign;
using quelt_core::storage::data::ProxyScheme;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }
std::string bin(std::string_view text) {
    return "c4 " + to_hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(text.size())}) + " " +
           s(text).substr(3);
}

// The variant's position, which is what every caller compares.
template <class T>
codec::DecodeResult<std::size_t> read_position(std::string_view hex) {
    auto r = codec::from_msgpack<T>(from_hex(hex));
    if (!r) return std::unexpected(std::move(r.error()));
    if constexpr (codec::VariantEnum<T>)
        return r->index();
    else
        return static_cast<std::size_t>(*r);
}

using ReadFn = codec::DecodeResult<std::size_t> (*)(std::string_view);

struct EnumCase {
    std::string name;
    ReadFn read;
    std::string hex;
    int position = -1;  // the variant read, or -1 when the read fails with:
    K kind = K::custom;
    std::string detail = "";
    std::vector<std::string> alternatives = {};
};

constexpr auto align = read_position<UserOrderTextAlign>;
constexpr auto market = read_position<Market>;
constexpr auto status = read_position<DensityStatus>;
constexpr auto mark = read_position<FilterMark>;
constexpr auto scheme = read_position<ProxyScheme>;
constexpr auto direction = read_position<CrossDirection>;
constexpr auto value_or_range = read_position<ValueOrRange>;

const std::string index_below_2 = "variant index 0 <= i < 2";
const std::string index_below_3 = "variant index 0 <= i < 3";
const std::string identifier = "variant identifier";

const EnumCase enum_cases[] = {
    {"align_left_reads_as_center", align, s("Left"), 0},
    {"align_right_by_index", align, "01", 1},
    {"align_index_beyond", align, "02", -1, K::invalid_value, index_below_2},
    {"align_lower_case_left", align, s("left"), -1, K::unknown_variant, "left", {"Center", "Left", "Right"}},
    {"market_capital_spot", market, s("Spot"), -1, K::unknown_variant, "Spot", {"spot", "futures"}},
    {"market_spot", market, s("spot"), 0},
    {"market_futures", market, s("futures"), 1},
    {"market_index_1", market, "01", 1},
    {"market_uint8_index", market, "cc 01", 1},
    {"market_uint64_index", market, "cf 00 00 00 00 00 00 00 00", 0},
    {"market_int8_zero", market, "d0 00", -1, K::invalid_type, identifier},
    {"market_int64_zero", market, "d3 00 00 00 00 00 00 00 00", -1, K::invalid_type, identifier},
    {"market_name_as_bin", market, bin("futures"), 1},
    {"status_reduced", status, s("reduced"), 1},
    {"status_index_2", status, "02", 2},
    {"status_index_3", status, "03", -1, K::invalid_value, index_below_3},
    {"status_capitalised", status, s("Dead"), -1, K::unknown_variant, "Dead", {"alive", "reduced", "dead"}},
    {"mark_map_to_nil", mark, "81 " + s("include") + " c0", 1},
    {"mark_map_index_key", mark, "81 02 c0", 2},
    {"mark_map_to_true", mark, "81 " + s("include") + " c3", -1, K::type_mismatch, "wrong msgpack marker True"},
    {"mark_map_to_index", mark, "81 " + s("include") + " 01", -1, K::type_mismatch, "wrong msgpack marker FixPos(1)"},
    {"mark_empty_map", mark, "80", -1, K::length_mismatch, "", {}},
    {"mark_map_of_two", mark, "82 " + s("include") + " c0 " + s("exclude") + " c0", -1, K::length_mismatch, ""},
    {"mark_map_signed_key", mark, "81 d0 01 c0", -1, K::invalid_type, identifier},
    {"mark_negative_fixint", mark, "ff", -1, K::invalid_type, identifier},
    {"mark_float", mark, "ca 00 00 00 00", -1, K::invalid_type, identifier},
    {"mark_boolean", mark, "c2", -1, K::invalid_type, identifier},
    {"mark_nil", mark, "c0", -1, K::invalid_type, identifier},
    {"scheme_socks5", scheme, s("Socks5"), 1},
    {"scheme_upper_case", scheme, s("SOCKS5"), -1, K::unknown_variant, "SOCKS5", {"Http", "Socks5"}},
    {"scheme_bin_name", scheme, bin("Http"), 0},
    {"direction_below", direction, s("Below"), 1},
    {"direction_array", direction, "92 00 01", -1, K::invalid_type, identifier},
    {"direction_extension", direction, "d4 01 00", -1, K::invalid_type, identifier},
    {"direction_text_cut_short", direction, "a5 41 62", -1, K::syntax, ""},
    {"direction_uint16_cut_short", direction, "cd 00", -1, K::syntax, ""},
    {"value_single_by_name", value_or_range, "81 " + s("Single") + " " + s("1"), 0},
    {"value_range_by_index", value_or_range, "81 01 92 " + s("1") + " " + s("2"), 1},
    {"value_index_beyond", value_or_range, "81 02 " + s("1"), -1, K::invalid_value, index_below_2},
    {"value_bare_name", value_or_range, s("Range"), -1, K::invalid_type, "tuple variant"},
    {"value_signed_key", value_or_range, "81 d0 00 " + s("1"), -1, K::invalid_type, identifier},
};

class ReadMsgpackEnum : public ::testing::TestWithParam<EnumCase> {};

TEST_P(ReadMsgpackEnum, MatchesTable) {
    const auto& c = GetParam();
    const auto r = c.read(c.hex);
    if (c.position >= 0) {
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        EXPECT_EQ(*r, static_cast<std::size_t>(c.position));
        return;
    }
    ASSERT_FALSE(r.has_value()) << "read variant " << *r;
    const auto& e = r.error();
    ASSERT_EQ(e.kind, c.kind) << e.to_string();
    switch (c.kind) {
        case K::unknown_variant:
            EXPECT_EQ(e.key, c.detail);
            EXPECT_EQ(e.alternatives, c.alternatives);
            break;
        case K::invalid_type:
        case K::invalid_value: EXPECT_EQ(e.expected, c.detail) << e.to_string(); break;
        case K::type_mismatch: EXPECT_EQ(e.to_string(), c.detail); break;
        default: break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMsgpackEnum, ::testing::ValuesIn(enum_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ReadMsgpackEnum, ErrorTextsNameWhatWasStoredAndWhatIsAccepted) {
    const auto text = [](ReadFn read, const std::string& hex) { return read(hex).error().message_text(); };
    EXPECT_EQ(text(align, s("left")), "unknown variant `left`, expected one of `Center`, `Left`, `Right`");
    EXPECT_EQ(text(status, "03"), "invalid value: integer `3`, expected variant index 0 <= i < 3");
    EXPECT_EQ(text(market, "d0 00"), "invalid type: integer `0`, expected variant identifier");
    EXPECT_EQ(text(mark, "80"), "array had incorrect length, expected 0");
    EXPECT_EQ(text(mark, "82 " + s("include") + " c0 " + s("exclude") + " c0"), "array had incorrect length, expected 2");
}

TEST(WriteMsgpackEnum, UnitVariantsAsTheirNamesAndNeverTheAlias) {
    EXPECT_EQ(msgpack_hex(UserOrderTextAlign::Center), s("Center"));
    EXPECT_EQ(msgpack_hex(codec::from_msgpack<UserOrderTextAlign>(from_hex(s("Left"))).value()), s("Center"));
    EXPECT_EQ(msgpack_hex(FilterMark::Exclude), s("exclude"));
    EXPECT_EQ(msgpack_hex(DensityStatus::Alive), s("alive"));
}

}  // namespace
