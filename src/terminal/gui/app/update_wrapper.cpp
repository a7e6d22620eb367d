// src/terminal/gui/app/update_wrapper.cpp
#include "terminal/gui/app/update_wrapper.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/util/clock.h"
#include "core/util/log.h"
#include "terminal/gui/app/app.h"

namespace quelt_terminal::gui::app {
namespace {

namespace ulog = quelt_core::util::log;

const ulog::Logger& update_log() {
    static const auto& lg = ulog::logger("quelt_terminal::gui::app::update");
    return lg;
}

// In declaration order; the wrapping variants (TabPanes, Pane, Content) hold
// an empty text and are named by what they carry.
constexpr std::array<std::string_view, 35> app_names{
    "Welcome", "LoadExchanges", "ExchangeLoaded", "RefreshExchangeSymbols", "ExchangeSymbolsRefreshed", "Header",
    "", "Modals", "Toast", "Hotkeys", "WindowEvent", "WindowGeometryProbe", "WindowModeProbed", "StorageSave",
    "Tick", "ApplyPastedTicker", "AnalysisHistoryLoaded", "FundingHistoryLoaded", "SpotTickersLoaded",
    "WatchlistStatsLoaded", "WatchlistStatsFailed", "OpenMultiExchangeTab", "OpenMultiExchangeWithChartsTab",
    "OpenConnectedExchangesTab", "OpenMultiMarketsTab", "OpenAnalysisTab", "FinResResetAll", "FinResResetRow",
    "FinResCheckpointBuilt", "MainWindowOpened", "RestoreTearOffWindowOpened", "CursorMoved",
    "ChartLinePanelDragStart", "WindowFetchedPosition", "Empty"};

constexpr std::array<std::string_view, 20> panes_names{
    "Panes:Split", "Panes:SplitMajor", "Panes:SplitPresetBookChart", "Panes:RebalanceLayer",
    "Panes:EqualizeWidths", "Panes:Dragged", "Panes:Resized", "Panes:Maximize", "Panes:Minimize",
    "Panes:Restore", "Panes:UpdateLinked", "Panes:UpdateLinkedMarket", "Panes:SpawnOrderBook", "Panes:Close",
    "Panes:ToggleScreenerPinned", "Panes:ArbitrageFire", "Panes:SetArbitrageDirectionAll",
    "Panes:ClearArbitrageAll", "Panes:ArbitrageCloseAll", ""};

constexpr std::array<std::string_view, 22> pane_names{
    "Pane:Split", "Pane:SplitMajor", "Pane:Maximize", "Pane:Minimize", "Pane:TypeSelection", "",
    "Pane:SelectedMarket", "Pane:SetChartTimeFrame", "Pane:RestoreOrderBook", "Pane:RestoreChart",
    "Pane:RestoreRecurringOrders", "Pane:RestoreDeviationCapture", "Pane:UpdateLinked", "Pane:UpdateLinkedMarket",
    "Pane:Focus", "Pane:LinkSelection", "Pane:SetLink", "Pane:ShowMarkets", "Pane:ClearChartSecondary",
    "Pane:TryRestoreSecondary", "Pane:ResetContent", "Pane:Close"};

constexpr std::array<std::string_view, 10> content_names{
    "Content:TypeSelection", "Content:OrderBook", "Content:Chart", "Content:Table", "Content:RecurringOrders",
    "Content:DeviationCapture", "Content:Watchlist", "Content:Analysis", "Content:Screener", "Content:FinRes"};

// A variant added without its name fails to build here, not at run time.
static_assert(app_names.size() == std::variant_size_v<AppMessage::variant>);
static_assert(panes_names.size() == std::variant_size_v<PanesMessage::variant>);
static_assert(pane_names.size() == std::variant_size_v<PaneMessage::variant>);
static_assert(content_names.size() == std::variant_size_v<PaneContentMessage::variant>);

std::string_view pane_name(const PaneMessage& message) noexcept {
    if (const auto* content = std::get_if<pane_message::Content>(&message))
        return content_names[content->message.index()];
    return pane_names[message.index()];
}

std::string_view panes_name(const PanesMessage& message) noexcept {
    if (const auto* pane = std::get_if<panes_message::Pane>(&message)) return pane_name(pane->message);
    return panes_names[message.index()];
}

// Digits of `fraction` (of `digits` places), trailing zeros cut; empty when
// the fraction is zero.
std::string fraction_text(std::uint64_t fraction, int digits) {
    if (fraction == 0) return {};
    auto text = fmt::format(".{:0{}}", fraction, digits);
    while (text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

std::string_view message_name(const AppMessage& message) noexcept {
    if (const auto* tab = std::get_if<message::TabPanes>(&message)) return panes_name(tab->message);
    return app_names[message.index()];
}

std::string duration_debug_text(std::chrono::nanoseconds duration) {
    const auto ns = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
    struct Unit {
        std::uint64_t size;
        int digits;
        std::string_view name;
    };
    constexpr std::array<Unit, 3> units{Unit{1'000'000'000, 9, "s"}, Unit{1'000'000, 6, "ms"},
                                        Unit{1'000, 3, "µs"}};
    for (const auto& unit : units) {
        if (ns >= unit.size)
            return fmt::format("{}{}{}", ns / unit.size, fraction_text(ns % unit.size, unit.digits), unit.name);
    }
    return fmt::format("{}ns", ns);
}

Task update_with_timing(App& app, AppMessage message, const UpdateFunction& update,
                        const quelt_core::util::Clock& clock) {
    // Taken first: the update consumes the message.
    const auto name = message_name(message);
    const auto start = clock.steady_now();
    Task task = update(app, std::move(message));
    const auto end = clock.steady_now();
    const auto took = end > start ? std::chrono::duration_cast<std::chrono::nanoseconds>(end - start)
                                  : std::chrono::nanoseconds::zero();
    if (took > slow_update_threshold && update_log().enabled(ulog::Level::warn)) {
        const auto took_text = duration_debug_text(took);
        update_log().warn("Slow update", {{"msg", name}, {"took", took_text}});
    }
    return task;
}

Task update_with_timing(App& app, AppMessage message) {
    static const UpdateFunction update = [](App& a, AppMessage m) { return app_update(a, std::move(m)); };
    return update_with_timing(app, std::move(message), update, quelt_core::util::real_clock());
}

}  // namespace quelt_terminal::gui::app
