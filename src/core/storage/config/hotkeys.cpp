#include "core/storage/config/hotkeys.h"

#include <algorithm>
#include <string_view>

#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

namespace quelt_core::storage::config {

namespace codec = quelt_core::codec;

namespace {

using Groups = boost::mp11::mp_list<CommonHotkey, TabHotkey, PaneHotkey, OrderBookHotkey, ChartHotkey>;
constexpr std::size_t group_count = boost::mp11::mp_size<Groups>::value;

// Aliases make one node reachable from many list entries; a list is read
// about once per node of an honest document, as the YAML reader itself
// allows.
std::size_t entry_budget(const codec::YamlDocument& doc) { return 100'000 + 100 * doc.nodes.size(); }

codec::DecodeError at_node(const codec::YamlDocument& doc, std::uint32_t node, codec::DecodeError e) {
    return codec::YamlReader(doc, node).locate(std::move(e));
}

// What a key that is not text was, in the reader's own wording.
codec::Found key_found(const codec::YamlDocument& doc, std::uint32_t key, codec::ValueKind kind) {
    using codec::Found;
    codec::YamlReader r(doc, key);
    switch (kind) {
        case codec::ValueKind::boolean:
            if (auto v = r.read_bool()) return Found::boolean(*v);
            break;
        case codec::ValueKind::integer:
            if (auto v = r.read_i64("i64")) return *v < 0 ? Found::signed_integer(*v)
                                                           : Found::unsigned_integer(static_cast<std::uint64_t>(*v));
            if (auto v = codec::YamlReader(doc, key).read_u64("u64")) return Found::unsigned_integer(*v);
            break;
        case codec::ValueKind::floating:
            if (auto v = r.read_f64("f64")) return Found::floating(*v);
            break;
        case codec::ValueKind::none: return Found::of(Found::Kind::unit);
        case codec::ValueKind::sequence: return Found::of(Found::Kind::sequence);
        case codec::ValueKind::map: return Found::of(Found::Kind::map);
        default: break;
    }
    return Found::of(Found::Kind::enumeration);
}

// A key is text when it is a scalar that reads as text: quoted, or plain
// and not a boolean, number or null, and without a tag.
codec::DecodeResult<void> require_text_keys(const codec::YamlDocument& doc, const codec::YamlNode& mapping) {
    for (std::size_t i = 0; i < mapping.children.size(); i += 2) {
        const std::uint32_t key = mapping.children[i];
        auto kind = codec::YamlReader(doc, key).peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        if (*kind == codec::ValueKind::string) continue;
        return std::unexpected(at_node(
            doc, key, codec::DecodeError::invalid_type(key_found(doc, key, *kind), codec::expect::string)));
    }
    return {};
}

}  // namespace

Hotkey default_order_book_hotkey(OrderBookHotkey action) {
    Hotkey h{.hotkey_type = action, .key_type = KeyType::Physical};
    switch (action) {
        case OrderBookHotkey::CancelAllOpenOrders:
            h.key_type = KeyType::Named;
            h.key = "Space";
            break;
        case OrderBookHotkey::PlaceClosingPositionOrder:
            h.key = "AltLeft";
            h.continuous = true;
            h.alt = true;
            break;
        case OrderBookHotkey::Scaling:
            h.key = "KeyH";
            h.continuous = true;
            break;
        default: break;
    }
    return h;
}

namespace {

// An entry for every action of the enumeration, in declaration order,
// without a key.
template <class List, class Action>
List unbound_entries() {
    List out;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<Action>>(
        [&](auto action) { out.push_back(Hotkey{.hotkey_type = action.value}); });
    return out;
}

}  // namespace

std::vector<Hotkey> default_common_hotkeys() {
    const auto bound = [](CommonHotkey action, std::string_view key, bool ctrl, bool shift) {
        return Hotkey{.hotkey_type = action, .key = std::string(key), .ctrl = ctrl, .shift = shift};
    };
    return {
        bound(CommonHotkey::CenterOrderBooks, "ShiftLeft", false, true),
        bound(CommonHotkey::CancelAllAllWindows, "KeyA", true, true),
        bound(CommonHotkey::CloseAllAllWindows, "KeyD", true, false),
        bound(CommonHotkey::CopyTicker, "KeyC", true, false),
        bound(CommonHotkey::PasteTicker, "KeyV", true, false),
        Hotkey{.hotkey_type = CommonHotkey::EqualizePaneWidths},
    };
}

std::vector<Hotkey> default_tab_hotkeys() { return unbound_entries<std::vector<Hotkey>, TabHotkey>(); }

LenientHotkeyList default_pane_hotkeys() { return unbound_entries<LenientHotkeyList, PaneHotkey>(); }

OrderBookHotkeyList default_order_book_hotkeys() {
    OrderBookHotkeyList out;
    out.reserve(default_order_book_actions.size());
    for (const auto action : default_order_book_actions) out.push_back(default_order_book_hotkey(action));
    return out;
}

std::vector<Hotkey> default_chart_hotkeys() { return unbound_entries<std::vector<Hotkey>, ChartHotkey>(); }

void complete_order_book_hotkeys(std::vector<Hotkey>& bindings) {
    std::erase_if(bindings, [](const Hotkey& h) {
        return h.hotkey_type.order_book_action() == OrderBookHotkey::PlaceTakeProfitMarket;
    });
    std::array<bool, boost::mp11::mp_size<boost::describe::describe_enumerators<OrderBookHotkey>>::value> bound{};
    for (const auto& h : bindings)
        if (const auto action = h.hotkey_type.order_book_action()) bound[static_cast<std::size_t>(*action)] = true;
    for (const auto action : default_order_book_actions)
        if (!bound[static_cast<std::size_t>(action)]) bindings.push_back(default_order_book_hotkey(action));
}

codec::DecodeResult<Hotkey> deserialize_hotkey_from_yaml_value(const codec::YamlDocument& doc, std::uint32_t node) {
    const auto& n = doc.node(node);
    if (n.kind == codec::YamlKind::Null)
        return std::unexpected(at_node(doc, node, codec::DecodeError::missing_field("hotkey_type", "Hotkey")));
    if (n.kind == codec::YamlKind::Mapping)
        if (auto keys = require_text_keys(doc, n); !keys) return std::unexpected(std::move(keys.error()));
    // The record reader ignores a tag on the mapping and refuses anything
    // that is not one.
    codec::YamlReader r(doc, node);
    return codec::read<Hotkey>(r);
}

codec::DecodeResult<std::vector<Hotkey>> read_hotkey_list_lenient(const codec::YamlDocument& doc,
                                                                  std::uint32_t node) {
    codec::YamlReader r(doc, node);
    std::vector<Hotkey> out;
    if (auto read = hotkeys_detail::read_lenient_yaml(r, out); !read) return std::unexpected(std::move(read.error()));
    return out;
}

codec::DecodeResult<std::vector<Hotkey>> read_order_book_hotkey_list(const codec::YamlDocument& doc,
                                                                     std::uint32_t node) {
    auto bindings = read_hotkey_list_lenient(doc, node);
    if (bindings) complete_order_book_hotkeys(*bindings);
    return bindings;
}

namespace hotkeys_detail {

codec::DecodeResult<void> read_lenient_yaml(codec::YamlReader& r, std::vector<Hotkey>& out) {
    auto hint = r.begin_seq();
    if (!hint) return std::unexpected(std::move(hint.error()));
    out.clear();
    const auto& doc = r.document();
    const std::size_t budget = entry_budget(doc);
    std::size_t entries = 0;
    for (;;) {
        auto more = r.seq_next();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        const std::uint32_t node = *r.pending_node();
        // Skipping first checks the entry against the nesting limit.
        if (auto skipped = r.skip_value(); !skipped) return skipped;
        entries += 1 + doc.node(node).children.size();
        if (entries > budget)
            return std::unexpected(
                at_node(doc, node, codec::DecodeError::custom(std::string(codec::yaml_repetition_limit_text))));
        if (auto binding = deserialize_hotkey_from_yaml_value(doc, node)) out.push_back(std::move(*binding));
    }
}

const codec::EnumInfo& action_info(std::size_t group) {
    return boost::mp11::mp_with_index<group_count>(group, [](auto I) -> const codec::EnumInfo& {
        return codec::enum_info<boost::mp11::mp_at_c<Groups, I>>();
    });
}

std::optional<HotkeyType> hotkey_type_from_names(std::size_t group, std::string_view name) {
    if (group >= group_count) return std::nullopt;
    const auto index = action_info(group).match(name);
    if (!index) return std::nullopt;
    return boost::mp11::mp_with_index<group_count>(group, [&](auto I) -> HotkeyType {
        using Action = boost::mp11::mp_at_c<Groups, I>;
        return HotkeyType{static_cast<Action>(*index)};
    });
}

std::string_view action_name(const HotkeyType& type) {
    return std::visit(
        [&](const auto& group) {
            return action_info(type.index()).variants[static_cast<std::size_t>(group.action)].name;
        },
        static_cast<const HotkeyType::variant&>(type));
}

}  // namespace hotkeys_detail

}  // namespace quelt_core::storage::config
