#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/yaml_tree.h"
#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/hotkeys.h"

namespace {

using namespace stored_form_test;
using namespace quelt_core::storage::config;

const Hotkey center_order_books{.hotkey_type = CommonHotkey::CenterOrderBooks,
                                .key_type = KeyType::Physical,
                                .continuous = false,
                                .key = "ShiftLeft",
                                .shift = true};

std::string binding_yaml(std::string_view hotkey_type, std::string_view key = "KeyD") {
    return std::string("hotkey_type: ") + std::string(hotkey_type) +
           "\nkey_type: Physical\ncontinuous: false\nkey: " + std::string(key) +
           "\nctrl: true\nshift: false\nalt: false\n";
}

TEST(HotkeyStoredForm, WritesOneBindingInEveryEncoding) {
    EXPECT_EQ(codec::to_yaml(std::vector<Hotkey>{center_order_books}).value(),
              "- hotkey_type: !Common CenterOrderBooks\n"
              "  key_type: Physical\n"
              "  continuous: false\n"
              "  key: ShiftLeft\n"
              "  ctrl: false\n"
              "  shift: true\n"
              "  alt: false\n");
    EXPECT_EQ(codec::to_ron_compact(center_order_books).value(),
              "(hotkey_type:Common(CenterOrderBooks),key_type:Physical,continuous:false,key:\"ShiftLeft\","
              "ctrl:false,shift:true,alt:false)");
    const std::string map_form =
        "87 ab 68 6f 74 6b 65 79 5f 74 79 70 65 81 a6 43 6f 6d 6d 6f 6e b0 43 65 6e 74 65 72 4f 72 64 65 72 42 6f 6f "
        "6b 73 a8 6b 65 79 5f 74 79 70 65 a8 50 68 79 73 69 63 61 6c aa 63 6f 6e 74 69 6e 75 6f 75 73 c2 a3 6b 65 79 "
        "a9 53 68 69 66 74 4c 65 66 74 a4 63 74 72 6c c2 a5 73 68 69 66 74 c3 a3 61 6c 74 c2";
    EXPECT_EQ(msgpack_hex(center_order_books), map_form);
    EXPECT_EQ(from_hex(map_form).size(), 100U);
    EXPECT_EQ(msgpack_hex(center_order_books, codec::MsgpackRecordForm::array),
              "97 81 a6 43 6f 6d 6d 6f 6e b0 43 65 6e 74 65 72 4f 72 64 65 72 42 6f 6f 6b 73 a8 50 68 79 73 69 63 61 "
              "6c c2 a9 53 68 69 66 74 4c 65 66 74 c2 c3 c2");
}

TEST(HotkeyStoredForm, EmptyKeyIsQuotedAndSameNamedActionsKeepTheirGroups) {
    const std::vector<Hotkey> bindings{
        {.hotkey_type = TabHotkey::Close, .key = ""},
        {.hotkey_type = PaneHotkey::Close, .key_type = KeyType::Named, .key = "Escape", .ctrl = true},
        {.hotkey_type = OrderBookHotkey::ToggleSml, .continuous = true, .key = "Numpad1", .alt = true},
        {.hotkey_type = ChartHotkey::ToggleVolume, .key = "F1", .shift = true},
    };
    const auto yaml = codec::to_yaml(bindings).value();
    EXPECT_NE(yaml.find("- hotkey_type: !Tab Close\n  key_type: Physical\n  continuous: false\n  key: ''\n"),
              std::string::npos)
        << yaml;
    EXPECT_NE(yaml.find("- hotkey_type: !Pane Close\n  key_type: Named\n"), std::string::npos) << yaml;
    EXPECT_EQ(codec::from_yaml<std::vector<Hotkey>>(yaml).value(), bindings);
    EXPECT_EQ(codec::from_ron<std::vector<Hotkey>>(codec::to_ron_pretty(bindings).value()).value(), bindings);
    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array})
        EXPECT_EQ(codec::from_msgpack<std::vector<Hotkey>>(codec::to_msgpack(bindings, {form}).value()).value(),
                  bindings);
}

const std::vector<std::string> groups{"Common", "Tab", "Pane", "OrderBook", "Chart"};

// ReadCase with an input of its own: several inputs are put together from fragments of a binding.
struct HotkeyReadCase {
    std::string_view name;
    E encoding;
    std::string input;
    std::optional<Hotkey> value;
    K kind = K::custom;
    std::string_view detail = "";
    std::size_t length = 0;
    std::vector<std::string> alternatives = {};
};

const HotkeyReadCase read_cases[] = {
    {"written_order", E::yaml, "hotkey_type: !Common CenterOrderBooks\nkey_type: Physical\ncontinuous: false\n"
                               "key: ShiftLeft\nctrl: false\nshift: true\nalt: false\n", center_order_books},
    {"any_order_extra_key", E::yaml, "alt: false\nnote: [1, 2]\nshift: true\nkey: ShiftLeft\nctrl: false\n"
                                     "continuous: false\nkey_type: Physical\nhotkey_type: !Common CenterOrderBooks\n",
     center_order_books},
    {"without_alt", E::yaml, "hotkey_type: !Common CenterOrderBooks\nkey_type: Physical\ncontinuous: false\n"
                             "key: ShiftLeft\nctrl: false\nshift: true\n", {}, K::missing_field, "alt"},
    {"without_key_type_and_alt", E::yaml, "hotkey_type: !Common CenterOrderBooks\ncontinuous: false\n"
                                          "key: ShiftLeft\nctrl: false\nshift: true\n", {}, K::missing_field,
     "key_type"},
    {"empty_value", E::yaml, "", {}, K::missing_field, "hotkey_type"},
    {"key_twice", E::yaml, binding_yaml("!Tab New") + "key: KeyN\n", {}, K::duplicate_field, "key"},
    {"group_without_tag", E::yaml, binding_yaml("OrderBook"), {}, K::invalid_type, "newtype variant"},
    {"unknown_plain_name", E::yaml, binding_yaml("Buy"), {}, K::unknown_variant, "Buy", 0, groups},
    {"unknown_group_tag", E::yaml, binding_yaml("!Window Close"), {}, K::unknown_variant, "Window", 0, groups},
    {"unknown_action", E::yaml, binding_yaml("!Pane Rename"), {}, K::unknown_variant, "Rename", 0,
     {"SplitPaneHorizontally", "SplitPaneVertically", "MaximizeRestore", "Close"}},
    {"action_case_differs", E::yaml, binding_yaml("!Chart timeFrame1m"), {}, K::unknown_variant, "timeFrame1m"},
    {"untagged_mapping", E::yaml, binding_yaml("{OrderBook: BuyMarket}"), {}, K::invalid_type,
     "a YAML tag starting with '!'"},
    {"untagged_sequence", E::yaml, binding_yaml("[OrderBook, BuyMarket]"), {}, K::invalid_type,
     "a YAML tag starting with '!'"},
    {"tagged_mapping", E::yaml, binding_yaml("!OrderBook {a: b}"), {}, K::custom,
     "deserializing nested enum in HotkeyType::OrderBook from YAML is not supported yet"},
    {"unknown_key_type", E::yaml, "hotkey_type: !Tab New\nkey_type: Logical\n", {}, K::unknown_variant, "Logical",
     0, {"Named", "Physical"}},
    {"flag_not_boolean", E::yaml, "hotkey_type: !Tab New\nkey_type: Named\ncontinuous: maybe\n", {}, K::invalid_type,
     "a boolean"},
    {"ron_group_and_action", E::ron, "Hotkey(hotkey_type: Common(CenterOrderBooks), key_type: Physical, "
                                     "continuous: false, key: \"ShiftLeft\", ctrl: false, shift: true, alt: false)",
     center_order_books},
    {"ron_unknown_action", E::ron, "(hotkey_type: OrderBook(Buy), key_type: Physical, continuous: false, key: \"\", "
                                   "ctrl: false, shift: false, alt: false)", {}, K::unknown_variant, "Buy"},
    {"msgpack_without_alt_and_key_type", E::msgpack,
     "85 ab 68 6f 74 6b 65 79 5f 74 79 70 65 81 a3 54 61 62 00 aa 63 6f 6e 74 69 6e 75 6f 75 73 c2 a3 6b 65 79 a0 "
     "a4 63 74 72 6c c2 a5 73 68 69 66 74 c2", {}, K::missing_field, "key_type"},
    {"msgpack_array_of_six", E::msgpack, "96 81 a3 54 61 62 00 a5 4e 61 6d 65 64 c2 a0 c2 c2", {}, K::invalid_length,
     "struct Hotkey with 7 elements", 6},
};

class ReadHotkey : public ::testing::TestWithParam<HotkeyReadCase> {};
TEST_P(ReadHotkey, MatchesTable) {
    const auto& c = GetParam();
    expect_read(ReadCase<Hotkey>{c.name, c.encoding, c.input, c.value, c.kind, c.detail, c.length, c.alternatives});
}
INSTANTIATE_TEST_SUITE_P(Cases, ReadHotkey, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadHotkey, UnknownOrderBookActionListsAllThirtyFour) {
    const auto r = codec::from_yaml<Hotkey>(binding_yaml("!OrderBook Buy"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().alternatives.size(), 34U);
    EXPECT_TRUE(r.error().message_text().starts_with(
        "unknown variant `Buy`, expected one of `BuyMarket`, `SellMarket`, `BuyLimitBestBid`"))
        << r.error().message_text();
    EXPECT_TRUE(r.error().message_text().ends_with("`ToggleSignalLevel`, `ToggleSml`")) << r.error().message_text();
    EXPECT_EQ(codec::from_yaml<Hotkey>(binding_yaml("OrderBook")).error().message_text(),
              "invalid type: unit variant, expected newtype variant");
}

// The reader of parsed values: the same binding rules, with a tag on the
// binding ignored, a null read as an empty mapping and non-text keys refused.
struct ValueCase {
    std::string_view name;
    std::string_view yaml;
    bool reads;
    std::string_view missing = "";
};

const ValueCase value_cases[] = {
    {"plain_mapping", "hotkey_type: !Tab New\nkey_type: Named\ncontinuous: true\nkey: KeyN\nctrl: true\n"
                      "shift: false\nalt: false\n", true},
    {"tag_on_binding_ignored", "!Binding\nhotkey_type: !Tab New\nkey_type: Named\ncontinuous: true\nkey: KeyN\n"
                               "ctrl: true\nshift: false\nalt: false\n", true},
    {"tags_on_flags_ignored", "hotkey_type: !Tab New\nkey_type: Named\ncontinuous: !f true\nkey: !k KeyN\n"
                              "ctrl: true\nshift: false\nalt: false\n", true},
    {"null_binding", "~", false, "hotkey_type"},
    {"empty_binding", "", false, "hotkey_type"},
    {"number_key", "hotkey_type: !Tab New\nkey_type: Named\ncontinuous: true\nkey: KeyN\nctrl: true\n"
                   "shift: false\nalt: false\n1: extra\n", false},
    {"quoted_number_key_skipped", "hotkey_type: !Tab New\nkey_type: Named\ncontinuous: true\nkey: KeyN\n"
                                  "ctrl: true\nshift: false\nalt: false\n'1': extra\n", true},
    {"plain_group", "hotkey_type: Tab\nkey_type: Named\ncontinuous: true\nkey: KeyN\nctrl: true\nshift: false\n"
                    "alt: false\n", false},
    {"sequence", "[1, 2]", false},
};

class ReadHotkeyValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReadHotkeyValue, MatchesTable) {
    const auto& c = GetParam();
    const auto doc = codec::parse_yaml(c.yaml);
    ASSERT_TRUE(doc.has_value()) << doc.error().to_string();
    const auto r = deserialize_hotkey_from_yaml_value(*doc, doc->root);
    ASSERT_EQ(r.has_value(), c.reads) << (r ? std::string() : r.error().to_string());
    if (r) {
        EXPECT_EQ(*r, (Hotkey{.hotkey_type = TabHotkey::New, .key_type = KeyType::Named, .continuous = true,
                              .key = "KeyN", .ctrl = true}));
    } else if (!c.missing.empty()) {
        EXPECT_EQ(r.error().kind, K::missing_field);
        EXPECT_EQ(r.error().key, c.missing);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadHotkeyValue, ::testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<OrderBookHotkey> order_book_actions(const std::vector<Hotkey>& bindings) {
    std::vector<OrderBookHotkey> out;
    for (const auto& b : bindings) out.push_back(b.hotkey_type.order_book_action().value());
    return out;
}

codec::DecodeResult<std::vector<Hotkey>> read_list(std::string_view yaml, bool order_book) {
    const auto doc = codec::parse_yaml(yaml);
    if (!doc) return std::unexpected(codec::yaml_syntax_decode_error(doc.error()));
    return order_book ? read_order_book_hotkey_list(*doc, doc->root) : read_hotkey_list_lenient(*doc, doc->root);
}

TEST(LenientHotkeyList, DropsBindingsThatFailAndKeepsOrder) {
    const std::string yaml = "- " + binding_yaml("!Pane Rename") + "- hotkey_type: !Pane Close\n" +
                             "- " + binding_yaml("!Pane MaximizeRestore", "KeyM") + "- ~\n- 5\n- " +
                             binding_yaml("!Pane Close", "KeyW");
    std::string list;
    for (std::size_t i = 0; i < yaml.size(); ++i) {
        list += yaml[i];
        // Continuation lines of an item are indented under its dash.
        if (yaml[i] == '\n' && i + 1 < yaml.size() && yaml[i + 1] != '-') list += "  ";
    }
    const auto r = read_list(list, false);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_EQ(r->size(), 2U);
    EXPECT_EQ((*r)[0].hotkey_type, HotkeyType{PaneHotkey::MaximizeRestore});
    EXPECT_EQ((*r)[1].hotkey_type, HotkeyType{PaneHotkey::Close});
    EXPECT_EQ((*r)[1].key, "KeyW");

    EXPECT_TRUE(read_list("", false).value().empty());
    EXPECT_EQ(read_list("hotkey_type: !Pane Close\n", false).error().expected, "a sequence");
    EXPECT_EQ(read_list("~", false).error().kind, K::invalid_type);
}

TEST(OrderBookHotkeyList, EmptyListIsCompletedInCompletionOrder) {
    const auto r = read_list("[]", true);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    const auto actions = order_book_actions(*r);
    ASSERT_EQ(actions.size(), 33U);
    for (std::size_t i = 0; i < 26; ++i) EXPECT_EQ(actions[i], static_cast<OrderBookHotkey>(i));
    EXPECT_EQ(std::vector(actions.begin() + 26, actions.end()),
              (std::vector{OrderBookHotkey::ClearLevel, OrderBookHotkey::ClearSignalLevel, OrderBookHotkey::ClearLevels,
                           OrderBookHotkey::ToggleLevel, OrderBookHotkey::ToggleSignalLevel, OrderBookHotkey::ToggleSml,
                           OrderBookHotkey::ToggleDynamicRuler}));
    for (const auto& b : *r) {
        const auto action = *b.hotkey_type.order_book_action();
        EXPECT_EQ(b, default_order_book_hotkey(action));
        const bool bound = action == OrderBookHotkey::CancelAllOpenOrders ||
                           action == OrderBookHotkey::PlaceClosingPositionOrder || action == OrderBookHotkey::Scaling;
        EXPECT_EQ(b.key.empty(), !bound);
    }
    EXPECT_EQ(default_order_book_hotkey(OrderBookHotkey::CancelAllOpenOrders),
              (Hotkey{.hotkey_type = OrderBookHotkey::CancelAllOpenOrders, .key_type = KeyType::Named,
                      .key = "Space"}));
    EXPECT_EQ(default_order_book_hotkey(OrderBookHotkey::PlaceClosingPositionOrder),
              (Hotkey{.hotkey_type = OrderBookHotkey::PlaceClosingPositionOrder, .key_type = KeyType::Physical,
                      .continuous = true, .key = "AltLeft", .alt = true}));
    EXPECT_EQ(default_order_book_hotkey(OrderBookHotkey::Scaling),
              (Hotkey{.hotkey_type = OrderBookHotkey::Scaling, .key_type = KeyType::Physical, .continuous = true,
                      .key = "KeyH"}));
    EXPECT_EQ(default_order_book_hotkey(OrderBookHotkey::PlaceTakeProfitMarket),
              (Hotkey{.hotkey_type = OrderBookHotkey::PlaceTakeProfitMarket, .key_type = KeyType::Physical}));
}

std::string list_item(std::string_view hotkey_type, std::string_view key) {
    return std::string("- hotkey_type: ") + std::string(hotkey_type) + "\n  key_type: Physical\n  continuous: false\n"
           "  key: " + std::string(key) + "\n  ctrl: false\n  shift: false\n  alt: false\n";
}

TEST(OrderBookHotkeyList, DropsTakeProfitAndKeepsUserBindings) {
    const auto r = read_list(list_item("!OrderBook PlaceTakeProfitMarket", "KeyT") +
                                 list_item("!OrderBook Scaling", "KeyS") + list_item("!OrderBook Nonsense", "KeyX"),
                             true);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_EQ(r->size(), 33U);
    EXPECT_EQ(r->front().hotkey_type, HotkeyType{OrderBookHotkey::Scaling});
    EXPECT_EQ(r->front().key, "KeyS");
    const auto actions = order_book_actions(*r);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), OrderBookHotkey::Scaling), 1);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), OrderBookHotkey::PlaceTakeProfitMarket), 0);
}

TEST(OrderBookHotkeyList, PresetOfTwentyNineGainsFourUnboundBindings) {
    std::string yaml;
    const auto& names = codec::enum_info<OrderBookHotkey>().variants;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto action = static_cast<OrderBookHotkey>(i);
        if (action == OrderBookHotkey::VolumeFillRegulator || action == OrderBookHotkey::ToggleLevel ||
            action == OrderBookHotkey::ToggleSignalLevel || action == OrderBookHotkey::ToggleSml ||
            action == OrderBookHotkey::PlaceTakeProfitMarket)
            continue;
        yaml += list_item("!OrderBook " + std::string(names[i].name), "F2");
    }
    const auto r = read_list(yaml, true);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_EQ(r->size(), 33U);
    const std::vector<Hotkey> appended(r->begin() + 29, r->end());
    EXPECT_EQ(order_book_actions(appended),
              (std::vector{OrderBookHotkey::VolumeFillRegulator, OrderBookHotkey::ToggleLevel,
                           OrderBookHotkey::ToggleSignalLevel, OrderBookHotkey::ToggleSml}));
    for (const auto& b : appended) EXPECT_TRUE(b.key.empty());
}

// The whole record: strict common, tab and chart lists; lenient pane and
// order-book lists, in every encoding.
class HotkeysRecord : public ::testing::Test {
protected:
    static Hotkeys sample() {
        Hotkeys h;
        h.version = 3;
        h.common = {center_order_books};
        h.tab = {{.hotkey_type = TabHotkey::Close, .key = "KeyW", .ctrl = true}};
        h.pane = {{.hotkey_type = PaneHotkey::Close, .key = "KeyQ"},
                  {.hotkey_type = PaneHotkey::MaximizeRestore, .key = "KeyM"}};
        h.order_book = {{.hotkey_type = OrderBookHotkey::Scaling, .key = "KeyS"}};
        complete_order_book_hotkeys(h.order_book);
        h.chart = {{.hotkey_type = ChartHotkey::TimeFrame1m, .key = "Digit1"}};
        return h;
    }
};

TEST_F(HotkeysRecord, RoundTripsInEveryEncoding) {
    const auto h = sample();
    const auto yaml = codec::to_yaml(h).value();
    EXPECT_TRUE(yaml.starts_with("version: 3\ncommon:\n- hotkey_type: !Common CenterOrderBooks\n")) << yaml;
    EXPECT_EQ(codec::from_yaml<Hotkeys>(yaml).value(), h);
    EXPECT_EQ(codec::from_ron<Hotkeys>(codec::to_ron_pretty(h).value()).value(), h);
    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array})
        EXPECT_EQ(codec::from_msgpack<Hotkeys>(codec::to_msgpack(h, {form}).value()).value(), h);
}

TEST_F(HotkeysRecord, BadPaneBindingIsDroppedInEveryEncodingButBadCommonBindingFails) {
    const auto h = sample();
    auto expected = h;
    expected.pane.erase(expected.pane.begin());

    // "Close" of the first pane binding becomes an action the group lacks.
    const auto spoil = [](std::string text, std::string_view from, std::string_view to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        return text.replace(at, from.size(), to);
    };
    const auto yaml = spoil(codec::to_yaml(h).value(), "!Pane Close", "!Pane Shut");
    EXPECT_EQ(codec::from_yaml<Hotkeys>(yaml).value(), expected);
    const auto ron = spoil(codec::to_ron_pretty(h).value(), "Pane(Close)", "Pane(Shut)");
    EXPECT_EQ(codec::from_ron<Hotkeys>(ron).value(), expected);
    const auto bytes = codec::to_msgpack(h).value();
    const auto msgpack = spoil(std::string(bytes.begin(), bytes.end()), "\xa4Pane\xa5" "Close", "\xa4Pane\xa5" "Clxse");
    EXPECT_EQ(codec::from_msgpack<Hotkeys>(msgpack).value(), expected);

    const auto common = codec::from_yaml<Hotkeys>(spoil(codec::to_yaml(h).value(), "!Common CenterOrderBooks",
                                                        "!Common Centre"));
    ASSERT_FALSE(common.has_value());
    EXPECT_EQ(common.error().key, "Centre");
    const auto not_a_list = codec::from_yaml<Hotkeys>(spoil(yaml, "pane:\n", "pane: 5\nignored:\n"));
    ASSERT_FALSE(not_a_list.has_value());
    EXPECT_EQ(not_a_list.error().expected, "a sequence");
}

TEST_F(HotkeysRecord, TruncatedMessagePackEntryFailsTheRecord) {
    auto bytes = codec::to_msgpack(sample()).value();
    const std::string text(bytes.begin(), bytes.end());
    const auto at = text.find("\xa4Pane\xa5" "Close");
    ASSERT_NE(at, std::string::npos);
    bytes.resize(at + 3);
    EXPECT_FALSE(codec::from_msgpack<Hotkeys>(bytes).has_value());
}

// A new user's bindings: every action of every group has an entry, and the
// everyday keys are bound.
TEST(DefaultHotkeys, HoldTheFullDefaultSet) {
    const Hotkeys h;
    EXPECT_EQ(h.version, 3u);
    const auto key = [](CommonHotkey action, std::string key, bool ctrl, bool shift) {
        return Hotkey{.hotkey_type = action, .key = std::move(key), .ctrl = ctrl, .shift = shift};
    };
    EXPECT_EQ(h.common, (std::vector<Hotkey>{
                            key(CommonHotkey::CenterOrderBooks, "ShiftLeft", false, true),
                            key(CommonHotkey::CancelAllAllWindows, "KeyA", true, true),
                            key(CommonHotkey::CloseAllAllWindows, "KeyD", true, false),
                            key(CommonHotkey::CopyTicker, "KeyC", true, false),
                            key(CommonHotkey::PasteTicker, "KeyV", true, false),
                            key(CommonHotkey::EqualizePaneWidths, "", false, false),
                        }));
    EXPECT_EQ(h.common.front(), center_order_books);

    // The other groups: each action once, in declaration order, unbound.
    const auto expect_unbound = [](const std::vector<Hotkey>& list, std::size_t group, std::size_t count) {
        ASSERT_EQ(list.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(list[i].hotkey_type.index(), group);
            EXPECT_EQ(hotkeys_detail::action_name(list[i].hotkey_type),
                      hotkeys_detail::action_info(group).variants[i].name);
            EXPECT_EQ(list[i], Hotkey{.hotkey_type = list[i].hotkey_type});
        }
    };
    expect_unbound(h.tab, 1, 6);
    expect_unbound(h.pane, 2, 4);
    expect_unbound(h.chart, 4, 10);

    // The order-book list is what completing an empty one gives: 33 entries,
    // Space, left Alt and H bound.
    std::vector<Hotkey> completed;
    complete_order_book_hotkeys(completed);
    EXPECT_EQ(static_cast<const std::vector<Hotkey>&>(h.order_book), completed);
    EXPECT_EQ(order_book_actions(h.order_book),
              std::vector<OrderBookHotkey>(default_order_book_actions.begin(), default_order_book_actions.end()));

    // And it is what a file holding it reads back as.
    EXPECT_EQ(codec::from_yaml<Hotkeys>(codec::to_yaml(h).value()).value(), h);
}

}  // namespace
