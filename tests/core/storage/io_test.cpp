// tests/core/storage/io_test.cpp
#include "core/storage/io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/decimal.h"
#include "core/util/log.h"

namespace quelt_test::storage_records {

// A settings record: every key has a default.
struct Prefs {
    std::string theme = "dark";
    std::uint32_t volume = 5;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    bool operator==(const Prefs&) const = default;
};
BOOST_DESCRIBE_STRUCT(Prefs, (), (theme, volume, note, tags))
struct PrefsRules {
    static constexpr bool all_defaults = true;
};
PrefsRules codec_rules(const Prefs*);

// A record kept in RON only.
struct Alerts {
    std::vector<std::string> prices;
    bool operator==(const Alerts&) const = default;
};
BOOST_DESCRIBE_STRUCT(Alerts, (), (prices))

}  // namespace quelt_test::storage_records

QUELT_DECLARE_RECORD_CODEC(quelt_test::storage_records::Alerts, ron)
QUELT_DEFINE_RECORD_CODEC(quelt_test::storage_records::Alerts, ron)

namespace {

namespace fs = std::filesystem;
namespace storage = quelt_core::storage;
namespace log = quelt_core::util::log;
using quelt_test::storage_records::Alerts;
using quelt_test::storage_records::Prefs;
using storage::StorageFormat;

// ------------------------------------------------------------ formats

struct FormatCase {
    std::string_view name;
    std::string_view path;
    std::optional<StorageFormat> format;
};

const FormatCase format_cases[] = {
    {"yaml", "a.yaml", StorageFormat::Yaml},
    {"yml_in_capitals", "a.YML", StorageFormat::Yaml},
    {"other_extension", "a.json", StorageFormat::Yaml},
    {"trailing_dot", "a.", StorageFormat::Yaml},
    {"no_extension", "data/a", std::nullopt},
    {"ron_in_capitals", "a.RON", StorageFormat::Ron},
    {"msgpack_mixed_case", "state/a.MsgPack", StorageFormat::MsgPack},
    {"leading_dot_only", ".ron", std::nullopt},
    {"last_extension_counts", "archive.tar.ron", StorageFormat::Ron},
    {"dot_in_folder_only", "my.folder/file", std::nullopt},
    {"parent", "..", std::nullopt},
    {"no_file_name", "data/", std::nullopt},
    {"extension_not_utf8", "a.\xFF", std::nullopt},
};

class StorageFormatFromPath : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StorageFormatFromPath, ChoosesByLastExtension) {
    const auto& c = GetParam();
    EXPECT_EQ(storage::storage_format_from_path(fs::path(std::string(c.path))), c.format);
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageFormatFromPath, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ files

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A private data folder per test; stored paths resolve into it.
class StorageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("quelt_storage_") + info->name() + "_" + std::to_string(::getpid());
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / name;
        fs::remove_all(root_);
        fs::create_directories(root_);
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) old_xdg_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (old_xdg_)
            ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }

    fs::path data() const { return root_ / "Quelt Terminal"; }

    std::vector<fs::path> files_under(const fs::path& dir) const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root_;
    std::optional<std::string> old_xdg_;
};

using WriteFileAtomically = StorageFolder;

TEST_F(WriteFileAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    const auto target = root_ / "a.yaml";
    put(target, "old content that is longer");
    ASSERT_TRUE(storage::write_file_atomically(target, "new"));
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(files_under(root_), std::vector<fs::path>{"a.yaml"});
}

TEST_F(WriteFileAtomically, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    // A non-empty folder in the target's place cannot be replaced by a file.
    const auto target = root_ / "b.ron";
    put(target / "inside", "kept");
    const auto r = storage::write_file_atomically(target, "new");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().is_not_found());
    EXPECT_EQ(slurp(target / "inside"), "kept");
    EXPECT_FALSE(fs::exists(root_ / "b.ron.tmp"));
}

// ------------------------------------------------------------ save and read

class SaveAndRead : public StorageFolder, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(SaveAndRead, RoundTripsThroughTheFilesEncoding) {
    const fs::path stored = "state/nested/prefs." + std::string(GetParam());
    const Prefs prefs{"light", 300, "n\xC3\xA9", {"a", "0.5"}};
    ASSERT_TRUE(storage::save_record(stored, prefs));  // creates both folders
    const auto back = storage::read_record<Prefs>(stored);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, prefs);
    EXPECT_TRUE(fs::exists(data() / stored));
    EXPECT_FALSE(fs::exists(data() / (stored.string() + ".tmp")));
}

INSTANTIATE_TEST_SUITE_P(Storage, SaveAndRead, ::testing::Values("yaml", "ron", "msgpack", "txt"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(StorageFolder, EachFormatWritesItsOwnLayout) {
    const Prefs prefs{"x", 1, std::nullopt, {}};
    ASSERT_TRUE(storage::save_record("a.msgpack", prefs));
    ASSERT_TRUE(storage::save_record("a.ron", prefs));
    ASSERT_TRUE(storage::save_record("a", prefs));  // no extension: YAML

    // Keyed records, never the array form.
    EXPECT_EQ(static_cast<unsigned char>(slurp(data() / "a.msgpack").at(0)), 0x84);
    const auto ron = slurp(data() / "a.ron");
    EXPECT_TRUE(ron.starts_with("(\r\n    theme: \"x\",\r\n")) << ron;
    const auto yaml = slurp(data() / "a");
    EXPECT_TRUE(yaml.starts_with("theme: x\n")) << yaml;
}

TEST_F(StorageFolder, ArrayFormMessagePackLoadsAndUnknownKeysVanishOnSave) {
    // theme, volume, note, tags as a list, then a map with an extra key.
    put(data() / "a.msgpack", std::string("\x94\xA1x\x07\xC0\x90", 6));
    auto a = storage::read_record<Prefs>("a.msgpack");
    ASSERT_TRUE(a.has_value()) << a.error().to_string();
    EXPECT_EQ(a->volume, 7u);

    put(data() / "b.yaml", "theme: y\nextra: [1, 2]\n");
    auto b = storage::read_record<Prefs>("b.yaml");
    ASSERT_TRUE(b.has_value()) << b.error().to_string();
    ASSERT_TRUE(storage::save_record("b.yaml", *b));
    EXPECT_EQ(slurp(data() / "b.yaml").find("extra"), std::string::npos);
}

TEST_F(StorageFolder, SaveIntoAFolderThatCannotBeCreatedFails) {
    put(data() / "blocker", "a file where a folder should be");
    const auto r = storage::save_record("blocker/prefs.yaml", Prefs{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(slurp(data() / "blocker"), "a file where a folder should be");
}

// ------------------------------------------------------------ load_or_default

// The log lines of one load, as "LEVEL message field=value ...".
std::vector<std::string> lines(const log::ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.events()) {
        if (e.target != "quelt_core::storage::io") continue;
        std::string line = std::string(log::level_name(e.level)) + " " + e.message;
        for (const auto& [k, v] : e.fields) line += " " + k + "=" + v;
        out.push_back(std::move(line));
    }
    return out;
}

// Backups are named by the clock; the folder holds at most one.
std::optional<fs::path> backup_in(const fs::path& dir, std::string_view name) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto f = e.path().filename().string();
        if (f.starts_with(std::string(name) + ".corrupt-") && f.ends_with(".bak")) return e.path();
    }
    return std::nullopt;
}

using LoadOrDefault = StorageFolder;

TEST_F(LoadOrDefault, MissingFileWritesTheDefault) {
    log::ScopedCapture capture;
    const auto prefs = storage::load_or_default<Prefs>("config/prefs.yaml", "Prefs");
    EXPECT_EQ(prefs, Prefs{});
    EXPECT_EQ(lines(capture), std::vector<std::string>{"INFO Prefs file not found, creating default storage"});
    const auto written = storage::read_record<Prefs>("config/prefs.yaml");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, Prefs{});
}

TEST_F(LoadOrDefault, DefaultThatCannotBeSavedStaysInMemory) {
    // A dangling link where the folder should be: the file is not found, and
    // the folder cannot be created either.
    fs::create_directories(data());
    fs::create_symlink(root_ / "nowhere", data() / "config");
    log::ScopedCapture capture;
    EXPECT_EQ(storage::load_or_default<Prefs>("config/prefs.yaml", "Prefs"), Prefs{});
    const auto got = lines(capture);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "INFO Prefs file not found, creating default storage");
    EXPECT_TRUE(got[1].starts_with("WARN Failed to save default Prefs, using in-memory default save_error="))
        << got[1];
}

TEST_F(LoadOrDefault, UndecodableFileIsBackedUpThenReplaced) {
    put(data() / "state/levels.ron", "not ron at all");
    const auto decode_error = storage::read_record<Prefs>("state/levels.ron").error().to_string();
    log::ScopedCapture capture;
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(storage::load_or_default<Prefs>("state/levels.ron", "Levels state"), Prefs{});

    const auto backup = backup_in(data() / "state", "levels.ron");
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(slurp(*backup), "not ron at all");
    const auto secs = std::stoll(backup->filename().string().substr(std::string("levels.ron.corrupt-").size()));
    EXPECT_GE(secs, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
    EXPECT_EQ(*storage::read_record<Prefs>("state/levels.ron"), Prefs{});

    const auto got = lines(capture);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "ERROR Levels state load error, creating default storage error=" + decode_error);
    EXPECT_EQ(got[1], "WARN Backed up corrupt store before resetting to default backup=\"" + backup->string() + "\"");
}

TEST_F(LoadOrDefault, FailedBackupKeepsTheFileAndTheDefaultInMemory) {
    put(data() / "state/levels.ron", "not ron at all");
    // Folders under every backup name the next seconds can produce.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (auto s = now; s < now + 30; ++s)
        put(data() / "state" / ("levels.ron.corrupt-" + std::to_string(s) + ".bak") / "x", "x");
    log::ScopedCapture capture;
    EXPECT_EQ(storage::load_or_default<Prefs>("state/levels.ron", "Levels state"), Prefs{});
    EXPECT_EQ(slurp(data() / "state/levels.ron"), "not ron at all");
    const auto got = lines(capture);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].starts_with("WARN Failed to back up corrupt store rename_error=")) << got[1];
}

TEST_F(LoadOrDefault, UnreadableFileIsLeftAlone) {
    // A folder in the file's place: the bytes cannot be read, so nothing is
    // known about them and nothing is moved or written.
    put(data() / "state/levels.ron/inside", "x");
    log::ScopedCapture capture;
    EXPECT_EQ(storage::load_or_default<Prefs>("state/levels.ron", "Levels state"), Prefs{});
    EXPECT_EQ(files_under(data() / "state"), std::vector<fs::path>{"levels.ron"});
    EXPECT_EQ(lines(capture),
              std::vector<std::string>{"ERROR Levels state load error, creating default storage error=Is a directory"});
}

struct CorruptCase {
    std::string_view name;
    std::string_view file;
    std::string bytes;
    bool backup_on_error;
    bool replaced;  // moved aside and rewritten with the default
};

const CorruptCase corrupt_cases[] = {
    {"empty_ron", "s.ron", "", true, true},
    {"text_not_utf8", "s.yaml", "theme: \xFF\n", true, true},
    {"truncated_msgpack", "s.msgpack", "\x84\xA5th", true, true},
    {"yaml_with_two_documents", "s.yaml", "theme: a\n---\ntheme: b\n", true, true},
    {"cache_left_in_place", "c.msgpack", "", false, false},
    {"cache_with_bad_content_left_in_place", "c.msgpack", "\xC1", false, false},
};

class LoadCorrupt : public StorageFolder, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(LoadCorrupt, TakesTheLoadErrorPath) {
    const auto& c = GetParam();
    put(data() / c.file, c.bytes);
    log::ScopedCapture capture;
    EXPECT_EQ(storage::load_or_default<Prefs>(fs::path(std::string(c.file)), "Label", c.backup_on_error), Prefs{});
    const auto got = lines(capture);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got[0].starts_with("ERROR Label load error, creating default storage error=")) << got[0];
    const auto backup = backup_in(data(), c.file);
    EXPECT_EQ(backup.has_value(), c.replaced);
    if (c.replaced) {
        EXPECT_EQ(slurp(*backup), c.bytes);
        EXPECT_EQ(*storage::read_record<Prefs>(fs::path(std::string(c.file))), Prefs{});
    } else {
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(slurp(data() / c.file), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, LoadCorrupt, ::testing::ValuesIn(corrupt_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadOrDefault, ReadableFileLoadsSilently) {
    ASSERT_TRUE(storage::save_record("p.ron", Prefs{"light", 2, std::nullopt, {}}));
    log::ScopedCapture capture;
    EXPECT_EQ(storage::load_or_default<Prefs>("p.ron", "Prefs").theme, "light");
    EXPECT_TRUE(lines(capture).empty());
}

TEST_F(StorageFolder, BackupOfAMissingFileDoesNothing) {
    log::ScopedCapture capture;
    const auto r = storage::backup_corrupt_file("state/none.ron");
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    EXPECT_TRUE(lines(capture).empty());
    EXPECT_FALSE(fs::exists(data() / "state"));
}

TEST_F(StorageFolder, AbsolutePathBypassesTheDataFolder) {
    const auto absolute = root_ / "elsewhere" / "p.yaml";
    ASSERT_TRUE(storage::save_record(absolute, Prefs{}));
    EXPECT_TRUE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(data()));
}

// ------------------------------------------------------------ load outcome

// What each kind of file on disk makes of a load, and whether the caller may
// then write the file back.
struct OutcomeCase {
    std::string_view name;
    void (*prepare)(const fs::path& file);
    bool backup_on_error;
    storage::LoadOutcome outcome;
};

const OutcomeCase outcome_cases[] = {
    {"read", [](const fs::path& f) { put(f, "theme: light\n"); }, true, storage::LoadOutcome::read},
    {"missing", [](const fs::path&) {}, true, storage::LoadOutcome::missing},
    {"undecodable", [](const fs::path& f) { put(f, "theme: [\n"); }, true, storage::LoadOutcome::set_aside},
    {"undecodable_cache", [](const fs::path& f) { put(f, "theme: [\n"); }, false, storage::LoadOutcome::kept},
    // A link that leads to itself cannot be opened, like a file without
    // read permission (which root could read all the same).
    {"link_loop",
     [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         fs::create_symlink(f.filename(), f);
     },
     true, storage::LoadOutcome::unreadable},
};

class LoadOutcome : public StorageFolder, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(LoadOutcome, SaysWhetherTheFileMayBeReplaced) {
    const auto& c = GetParam();
    const auto file = data() / "config/prefs.yaml";
    c.prepare(file);
    const bool was_link = fs::is_symlink(file);
    const auto loaded =
        storage::load_record<Prefs>("config/prefs.yaml", "Prefs", {.backup_on_error = c.backup_on_error});
    EXPECT_EQ(loaded.outcome, c.outcome);
    EXPECT_EQ(loaded.value.theme, c.outcome == storage::LoadOutcome::read ? "light" : "dark");
    const bool replaceable = c.outcome == storage::LoadOutcome::read || c.outcome == storage::LoadOutcome::missing ||
                             c.outcome == storage::LoadOutcome::set_aside;
    EXPECT_EQ(loaded.may_replace(), replaceable);
    EXPECT_EQ(fs::is_symlink(file), was_link);
}

INSTANTIATE_TEST_SUITE_P(Storage, LoadOutcome, ::testing::ValuesIn(outcome_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid head padded with zeros to `size` bytes, without writing them.
void put_huge(const fs::path& p, std::string_view head, std::uintmax_t size) {
    put(p, head);
    fs::resize_file(p, size);
}

TEST_F(LoadOrDefault, OversizedFileOfEveryEncodingIsSetAsideUnread) {
    constexpr std::uintmax_t huge = 200ULL * 1024 * 1024;
    const auto msgpack_head = storage::detail::encode(Prefs{}, StorageFormat::MsgPack).value();
    for (const auto& [file, head] : {std::pair<std::string, std::string>{"huge.yaml", "tags:\n- a\n"},
                                     {"huge.ron", "(tags: [\"a\", "},
                                     {"huge.msgpack", msgpack_head}}) {
        SCOPED_TRACE(file);
        put_huge(data() / file, head, huge);
        const auto read = storage::read_record<Prefs>(file);
        ASSERT_FALSE(read.has_value());
        EXPECT_FALSE(read.error().is_read_failure());
        EXPECT_EQ(read.error().to_string(),
                  "file too large: 209715200 bytes, a stored file may hold at most 67108864");

        log::ScopedCapture capture;
        const auto loaded = storage::load_record<Prefs>(file, "Huge");
        EXPECT_EQ(loaded.outcome, storage::LoadOutcome::set_aside);
        EXPECT_EQ(loaded.value, Prefs{});
        const auto backup = backup_in(data(), file);
        ASSERT_TRUE(backup.has_value());
        EXPECT_EQ(fs::file_size(*backup), huge);
        EXPECT_EQ(*storage::read_record<Prefs>(file), Prefs{});
        EXPECT_EQ(lines(capture).at(0),
                  "ERROR Huge load error, creating default storage error=" + read.error().to_string());
        fs::remove(*backup);
    }
}

TEST_F(StorageFolder, FileAtTheLimitIsRead) {
    put_huge(data() / "edge.yaml", "", storage::max_stored_file_size);
    const auto bytes = storage::read_stored_file(data() / "edge.yaml");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), storage::max_stored_file_size);
    put_huge(data() / "edge.yaml", "", storage::max_stored_file_size + 1);
    EXPECT_FALSE(storage::read_stored_file(data() / "edge.yaml").has_value());
    // Other files than stored records are not held to it.
    EXPECT_TRUE(storage::read_file(data() / "edge.yaml").has_value());
}

TEST_F(StorageFolder, RecordOfOneEncodingRefusesAPathOfAnother) {
    const Alerts alerts{{"1.5", "2"}};
    ASSERT_TRUE(storage::save_record("alerts.ron", alerts));
    const auto back = storage::read_record<Alerts>("alerts.ron");
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, alerts);

    const auto saved = storage::save_record("alerts.yaml", alerts);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().to_string(), "Alerts is stored as RON, not as YAML");
    EXPECT_FALSE(fs::exists(data() / "alerts.yaml"));

    fs::copy_file(data() / "alerts.ron", data() / "alerts.msgpack");
    const auto read = storage::read_record<Alerts>("alerts.msgpack");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), "Alerts is stored as RON, not as MessagePack");
}

}  // namespace
