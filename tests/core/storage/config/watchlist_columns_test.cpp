#include "core/storage/config/watchlist_columns.h"

#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"

namespace {

using namespace stored_form_test;
using quelt_core::storage::config::WatchlistColumnVisibility;
using quelt_core::storage::config::WatchlistColumnWidthsState;
using Form = codec::MsgpackRecordForm;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

const std::string volume_hidden = join({"81", s("volume"), "c2"});
const std::string capital_price = join({"81", s("Price"), "c2"});
const std::string position_one = join({"81", "01", "c2"});
const std::string bin_key = join({"81", "c4 06 76 6f 6c 75 6d 65", "c2"});
const std::string signed_key = join({"81", "d0 01", "c2"});
const std::string flag_integer = join({"81", s("price"), "01"});
const std::string change_twice = join({"82", s("change"), "c2", "01", "c3"});

const ReadCase<WatchlistColumnVisibility> visibility_cases[] = {
    {"empty_map", E::msgpack, "80", WatchlistColumnVisibility{}},
    {"only_volume_hidden", E::msgpack, volume_hidden, WatchlistColumnVisibility{true, true, false}},
    {"capitalised_key_skipped", E::msgpack, capital_price, WatchlistColumnVisibility{}},
    {"position_key_sets_change", E::msgpack, position_one, WatchlistColumnVisibility{true, false, true}},
    {"bin_key_matches", E::msgpack, bin_key, WatchlistColumnVisibility{true, true, false}},
    {"non_utf8_key_skipped", E::msgpack, "81 a2 ff fe c2", WatchlistColumnVisibility{}},
    {"signed_key_refused", E::msgpack, signed_key, {}, K::invalid_type, "field identifier"},
    {"flag_as_integer", E::msgpack, flag_integer, {}, K::invalid_type, "a boolean"},
    {"same_field_by_name_and_position", E::msgpack, change_twice, {}, K::duplicate_field, "change"},
    {"short_array", E::msgpack, "91 c2", WatchlistColumnVisibility{false, true, true}},
    {"long_array", E::msgpack, "94 c3 c3 c3 c3", {}, K::length_mismatch, "", 3},
    {"nil", E::msgpack, "c0", {}, K::invalid_type, "struct WatchlistColumnVisibility"},
};

class ReadWatchlistColumnVisibility : public ::testing::TestWithParam<ReadCase<WatchlistColumnVisibility>> {};
TEST_P(ReadWatchlistColumnVisibility, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadWatchlistColumnVisibility, ::testing::ValuesIn(visibility_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string width_integer = join({"81", s("price"), "64"});
const std::string width_negative_integer = join({"81", s("price"), "d1 ff 38"});
const std::string width_double = join({"81", s("change"), "cb 3f f8 00 00 00 00 00 00"});
const std::string width_infinite = join({"81", s("volume"), "ca 7f 80 00 00"});
const std::string width_text = join({"81", s("price"), s("100")});

const ReadCase<WatchlistColumnWidthsState> widths_cases[] = {
    {"empty_map", E::msgpack, "80", WatchlistColumnWidthsState{130.0F, 90.0F, 90.0F, 110.0F}},
    {"array_of_one", E::msgpack, "91 78", WatchlistColumnWidthsState{.symbol = 120.0F}},
    {"integer_width", E::msgpack, width_integer, WatchlistColumnWidthsState{.price = 100.0F}},
    {"negative_integer_width", E::msgpack, width_negative_integer, WatchlistColumnWidthsState{.price = -200.0F}},
    {"double_width_narrowed", E::msgpack, width_double, WatchlistColumnWidthsState{.change = 1.5F}},
    {"infinite_width_kept", E::msgpack, width_infinite,
     WatchlistColumnWidthsState{.volume = std::numeric_limits<float>::infinity()}},
    {"width_as_text", E::msgpack, width_text, {}, K::invalid_type, "f32"},
    {"long_array", E::msgpack, "95 01 02 03 04 05", {}, K::length_mismatch, "", 4},
};

class ReadWatchlistColumnWidths : public ::testing::TestWithParam<ReadCase<WatchlistColumnWidthsState>> {};
TEST_P(ReadWatchlistColumnWidths, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadWatchlistColumnWidths, ::testing::ValuesIn(widths_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WatchlistColumnsStoredForm, ColumnsWrittenAsBooleansInDeclarationOrder) {
    const WatchlistColumnVisibility v{true, false, true};
    EXPECT_EQ(msgpack_hex(v), join({"83", s("price"), "c3", s("change"), "c2", s("volume"), "c3"}));
    EXPECT_EQ(msgpack_hex(v, Form::array), "93 c3 c2 c3");
    const WatchlistColumnWidthsState w{.symbol = 120.5F};
    for (const auto form : {Form::map, Form::array})
        EXPECT_EQ(codec::from_msgpack<WatchlistColumnWidthsState>(codec::to_msgpack(w, {form}).value()).value(), w);
}

}  // namespace
