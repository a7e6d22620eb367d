// src/terminal/gui/app/app_message.h
#pragma once

// The application's messages: everything that changes `App` arrives as one
// of these, from a widget's outbox, from the event loop or from a background
// task through the message queue. The variants stand in their declared order
// (the update wrapper names them by position); payloads are filled in by the
// handlers that come to need them.

#include <cstdint>
#include <string>
#include <variant>

#include <boost/uuid/uuid.hpp>

#include "core/exchanges/types/exchange.h"

namespace quelt_terminal::gui::app {

// The event loop's own id of an open window, allocated before the window
// exists so the request to open it can name it.
using WindowId = std::uint64_t;

// ---- a pane's content ----
namespace pane_content_message {
struct TypeSelection {};
struct OrderBook {};
struct Chart {};
struct Table {};
struct RecurringOrders {};
struct DeviationCapture {};
struct Watchlist {};
struct Analysis {};
struct Screener {};
struct FinRes {};
}  // namespace pane_content_message

struct PaneContentMessage
    : std::variant<pane_content_message::TypeSelection, pane_content_message::OrderBook, pane_content_message::Chart,
                   pane_content_message::Table, pane_content_message::RecurringOrders,
                   pane_content_message::DeviationCapture, pane_content_message::Watchlist,
                   pane_content_message::Analysis, pane_content_message::Screener, pane_content_message::FinRes> {
    using variant::variant;
};

// ---- one pane ----
namespace pane_message {
struct Split {};
struct SplitMajor {};
struct Maximize {};
struct Minimize {};
struct TypeSelection {};
struct Content {
    PaneContentMessage message;
};
struct SelectedMarket {};
struct SetChartTimeFrame {};
struct RestoreOrderBook {};
struct RestoreChart {};
struct RestoreRecurringOrders {};
struct RestoreDeviationCapture {};
struct UpdateLinked {};
struct UpdateLinkedMarket {};
struct Focus {};
struct LinkSelection {};
struct SetLink {};
struct ShowMarkets {};
struct ClearChartSecondary {};
struct TryRestoreSecondary {};
struct ResetContent {};
struct Close {};
}  // namespace pane_message

struct PaneMessage
    : std::variant<pane_message::Split, pane_message::SplitMajor, pane_message::Maximize, pane_message::Minimize,
                   pane_message::TypeSelection, pane_message::Content, pane_message::SelectedMarket,
                   pane_message::SetChartTimeFrame, pane_message::RestoreOrderBook, pane_message::RestoreChart,
                   pane_message::RestoreRecurringOrders, pane_message::RestoreDeviationCapture,
                   pane_message::UpdateLinked, pane_message::UpdateLinkedMarket, pane_message::Focus,
                   pane_message::LinkSelection, pane_message::SetLink, pane_message::ShowMarkets,
                   pane_message::ClearChartSecondary, pane_message::TryRestoreSecondary, pane_message::ResetContent,
                   pane_message::Close> {
    using variant::variant;
};

// ---- a tab's pane grid ----
using PaneId = std::uint64_t;

namespace panes_message {
struct Split {};
struct SplitMajor {};
struct SplitPresetBookChart {};
struct RebalanceLayer {};
struct EqualizeWidths {};
struct Dragged {};
struct Resized {};
struct Maximize {};
struct Minimize {};
struct Restore {};
struct UpdateLinked {};
struct UpdateLinkedMarket {};
struct SpawnOrderBook {};
struct Close {};
struct ToggleScreenerPinned {};
struct ArbitrageFire {};
struct SetArbitrageDirectionAll {};
struct ClearArbitrageAll {};
struct ArbitrageCloseAll {};
struct Pane {
    PaneId pane = 0;
    PaneMessage message;
};
}  // namespace panes_message

struct PanesMessage
    : std::variant<panes_message::Split, panes_message::SplitMajor, panes_message::SplitPresetBookChart,
                   panes_message::RebalanceLayer, panes_message::EqualizeWidths, panes_message::Dragged,
                   panes_message::Resized, panes_message::Maximize, panes_message::Minimize, panes_message::Restore,
                   panes_message::UpdateLinked, panes_message::UpdateLinkedMarket, panes_message::SpawnOrderBook,
                   panes_message::Close, panes_message::ToggleScreenerPinned, panes_message::ArbitrageFire,
                   panes_message::SetArbitrageDirectionAll, panes_message::ClearArbitrageAll,
                   panes_message::ArbitrageCloseAll, panes_message::Pane> {
    using variant::variant;
};

// ---- the application ----

// How a toast is shown; the numbers are the toast layer's.
enum class ToastLevel : std::uint8_t { Error = 0, Warning = 1, Info = 2, Success = 3 };

// A request to show one toast.
struct ShowToast {
    std::string title;
    std::string body;
    ToastLevel level = ToastLevel::Info;
};

// Asks the toast layer to take a shown toast away before its time is up.
struct CloseToast {
    std::uint64_t id = 0;

    friend bool operator==(const CloseToast&, const CloseToast&) = default;
};

// What the event loop reports about one window.
enum class WindowEventKind : std::uint8_t { CloseRequested, Focused, Unfocused, Moved, Resized };

namespace message {
struct Welcome {};
struct LoadExchanges {};
// One venue market finished loading; its result waits in the App's load
// inbox, which may already have been drained by an earlier message.
struct ExchangeLoaded {
    quelt_core::exchanges::types::Exchange exchange;
};
struct RefreshExchangeSymbols {};
struct ExchangeSymbolsRefreshed {};
struct Header {};
struct TabPanes {
    boost::uuids::uuid tab{};
    PanesMessage message;
};
struct Modals {};
// The toast layer's requests: show a toast, or close one early.
struct Toast : std::variant<ShowToast, CloseToast> {
    using variant::variant;
};
struct Hotkeys {};
struct WindowEvent {
    WindowId window = 0;
    WindowEventKind kind = WindowEventKind::CloseRequested;
};
struct WindowGeometryProbe {};
struct WindowModeProbed {};
struct StorageSave {};
struct Tick {};
struct ApplyPastedTicker {};
struct AnalysisHistoryLoaded {};
struct FundingHistoryLoaded {};
struct SpotTickersLoaded {};
struct WatchlistStatsLoaded {};
struct WatchlistStatsFailed {};
struct OpenMultiExchangeTab {};
struct OpenMultiExchangeWithChartsTab {};
struct OpenConnectedExchangesTab {};
struct OpenMultiMarketsTab {};
struct OpenAnalysisTab {};
struct FinResResetAll {};
struct FinResResetRow {};
struct FinResCheckpointBuilt {};
struct MainWindowOpened {
    WindowId window = 0;
};
struct RestoreTearOffWindowOpened {};
struct CursorMoved {};
struct ChartLinePanelDragStart {};
struct WindowFetchedPosition {};
struct Empty {};
}  // namespace message

struct AppMessage
    : std::variant<message::Welcome, message::LoadExchanges, message::ExchangeLoaded, message::RefreshExchangeSymbols,
                   message::ExchangeSymbolsRefreshed, message::Header, message::TabPanes, message::Modals,
                   message::Toast, message::Hotkeys, message::WindowEvent, message::WindowGeometryProbe,
                   message::WindowModeProbed, message::StorageSave, message::Tick, message::ApplyPastedTicker,
                   message::AnalysisHistoryLoaded, message::FundingHistoryLoaded, message::SpotTickersLoaded,
                   message::WatchlistStatsLoaded, message::WatchlistStatsFailed, message::OpenMultiExchangeTab,
                   message::OpenMultiExchangeWithChartsTab, message::OpenConnectedExchangesTab,
                   message::OpenMultiMarketsTab, message::OpenAnalysisTab, message::FinResResetAll,
                   message::FinResResetRow, message::FinResCheckpointBuilt, message::MainWindowOpened,
                   message::RestoreTearOffWindowOpened, message::CursorMoved, message::ChartLinePanelDragStart,
                   message::WindowFetchedPosition, message::Empty> {
    using variant::variant;
};

}  // namespace quelt_terminal::gui::app
