// src/terminal/startup.h
#pragma once

// The program's start: the data folder put in place, logging and the panic
// handling started, every stored file the interface needs loaded in a fixed
// order, then the window event loop run until the application ends. Log
// target: quelt_terminal.

#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/price_alerts/price_levels.h"
#include "core/storage/data/instrument_caches.h"
#include "platform/data_dir.h"
#include "telemetry/capture.h"
#include "telemetry/spool.h"
#include "terminal/build_params.h"
#include "terminal/storage/config.h"
#include "terminal/storage/core_data.h"
#include "terminal/storage/state.h"
#include "terminal/storage/theme.h"

namespace quelt_terminal {

inline constexpr std::string_view product_name = "Quelt Terminal";
inline constexpr std::string_view product_version = "0.104.66";
inline constexpr std::string_view price_alerts_path = "price_alerts.ron";

// Everything start-up loaded, moved into the boot and on into the
// application.
struct StartupState {
    Params params;
    storage::Config config;
    storage::CoreData data;
    storage::WindowState window_state;
    storage::ThemeStore themes;
    quelt_core::price_alerts::PriceLevels price_alerts;
    quelt_core::storage::data::SymbolsCache symbols_cache;
    quelt_core::storage::data::ExchangeMetadataCache exchange_metadata_cache;
    // Told to the user once the window is open.
    std::vector<std::string> notices;
};

// Whether telemetry may report (on from the start of the process until the
// settings say otherwise) and where its spool file lies: telemetry's own.
using ::telemetry::telemetry_set_spool_path;
using ::telemetry::telemetry_spool_path;
using ::telemetry::telemetry_switch;

// Set by the panic handling and never cleared; the telemetry capture ignores
// every event once it is up.
[[nodiscard]] std::atomic<bool>& panicking();

// A once-only cell: the first value set stays, later ones are dropped.
void set_native_library_folder(std::filesystem::path path);
[[nodiscard]] std::optional<std::filesystem::path> native_library_folder();

// Moves the former product's folder into place. When the move fails the
// run goes on in the legacy folder, which is left whole, so the user's data
// is neither lost nor hidden and the move is tried again at the next start.
// `migrate` is the move itself; tests hand in one whose outcome they choose.
[[nodiscard]] quelt_platform::LegacyMigration put_data_folder_in_place(
    quelt_platform::LegacyMigration (*migrate)() = quelt_platform::migrate_legacy_data_dir);

// The log lines for the move, and the notice the user gets after a failure.
void report_migration(const quelt_platform::LegacyMigration& migration, std::vector<std::string>& notices);

// Where a panic was reported from. An exception carries no source
// location, so the place that caught it stands in for the file, with line
// and column 0.
struct PanicLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// "panicked at <file>:<line>:<column>", and ":\n<payload>" when the payload
// is a text (an exception's what()).
[[nodiscard]] std::string panic_report_text(const PanicLocation& location, std::optional<std::string_view> payload);

// Backtraces are captured only when QUELT_BACKTRACE is "1" or "full";
// `setting` is that variable's value, null when it is not set.
[[nodiscard]] bool backtrace_enabled(const char* setting);
inline constexpr std::string_view disabled_backtrace_text = "disabled backtrace";
// The current thread's stack, one frame a line, when the environment enables
// it; otherwise "disabled backtrace".
[[nodiscard]] std::string capture_backtrace_text();

// Hands a panic's report on (to telemetry) after it is logged and before the
// process ends. Must not throw; runs on the panicking thread.
using PanicReporter = void (*)(std::string_view report, std::string_view file, std::uint32_t line,
                               std::string_view backtrace);
// None: panics are logged only.
void set_panic_reporter(PanicReporter reporter);

// Makes every escaped exception, a thread's or a task's, and std::terminate
// end the process: "Application panicked" is logged, the log flushed, and
// the process exits with status 1.
void install_panic_hook();

// What ends the loading steps: the fatal texts "Load Dark theme failed." and
// "Load app build failed.".
struct StartupError {
    std::string message;
};

// Themes, build parameters, settings (whose error_reporting switch applies
// at once), core data, window state, price alerts, the symbols and
// exchange-metadata caches; then the quote volumes are tidied. Every stored file has its default after this.
[[nodiscard]] std::expected<StartupState, StartupError> load_startup_state(
    std::string_view params_yaml = build_params_yaml);

// The price alerts by the load-or-default rule (label "PriceLevels").
[[nodiscard]] quelt_core::price_alerts::PriceLevels load_price_alerts();

// Drops the remembered quote volumes and rewrites "state/symbols.ron" unless
// the user keeps them, or the file's load (`loaded`) left content there that
// a write would destroy; "Failed to save symbols" when the write fails.
void tidy_quote_volumes(const storage::Config& config, storage::SymbolVolumes& volumes,
                        quelt_core::storage::LoadOutcome loaded);

struct ProgramOptions {
    // Stop after this many frames, through the same close as the user's.
    int max_frames = 0;
};

// The whole start and run; the process's exit status.
[[nodiscard]] int run_program(const ProgramOptions& options);

}  // namespace quelt_terminal
