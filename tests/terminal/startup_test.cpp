#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "core/storage/io.h"
#include "core/util/log.h"
#include "core/util/panic.h"
#include "core/util/runtime.h"
#include "core/util/task.h"
#include "platform/data_dir.h"
#include "terminal/gui/app/notifications.h"
#include "terminal/log.h"
#include "terminal/startup.h"

namespace {

namespace fs = std::filesystem;
namespace qlog = quelt_core::util::log;
using quelt_platform::LegacyMigration;

// A roaming folder of its own for each test: the data folder and the
// protection key live under it, and the environment is put back after.
class StartupFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quelt-startup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        save("XDG_DATA_HOME");
        save("XDG_CONFIG_HOME");
        ::setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        fs::create_directories(root_ / "share");
        quelt_platform::set_app_data_dir_override(std::nullopt);
    }
    void TearDown() override {
        quelt_platform::set_app_data_dir_override(std::nullopt);
        quelt_terminal::telemetry_switch().store(true);
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path roaming() const { return root_ / "share"; }
    fs::path current() const { return roaming() / "Quelt Terminal"; }
    fs::path legacy() const { return roaming() / "Gloamtide"; }

    static void write(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    void save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }

    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

const qlog::CapturedEvent* find_event(const std::vector<qlog::CapturedEvent>& events, std::string_view message) {
    for (const auto& e : events)
        if (e.message == message) return &e;
    return nullptr;
}

struct MigrationCase {
    std::string_view name;
    bool legacy_exists;
    bool current_exists;
    LegacyMigration::Outcome outcome;
    bool legacy_left;
};

const MigrationCase migration_cases[] = {
    {"only_legacy_moves", true, false, LegacyMigration::Outcome::moved, false},
    {"both_left_alone", true, true, LegacyMigration::Outcome::not_attempted, true},
    {"neither", false, false, LegacyMigration::Outcome::not_attempted, false},
};

class Migration : public StartupFolder, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(Migration, MovesOnlyWhenLegacyAlone) {
    const auto& c = GetParam();
    if (c.legacy_exists) write(legacy() / "price_alerts.ron", "(levels: {})");
    if (c.current_exists) fs::create_directories(current());

    qlog::ScopedCapture capture;
    std::vector<std::string> notices;
    const auto migration = quelt_terminal::put_data_folder_in_place();
    quelt_terminal::report_migration(migration, notices);

    EXPECT_EQ(migration.outcome, c.outcome);
    EXPECT_EQ(fs::exists(legacy()), c.legacy_left);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(quelt_platform::app_data_dir(), current());
    const auto events = capture.events();
    const auto* moved = find_event(events, "Migrated user data from legacy Gloamtide directory");
    if (c.outcome == LegacyMigration::Outcome::moved) {
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(*moved->field("path"), "\"" + current().string() + "\"");
        EXPECT_TRUE(fs::exists(current() / "price_alerts.ron"));
    } else {
        EXPECT_TRUE(events.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, Migration, ::testing::ValuesIn(migration_cases),
                         [](const auto& info) { return std::string(info.param.name); });

LegacyMigration refused_move() { return {LegacyMigration::Outcome::failed, {}, "Device or resource busy"}; }

// A refused move leaves the user's data where it is and uses it there: the
// stored files are read from the legacy folder, nothing is created beside
// it, the user is told, and the next start tries the move again.
TEST_F(StartupFolder, RefusedMoveKeepsUsingLegacyFolder) {
    write(legacy() / "config" / "general.yaml", "general:\n  scale_percent: 150\n");
    qlog::ScopedCapture capture;
    std::vector<std::string> notices;
    const auto migration = quelt_terminal::put_data_folder_in_place(refused_move);
    quelt_terminal::report_migration(migration, notices);

    EXPECT_EQ(quelt_platform::app_data_dir(), legacy());
    const auto events = capture.events();
    const auto* warned = find_event(events, "Failed to migrate legacy Gloamtide data directory");
    ASSERT_NE(warned, nullptr);
    EXPECT_EQ(warned->level, qlog::Level::warn);
    EXPECT_EQ(*warned->field("error"), "Device or resource busy");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Device or resource busy"), std::string::npos);
    const auto entries = quelt_terminal::gui::app::notifications();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().title, "Data folder not moved");
    EXPECT_EQ(entries.front().level, quelt_terminal::gui::app::NotificationLevel::Warning);

    const auto state = quelt_terminal::load_startup_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->config.general.scale_percent, 150);
    EXPECT_TRUE(fs::exists(legacy() / "price_alerts.ron"));
    EXPECT_FALSE(fs::exists(current()));

    quelt_platform::set_app_data_dir_override(std::nullopt);
    EXPECT_EQ(quelt_terminal::put_data_folder_in_place().outcome, LegacyMigration::Outcome::moved);
    EXPECT_TRUE(fs::exists(current() / "config" / "general.yaml"));
}

TEST_F(StartupFolder, EmptyFolderGetsEveryDefaultFileAndSecondStartReadsThem) {
    const auto first = quelt_terminal::load_startup_state();
    ASSERT_TRUE(first.has_value());
    for (const auto* file : {"config/general.yaml", "config/hotkeys.yaml", "data/connections.yaml",
                             "data/proxies.yaml", "state/symbols.ron", "price_alerts.ron"})
        EXPECT_TRUE(fs::exists(current() / file)) << file;

    qlog::ScopedCapture capture;
    const auto second = quelt_terminal::load_startup_state();
    ASSERT_TRUE(second.has_value());
    for (const auto& e : capture.events()) EXPECT_LT(e.level, qlog::Level::warn) << e.message;
    EXPECT_EQ(second->config, first->config);
    ASSERT_FALSE(second->themes.themes.empty());
    EXPECT_EQ(second->themes.active.name, "Dark");
    EXPECT_EQ(second->params.exchanges.at("Phemex").order_prefix.value_or("").back(), '_');
}

TEST_F(StartupFolder, CorruptSettingsAreSetAsideAndDefaultsUsed) {
    write(current() / "config" / "general.yaml", "general: [not, a, mapping\n");
    const auto state = quelt_terminal::load_startup_state();
    ASSERT_TRUE(state.has_value());
    // The hotkeys come from their own file.
    quelt_terminal::storage::Config defaults;
    defaults.hotkeys = state->config.hotkeys;
    EXPECT_EQ(state->config, defaults);
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(current() / "config"))
        if (entry.path().filename().string().starts_with("general.yaml.corrupt-")) ++backups;
    EXPECT_EQ(backups, 1);
    EXPECT_NE(read(current() / "config" / "general.yaml").find("general:"), std::string::npos);
}

// The user's choice about error reports holds from the moment the settings
// are read, before the application exists.
TEST_F(StartupFolder, ErrorReportingAppliesWhenSettingsAreRead) {
    write(current() / "config" / "general.yaml", "general:\n  error_reporting: false\n");
    quelt_terminal::telemetry_switch().store(true);
    ASSERT_TRUE(quelt_terminal::load_startup_state().has_value());
    EXPECT_FALSE(quelt_terminal::telemetry_switch().load());
}

struct PriceAlertsCase {
    std::string_view name;
    void (*prepare)(const fs::path& file);
    std::string_view logged;
    bool file_left_as_is;  // a read failure must not touch the file
};

const PriceAlertsCase price_alert_cases[] = {
    {"absent", [](const fs::path&) {}, "PriceLevels file not found, creating default storage", false},
    {"corrupt", [](const fs::path& f) { std::ofstream(f) << "(levels: {\"X\": [(price: oops)]})"; },
     "PriceLevels load error, creating default storage", false},
    {"unreadable", [](const fs::path& f) { fs::create_directories(f / "inside"); },
     "PriceLevels load error, creating default storage", true},
};

class PriceAlerts : public StartupFolder, public ::testing::WithParamInterface<PriceAlertsCase> {};

TEST_P(PriceAlerts, LoadOrDefault) {
    const auto& c = GetParam();
    const auto file = current() / "price_alerts.ron";
    fs::create_directories(current());
    c.prepare(file);
    qlog::ScopedCapture capture;
    const auto alerts = quelt_terminal::load_price_alerts();
    EXPECT_TRUE(alerts.levels.empty());
    const auto events = capture.events();
    const auto* e = find_event(events, c.logged);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->target, "quelt_core::storage::io");
    if (c.file_left_as_is) {
        EXPECT_TRUE(fs::is_directory(file));
    } else {
        ASSERT_TRUE(fs::is_regular_file(file));
        const auto stored =
            quelt_core::storage::read_record<quelt_core::price_alerts::PriceLevels>("price_alerts.ron");
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->levels.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, PriceAlerts, ::testing::ValuesIn(price_alert_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupFolder, QuoteVolumesDroppedUnlessKept) {
    const std::string symbols =
        "(symbols: {\"BTCUSDT\": (volumes_base: Some((values: [Single(\"1\")], active: 0)), "
        "volumes_quote: Some((values: [Single(\"100\")], active: 0)))})";
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        write(current() / "state" / "symbols.ron", symbols);
        // A present order_book section must be whole, so the kept form is
        // the settings record written out.
        quelt_terminal::storage::Config kept;
        kept.panes.order_book.volume_presets.quote.persist_user_values = true;
        write(current() / "config" / "general.yaml",
              keep ? quelt_core::codec::to_yaml(kept).value() : std::string("general: {}\n"));
        const auto state = quelt_terminal::load_startup_state();
        ASSERT_TRUE(state.has_value());
        const auto& entry = state->window_state.symbol_volumes.symbols.at("BTCUSDT");
        EXPECT_TRUE(entry.volumes_base.has_value());
        EXPECT_EQ(entry.volumes_quote.has_value(), keep);
        if (keep) {
            EXPECT_EQ(read(current() / "state" / "symbols.ron"), symbols);
        } else {
            const auto stored = quelt_core::storage::read_record<quelt_terminal::storage::SymbolVolumes>(
                quelt_terminal::storage::symbols_state_path);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(*stored, state->window_state.symbol_volumes);
        }
    }
}

// A file that cannot be read (here a link that leads to itself; without
// read permission it is the same) may hold everything the user set: no step
// of the start writes over it, whatever it would write there.
TEST_F(StartupFolder, UnreadableFilesAreNeverOverwritten) {
    write(current() / "config" / "general.yaml", "general: {}\n");  // quote volumes are not kept
    const fs::path files[] = {current() / "config" / "hotkeys.yaml", current() / "state" / "symbols.ron",
                              current() / "price_alerts.ron", current() / "theme_settings.ron"};
    for (const auto& file : files) {
        fs::create_directories(file.parent_path());
        fs::create_symlink(file.filename(), file);
    }
    const auto state = quelt_terminal::load_startup_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->config.hotkeys, quelt_core::storage::config::Hotkeys{});
    for (const auto& file : files) {
        EXPECT_TRUE(fs::is_symlink(file)) << file;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-"))
                << entry.path();
    }
}

// A file far above any real one is refused unread and set aside in every
// encoding; the start goes on with the defaults. The caches are rebuilt by
// their next save, so they stay where they are.
TEST_F(StartupFolder, OversizedFilesAreSetAsideAndTheStartGoesOn) {
    constexpr std::uintmax_t huge = 200ULL * 1024 * 1024;
    const auto put_huge = [&](std::string_view stored, std::string_view head) {
        const auto path = current() / stored;
        write(path, head);
        fs::resize_file(path, huge);
    };
    const std::pair<std::string_view, std::string_view> set_aside[] = {
        {"config/general.yaml", "general:\n  scale_percent: 150\n"},
        {"config/hotkeys.yaml", "version: 3\ncommon:\n- "},
        {"data/connections.yaml", "- "},
        {"data/proxies.yaml", "proxies:\n"},
        {"price_alerts.ron", "(levels: {\"BTCUSDT\": ["},
        {"theme_settings.ron", "(active_name: \""},
        {"state/symbols.ron", "(symbols: {"},
    };
    for (const auto& [stored, head] : set_aside) put_huge(stored, head);
    put_huge("data/symbols_cache.msgpack", "\x81");
    put_huge("data/exchange_metadata.msgpack", "\x81");

    const auto state = quelt_terminal::load_startup_state();
    ASSERT_TRUE(state.has_value());
    const quelt_terminal::storage::Config defaults;
    EXPECT_EQ(state->config, defaults);
    EXPECT_TRUE(state->price_alerts.levels.empty());
    EXPECT_TRUE(state->symbols_cache.entries.empty());
    for (const auto& [stored, head] : set_aside) {
        const auto file = current() / stored;
        std::optional<fs::path> backup;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-"))
                backup = entry.path();
        ASSERT_TRUE(backup.has_value()) << stored;
        EXPECT_EQ(fs::file_size(*backup), huge) << stored;
        EXPECT_LT(fs::file_size(file), quelt_core::storage::max_stored_file_size) << stored;
    }
    for (const auto* cache : {"data/symbols_cache.msgpack", "data/exchange_metadata.msgpack"})
        EXPECT_EQ(fs::file_size(current() / cache), huge) << cache;
}

// A new user starts with every default binding.
TEST_F(StartupFolder, FirstStartWritesTheDefaultHotkeys) {
    const auto state = quelt_terminal::load_startup_state();
    ASSERT_TRUE(state.has_value());
    using quelt_core::storage::config::Hotkeys;
    EXPECT_EQ(state->config.hotkeys, Hotkeys{});
    const auto text = read(current() / "config" / "hotkeys.yaml");
    EXPECT_TRUE(text.starts_with("version: 3\ncommon:\n")) << text;
    for (const auto* binding : {"!Common CopyTicker", "key: KeyC", "key: KeyV", "key: KeyD", "key: KeyA",
                                "key: ShiftLeft", "!OrderBook Scaling", "!Chart ToggleVolume"})
        EXPECT_NE(text.find(binding), std::string::npos) << binding;
    const auto stored = quelt_core::storage::read_record<Hotkeys>("config/hotkeys.yaml");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, Hotkeys{});

    // A file of an older layout (the empty lists an earlier start wrote)
    // gives way to the defaults too.
    write(current() / "config" / "hotkeys.yaml", "version: 0\ncommon: []\ntab: []\npane: []\norder_book: []\n"
                                                 "chart: []\n");
    const auto again = quelt_terminal::load_startup_state();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->config.hotkeys, Hotkeys{});
    EXPECT_EQ(quelt_core::storage::read_record<Hotkeys>("config/hotkeys.yaml").value(), Hotkeys{});
}

TEST(Startup, BuildParameters) {
    const auto shipped = quelt_terminal::read_build_params(quelt_terminal::build_params_yaml);
    ASSERT_TRUE(shipped.has_value()) << shipped.error();
    EXPECT_FALSE(shipped->install_salt.empty());
    EXPECT_EQ(shipped->exchanges.size(), 1u);
    const auto broken = quelt_terminal::load_startup_state("exchanges: [\n");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().message, "Load app build failed.");
}

// An exception escaping a spawned task, or std::terminate on any thread,
// ends the process with status 1 after "Application panicked" reached the
// log file.
struct PanicCase {
    std::string_view name;
    void (*trigger)();
};

const PanicCase panic_cases[] = {
    {"spawned_task", [] {
         quelt_core::util::Runtime runtime({.worker_threads = 1, .blocking_threads = 1});
         (void)runtime.start();
         auto handle = quelt_core::util::spawn_owned(
             runtime.make_strand(), []() -> boost::asio::awaitable<void> {
                 throw std::runtime_error("task failed");
                 co_return;
             }());
         std::promise<void> never;
         never.get_future().wait_for(std::chrono::seconds(20));
     }},
    {"terminate_on_thread", [] {
         std::thread([] { std::terminate(); }).join();
     }},
};

class PanicExit : public StartupFolder, public ::testing::WithParamInterface<PanicCase> {};

TEST_P(PanicExit, LogsFlushesAndExitsWithOne) {
    // Forked, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (!quelt_terminal::log::init_logging()) std::exit(3);
            quelt_terminal::install_panic_hook();
            GetParam().trigger();
            std::exit(4);
        },
        ::testing::ExitedWithCode(1), "panicked at");
    bool found = false;
    for (const auto& entry : fs::directory_iterator(current() / "logs"))
        if (read(entry.path()).find("Application panicked") != std::string::npos) found = true;
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Startup, PanicExit, ::testing::ValuesIn(panic_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReportCase {
    std::string_view name;
    quelt_terminal::PanicLocation location;
    std::optional<std::string_view> payload;
    std::string_view report;
};

const ReportCase report_cases[] = {
    {"text_payload", {"src/terminal/main.cpp", 12, 5}, "boom", "panicked at src/terminal/main.cpp:12:5:\nboom"},
    {"no_text_payload", {"spawned task", 0, 0}, std::nullopt, "panicked at spawned task:0:0"},
    {"empty_text_payload", {"update", 0, 0}, "", "panicked at update:0:0:\n"},
};

class PanicReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PanicReport, LocationThenTextPayload) {
    const auto& c = GetParam();
    EXPECT_EQ(quelt_terminal::panic_report_text(c.location, c.payload), c.report);
}

INSTANTIATE_TEST_SUITE_P(Startup, PanicReport, ::testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, BacktraceOnlyWhenEnvironmentAsks) {
    EXPECT_FALSE(quelt_terminal::backtrace_enabled(nullptr));
    for (const char* off : {"", "0", "true", "FULL", "1 "}) EXPECT_FALSE(quelt_terminal::backtrace_enabled(off)) << off;
    for (const char* on : {"1", "full"}) EXPECT_TRUE(quelt_terminal::backtrace_enabled(on)) << on;
}

// The reporter gets the report, the location and a captured backtrace after
// the log line, and the process still ends with status 1.
TEST_F(StartupFolder, PanicReporterGetsReportAndBacktrace) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            ::setenv("QUELT_BACKTRACE", "1", 1);
            if (!quelt_terminal::log::init_logging()) std::exit(3);
            quelt_terminal::install_panic_hook();
            quelt_terminal::set_panic_reporter(
                [](std::string_view report, std::string_view file, std::uint32_t line, std::string_view backtrace) {
                    std::string flat(report);
                    std::replace(flat.begin(), flat.end(), '\n', '|');
                    const bool traced = !backtrace.empty() && backtrace != quelt_terminal::disabled_backtrace_text;
                    std::fprintf(stderr, "reporter [%s] [%.*s:%u] traced=%d\n", flat.c_str(),
                                 static_cast<int>(file.size()), file.data(), line, traced ? 1 : 0);
                });
            quelt_core::util::report_panic(std::make_exception_ptr(std::runtime_error("boom")), "unit test");
            std::exit(4);
        },
        ::testing::ExitedWithCode(1), "reporter \\[panicked at unit test:0:0:\\|boom\\] \\[unit test:0\\] traced=1");
    bool traced = false;
    for (const auto& entry : fs::directory_iterator(current() / "logs")) {
        const auto text = read(entry.path());
        if (text.find("Application panicked") != std::string::npos &&
            text.find("disabled backtrace") == std::string::npos)
            traced = true;
    }
    EXPECT_TRUE(traced);
}

// Both caches are loaded at start: created empty when missing, carried in
// the start-up state when present.
TEST_F(StartupFolder, CachesLoadedIntoStartupState) {
    const auto empty = quelt_terminal::load_startup_state();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->symbols_cache.entries.empty());
    EXPECT_EQ(read(current() / "data" / "symbols_cache.msgpack"), "\x80");
    EXPECT_EQ(read(current() / "data" / "exchange_metadata.msgpack"), "\x80");

    namespace data = quelt_core::storage::data;
    data::SymbolsCache symbols;
    quelt_core::exchanges::types::Exchange key{quelt_core::exchanges::types::ExchangeName::Okx,
                                               quelt_core::exchanges::types::MarketType::Spot};
    symbols.entries[key].symbols.push_back({"BTCUSDT", {"BTC", "USDT"}, {}, {}, {}, std::nullopt, true});
    data::ExchangeMetadataCache metadata;
    metadata.entries[key].blob = "[1]";
    ASSERT_TRUE(data::save_symbols_cache(symbols).has_value());
    ASSERT_TRUE(data::save_exchange_metadata_cache(metadata).has_value());
    const auto loaded = quelt_terminal::load_startup_state();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->symbols_cache, symbols);
    EXPECT_EQ(loaded->exchange_metadata_cache, metadata);
}

}  // namespace
