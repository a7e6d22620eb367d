// src/terminal/startup.cpp
#include "terminal/startup.h"

#include <execinfo.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/storage/io.h"
#include "core/util/log.h"
#include "core/util/panic.h"
#include "telemetry/panic_record.h"
#include "terminal/gui/app/boot.h"
#include "terminal/gui/app/notifications.h"
#include "terminal/log.h"

namespace quelt_terminal {
namespace {

namespace ulog = quelt_core::util::log;

const ulog::Logger& main_log() {
    static const auto& lg = ulog::logger("quelt_terminal");
    return lg;
}

struct OnceCell {
    std::mutex mutex;
    std::optional<std::filesystem::path> value;

    void set(std::filesystem::path path) {
        std::lock_guard lock(mutex);
        if (!value) value = std::move(path);
    }
    std::optional<std::filesystem::path> get() {
        std::lock_guard lock(mutex);
        return value;
    }
};

OnceCell& native_cell() {
    static OnceCell cell;
    return cell;
}

std::atomic<PanicReporter>& panic_reporter() {
    static std::atomic<PanicReporter> reporter{nullptr};
    return reporter;
}

// Never returns. Several threads may get here at once; the first to reach
// _Exit ends the process.
[[noreturn]] void end_after_panic(const PanicLocation& location, std::optional<std::string_view> payload) {
    panicking().exchange(true);
    const auto backtrace = capture_backtrace_text();
    const auto report = panic_report_text(location, payload);
    main_log().error("Application panicked", {{"panic_info", report}, {"backtrace", backtrace}});
    // The telemetry report goes out before anything else can fail.
    if (const auto reporter = panic_reporter().load()) reporter(report, location.file, location.line, backtrace);
    // What the default handling would have printed.
    std::fprintf(stderr, "%s\n", report.c_str());
    // _Exit runs no exit handlers, so the queued log lines are written here.
    log::flush_logs();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::atomic<bool>& panicking() {
    static std::atomic<bool> flag{false};
    return flag;
}

void set_native_library_folder(std::filesystem::path path) { native_cell().set(std::move(path)); }
std::optional<std::filesystem::path> native_library_folder() { return native_cell().get(); }

quelt_platform::LegacyMigration put_data_folder_in_place(quelt_platform::LegacyMigration (*migrate)()) {
    auto migration = migrate();
    if (migration.outcome == quelt_platform::LegacyMigration::Outcome::failed) {
        if (const auto roaming = quelt_platform::roaming_app_data_dir())
            quelt_platform::set_app_data_dir_override(*roaming / quelt_platform::legacy_product_folder_name);
    }
    return migration;
}

void report_migration(const quelt_platform::LegacyMigration& migration, std::vector<std::string>& notices) {
    using Outcome = quelt_platform::LegacyMigration::Outcome;
    switch (migration.outcome) {
        case Outcome::not_attempted: return;
        case Outcome::moved: {
            const auto path = fmt::format("\"{}\"", quelt_platform::path_to_text(migration.path));
            main_log().info("Migrated user data from legacy Gloamtide directory", {{"path", path}});
            return;
        }
        case Outcome::failed: {
            const auto in_use = quelt_platform::path_to_text(quelt_platform::app_data_dir());
            main_log().warn("Failed to migrate legacy Gloamtide data directory",
                            {{"error", migration.error}, {"data_dir", in_use}});
            gui::app::push_notification_with_title(
                gui::app::NotificationCategory::System, gui::app::NotificationLevel::Warning,
                "Data folder not moved",
                fmt::format("The Gloamtide folder could not be moved ({}); this session uses {}", migration.error,
                            in_use));
            notices.push_back(fmt::format(
                "Your data could not be moved to the new folder ({}). This session uses it where it is: {}. "
                "The move will be tried again at the next start.",
                migration.error, in_use));
            return;
        }
    }
}

std::string panic_report_text(const PanicLocation& location, std::optional<std::string_view> payload) {
    auto text = fmt::format("panicked at {}:{}:{}", location.file, location.line, location.column);
    if (payload) fmt::format_to(std::back_inserter(text), ":\n{}", *payload);
    return text;
}

bool backtrace_enabled(const char* setting) {
    return setting != nullptr && (std::strcmp(setting, "1") == 0 || std::strcmp(setting, "full") == 0);
}

std::string capture_backtrace_text() {
    if (!backtrace_enabled(std::getenv("QUELT_BACKTRACE"))) return std::string(disabled_backtrace_text);
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i) {
        const char* symbol = symbols ? symbols.get()[i] : nullptr;
        fmt::format_to(std::back_inserter(text), "{:>4}: {}\n", i,
                       symbol != nullptr ? symbol : fmt::format("{}", frames[static_cast<std::size_t>(i)]));
    }
    return text;
}

void set_panic_reporter(PanicReporter reporter) { panic_reporter().store(reporter); }

namespace {

// Only what() of a std::exception is a text payload; anything else thrown
// adds nothing to the report.
std::optional<std::string> exception_payload(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void install_panic_hook() {
    quelt_core::util::set_panic_hook([](std::exception_ptr error, std::string_view where) {
        const auto payload = exception_payload(error);
        end_after_panic(PanicLocation{std::string(where)}, payload);
    });
    std::set_terminate([] {
        const auto payload = exception_payload(std::current_exception());
        end_after_panic(PanicLocation{"std::terminate"}, payload);
    });
}

quelt_core::price_alerts::PriceLevels load_price_alerts() {
    return quelt_core::storage::load_or_default<quelt_core::price_alerts::PriceLevels>(price_alerts_path,
                                                                                       "PriceLevels");
}

void tidy_quote_volumes(const storage::Config& config, storage::SymbolVolumes& volumes,
                        quelt_core::storage::LoadOutcome loaded) {
    if (config.panes.order_book.volume_presets.quote.persist_user_values) return;
    storage::drop_quote_volumes(volumes);
    if (!quelt_core::storage::may_replace(loaded)) return;
    if (auto saved = storage::save_symbol_volumes(volumes); !saved) {
        static const auto& lg = ulog::logger("quelt_terminal::storage::state");
        lg.error("Failed to save symbols", {{"error", saved.error().to_string()}});
    }
}

std::expected<StartupState, StartupError> load_startup_state(std::string_view params_yaml) {
    StartupState state;
    auto themes = storage::load_themes();
    if (!themes) return std::unexpected(StartupError{themes.error()});
    state.themes = std::move(*themes);

    auto params = read_build_params(params_yaml);
    if (!params) return std::unexpected(StartupError{std::string(load_app_build_failed_text)});
    state.params = std::move(*params);

    state.config = storage::load_config_and_hotkeys();
    // A panic before the application is built must already honour the
    // user's choice.
    telemetry_switch().store(state.config.general.error_reporting);

    state.data = storage::load_core_data();
    auto window_state = storage::load_window_state();
    state.window_state = std::move(window_state.value);
    state.price_alerts = load_price_alerts();
    state.symbols_cache = quelt_core::storage::data::load_symbols_cache();
    state.exchange_metadata_cache = quelt_core::storage::data::load_exchange_metadata_cache();
    tidy_quote_volumes(state.config, state.window_state.symbol_volumes, window_state.outcome);
    return state;
}

int run_program(const ProgramOptions& options) {
    const auto migration = put_data_folder_in_place();
    if (auto logging = log::init_logging(); !logging) {
        std::fprintf(stderr, "%s: %s\n", log::init_failed_message.data(), logging.error().to_string().c_str());
        return 1;
    }
    // Warnings and errors from here on may become telemetry events.
    log::set_capture_sink(std::make_shared<telemetry::TelemetryLayer>(panicking()));
    main_log().info(fmt::format("Starting {} {} application.", product_name, product_version));
    std::vector<std::string> notices;
    report_migration(migration, notices);
    telemetry_set_spool_path(quelt_platform::resolve_data_path("data") / telemetry::spool_file_name);
    install_panic_hook();
    set_panic_reporter(&telemetry::telemetry_record_panic);
    set_native_library_folder(quelt_platform::resolve_data_path("native"));

    auto state = load_startup_state();
    if (!state) {
        quelt_core::util::report_panic(std::make_exception_ptr(std::runtime_error(state.error().message)),
                                       "start-up");
        return 1;  // the hook has ended the process already
    }
    state->notices = std::move(notices);

    gui::app::BootOptions boot;
    boot.max_frames = options.max_frames;
    boot.services = gui::app::program_service_settings();
    auto result = gui::app::boot_application(gui::app::ToolkitSettings{}, std::move(*state), boot);
    if (!result) {
        const auto text = fmt::format("Application error: {}", result.error());
        // Kept in the log files; the console gets the one line below.
        ulog::logger(log::exit_target).error(text);
        log::flush_logs();
        std::fprintf(stderr, "Error: %s\n", text.c_str());
        return 1;
    }
    log::flush_logs();
    return 0;
}

}  // namespace quelt_terminal
