// tests/core/storage/data/connection_test.cpp
#include "core/storage/data/connection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/codec/debug_text.h"
#include "core/exchanges/types/stored_form_test_support.h"
#include "core/util/log.h"

namespace {

using namespace stored_form_test;
namespace fs = std::filesystem;
namespace data = quelt_core::storage::data;
using data::Connection;
using data::Connections;
using quelt_core::exchanges::types::ExchangeName;

boost::uuids::uuid test_id() {
    return data::connection_detail::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8").value();
}

// No optional field.
Connection minimal() {
    Connection c;
    c.id = test_id();
    c.exchange_name = ExchangeName::Binance;
    c.futures = true;
    c.enabled = true;
    c.name = "Main";
    c.api_key = "k";
    c.api_secret = "s";
    return c;
}

Connection complete() {
    Connection c = minimal();
    c.pass = "";
    c.u_id = "wallet";
    c.proxy = data::proxy_selection::Custom{"Office"};
    c.pub_key = "pub";
    c.access_token = "at";
    c.refresh_token = "rt";
    c.ctid_account_id = -1;
    c.color = 0;
    return c;
}

TEST(ConnectionStoredForm, YamlWritesTheTwelveKeysInOrder) {
    EXPECT_EQ(codec::to_yaml(minimal()).value(),
              "id: 67e55044-10b1-426f-9247-bb680e5fe0c8\n"
              "exchange_name: Binance\n"
              "futures: true\n"
              "spot: false\n"
              "forex: false\n"
              "moex: false\n"
              "enabled: true\n"
              "name: Main\n"
              "api_key: k\n"
              "api_secret: s\n"
              "proxy:\n"
              "  kind: auto\n"
              "color: 4886745\n");
    // The quoted empty passphrase stays a text; -1 stays signed.
    const auto yaml = codec::to_yaml(complete()).value();
    EXPECT_NE(yaml.find("pass: ''\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("ctid_account_id: -1\n"), std::string::npos) << yaml;
}

TEST(ConnectionStoredForm, MessagePackCountsOnlyPresentFields) {
    const auto bare = msgpack_hex(minimal());
    // Map of 12, then the key "id" and the id as bin 8 of 16 bytes.
    EXPECT_TRUE(bare.starts_with("8c a2 69 64 c4 10 67 e5 50 44 10 b1 42 6f 92 47 bb 68 0e 5f e0 c8 ")) << bare;
    const auto full = msgpack_hex(complete());
    EXPECT_TRUE(full.starts_with("de 00 12 ")) << full;
    // ctid_account_id -1 is one byte; color 0 a positive fixint.
    EXPECT_NE(full.find("63 74 69 64 5f 61 63 63 6f 75 6e 74 5f 69 64 ff"), std::string::npos) << full;
    EXPECT_TRUE(full.ends_with("63 6f 6c 6f 72 00")) << full;
    Connection three = minimal();
    three.pass = "p";
    three.u_id = "u";
    three.pub_key = "k";
    EXPECT_TRUE(msgpack_hex(three).starts_with("8f ")) << msgpack_hex(three);
}

TEST(ConnectionStoredForm, ListRoundTripsInEveryEncoding) {
    const Connections list{{minimal(), complete()}};
    const auto yaml = codec::to_yaml(list).value();
    EXPECT_TRUE(yaml.starts_with("- id: ")) << yaml;
    EXPECT_EQ(codec::from_yaml<Connections>(yaml).value(), list);

    const auto ron = codec::to_ron_pretty(list).value();
    EXPECT_TRUE(ron.starts_with("([\r\n    (\r\n        id: \"67e55044-10b1-426f-9247-bb680e5fe0c8\",\r\n")) << ron;
    EXPECT_TRUE(ron.ends_with("    ),\r\n])")) << ron;
    EXPECT_NE(ron.find("        pass: Some(\"\"),\r\n"), std::string::npos) << ron;
    EXPECT_EQ(ron.find("u_id: None"), std::string::npos) << ron;
    EXPECT_EQ(codec::from_ron<Connections>(ron).value(), list);

    const auto bytes = codec::to_msgpack(list).value();
    EXPECT_EQ(bytes.front(), 0x92);
    EXPECT_EQ(codec::from_msgpack<Connections>(bytes).value(), list);

    EXPECT_EQ(data::serialize_connection_list_yaml(list.connections).value(), yaml);
}

TEST(ConnectionStoredForm, IdIsWrittenBackLowerCaseHyphenated) {
    const std::string rest = "exchange_name: Okx\nfutures: false\nspot: true\nenabled: false\nname: n\n"
                             "api_key: k\napi_secret: s\n";
    for (const std::string id : {"67E55044-10B1-426F-9247-BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                                 "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "67e5504410b1426f9247bb680e5fe0c8"}) {
        const auto c = codec::from_yaml<Connection>("id: '" + id + "'\n" + rest);
        ASSERT_TRUE(c.has_value()) << id << ": " << c.error().to_string();
        EXPECT_TRUE(codec::to_yaml(*c).value().starts_with("id: 67e55044-10b1-426f-9247-bb680e5fe0c8\n")) << id;
        EXPECT_EQ(codec::to_ron_compact(*c).value().substr(0, 43), "(id:\"67e55044-10b1-426f-9247-bb680e5fe0c8\",");
    }
}

const std::string required =
    "id: 67e55044-10b1-426f-9247-bb680e5fe0c8\nexchange_name: Binance\nfutures: true\nspot: false\n"
    "enabled: true\nname: Main\napi_key: k\napi_secret: s\n";

// Case inputs are views: the texts built for them live here.
std::string_view keep(std::string text) {
    static std::deque<std::string> arena;
    return arena.emplace_back(std::move(text));
}

std::string_view plus(std::string_view more) { return keep(required + std::string(more)); }

// The required keys with one piece of text replaced.
std::string_view replaced(std::string_view from, std::string_view to) {
    std::string out = required;
    out.replace(out.find(from), from.size(), to);
    return keep(std::move(out));
}

Connection with(auto&& change) {
    Connection c = minimal();
    change(c);
    return c;
}

const ReadCase<Connection> connection_cases[] = {
    {"defaults_for_flags_proxy_and_color", E::yaml, keep(required), minimal()},
    {"tilde_pass_is_absent", E::yaml, plus("pass: ~\n"), minimal()},
    {"quoted_empty_pass_is_text", E::yaml, plus("pass: ''\n"), with([](auto& c) { c.pass = ""; })},
    {"quoted_null_pass_is_text", E::yaml, plus("pass: 'null'\n"), with([](auto& c) { c.pass = "null"; })},
    {"plain_number_name_is_text", E::yaml, replaced("name: Main", "name: 123"), with([](auto& c) { c.name = "123"; })},
    {"null_ctid_is_absent", E::yaml, plus("ctid_account_id: null\n"), minimal()},
    {"color_zero", E::yaml, plus("color: 0\n"), with([](auto& c) { c.color = 0; })},
    {"bare_proxy_name", E::yaml, plus("proxy: Office\n"),
     with([](auto& c) { c.proxy = data::proxy_selection::Custom{"Office"}; })},
    {"proxy_twice", E::yaml, plus("proxy: Office\nproxy: ~\n"), {}, K::duplicate_field, "proxy"},
    {"proxy_error_fails_the_connection", E::yaml, plus("proxy: {kind: Auto}\n"), {}, K::custom,
     "data did not match any variant of untagged enum Compat"},
    {"capitalised_key_skipped", E::yaml, replaced("name: Main", "Name: Main"), {}, K::missing_field, "name"},
    {"name_before_api_key", E::yaml, replaced("name: Main\napi_key: k\n", ""), {}, K::missing_field, "name"},
    {"id_first_whatever_else_is_missing", E::yaml, "name: Main\n", {}, K::missing_field, "id"},
    {"empty_value", E::yaml, "", {}, K::missing_field, "id"},
    {"plain_text", E::yaml, "Main", {}, K::invalid_type, "struct Connection"},
    {"id_mapping", E::yaml, "id: {a: 1}\n", {}, K::invalid_type, "a formatted UUID string"},
    {"id_not_a_uuid", E::yaml, "id: abc\n", {}, K::custom, "UUID parsing failed: "},
    {"id_number", E::yaml, "id: 5\n", {}, K::custom, "UUID parsing failed: "},
    {"id_bad_digit", E::yaml, "id: 67e55044-10b1-426f-9247-bb680e5fe0cx\n", {}, K::custom, "UUID parsing failed: "},
    {"color_above_u32", E::yaml, plus("color: 4294967296\n"), {}, K::invalid_value, "u32"},
    {"name_twice", E::yaml, plus("name: Main\n"), {}, K::duplicate_field, "name"},
    {"msgpack_id_bytes_of_wrong_length", E::msgpack, "81 a2 69 64 c4 02 00 01", {}, K::custom, "UUID parsing failed: "},
};

class ReadConnection : public ::testing::TestWithParam<ReadCase<Connection>> {};
TEST_P(ReadConnection, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadConnection, ::testing::ValuesIn(connection_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionStoredForm, ItemsOfTheListAreConnectionMappings) {
    const auto empty_item = codec::from_yaml<Connections>("-\n");
    ASSERT_FALSE(empty_item.has_value());
    EXPECT_EQ(empty_item.error().kind, K::missing_field);
    EXPECT_EQ(empty_item.error().key, "id");
    const auto text_item = codec::from_yaml<Connections>("- Main\n");
    ASSERT_FALSE(text_item.has_value());
    EXPECT_EQ(text_item.error().expected, "struct Connection");
}

TEST(ConnectionStoredForm, DebugTextHidesEveryCredential) {
    Connection c = complete();
    c.api_key = "probe-key-1";
    c.api_secret = "probe-secret-2";
    c.pass = "probe-pass-3";
    c.u_id = "probe-session-7";  // some venues put a session token here
    c.pub_key = "probe-pub-4";
    c.access_token = "probe-access-5";
    c.refresh_token = "probe-refresh-6";
    const auto text = codec::debug_text(Connections{{c}}.connections);
    EXPECT_EQ(text.find("probe-"), std::string::npos) << text;
    EXPECT_NE(text.find("Office"), std::string::npos) << text;
}

// ------------------------------------------------------------ the file

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A data folder and a key folder of the test's own.
class ConnectionsFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("quelt_connections_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(::getpid());
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / name;
        fs::remove_all(root_);
        fs::create_directories(root_);
        set_env("XDG_DATA_HOME", root_ / "share");
        set_env("XDG_CONFIG_HOME", root_ / "config");
    }
    void TearDown() override {
        for (const auto& [var, old] : saved_) {
            if (old)
                ::setenv(var.c_str(), old->c_str(), 1);
            else
                ::unsetenv(var.c_str());
        }
        fs::remove_all(root_);
    }

    void set_env(const std::string& var, const fs::path& value) {
        const char* old = std::getenv(var.c_str());
        saved_.emplace_back(var, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(var.c_str(), value.c_str(), 1);
    }

    fs::path file(std::string_view ext = "yaml") const {
        return root_ / "share" / "Quelt Terminal" / "data" / ("connections." + std::string(ext));
    }

    void put(const fs::path& p, std::string_view bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    static Connection with_secrets(std::string tag) {
        Connection c = complete();
        c.api_key = "probe-key-" + tag;
        c.api_secret = "probe-secret-" + tag;
        c.pass = "probe-pass-" + tag;
        c.u_id = "probe-session-" + tag;
        return c;
    }

    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ConnectionsFileEncoding : public ConnectionsFile, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(ConnectionsFileEncoding, CredentialsAreNeverInTheClearAndReadBack) {
    const fs::path stored = "data/connections." + std::string(GetParam());
    const std::vector<Connection> list{with_secrets("a"), with_secrets("b")};
    ASSERT_TRUE(data::save_connections_file(list, stored));
    EXPECT_EQ(list[0].api_key, "probe-key-a");  // the caller's copy stays plain

    const auto bytes = slurp(file(GetParam()));
    EXPECT_EQ(bytes.find("probe-"), std::string::npos);
    EXPECT_NE(bytes.find("qtp1:"), std::string::npos);
    EXPECT_NE(bytes.find("Office"), std::string::npos);  // not a credential
    struct stat st {};
    ASSERT_EQ(::stat(file(GetParam()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(file(GetParam()).string() + ".tmp"));

    const auto loaded = data::load_connections_file(stored);
    EXPECT_TRUE(loaded.notices.empty());
    EXPECT_EQ(loaded.connections, list);
}

INSTANTIATE_TEST_SUITE_P(Storage, ConnectionsFileEncoding, ::testing::Values("yaml", "ron", "msgpack"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ConnectionsFile, LoadErrorIsLoggedWithoutTheFileValues) {
    put(file(), "- id: 67e55044-10b1-426f-9247-bb680e5fe0c8\n  exchange_name: probe-secret-77\n");
    quelt_core::util::log::ScopedCapture capture;
    EXPECT_TRUE(data::load_connections_file().connections.empty());
    bool reported = false;
    for (const auto& event : capture.events()) {
        for (const auto& [key, value] : event.fields) EXPECT_EQ(value.find("probe-"), std::string::npos) << value;
        reported = reported || event.message == "Connections load error, creating default storage";
    }
    EXPECT_TRUE(reported);
}

TEST_F(ConnectionsFile, PlainCredentialsAreReadThenSealedOnTheNextSave) {
    // The first line carries the dash; the rest must be indented under it.
    std::string yaml;
    bool first = true;
    for (std::size_t at = 0; at < required.size();) {
        const auto end = required.find('\n', at);
        yaml += (first ? "- " : "  ") + required.substr(at, end - at) + "\n";
        first = false;
        at = end + 1;
    }
    yaml.replace(yaml.find("api_key: k"), 10, "api_key: probe-plain");
    yaml += "  u_id: probe-plain-session\n";  // written by a version that kept it in the clear
    put(file(), yaml);

    auto loaded = data::load_connections_file();
    ASSERT_EQ(loaded.connections.size(), 1u);
    EXPECT_EQ(loaded.connections[0].api_key, "probe-plain");
    EXPECT_EQ(loaded.connections[0].u_id, "probe-plain-session");
    EXPECT_TRUE(loaded.connections[0].credentials_available());
    ASSERT_TRUE(data::save_connections_file(loaded.connections));
    EXPECT_EQ(slurp(file()).find("probe-plain"), std::string::npos);
    EXPECT_EQ(data::load_connections_file().connections, loaded.connections);
}

// A file sealed under another key (copied from another account or machine)
// must not cost the user every connection, nor be sealed a second time.
TEST_F(ConnectionsFile, CredentialsSealedElsewhereStayUnavailableAndAreWrittenBackUnchanged) {
    const auto foreign = quelt_platform::protect("probe-foreign", root_ / "other-machine").value();
    Connection sealed = with_secrets("s");
    sealed.name = "Copied";
    sealed.api_secret = foreign;
    sealed.pass = "qtp1:not-base64!";
    const Connection fine = with_secrets("f");
    // Seal what can be sealed with this user's key, then plant the foreign one.
    ASSERT_TRUE(data::save_connections_file({sealed, fine}));
    const auto first_bytes = slurp(file());
    EXPECT_NE(first_bytes.find(foreign), std::string::npos);

    auto loaded = data::load_connections_file();
    ASSERT_EQ(loaded.connections.size(), 2u);
    EXPECT_TRUE(fs::exists(file()));  // not set aside
    const auto& copied = loaded.connections[0];
    EXPECT_EQ(copied.api_key, "probe-key-s");  // readable fields are unsealed
    EXPECT_EQ(copied.api_secret, foreign);
    EXPECT_FALSE(copied.credentials_available());
    EXPECT_TRUE(loaded.connections[1].credentials_available());
    EXPECT_EQ(loaded.connections[1], fine);

    ASSERT_EQ(loaded.notices.size(), 1u);
    const auto& notice = loaded.notices[0];
    EXPECT_EQ(notice.connection_id, sealed.id);
    EXPECT_EQ(notice.fields, (std::vector<std::string_view>{"api_secret", "pass"}));
    const auto text = notice.to_string();
    EXPECT_NE(text.find("\"Copied\""), std::string::npos) << text;
    EXPECT_EQ(text.find("probe"), std::string::npos) << text;
    EXPECT_EQ(text.find("qtp1:"), std::string::npos) << text;

    ASSERT_TRUE(data::save_connections_file(loaded.connections));
    const auto again = slurp(file());
    EXPECT_NE(again.find(foreign), std::string::npos);
    EXPECT_NE(again.find("pass: qtp1:not-base64!\n"), std::string::npos) << again;
    const auto reloaded = data::load_connections_file();
    EXPECT_EQ(reloaded.connections, loaded.connections);
    EXPECT_EQ(reloaded.notices.size(), 1u);
}

TEST_F(ConnectionsFile, ConcurrentSavesOfOneFileAllSucceed) {
    constexpr int writers = 4;
    constexpr int saves = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&, t] {
            const std::vector<Connection> list(static_cast<std::size_t>(t + 1), minimal());
            for (int i = 0; i < saves; ++i)
                if (!data::save_connections_file(list)) ++failures;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    const auto loaded = data::load_connections_file();
    EXPECT_TRUE(loaded.connections.size() >= 1 && loaded.connections.size() <= writers);
    EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
}

TEST_F(ConnectionsFile, LeftoverTemporaryFileDoesNotWidenTheMode) {
    put(file().string() + ".tmp", "stale");
    fs::permissions(file().string() + ".tmp", fs::perms::all);
    ASSERT_TRUE(data::save_connections_file({with_secrets("m")}));
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConnectionsFile, MissingFileGivesAnEmptyList) {
    const auto loaded = data::load_connections_file();
    EXPECT_TRUE(loaded.connections.empty());
    EXPECT_EQ(slurp(file()), "[]\n");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
