// src/core/storage/config/hotkeys.h
#pragma once

// Key bindings: which action a key combination triggers. They are kept in
// "config/hotkeys.yaml" and in the hotkeys section of the settings bundle,
// one list per group. A binding's action is stored as its group and the
// action's name inside that group (YAML: `hotkey_type: !OrderBook
// BuyMarket`); the group tag around an action name is what the generic YAML
// codec cannot express, so HotkeyType reads and writes its YAML form here.
//
// The pane and order-book lists are read leniently: a binding that cannot be
// read is dropped without a word and the others keep their order, so one
// hand-edited entry (or an action a newer version added) does not cost the
// user every binding. The order-book list is then completed: the retired
// PlaceTakeProfitMarket goes, and every order-book action without a binding
// gets its default one.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/codec/yaml_reader.h"
#include "core/codec/yaml_tree.h"
#include "core/storage/config/nested_enum_yaml.h"

namespace quelt_core::storage::config {

enum class CommonHotkey : std::uint8_t {
    CenterOrderBooks,
    CancelAllAllWindows,
    CloseAllAllWindows,
    CopyTicker,
    PasteTicker,
    EqualizePaneWidths,
};
BOOST_DESCRIBE_ENUM(CommonHotkey, CenterOrderBooks, CancelAllAllWindows, CloseAllAllWindows, CopyTicker, PasteTicker,
                    EqualizePaneWidths)

enum class TabHotkey : std::uint8_t { New, Next, Prev, Rename, Close, ToggleHeader };
BOOST_DESCRIBE_ENUM(TabHotkey, New, Next, Prev, Rename, Close, ToggleHeader)

enum class PaneHotkey : std::uint8_t { SplitPaneHorizontally, SplitPaneVertically, MaximizeRestore, Close };
BOOST_DESCRIBE_ENUM(PaneHotkey, SplitPaneHorizontally, SplitPaneVertically, MaximizeRestore, Close)

enum class OrderBookHotkey : std::uint8_t {
    BuyMarket,
    SellMarket,
    BuyLimitBestBid,
    SellLimitBestAsk,
    BuyLimitBeforeBestBid,
    SellLimitBeforeBestAsk,
    ReversePosition,
    CancelLastOrder,
    CancelAllOpenOrders,
    PlaceClosingPositionOrder,
    ClosePosition,
    PlaceStopLossMarket,
    PlaceStopLimit,
    PlaceStopMarket,
    PlaceTrailingStop,
    CancelAllSlTp,
    Scaling,
    ScaleUp,
    ScaleDown,
    ScaleUp100x,
    ScaleDown100x,
    VolumeFillRegulator,
    ToggleCluster,
    ResetInstrument,
    AddLevel,
    AddSignalLevel,
    ClearLevels,
    ClearLevel,
    ClearSignalLevel,
    PlaceTakeProfitMarket,  // retired: read, then dropped from the order-book list
    ToggleDynamicRuler,
    ToggleLevel,
    ToggleSignalLevel,
    ToggleSml,
};
BOOST_DESCRIBE_ENUM(OrderBookHotkey, BuyMarket, SellMarket, BuyLimitBestBid, SellLimitBestAsk, BuyLimitBeforeBestBid,
                    SellLimitBeforeBestAsk, ReversePosition, CancelLastOrder, CancelAllOpenOrders,
                    PlaceClosingPositionOrder, ClosePosition, PlaceStopLossMarket, PlaceStopLimit, PlaceStopMarket,
                    PlaceTrailingStop, CancelAllSlTp, Scaling, ScaleUp, ScaleDown, ScaleUp100x, ScaleDown100x,
                    VolumeFillRegulator, ToggleCluster, ResetInstrument, AddLevel, AddSignalLevel, ClearLevels,
                    ClearLevel, ClearSignalLevel, PlaceTakeProfitMarket, ToggleDynamicRuler, ToggleLevel,
                    ToggleSignalLevel, ToggleSml)

enum class ChartHotkey : std::uint8_t {
    TimeFrame1m,
    TimeFrame5m,
    TimeFrame15m,
    TimeFrame30m,
    TimeFrame1h,
    TimeFrame4h,
    TimeFrame1d,
    TimeFrameNext,
    TimeFramePrev,
    ToggleVolume,
};
BOOST_DESCRIBE_ENUM(ChartHotkey, TimeFrame1m, TimeFrame5m, TimeFrame15m, TimeFrame30m, TimeFrame1h, TimeFrame4h,
                    TimeFrame1d, TimeFrameNext, TimeFramePrev, ToggleVolume)

// How a binding's key is matched: a logical key's name or a physical key's
// code.
enum class KeyType : std::uint8_t { Named, Physical };
BOOST_DESCRIBE_ENUM(KeyType, Named, Physical)

// The groups of HotkeyType, each holding one action of its own enumeration.
namespace hotkey_type {
struct Common {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    CommonHotkey action{};
    friend bool operator==(const Common&, const Common&) = default;
};
BOOST_DESCRIBE_STRUCT(Common, (), (action))

struct Tab {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    TabHotkey action{};
    friend bool operator==(const Tab&, const Tab&) = default;
};
BOOST_DESCRIBE_STRUCT(Tab, (), (action))

struct Pane {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    PaneHotkey action{};
    friend bool operator==(const Pane&, const Pane&) = default;
};
BOOST_DESCRIBE_STRUCT(Pane, (), (action))

struct OrderBook {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    OrderBookHotkey action{};
    friend bool operator==(const OrderBook&, const OrderBook&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBook, (), (action))

struct Chart {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    ChartHotkey action{};
    friend bool operator==(const Chart&, const Chart&) = default;
};
BOOST_DESCRIBE_STRUCT(Chart, (), (action))
}  // namespace hotkey_type

// The action of a binding: its group (the variant) and the action inside it.
// An action converts to it directly: `HotkeyType{OrderBookHotkey::Scaling}`.
struct HotkeyType : std::variant<hotkey_type::Common, hotkey_type::Tab, hotkey_type::Pane, hotkey_type::OrderBook,
                                 hotkey_type::Chart> {
    using variant::variant;
    HotkeyType(CommonHotkey a) : variant(hotkey_type::Common{a}) {}
    HotkeyType(TabHotkey a) : variant(hotkey_type::Tab{a}) {}
    HotkeyType(PaneHotkey a) : variant(hotkey_type::Pane{a}) {}
    HotkeyType(OrderBookHotkey a) : variant(hotkey_type::OrderBook{a}) {}
    HotkeyType(ChartHotkey a) : variant(hotkey_type::Chart{a}) {}

    // The order-book action, when the binding is one of that group.
    std::optional<OrderBookHotkey> order_book_action() const {
        if (const auto* a = std::get_if<hotkey_type::OrderBook>(this)) return a->action;
        return std::nullopt;
    }
};

// One key binding. Every key is required: a binding missing any of them is
// not a binding.
struct Hotkey {
    HotkeyType hotkey_type;
    KeyType key_type = KeyType::Physical;
    bool continuous = false;
    std::string key;  // empty: the action has an entry but no key
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};
BOOST_DESCRIBE_STRUCT(Hotkey, (), (hotkey_type, key_type, continuous, key, ctrl, shift, alt))

// A list of bindings that drops the entries it cannot read.
struct LenientHotkeyList : std::vector<Hotkey> {
    using vector::vector;
};

// The order-book list: read leniently, then completed (see the top).
struct OrderBookHotkeyList : std::vector<Hotkey> {
    using vector::vector;
};

// The layout of the bindings this version writes; a file of an older one
// is replaced by the defaults.
inline constexpr std::uint32_t hotkeys_version = 3;

// The default bindings of each group, every action of the group in order
// (the order-book list in default_order_book_actions' order, without
// PlaceTakeProfitMarket). Bound by default: Shift centres the order books,
// Ctrl+Shift+A cancels and Ctrl+D closes all in every window, Ctrl+C and
// Ctrl+V copy and paste the ticker, and the three order-book keys of
// default_order_book_hotkey; every other action has an entry without a key.
[[nodiscard]] std::vector<Hotkey> default_common_hotkeys();
[[nodiscard]] std::vector<Hotkey> default_tab_hotkeys();
[[nodiscard]] LenientHotkeyList default_pane_hotkeys();
[[nodiscard]] OrderBookHotkeyList default_order_book_hotkeys();
[[nodiscard]] std::vector<Hotkey> default_chart_hotkeys();

// The key bindings, one list per group; the default is the full default
// set. The common, tab and chart lists are strict: one binding that cannot
// be read fails the whole record.
struct Hotkeys {
    std::uint32_t version = hotkeys_version;
    std::vector<Hotkey> common = default_common_hotkeys();
    std::vector<Hotkey> tab = default_tab_hotkeys();
    LenientHotkeyList pane = default_pane_hotkeys();
    OrderBookHotkeyList order_book = default_order_book_hotkeys();
    std::vector<Hotkey> chart = default_chart_hotkeys();
    friend bool operator==(const Hotkeys&, const Hotkeys&) = default;
};
BOOST_DESCRIBE_STRUCT(Hotkeys, (), (version, common, tab, pane, order_book, chart))

// The order in which missing order-book actions are appended: every action
// but PlaceTakeProfitMarket, the level actions at the end in their own order.
inline constexpr std::array<OrderBookHotkey, 33> default_order_book_actions{
    OrderBookHotkey::BuyMarket,
    OrderBookHotkey::SellMarket,
    OrderBookHotkey::BuyLimitBestBid,
    OrderBookHotkey::SellLimitBestAsk,
    OrderBookHotkey::BuyLimitBeforeBestBid,
    OrderBookHotkey::SellLimitBeforeBestAsk,
    OrderBookHotkey::ReversePosition,
    OrderBookHotkey::CancelLastOrder,
    OrderBookHotkey::CancelAllOpenOrders,
    OrderBookHotkey::PlaceClosingPositionOrder,
    OrderBookHotkey::ClosePosition,
    OrderBookHotkey::PlaceStopLossMarket,
    OrderBookHotkey::PlaceStopLimit,
    OrderBookHotkey::PlaceStopMarket,
    OrderBookHotkey::PlaceTrailingStop,
    OrderBookHotkey::CancelAllSlTp,
    OrderBookHotkey::Scaling,
    OrderBookHotkey::ScaleUp,
    OrderBookHotkey::ScaleDown,
    OrderBookHotkey::ScaleUp100x,
    OrderBookHotkey::ScaleDown100x,
    OrderBookHotkey::VolumeFillRegulator,
    OrderBookHotkey::ToggleCluster,
    OrderBookHotkey::ResetInstrument,
    OrderBookHotkey::AddLevel,
    OrderBookHotkey::AddSignalLevel,
    OrderBookHotkey::ClearLevel,
    OrderBookHotkey::ClearSignalLevel,
    OrderBookHotkey::ClearLevels,
    OrderBookHotkey::ToggleLevel,
    OrderBookHotkey::ToggleSignalLevel,
    OrderBookHotkey::ToggleSml,
    OrderBookHotkey::ToggleDynamicRuler,
};

// The binding appended for an order-book action that has none: Space
// (named) cancels all open orders, holding left Alt places the closing
// order, holding H scales; every other action gets an entry without a key.
[[nodiscard]] Hotkey default_order_book_hotkey(OrderBookHotkey action);

// Drops PlaceTakeProfitMarket bindings, then appends the default binding of
// every action of default_order_book_actions that no binding holds.
void complete_order_book_hotkeys(std::vector<Hotkey>& bindings);

// One binding from a node of a parsed YAML document. A tag on the node is
// ignored and a null reads as a mapping without keys; every key of the
// mapping must be text.
[[nodiscard]] codec::DecodeResult<Hotkey> deserialize_hotkey_from_yaml_value(const codec::YamlDocument& doc,
                                                                             std::uint32_t node);

// A sequence node of a parsed YAML document: the bindings that read, in
// order; fails only when the node is not a sequence (nothing at all reads as
// an empty one).
[[nodiscard]] codec::DecodeResult<std::vector<Hotkey>> read_hotkey_list_lenient(const codec::YamlDocument& doc,
                                                                                std::uint32_t node);

// The same, then completed by complete_order_book_hotkeys.
[[nodiscard]] codec::DecodeResult<std::vector<Hotkey>> read_order_book_hotkey_list(const codec::YamlDocument& doc,
                                                                                   std::uint32_t node);

namespace hotkeys_detail {

// The lenient list over a YAML reader positioned at the list.
[[nodiscard]] codec::DecodeResult<void> read_lenient_yaml(codec::YamlReader& r, std::vector<Hotkey>& out);

// The action of `group` named `name`, or nothing.
[[nodiscard]] std::optional<HotkeyType> hotkey_type_from_names(std::size_t group, std::string_view name);
[[nodiscard]] const codec::EnumInfo& action_info(std::size_t group);
[[nodiscard]] std::string_view action_name(const HotkeyType& type);

// The lenient list over any other reader: each entry is tried on a copy of
// the reader and then skipped by the reader itself, so an entry that fails
// halfway leaves nothing half-read behind. An entry that is malformed in its
// encoding (cut short) still fails the list.
template <codec::Reader R>
codec::DecodeResult<void> read_lenient(R& r, std::vector<Hotkey>& out) {
    if constexpr (std::same_as<R, codec::YamlReader>) {
        return read_lenient_yaml(r, out);
    } else {
        auto hint = r.begin_seq();
        if (!hint) return std::unexpected(std::move(hint.error()));
        out.clear();
        for (;;) {
            auto more = r.seq_next();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
            R trial = r;
            auto binding = codec::read<Hotkey>(trial);
            if (auto skipped = r.skip_value(); !skipped) return skipped;
            if (binding) out.push_back(std::move(*binding));
        }
    }
}

}  // namespace hotkeys_detail

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::HotkeyType> {
    using HotkeyType = quelt_core::storage::config::HotkeyType;

    // YAML: the group as the tag, the action as the tagged scalar.
    template <Writer W>
    static void write(W& w, const HotkeyType& value) {
        if constexpr (W::encoding == Encoding::yaml) {
            const auto& info = enum_info<HotkeyType>();
            w.begin_newtype_variant(info.type_name, value.index(), info.variants[value.index()].name);
            w.write_str(quelt_core::storage::config::hotkeys_detail::action_name(value));
            w.end_newtype_variant();
        } else {
            generic_write(w, value);
        }
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, HotkeyType& out) {
        if constexpr (R::encoding == Encoding::yaml) {
            // The group comes from the tag; a bare group name is refused as
            // a newtype variant without content, a mapping or sequence
            // without a tag as an enumeration without its tag.
            const auto& info = enum_info<HotkeyType>();
            auto group = r.begin_enum(info);
            if (!group) return std::unexpected(std::move(group.error()));
            if (auto content = r.variant_content(info, *group); !content) return content;
            auto name = quelt_core::storage::config::read_nested_enum_name(r, info.type_name,
                                                                           info.variants[*group].name);
            if (!name) return std::unexpected(std::move(name.error()));
            auto action = quelt_core::storage::config::hotkeys_detail::hotkey_type_from_names(*group, *name);
            if (!action) {
                const auto& actions = quelt_core::storage::config::hotkeys_detail::action_info(*group);
                return std::unexpected(
                    r.locate(DecodeError::unknown_variant(*name, actions.type_name, actions.alternatives())));
            }
            out = std::move(*action);
            return r.end_variant(info, *group);
        } else {
            return generic_read(r, out);
        }
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::LenientHotkeyList> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::config::LenientHotkeyList& out) {
        return quelt_core::storage::config::hotkeys_detail::read_lenient(r, out);
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::OrderBookHotkeyList> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::config::OrderBookHotkeyList& out) {
        if (auto read = quelt_core::storage::config::hotkeys_detail::read_lenient(r, out); !read) return read;
        quelt_core::storage::config::complete_order_book_hotkeys(out);
        return {};
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::Hotkeys, yaml)
