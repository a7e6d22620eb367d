#include <gtest/gtest.h>

#include <fstream>

#include "platform/open_url.h"
#include "platform/system.h"
#include "platform_env.h"

namespace {

using quelt_platform_test::ScopedEnv;
using quelt_platform_test::TempDir;
namespace fs = std::filesystem;

struct MachineIdCase {
    std::string_view name;
    std::optional<std::string> content;  // none: no file
    std::string id;                      // empty: an error
};

const MachineIdCase machine_id_cases[] = {
    {"trimmed", "0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
    {"blanks_around", "  abc \r\n", "abc"},
    {"empty_file", "", ""},
    {"only_blanks", " \n\n", ""},
    {"missing_file", std::nullopt, ""},
};

class ReadMachineId : public ::testing::TestWithParam<MachineIdCase> {};

TEST_P(ReadMachineId, MatchesTable) {
    const auto& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "machine-id";
    if (c.content) std::ofstream(file) << *c.content;
    const auto got = quelt_platform::read_machine_id(file);
    ASSERT_EQ(got.has_value(), !c.id.empty());
    if (got) {
        EXPECT_EQ(*got, c.id);
    } else {
        EXPECT_FALSE(got.error().to_string().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Platform, ReadMachineId, ::testing::ValuesIn(machine_id_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(System, ExecutablePathIsThisTestProgram) {
    const auto path = quelt_platform::executable_path();
    ASSERT_TRUE(path.has_value()) << path.error().to_string();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "platform_test");
}

TEST(System, TempDirFollowsTmpdir) {
    ScopedEnv env;
    env.set("TMPDIR", "/var/tmp/q");
    EXPECT_EQ(quelt_platform::temp_dir(), fs::path("/var/tmp/q"));
    env.set("TMPDIR", "");
    EXPECT_EQ(quelt_platform::temp_dir(), fs::path("/tmp"));
    env.set("TMPDIR", std::nullopt);
    EXPECT_EQ(quelt_platform::temp_dir(), fs::path("/tmp"));
}

using Kind = quelt_platform::OpenError::Kind;

struct UrlCase {
    std::string_view name, url;
    std::optional<Kind> error;
};

const UrlCase url_cases[] = {
    {"https", "https://example.com/path?q=1#x", std::nullopt},
    {"http_upper_scheme", "HTTP://example.com", std::nullopt},
    {"file_local", "file:///home/u/Quelt%20Terminal/logs", std::nullopt},
    {"javascript", "javascript:alert(1)", Kind::refused_scheme},
    {"custom_handler", "steam://run/1", Kind::refused_scheme},
    {"ftp", "ftp://example.com", Kind::refused_scheme},
    {"no_scheme", "example.com", Kind::invalid_url},
    {"relative", "/etc/passwd", Kind::invalid_url},
    {"option_like", "-e", Kind::invalid_url},
    {"empty", "", Kind::invalid_url},
    {"no_host", "https:///path", Kind::invalid_url},
    {"no_slashes", "https:example.com", Kind::invalid_url},
    {"remote_file", "file://server/share", Kind::invalid_url},
    {"space", "https://example.com/a b", Kind::invalid_url},
    {"newline", "https://example.com/\nx", Kind::invalid_url},
};

class ValidateUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ValidateUrl, OnlyWebAndLocalFileLinksPass) {
    const auto& c = GetParam();
    const auto got = quelt_platform::validate_url(c.url);
    ASSERT_EQ(got.has_value(), !c.error.has_value()) << c.url;
    if (!got) {
        EXPECT_EQ(got.error().kind, *c.error) << got.error().to_string();
    }
}

INSTANTIATE_TEST_SUITE_P(Platform, ValidateUrl, ::testing::ValuesIn(url_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenUrl, RefusedLinkIsNeverHandedOn) {
    const auto got = quelt_platform::open_url("smb://host/share");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Kind::refused_scheme);
}

struct FileUrlCase {
    std::string_view name, path, url;
};

constexpr FileUrlCase file_url_cases[] = {
    {"plain", "/home/u/logs", "file:///home/u/logs"},
    {"space_and_percent", "/home/u/Quelt Terminal/100%", "file:///home/u/Quelt%20Terminal/100%25"},
    {"query_and_fragment_characters", "/a?b#c", "file:///a%3Fb%23c"},
    {"non_ascii", "/home/\xD0\x96", "file:///home/%D0%96"},
    {"dot_segments", "/a/./b/../c", "file:///a/c"},
};

class FileUrl : public ::testing::TestWithParam<FileUrlCase> {};

TEST_P(FileUrl, PercentEncodesThePath) {
    const auto url = quelt_platform::file_url(std::string(GetParam().path));
    EXPECT_EQ(url, GetParam().url);
    EXPECT_TRUE(quelt_platform::validate_url(url).has_value());
}

INSTANTIATE_TEST_SUITE_P(Platform, FileUrl, ::testing::ValuesIn(file_url_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileUrl, RelativeFolderBecomesAbsolute) {
    const auto url = quelt_platform::file_url("logs");
    EXPECT_TRUE(url.starts_with("file:///"));
    EXPECT_TRUE(url.ends_with("/logs"));
}

}  // namespace
