// tests/core/storage/config/hotkey_names_test.cpp
// Every action of every hotkey group under its stored name and group tag.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/yaml.h"
#include "core/storage/config/hotkeys.h"

namespace {

namespace codec = quelt_core::codec;
using namespace quelt_core::storage::config;

struct GroupNames {
    std::string_view tag;
    std::vector<std::string_view> actions;  // by action number
};

const GroupNames group_names[] = {
    {"Common",
     {"CenterOrderBooks", "CancelAllAllWindows", "CloseAllAllWindows", "CopyTicker", "PasteTicker",
      "EqualizePaneWidths"}},
    {"Tab", {"New", "Next", "Prev", "Rename", "Close", "ToggleHeader"}},
    {"Pane", {"SplitPaneHorizontally", "SplitPaneVertically", "MaximizeRestore", "Close"}},
    {"OrderBook",
     {"BuyMarket",           "SellMarket",         "BuyLimitBestBid",
      "SellLimitBestAsk",    "BuyLimitBeforeBestBid", "SellLimitBeforeBestAsk",
      "ReversePosition",     "CancelLastOrder",    "CancelAllOpenOrders",
      "PlaceClosingPositionOrder", "ClosePosition", "PlaceStopLossMarket",
      "PlaceStopLimit",      "PlaceStopMarket",    "PlaceTrailingStop",
      "CancelAllSlTp",       "Scaling",            "ScaleUp",
      "ScaleDown",           "ScaleUp100x",        "ScaleDown100x",
      "VolumeFillRegulator", "ToggleCluster",      "ResetInstrument",
      "AddLevel",            "AddSignalLevel",     "ClearLevels",
      "ClearLevel",          "ClearSignalLevel",   "PlaceTakeProfitMarket",
      "ToggleDynamicRuler",  "ToggleLevel",        "ToggleSignalLevel",
      "ToggleSml"}},
    {"Chart",
     {"TimeFrame1m", "TimeFrame5m", "TimeFrame15m", "TimeFrame30m", "TimeFrame1h", "TimeFrame4h", "TimeFrame1d",
      "TimeFrameNext", "TimeFramePrev", "ToggleVolume"}},
};

// The action of `group` with number `action`, as the stored bytes hold them.
HotkeyType action_of(std::size_t group, std::size_t action) {
    const auto a = static_cast<std::uint8_t>(action);
    switch (group) {
        case 0: return static_cast<CommonHotkey>(a);
        case 1: return static_cast<TabHotkey>(a);
        case 2: return static_cast<PaneHotkey>(a);
        case 3: return static_cast<OrderBookHotkey>(a);
        default: return static_cast<ChartHotkey>(a);
    }
}

TEST(HotkeyActionNames, EveryActionWritesItsNameUnderItsGroupTagAndReadsBack) {
    ASSERT_EQ(hotkey_type::OrderBook{}.action, OrderBookHotkey::BuyMarket);
    for (std::size_t g = 0; g < std::size(group_names); ++g) {
        const auto& group = group_names[g];
        for (std::size_t a = 0; a < group.actions.size(); ++a) {
            const std::vector<Hotkey> list{{.hotkey_type = action_of(g, a), .key = "KeyA"}};
            const auto yaml = codec::to_yaml(list).value();
            const auto expected = "- hotkey_type: !" + std::string(group.tag) + " " + std::string(group.actions[a]) + "\n";
            EXPECT_TRUE(yaml.starts_with(expected)) << yaml << " expected " << expected;
            EXPECT_EQ(codec::from_yaml<std::vector<Hotkey>>(yaml).value(), list) << yaml;
        }
    }
}

TEST(HotkeyActionNames, BindingFieldsInTheirOrder) {
    const std::vector<Hotkey> list{{.hotkey_type = OrderBookHotkey::ToggleSml,
                                    .key_type = KeyType::Named,
                                    .continuous = true,
                                    .key = "1",
                                    .ctrl = true}};
    EXPECT_EQ(codec::to_yaml(list).value(),
              "- hotkey_type: !OrderBook ToggleSml\n"
              "  key_type: Named\n"
              "  continuous: true\n"
              "  key: '1'\n"
              "  ctrl: true\n"
              "  shift: false\n"
              "  alt: false\n");
}

TEST(HotkeyActionNames, EmptyOrderBookListIsAnEmptySequence) {
    Hotkeys h;
    h.version = 3;
    h.order_book.clear();  // the default holds every order-book binding
    const auto yaml = codec::to_yaml(h).value();
    EXPECT_NE(yaml.find("\norder_book: []\n"), std::string::npos) << yaml;
}

}  // namespace
