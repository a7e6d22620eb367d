#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "platform/data_dir.h"
#include "platform/data_protection.h"
#include "platform_env.h"

namespace {

using quelt_platform_test::ScopedEnv;
using quelt_platform_test::TempDir;
using Kind = quelt_platform::ProtectError::Kind;
namespace fs = std::filesystem;

constexpr std::string_view probe_secret = "probe-SECRET-7f3a9c";

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

class DataProtection : public ::testing::Test {
protected:
    fs::path keys() const { return dir_.path() / "config" / "Quelt Terminal"; }
    TempDir dir_;
};

TEST_F(DataProtection, RoundTripsAndNeverShowsThePlainText) {
    const std::string texts[] = {std::string(probe_secret), "", "пароль \xF0\x9F\x94\x91", std::string(1000, 'k')};
    for (const auto& plain : texts) {
        const auto sealed = quelt_platform::protect(plain, keys());
        ASSERT_TRUE(sealed.has_value()) << sealed.error().to_string();
        EXPECT_TRUE(quelt_platform::is_protected(*sealed));
        if (!plain.empty()) {
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        const auto back = quelt_platform::unprotect(*sealed, keys());
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(*back, plain);
    }
    // A fresh nonce each time: equal secrets do not give equal texts.
    EXPECT_NE(*quelt_platform::protect(probe_secret, keys()), *quelt_platform::protect(probe_secret, keys()));
}

TEST_F(DataProtection, KeyIsPrivateToTheUser) {
    ASSERT_TRUE(quelt_platform::protect("x", keys()).has_value());
    EXPECT_EQ(mode_of(keys()), 0700u);
    EXPECT_EQ(mode_of(keys() / "protection.key"), 0600u);
    EXPECT_EQ(fs::file_size(keys() / "protection.key"), 32u);
    // No temporary key file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(keys()), fs::directory_iterator()), 1);
}

TEST_F(DataProtection, PlainLegacyTextIsReadAsItIs) {
    const auto got = quelt_platform::unprotect("plain-api-secret", keys());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "plain-api-secret");
    EXPECT_FALSE(quelt_platform::is_protected("plain-api-secret"));
    // Reading never makes a key.
    EXPECT_FALSE(fs::exists(keys()));
}

TEST_F(DataProtection, AlteredValueIsRefused) {
    const auto sealed = *quelt_platform::protect(probe_secret, keys());
    const auto body = quelt_platform::protected_marker.size();
    // One character in the nonce, the ciphertext and the tag in turn.
    for (const std::size_t at : {body + 1, body + 20, sealed.size() - 4}) {
        auto altered = sealed;
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        const auto got = quelt_platform::unprotect(altered, keys());
        ASSERT_FALSE(got.has_value()) << at;
        EXPECT_EQ(got.error().kind, Kind::cannot_unprotect);
        EXPECT_EQ(got.error().to_string().find(probe_secret), std::string::npos);
    }
    auto truncated = sealed.substr(0, sealed.size() - 4);
    EXPECT_FALSE(quelt_platform::unprotect(truncated, keys()).has_value());
}

TEST_F(DataProtection, AnotherUsersKeyCannotUnprotect) {
    const auto sealed = *quelt_platform::protect(probe_secret, keys());
    const auto other = dir_.path() / "other";
    ASSERT_TRUE(quelt_platform::protect("y", other).has_value());
    const auto got = quelt_platform::unprotect(sealed, other);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Kind::cannot_unprotect);
    // Without any key (a file copied to a new account) it fails the same way.
    const auto none = quelt_platform::unprotect(sealed, dir_.path() / "none");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, Kind::cannot_unprotect);
}

struct MalformedCase {
    std::string_view name, text;
};

constexpr MalformedCase malformed_cases[] = {
    {"empty_body", "qtp1:"},
    {"not_base64", "qtp1:%%%%"},
    {"ragged_length", "qtp1:QUJD="},
    {"padding_inside", "qtp1:QQ==QUJD"},
    {"too_short_for_nonce_and_tag", "qtp1:QUJDRA=="},
};

class UnprotectMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(UnprotectMalformed, IsAnErrorNotACrash) {
    TempDir dir;
    ASSERT_TRUE(quelt_platform::protect("x", dir.path()).has_value());
    const auto got = quelt_platform::unprotect(GetParam().text, dir.path());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Kind::malformed);
}

INSTANTIATE_TEST_SUITE_P(Platform, UnprotectMalformed, ::testing::ValuesIn(malformed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataProtection, DamagedKeyFileIsAnError) {
    fs::create_directories(keys());
    std::ofstream(keys() / "protection.key") << "short";
    const auto got = quelt_platform::protect("x", keys());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Kind::key_store);
    // The damaged key is not silently replaced (that would orphan every value
    // sealed with the old one).
    EXPECT_EQ(fs::file_size(keys() / "protection.key"), 5u);
}

TEST_F(DataProtection, ConcurrentFirstUseAgreesOnOneKey) {
    constexpr int threads = 8;
    std::vector<std::string> sealed(threads);
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&, i] { sealed[i] = quelt_platform::protect(probe_secret, keys()).value_or(""); });
        }
    }
    for (const auto& s : sealed) {
        ASSERT_FALSE(s.empty());
        const auto back = quelt_platform::unprotect(s, keys());
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(*back, probe_secret);
    }
}

TEST_F(DataProtection, DefaultKeyFolderIsOutsideTheDataFolder) {
    ScopedEnv env;
    env.set("HOME", (dir_.path() / "home").string());
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_CONFIG_HOME", std::nullopt);
    const auto folder = quelt_platform::default_key_folder();
    ASSERT_TRUE(folder.has_value()) << folder.error().to_string();
    EXPECT_EQ(*folder, dir_.path() / "home" / ".config" / "Quelt Terminal");

    // The default functions use that folder.
    const auto sealed = quelt_platform::protect(probe_secret);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().to_string();
    EXPECT_TRUE(fs::exists(*folder / "protection.key"));
    EXPECT_EQ(*quelt_platform::unprotect(*sealed), probe_secret);
    const auto rel = folder->lexically_relative(quelt_platform::app_data_dir());
    EXPECT_TRUE(!rel.empty() && *rel.begin() == "..") << rel;

    env.set("XDG_CONFIG_HOME", (dir_.path() / "cfg").string());
    EXPECT_EQ(*quelt_platform::default_key_folder(), dir_.path() / "cfg" / "Quelt Terminal");

    // Configuration and data pointed at one folder would put the key inside
    // the data folder; that is refused rather than done.
    env.set("XDG_DATA_HOME", (dir_.path() / "cfg").string());
    const auto inside = quelt_platform::default_key_folder();
    ASSERT_FALSE(inside.has_value());
    EXPECT_EQ(inside.error().kind, Kind::key_inside_data);
    EXPECT_FALSE(quelt_platform::protect("x").has_value());

    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    EXPECT_EQ(quelt_platform::default_key_folder().error().kind, Kind::no_key_folder);
}

}  // namespace
