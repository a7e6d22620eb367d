#include <gtest/gtest.h>

#include <fstream>

#include "platform/data_dir.h"
#include "platform/signer_paths.h"
#include "platform_env.h"

namespace {

using quelt_platform_test::ScopedCwd;
using quelt_platform_test::ScopedEnv;
using quelt_platform_test::TempDir;
namespace fs = std::filesystem;

struct DataDirCase {
    std::string_view name;
    std::optional<std::string> xdg_data_home, home;
    std::string data_dir;
};

const DataDirCase data_dir_cases[] = {
    {"xdg_wins", "/x/share", "/home/u", "/x/share/Quelt Terminal"},
    {"home_fallback", std::nullopt, "/home/u", "/home/u/.local/share/Quelt Terminal"},
    {"empty_xdg_ignored", "", "/home/u", "/home/u/.local/share/Quelt Terminal"},
    {"relative_xdg_ignored", "rel/share", "/home/u", "/home/u/.local/share/Quelt Terminal"},
    {"neither_is_current_folder", std::nullopt, std::nullopt, "."},
    {"empty_home_is_current_folder", std::nullopt, "", "."},
};

class AppDataDir : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(AppDataDir, FollowsTheEnvironment) {
    const auto& c = GetParam();
    ScopedEnv env;
    env.set("XDG_DATA_HOME", c.xdg_data_home);
    env.set("HOME", c.home);
    EXPECT_EQ(quelt_platform::app_data_dir(), fs::path(c.data_dir));
    // Stored relative paths land under it, absolute ones stay.
    EXPECT_EQ(quelt_platform::resolve_data_path("data/connections.yaml"),
              fs::path(c.data_dir) / "data/connections.yaml");
    EXPECT_EQ(quelt_platform::resolve_data_path("/etc/x.yaml"), fs::path("/etc/x.yaml"));
    // A drive letter means nothing here: the path is relative and joined.
    EXPECT_EQ(quelt_platform::resolve_data_path("C:x.yaml"), fs::path(c.data_dir) / "C:x.yaml");
}

INSTANTIATE_TEST_SUITE_P(Platform, AppDataDir, ::testing::ValuesIn(data_dir_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathToText, ReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(quelt_platform::path_to_text(fs::path("/a/\xD0\x96/b\xFF")), "/a/\xD0\x96/b\xEF\xBF\xBD");
}

class LegacyMigration : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", root_.path().string());
        legacy_ = root_.path() / "Gloamtide";
        current_ = root_.path() / "Quelt Terminal";
    }
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir root_;
    ScopedEnv env_;
    fs::path legacy_, current_;
};

TEST_F(LegacyMigration, MovesTheLegacyFolderWhenOnlyItExists) {
    write(legacy_ / "data" / "connections.yaml", "legacy");
    const auto result = quelt_platform::migrate_legacy_data_dir();
    EXPECT_EQ(result.outcome, quelt_platform::LegacyMigration::Outcome::moved);
    EXPECT_EQ(result.path, current_);
    EXPECT_FALSE(fs::exists(legacy_));
    EXPECT_EQ(read(current_ / "data" / "connections.yaml"), "legacy");
}

TEST_F(LegacyMigration, NeverReplacesOrMergesAnExistingDataFolder) {
    write(legacy_ / "a.txt", "old");
    write(current_ / "b.txt", "new");
    const auto result = quelt_platform::migrate_legacy_data_dir();
    EXPECT_EQ(result.outcome, quelt_platform::LegacyMigration::Outcome::not_attempted);
    EXPECT_EQ(read(legacy_ / "a.txt"), "old");
    EXPECT_FALSE(fs::exists(current_ / "a.txt"));
}

TEST_F(LegacyMigration, NothingToMoveOrNoRoamingFolder) {
    EXPECT_EQ(quelt_platform::migrate_legacy_data_dir().outcome,
              quelt_platform::LegacyMigration::Outcome::not_attempted);
    env_.set("XDG_DATA_HOME", std::nullopt);
    env_.set("HOME", std::nullopt);
    EXPECT_EQ(quelt_platform::migrate_legacy_data_dir().outcome,
              quelt_platform::LegacyMigration::Outcome::not_attempted);
}

TEST_F(LegacyMigration, AFailedRenameIsReportedWithTheSystemText) {
    // A roaming folder whose path leaves room for the legacy name but not for
    // the product name (the system's path limit is 4096 bytes with the NUL):
    // the rename fails whoever runs the test.
    fs::path roaming = root_.path();
    constexpr std::size_t target = 4083;
    while (roaming.native().size() < target) {
        const auto room = target - roaming.native().size() - 1;
        if (room == 0) break;
        roaming /= std::string(std::min<std::size_t>(room, 200), 'r');
    }
    ASSERT_GE(roaming.native().size() + 15, 4096u);
    ASSERT_LE(roaming.native().size() + 10, 4095u);
    fs::create_directories(roaming / "Gloamtide");
    env_.set("XDG_DATA_HOME", roaming.string());

    const auto result = quelt_platform::migrate_legacy_data_dir();
    EXPECT_EQ(result.outcome, quelt_platform::LegacyMigration::Outcome::failed);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(fs::is_directory(roaming / "Gloamtide"));
}

// The install folder is set once per process, so the whole search order is
// checked in one test.
TEST(SignerSearch, InstallFolderFirstThenNativeUnderTheCurrentFolder) {
    TempDir install, cwd;
    ScopedCwd in_cwd(cwd.path());
    const auto name = std::string(quelt_platform::signer_library_file_name);

    EXPECT_EQ(quelt_platform::lighter_signer_dll_candidates(), std::nullopt);

    ASSERT_TRUE(quelt_platform::set_signer_install_folder(install.path()));
    EXPECT_FALSE(quelt_platform::set_signer_install_folder("/elsewhere"));
    EXPECT_EQ(quelt_platform::signer_install_folder(), install.path());

    // A folder and a link of the library's name do not count.
    fs::create_directories(install.path() / name);
    fs::create_directories(cwd.path() / "native");
    std::ofstream(cwd.path() / "real.so") << "x";
    fs::create_symlink(cwd.path() / "real.so", cwd.path() / "native" / name);
    EXPECT_EQ(quelt_platform::lighter_signer_dll_candidates(), std::nullopt);

    fs::remove(cwd.path() / "native" / name);
    std::ofstream(cwd.path() / "native" / name) << "x";
    EXPECT_EQ(quelt_platform::lighter_signer_dll_candidates(), fs::current_path() / "native" / name);

    fs::remove(install.path() / name);
    std::ofstream(install.path() / name) << "x";
    EXPECT_EQ(quelt_platform::lighter_signer_dll_candidates(), install.path() / name);
}

}  // namespace
