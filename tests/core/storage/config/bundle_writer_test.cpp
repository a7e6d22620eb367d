#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/yaml.h"
#include "core/storage/config/bundle_writer.h"
#include "core/storage/config/drawing_color.h"

namespace {

namespace codec = quelt_core::codec;
namespace config = quelt_core::storage::config;

std::string section(const std::optional<config::Config>& c) {
    codec::YamlWriter w;
    const auto r = config::serialize_bundle_config_yaml(w, c);
    if (!r) return "error: " + r.error().to_string();
    return w.finish();
}

// The keys of a block mapping at one indentation, in written order.
std::vector<std::string> keys_at(const std::string& yaml, std::size_t indent) {
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos < yaml.size()) {
        const auto end = yaml.find('\n', pos);
        const std::string line = yaml.substr(pos, end - pos);
        pos = end == std::string::npos ? yaml.size() : end + 1;
        if (line.size() <= indent || line.find_first_not_of(' ') != indent || line[indent] == '-') continue;
        keys.push_back(line.substr(indent, line.find(':') - indent));
    }
    return keys;
}

std::string value_of(const std::string& yaml, const std::string& key) {
    const auto at = yaml.find("\n" + key + ": ");
    if (at == std::string::npos) return "<missing>";
    const auto start = at + key.size() + 3;
    return yaml.substr(start, yaml.find('\n', start) - start);
}

TEST(BundleConfigSection, AbsentConfigIsNull) { EXPECT_EQ(section(std::nullopt), "null\n"); }

TEST(BundleConfigSection, WritesEveryKeyInItsFixedOrder) {
    const config::Config defaults;
    const auto yaml = section(defaults);
    EXPECT_EQ(keys_at(yaml, 0), (std::vector<std::string>{"general", "panes", "visibility", "sounds"}));
    const auto general = yaml.substr(0, yaml.find("\npanes:"));
    EXPECT_EQ(keys_at(general, 2),
              (std::vector<std::string>{
                  "trading_enabled", "timezone", "show_time", "start_maximized", "language", "compact_account_labels",
                  "account_label_max_chars", "compact_table_prices", "compact_table_volumes", "error_reporting",
                  "clock_detached", "clock_detached_size", "clock_position", "millisecond_digits", "tick_rate",
                  "scale_percent", "tab_label_size", "alarm_enabled", "alarm_time", "tf_alarm_enabled",
                  "tf_alarm_interval", "settings_modal_offset", "markets_modal_offset",
                  "order_book_settings_modal_offset", "watchlist_filter_modal_offset", "screener_filter_modal_offset",
                  "finres_modal_size", "journal_modal_size", "settings_modal_size", "markets_modal_size",
                  "order_book_settings_modal_size", "watchlist_filter_modal_size", "screener_filter_modal_size",
                  "notifications_modal_size", "local_api"}));
    const auto sounds = yaml.substr(yaml.find("\nsounds:"));
    const auto sound_keys = keys_at(sounds, 2);
    ASSERT_EQ(sound_keys.size(), 26u);
    EXPECT_EQ(sound_keys.front(), "enabled");
    EXPECT_EQ(sound_keys[1], "order_filled");
    EXPECT_EQ(sound_keys[22], "alarm");
    EXPECT_EQ((std::vector<std::string>(sound_keys.end() - 3, sound_keys.end())),
              (std::vector<std::string>{"large_trade_min_size_quote", "spread_jump_percent",
                                        "large_book_volume_min_quote"}));
    EXPECT_NE(yaml.find("visibility:\n  header: true\n  trading_locker: true\n"), std::string::npos) << yaml;
    // Never-set sizes are null, offsets always two floats.
    EXPECT_EQ(value_of(yaml, "  finres_modal_size"), "null");
    EXPECT_NE(yaml.find("  settings_modal_offset:\n  - 0.0\n  - 0.0\n"), std::string::npos) << yaml;
    // Unit enumerations plain, a sound without a file null.
    EXPECT_EQ(value_of(yaml, "  language"), "English");
    EXPECT_EQ(value_of(yaml, "  tick_rate"), "Hz60");
    EXPECT_EQ(value_of(yaml, "  tf_alarm_interval"), "H1");
    EXPECT_NE(yaml.find("  local_api:\n    enabled: true\n    port: 5055\n    target: Ask\n"), std::string::npos);
    EXPECT_NE(yaml.find("  order_filled:\n    enabled: true\n    file: null\n"), std::string::npos) << yaml;
}

// The text of one block-mapping entry at two spaces, key line included.
std::string entry_at_two(const std::string& yaml, const std::string& key) {
    const auto from = yaml.find("\n  " + key + ":");
    if (from == std::string::npos) return "<missing>";
    auto to = from + 1;
    do {
        to = yaml.find('\n', to + 1);
    } while (to != std::string::npos && to + 3 < yaml.size() && yaml[to + 1] == ' ' && yaml[to + 3] == ' ');
    return yaml.substr(from + 1, to - from - 1);
}

TEST(BundleConfigSection, PanesWriteEverySectionInOrderWithItsValues) {
    config::Config c;
    c.panes.recurring_orders.currency_type = quelt_core::exchanges::types::CurrencyType::Lots;
    c.panes.chart.font_size = 14.5F;
    c.panes.watchlist.refresh_interval_sec = 9;
    c.panes.analysis.flush_interval_sec = 45;
    c.panes.links.show_linked_quote = true;
    c.panes.tables.font_size = 11;
    const auto yaml = section(c);
    const auto from = yaml.find("panes:\n");
    const auto to = yaml.find("\nvisibility:");
    ASSERT_NE(from, std::string::npos) << yaml;
    const auto panes = yaml.substr(from, to - from);
    EXPECT_EQ(keys_at(panes, 2),
              (std::vector<std::string>{"order_book", "chart", "recurring_orders", "deviation_capture", "tables",
                                        "watchlist", "analysis", "links"}));
    EXPECT_NE(panes.find("\n  order_book:\n    max_depth: 300\n"), std::string::npos) << panes;
    EXPECT_NE(panes.find("\n  chart:\n    default_time_frame:\n      unit: Minute\n      interval: 15\n"
                         "    font_size: 14.5\n"),
              std::string::npos)
        << panes;
    EXPECT_EQ(entry_at_two(panes, "recurring_orders"), "  recurring_orders:\n    currency_type: Lots");
    EXPECT_EQ(entry_at_two(panes, "deviation_capture"), "  deviation_capture:\n    currency_type: Quote");
    EXPECT_NE(panes.find("\n  tables:\n    font_size: 11\n    trades:\n"), std::string::npos) << panes;
    EXPECT_EQ(entry_at_two(panes, "watchlist"), "  watchlist:\n    refresh_interval_sec: 9");
    EXPECT_EQ(entry_at_two(panes, "analysis"),
              "  analysis:\n    ingest_interval_sec: 5\n    flush_interval_sec: 45\n    equity_snapshot_sec: 300");
    EXPECT_EQ(entry_at_two(panes, "links"),
              "  links:\n    count: 100\n    show_linked: true\n    show_linked_quote: true");
    // The whole section reads back as what was written.
    const auto read = codec::from_yaml<config::Config>(yaml);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, c);
}

TEST(BundleConfigSection, AWriterErrorIsReported) {
    codec::YamlWriter w;
    w.fail(codec::EncodeError{"already failed"});
    EXPECT_FALSE(config::serialize_bundle_config_yaml(w, config::Config{}));
}

struct ValueFormCase {
    std::string_view name;
    std::function<void(config::Config&)> set;
    std::string key;
    std::string written;
};

std::vector<ValueFormCase> value_form_cases() {
    using F = std::numeric_limits<float>;
    return {
        {"nan_offset", [](auto& c) { c.general.settings_modal_offset = {F::quiet_NaN(), 1.5F}; },
         "  settings_modal_offset", "\n  - .nan\n  - 1.5"},
        {"infinite_size", [](auto& c) { c.general.notifications_modal_size = std::pair{F::infinity(), -F::infinity()}; },
         "  notifications_modal_size", "\n  - .inf\n  - -.inf"},
        {"shortest_float", [](auto& c) { c.general.clock_position = std::pair{0.1F, 300.0F}; }, "  clock_position",
         "\n  - 0.1\n  - 300.0"},
        {"offset_east", [](auto& c) { c.general.timezone = config::parse_utc_offset("+03:00").value(); },
         "  timezone", "+03:00"},
        {"offset_west_half_hour", [](auto& c) { c.general.timezone = config::parse_utc_offset("-04:30").value(); },
         "  timezone", "-04:30"},
        {"offset_with_seconds", [](auto& c) { c.general.timezone = config::UtcOffset{3723}; },
         "  timezone", "+01:02:03"},
        {"link_target_tagged", [](auto& c) { c.general.local_api.target = config::local_api_target::Link{"L1"}; },
         "    target", "!Link L1"},
        {"new_tab_target_plain", [](auto& c) { c.general.local_api.target = config::local_api_target::NewTab{}; },
         "    target", "NewTab"},
        {"empty_alarm_time", [](auto& c) { c.general.alarm_time.clear(); }, "  alarm_time", "''"},
        {"millisecond_digits", [](auto& c) { c.general.millisecond_digits = 3; }, "  millisecond_digits", "3"},
        {"russian", [](auto& c) { c.general.language = config::Language::Russian; }, "  language", "Russian"},
    };
}

class BundleValueForm : public ::testing::TestWithParam<ValueFormCase> {};

TEST_P(BundleValueForm, WritesTheFixedForm) {
    const auto& c = GetParam();
    config::Config bundle;
    c.set(bundle);
    const auto yaml = section(bundle);
    const auto at = yaml.find("\n" + c.key + ":");
    ASSERT_NE(at, std::string::npos) << yaml;
    const auto rest = yaml.substr(at + c.key.size() + 2);
    EXPECT_EQ(rest.substr(0, c.written.size() + (c.written.starts_with('\n') ? 0 : 1)),
              c.written.starts_with('\n') ? c.written : " " + c.written)
        << yaml;
}

INSTANTIATE_TEST_SUITE_P(Cases, BundleValueForm, ::testing::ValuesIn(value_form_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BundleConfigSection, SoundWithAFileWritesTheText) {
    config::Config c;
    c.sounds.order_filled.file = "bell.wav";
    EXPECT_NE(section(c).find("  order_filled:\n    enabled: true\n    file: bell.wav\n"), std::string::npos);
}

TEST(BundleSmallWriters, WriteTheirKeyAndValue) {
    codec::YamlWriter w;
    w.begin_record("Fonts", 1);
    ASSERT_TRUE(config::serialize_font_yaml(w, "order_book", config::Font{12, true}));
    w.end_record();
    EXPECT_EQ(w.finish(), "order_book:\n  size: 12\n  bold: true\n");
}

TEST(DrawingColorWriter, ThemedNameIsTheTaggedScalarAndReadsBack) {
    namespace dc = config::drawing_color;
    for (const config::DrawingColor& colour :
         {config::DrawingColor{dc::Themed{config::ThemedColor::Axis}}, config::DrawingColor{dc::Custom{1, 0.5F, 0, 1}}}) {
        const auto yaml = codec::to_yaml(colour);
        ASSERT_TRUE(yaml) << yaml.error().to_string();
        EXPECT_EQ(codec::from_yaml<config::DrawingColor>(*yaml).value(), colour) << *yaml;
    }
    EXPECT_EQ(codec::to_yaml(config::DrawingColor{dc::Themed{config::ThemedColor::Axis}}).value(), "!Themed Axis\n");
}

}  // namespace
