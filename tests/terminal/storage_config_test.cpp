#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/yaml.h"
#include "core/util/log.h"
#include "support/storage/temp_data_folder.h"
#include "terminal/storage/config.h"

namespace {

namespace fs = std::filesystem;
namespace qlog = quelt_core::util::log;
using quelt_terminal::storage::Config;
using quelt_terminal::storage::load_config_and_hotkeys;

// A named default: comparing against temporaries of this large record trips a
// false uninitialised-use warning in g++ 12.
const Config kDefaults;

// The settings file's part of the record: the hotkeys come from their own.
Config settings_part(Config config) {
    config.hotkeys = {};
    return config;
}

class ConfigLoad : public ::testing::Test {
protected:
    fs::path config_path() const { return root_ / "config" / "general.yaml"; }
    void write_config(std::string_view text) const {
        fs::create_directories(config_path().parent_path());
        std::ofstream(config_path(), std::ios::binary) << text;
    }
    std::string read_config() const {
        std::ifstream in(config_path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int backups() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(config_path().parent_path()))
            n += e.path().filename().string().starts_with("general.yaml.corrupt-") ? 1 : 0;
        return n;
    }
    static bool logged(const qlog::ScopedCapture& capture, qlog::Level level, std::string_view message) {
        for (const auto& e : capture.events())
            if (e.level == level && e.message == message) return true;
        return false;
    }

    const quelt_test::TempDataFolder folder_;
    const fs::path root_ = folder_.data();
};

TEST_F(ConfigLoad, MissingFileIsWrittenWithTheDefaults) {
    qlog::ScopedCapture capture;
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.panes, kDefaults.panes);
    EXPECT_TRUE(logged(capture, qlog::Level::info, "Config file not found, creating default storage"));
    EXPECT_EQ(quelt_core::codec::from_yaml<Config>(read_config()).value(), settings_part(config));
}

TEST_F(ConfigLoad, RewritesTheFileInTheCurrentFormAtEveryStart) {
    write_config("newer_key: {kept: no}\ngeneral:\n  show_time: false\n"
                 "panes:\n  links:\n    count: 7\n    show_linked: false\n    show_linked_quote: false\n"
                 "  chart:\n    trades_limit: 0\n");
    const Config config = load_config_and_hotkeys();
    EXPECT_FALSE(config.general.show_time);
    EXPECT_EQ(config.panes.links.count, 100u);
    EXPECT_FALSE(config.panes.links.show_linked);
    EXPECT_EQ(config.panes.chart.trades_limit, 1u);
    const auto text = read_config();
    EXPECT_EQ(text.find("newer_key"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  links:\n    count: 100\n    show_linked: false\n"), std::string::npos) << text;
    EXPECT_EQ(quelt_core::codec::from_yaml<Config>(text).value(), settings_part(config));
    EXPECT_EQ(backups(), 0);
}

class ConfigLoadBroken : public ConfigLoad, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(ConfigLoadBroken, IsSetAsideAndReplacedByTheDefaults) {
    write_config(GetParam());
    qlog::ScopedCapture capture;
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.general, kDefaults.general);
    EXPECT_EQ(config.panes, kDefaults.panes);
    EXPECT_TRUE(logged(capture, qlog::Level::error, "Config load error, creating default storage"));
    EXPECT_EQ(backups(), 1);
    EXPECT_EQ(quelt_core::codec::from_yaml<Config>(read_config()).value(), settings_part(config));
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfigLoadBroken,
                         ::testing::Values("panes: ~\n", "", "# only a comment\n\n",
                                           "panes:\n  links:\n    count: 5\n", "general: [unclosed\n",
                                           // another file's content: no key of the settings
                                           "- id: 1\n  name: Main\n", "active_name: Dark\nversion: 3\n",
                                           // aliases piled up under made-up keys
                                           "a: &a [x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a]\n"
                                           "c: &c [*b, *b, *b, *b, *b, *b]\nd: [*c, *c, *c, *c, *c, *c]\n"));

TEST_F(ConfigLoad, OneKnownSectionAmongForeignKeysIsRead) {
    write_config("newer_section: {x: 1}\nvisibility:\n  header: false\n");
    const Config config = load_config_and_hotkeys();
    EXPECT_FALSE(config.visibility.header);
    EXPECT_EQ(backups(), 0);
}

TEST_F(ConfigLoad, ADocumentMarkerAloneIsTheDefaults) {
    write_config("---\n");
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.panes, kDefaults.panes);
    EXPECT_EQ(backups(), 0);
}

TEST_F(ConfigLoad, AFileThatCannotBeReadIsLeftAlone) {
    fs::create_directories(config_path());  // a folder where the file should be
    qlog::ScopedCapture capture;
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.panes.links.count, 100u);
    EXPECT_TRUE(fs::is_directory(config_path()));
    EXPECT_FALSE(logged(capture, qlog::Level::error, "Failed to save config"));
}

// Without read permission, or as here a link that leads to itself: the
// bytes are unknown, so neither file is moved or written over.
TEST_F(ConfigLoad, FilesThatCannotBeReadAreNeverWrittenOver) {
    fs::create_directories(root_ / "config");
    const fs::path files[] = {config_path(), root_ / "config" / "hotkeys.yaml"};
    for (const auto& file : files) fs::create_symlink(file.filename(), file);
    qlog::ScopedCapture capture;
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.hotkeys, quelt_core::storage::config::Hotkeys{});
    EXPECT_TRUE(logged(capture, qlog::Level::error, "Hotkeys load error, creating default storage"));
    for (const auto& file : files) EXPECT_TRUE(fs::is_symlink(file)) << file;
    EXPECT_EQ(backups(), 0);
}

TEST_F(ConfigLoad, AFailedWriteIsLoggedAndTheLoadGoesOn) {
    write_config("general:\n  scale_percent: 125\n");
    fs::create_directories(root_ / "config" / "general.yaml.tmp");  // blocks the temporary file
    qlog::ScopedCapture capture;
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.general.scale_percent, 125);
    EXPECT_TRUE(logged(capture, qlog::Level::error, "Failed to save config"));
    EXPECT_EQ(read_config(), "general:\n  scale_percent: 125\n");
}

TEST_F(ConfigLoad, HotkeysFromTheirOwnFileEndUpInTheRecord) {
    fs::create_directories(root_ / "config");
    std::ofstream(root_ / "config" / "hotkeys.yaml") << "version: 3\ncommon: []\ntab: []\npane: []\n"
                                                        "order_book: []\nchart: []\n";
    const Config config = load_config_and_hotkeys();
    EXPECT_EQ(config.hotkeys.version, 3u);
    EXPECT_EQ(read_config().find("hotkeys"), std::string::npos);
}

}  // namespace
