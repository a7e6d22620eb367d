#include "terminal/storage/theme.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/codec/record.h"
#include "core/util/log.h"
#include "support/storage/temp_data_folder.h"

namespace {

namespace qlog = quelt_core::util::log;
namespace storage = quelt_terminal::storage;

std::string settings_file(std::string_view name) { return "(\r\n    active_name: \"" + std::string(name) + "\",\r\n)"; }

bool logged(const qlog::ScopedCapture& capture, qlog::Level level, std::string_view message) {
    for (const auto& e : capture.events())
        if (e.level == level && e.message == message) return true;
    return false;
}

TEST(ThemeSettingsKeys, OnlyActiveNameIsAField) {
    const auto& info = quelt_core::codec::record_info<storage::ThemeSettings>();
    EXPECT_EQ(info.match("active_name"), 0u);
    for (const auto* other : {"Active_name", "name", "active_name ", ""}) EXPECT_EQ(info.match(other), 1u) << other;
}

struct StoredCase {
    const char* name;
    const char* stored;  // null: no file
    const char* after;   // the file after the load
    bool warned;         // the fallback to Dark was logged
};

const StoredCase stored_cases[] = {
    {"missing_written_with_dark", nullptr, "Dark", false},
    {"dark_kept", "Dark", "Dark", false},
    {"former_dark_name_mapped_and_written", "Default Dark", "Dark", false},
    // Mapped and written, but no such theme here yet: Dark is drawn.
    {"former_graphite_name_mapped", "Rivo Default", "Graphite", true},
    // Kept in the file so the next start tries it again.
    {"unknown_theme_kept_in_file", "Night", "Night", true},
};

class ThemeSettingsAtStart : public ::testing::TestWithParam<StoredCase> {};

TEST_P(ThemeSettingsAtStart, ResolvesToATheme) {
    const auto& c = GetParam();
    quelt_test::TempDataFolder folder;
    if (c.stored != nullptr) folder.write(storage::theme_settings_path, settings_file(c.stored));
    qlog::ScopedCapture capture;
    const auto themes = storage::load_themes();
    ASSERT_TRUE(themes.has_value());
    EXPECT_EQ(themes->active.name, "Dark");
    EXPECT_EQ(folder.read(storage::theme_settings_path), settings_file(c.after));
    EXPECT_EQ(logged(capture, qlog::Level::warn,
                     "Active theme '" + std::string(c.after) + "' not found, falling back to 'Dark'"),
              c.warned);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThemeSettingsAtStart, ::testing::ValuesIn(stored_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeSettingsAtStart, UnreadableFileIsSetAsideAndReplaced) {
    quelt_test::TempDataFolder folder;
    folder.write(storage::theme_settings_path, "(other: 1)");
    qlog::ScopedCapture capture;
    ASSERT_TRUE(storage::load_themes().has_value());
    EXPECT_EQ(folder.read(storage::theme_settings_path), settings_file("Dark"));
    EXPECT_TRUE(logged(capture, qlog::Level::error, "ThemeSettings load error, creating default storage"));
}

}  // namespace
