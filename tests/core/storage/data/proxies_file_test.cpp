// tests/core/storage/data/proxies_file_test.cpp
#include "core/storage/data/proxies_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/data/redacted_error.h"
#include "core/util/log.h"

namespace {

namespace data = quelt_core::storage::data;
namespace fs = std::filesystem;
namespace qlog = quelt_core::util::log;
using data::Proxies;
using data::Proxy;
using data::ProxyScheme;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of the test's own for the files and for the user's sealing key.
class ProxiesFile : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quelt_proxies_file_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(::getpid()));
        fs::remove_all(root_);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    fs::path file() const { return root_ / "data" / "proxies.yaml"; }

    fs::path root_;
    std::optional<std::string> old_;
};

TEST_F(ProxiesFile, SavedSealedAndOwnerOnlyThenLoadedPlain) {
    Proxies table;
    table.proxies["home"] = Proxy{"home", ProxyScheme::Http, "10.0.0.2:3128", "me", "probe-pass-4417"};
    table.proxies["open"] = Proxy{"open", ProxyScheme::Socks5, "s:1080", "", ""};
    ASSERT_TRUE(data::save_proxies_file(table, file()));

    const auto text = read_text(file());
    EXPECT_EQ(text.find("probe-pass-4417"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("home:\n  name: home\n  scheme: Http\n  address: 10.0.0.2:3128\n  username: me\n"
                                 "  password: qtp1:"))
        << text;
    EXPECT_TRUE(text.ends_with("open:\n  name: open\n  scheme: Socks5\n  address: s:1080\n  username: ''\n"
                               "  password: ''\n"))
        << text;
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(table.proxies["home"].password, "probe-pass-4417");  // the caller's copy stays plain

    const auto loaded = data::load_proxies(file());
    EXPECT_EQ(loaded.proxies, table);
    EXPECT_TRUE(loaded.notices.empty());
}

TEST_F(ProxiesFile, EmptyTableInEveryEncoding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"proxies.yaml", "{}\n"},
        {"proxies.ron", "({})"},
        {"proxies.msgpack", "\x80"},
    };
    for (const auto& [name, bytes] : cases) {
        const auto path = root_ / "data" / name;
        ASSERT_TRUE(data::save_proxies_file(Proxies{}, path)) << name;
        EXPECT_EQ(read_text(path), bytes) << name;
        EXPECT_EQ(data::load_proxies(path).proxies, Proxies{}) << name;
    }
}

TEST_F(ProxiesFile, RonAndMessagePackReadBack) {
    Proxies table;
    table.proxies["a"] = Proxy{"a", ProxyScheme::Socks5, "h:1", "u", ""};
    table.proxies["b"] = Proxy{"b", ProxyScheme::Http, "h:2", "", ""};
    for (const auto* name : {"proxies.ron", "proxies.msgpack"}) {
        const auto path = root_ / "data" / name;
        ASSERT_TRUE(data::save_proxies_file(table, path)) << name;
        EXPECT_EQ(data::load_proxies(path).proxies, table) << name;
    }
    EXPECT_NE(read_text(root_ / "data" / "proxies.ron").find("\"a\": (\r\n        name: \"a\",\r\n        scheme: Socks5,"),
              std::string::npos)
        << read_text(root_ / "data" / "proxies.ron");
}

TEST_F(ProxiesFile, FailedSaveLeavesThePreviousFile) {
    // The data folder cannot be created where a file stands in its way.
    write_text(root_ / "blocked", "x");
    EXPECT_FALSE(data::save_proxies_file(Proxies{}, root_ / "blocked" / "data" / "proxies.yaml"));

    // The temporary file cannot be written: the old file stays whole.
    write_text(file(), "old:\n  name: old\n  address: h\n  username: ''\n  password: ''\n");
    fs::create_directories(fs::path(file()).concat(".tmp") / "in-the-way");
    Proxies table;
    table.proxies["new"] = Proxy{"new", ProxyScheme::Http, "h", "", ""};
    const auto saved = data::save_proxies_file(table, file());
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().to_string().empty());
    EXPECT_EQ(read_text(file()), "old:\n  name: old\n  address: h\n  username: ''\n  password: ''\n");
}

TEST_F(ProxiesFile, MissingFileIsCreatedEmpty) {
    EXPECT_EQ(data::load_proxies(file()).proxies, Proxies{});
    EXPECT_EQ(read_text(file()), "{}\n");
}

TEST_F(ProxiesFile, UnreadableFileIsSetAsideAndItsValuesStayOutOfTheLog) {
    const std::string bad = "x:\n  name: x\n  scheme: probe-scheme-81\n  address: h\n  username: u\n  password: p\n";
    write_text(file(), bad);
    qlog::ScopedCapture capture;
    const auto loaded = data::load_proxies(file());
    EXPECT_EQ(loaded.proxies, Proxies{});
    EXPECT_EQ(read_text(file()), "{}\n");
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(file().parent_path()))
        if (entry.path().filename().string().starts_with("proxies.yaml.corrupt-")) {
            ++backups;
            EXPECT_EQ(read_text(entry.path()), bad);
        }
    EXPECT_EQ(backups, 1);
    bool reported = false;
    for (const auto& event : capture.events()) {
        for (const auto& [key, value] : event.fields) EXPECT_EQ(value.find("probe-scheme"), std::string::npos) << value;
        if (event.message == "Proxies data load error, creating default storage") reported = true;
    }
    EXPECT_TRUE(reported);
}

TEST_F(ProxiesFile, PasswordSealedElsewhereIsKeptAndReported) {
    const auto foreign = quelt_platform::protect("probe-foreign", root_ / "other-machine").value();
    write_text(file(), "k:\n  name: copied\n  address: h\n  username: u\n  password: " + foreign + "\n");
    const auto loaded = data::load_proxies(file());
    ASSERT_EQ(loaded.notices.size(), 1u);
    EXPECT_EQ(loaded.notices[0].key, "k");
    EXPECT_EQ(loaded.notices[0].proxy_name, "copied");
    EXPECT_EQ(loaded.proxies.proxies.at("k").password, foreign);
}

// What a reader quotes from the file never survives into the logged text.
TEST(ProxiesFileErrors, LoggedErrorTextHidesStoredValues) {
    namespace codec = quelt_core::codec;
    using quelt_core::storage::StorageError;
    const codec::DecodeError errors[] = {
        codec::DecodeError::unknown_variant("probe-1", "ProxyScheme", {"Http", "Socks5"}),
        codec::DecodeError::invalid_type(codec::Found::string("probe-2"), "struct Proxy"),
        codec::DecodeError::invalid_value(codec::Found::unsigned_integer(987654321), "u8"),
    };
    for (auto e : errors) {
        const auto text = data::without_stored_values(StorageError{StorageError::Decode{e}}).to_string();
        EXPECT_EQ(text.find("probe"), std::string::npos) << text;
        EXPECT_EQ(text.find("987654321"), std::string::npos) << text;
        EXPECT_NE(text.find("***"), std::string::npos) << text;
    }
    const auto hidden_marker = [](std::string marker) {
        return data::without_stored_values(StorageError{StorageError::Decode{codec::DecodeError::type_mismatch(marker)}})
            .to_string();
    };
    EXPECT_NE(hidden_marker("FixPos(98)").find("wrong msgpack marker FixPos(***)"), std::string::npos);
    EXPECT_NE(hidden_marker("True").find("wrong msgpack marker ***"), std::string::npos);
    EXPECT_NE(hidden_marker("U16").find("wrong msgpack marker U16"), std::string::npos);
    const auto missing = StorageError{StorageError::Decode{codec::DecodeError::missing_field("password", "Proxy")}};
    EXPECT_EQ(data::without_stored_values(missing).to_string(), missing.to_string());
}

}  // namespace
