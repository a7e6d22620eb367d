// tests/telemetry/spool_test.cpp
#include "telemetry/spool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/codec/msgpack.h"
#include "telemetry/numbered_events.h"
#include "telemetry/temp_folder.h"

namespace {

using namespace std::chrono;
using telemetry::Level;
using telemetry::TelemetryEvent;
using telemetry_test::numbered;
using telemetry_test::numbered_range;
using telemetry_test::read_bytes;
using telemetry_test::TempFolder;
using telemetry_test::write_bytes;

const telemetry::EventTime base =
    telemetry::EventTime{sys_days{year{2024} / 3 / 5} + hours{7} + minutes{8} + seconds{9}};

std::string bytes_of(quelt_core::codec::MsgpackWriter& w) { return std::string(w.bytes().begin(), w.bytes().end()); }

TEST(SpoolCodec, MinimalEventIsAShortestFormMapWithoutOptionalKeys) {
    TelemetryEvent e;
    e.ts = base;
    e.level = Level::WARN;
    e.target = "x";
    const std::string expected = std::string("\x91\x84") + "\xA2" "ts" "\xB4" "2024-03-05T07:08:09Z" +
                                 "\xA5" "level" "\xA4" "WARN" "\xA6" "target" "\xA1" "x" "\xA7" "message" +
                                 std::string("\xA0", 1);
    EXPECT_EQ(telemetry::encode_spool({e}), expected);
}

TEST(SpoolCodec, FullEventRoundTripsInFieldOrder) {
    TelemetryEvent e = numbered(1);
    e.level = Level::PANIC;
    e.file = "src/x.cpp";
    e.line = 70000;
    e.fields = {{"b", "2"}, {"a", "1"}};
    e.backtrace = "frame 0";
    const auto bytes = telemetry::encode_spool({e, numbered(2)});
    const auto back = telemetry::decode_spool(bytes);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 2U);
    EXPECT_EQ((*back)[0], e);
    EXPECT_EQ((*back)[1], numbered(2));
    // Keys in field order: file comes before line, line (uint 32) before fields.
    EXPECT_LT(bytes.find("file"), bytes.find("line"));
    EXPECT_LT(bytes.find("line"), bytes.find("fields"));
    EXPECT_NE(bytes.find("\xCE\x00\x01\x11\x70", 0, 5), std::string::npos);
}

TEST(SpoolCodec, ReadsArrayEventsOffsetsLevelIndicesAndSkipsUnknownKeys) {
    quelt_core::codec::MsgpackWriter w;
    w.begin_seq(2);
    // An event as an array of its fields; nil for absent ones.
    w.begin_seq(8);
    w.write_str("2024-03-05T09:08:09+02:00");
    w.write_uint(2, 8);
    w.write_str("panic");
    w.write_str("boom");
    w.write_str("main.cpp");
    w.write_uint(12, 8);
    w.write_none();
    w.write_none();
    // A map with a key the record does not know.
    w.begin_map(5);
    w.write_str("extra");
    w.begin_seq(1);
    w.write_uint(1, 8);
    w.write_str("level");
    w.write_str("WARN");
    w.write_str("message");
    w.write_str("m");
    w.write_str("target");
    w.write_str("t");
    w.write_str("ts");
    w.write_str("2024-03-05T07:08:09.001Z");
    const auto back = telemetry::decode_spool(bytes_of(w));
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 2U);
    const auto& first = (*back)[0];
    EXPECT_EQ(first.ts, base);
    EXPECT_EQ(first.level, Level::PANIC);
    EXPECT_EQ(first.file, "main.cpp");
    EXPECT_EQ(first.line, 12U);
    EXPECT_EQ(first.backtrace, std::nullopt);
    const auto& second = (*back)[1];
    EXPECT_EQ(second.level, Level::WARN);
    EXPECT_EQ(second.target, "t");
    EXPECT_EQ(second.ts, base + milliseconds{1});
}

struct BadSpoolCase {
    std::string_view name;
    std::string bytes;
};

std::string one_event_without(std::string_view skipped) {
    quelt_core::codec::MsgpackWriter w;
    w.begin_seq(1);
    w.begin_map(3);
    for (std::string_view key : {"ts", "level", "target", "message"}) {
        if (key == skipped) continue;
        w.write_str(key);
        w.write_str(key == "ts" ? "2024-03-05T07:08:09Z" : key == "level" ? "ERROR" : "v");
    }
    return bytes_of(w);
}

std::string one_event_with(std::string_view key, std::string_view value) {
    auto e = numbered(0);
    auto bytes = telemetry::encode_spool({e});
    const std::string original = key == "ts" ? telemetry::format_event_time(e.ts) : "ERROR";
    // Same length keeps the string header valid.
    bytes.replace(bytes.find(original), original.size(), value);
    return bytes;
}

std::vector<BadSpoolCase> bad_spool_cases() {
    const auto good = telemetry::encode_spool(numbered_range(0, 3));
    return {
        {"top_value_not_array", std::string("\x81\xA1" "a" "\xA1" "b")},
        {"missing_ts", one_event_without("ts")},
        {"missing_level", one_event_without("level")},
        {"missing_target", one_event_without("target")},
        {"missing_message", one_event_without("message")},
        {"unknown_level_name", one_event_with("level", "FATAL")},
        {"ts_not_rfc3339", one_event_with("ts", "2024-03-05 07:08:09Z")},
        {"ts_before_the_time_point_range", one_event_with("ts", "0001-01-01T00:00:00Z")},
        {"ts_after_the_time_point_range", one_event_with("ts", "9999-12-31T23:59:59Z")},
        {"truncated", good.substr(0, good.size() - 1)},
        {"trailing_bytes", good + "\xC0"},
        {"garbage", "this is not a spool file at all"},
        {"empty_file", ""},
        {"huge_count_announced", std::string("\xDD\xFF\xFF\xFF\xFF", 5)},
    };
}

class DecodeBadSpool : public ::testing::TestWithParam<BadSpoolCase> {};

TEST_P(DecodeBadSpool, IsAnError) {
    const auto got = telemetry::decode_spool(GetParam().bytes);
    EXPECT_FALSE(got.has_value());
}

INSTANTIATE_TEST_SUITE_P(Telemetry, DecodeBadSpool, ::testing::ValuesIn(bad_spool_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpoolFile, SaveCreatesFoldersWritesAtomicallyAndEmptyListDeletes) {
    TempFolder folder;
    const auto spool = folder.path() / "data" / "telemetry_pending.msgpack";
    const auto events = numbered_range(0, 3);
    ASSERT_TRUE(telemetry::save_pending_events(spool, events));
    EXPECT_EQ(telemetry::load_pending_events(spool), events);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "telemetry_pending.tmp"));

    ASSERT_TRUE(telemetry::save_pending_events(spool, {}));
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_TRUE(telemetry::load_pending_events(spool).empty());
}

TEST(SpoolFile, DeletingTheSpoolReportsAFailure) {
    TempFolder folder;
    const auto missing = folder.path() / "telemetry_pending.msgpack";
    EXPECT_TRUE(telemetry::save_pending_events(missing, {}));
    // A folder with content where the file should be cannot be removed.
    const auto blocked = folder.path() / "blocked.msgpack";
    write_bytes(blocked / "inside", "x");
    const auto saved = telemetry::save_pending_events(blocked, {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), std::errc::directory_not_empty);
}

// What a leftover "<stem>.tmp" may be; the save must neither keep its mode
// nor write through it.
enum class Leftover { world_readable_file, link_to_elsewhere };

class SpoolLeftoverTemporary : public ::testing::TestWithParam<Leftover> {};

TEST_P(SpoolLeftoverTemporary, IsReplacedByAPrivateFile) {
    namespace fs = std::filesystem;
    TempFolder folder;
    const auto spool = folder.path() / "telemetry_pending.msgpack";
    const auto tmp = folder.path() / "telemetry_pending.tmp";
    const auto elsewhere = folder.path() / "elsewhere";
    write_bytes(elsewhere, "untouched");
    if (GetParam() == Leftover::world_readable_file) {
        write_bytes(tmp, "old");
        fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    } else {
        fs::create_symlink(elsewhere, tmp);
    }

    ASSERT_TRUE(telemetry::save_pending_events(spool, numbered_range(0, 2)));

    EXPECT_FALSE(fs::is_symlink(spool));
    EXPECT_EQ(fs::status(spool).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(telemetry::load_pending_events(spool), numbered_range(0, 2));
    EXPECT_EQ(read_bytes(elsewhere), "untouched");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
}

INSTANTIATE_TEST_SUITE_P(Telemetry, SpoolLeftoverTemporary,
                         ::testing::Values(Leftover::world_readable_file, Leftover::link_to_elsewhere),
                         [](const auto& info) {
                             return std::string(info.param == Leftover::world_readable_file ? "world_readable_file"
                                                                                            : "link_to_elsewhere");
                         });

TEST(SpoolFile, UnreadableSpoolLoadsEmptyAndStaysUntouched) {
    TempFolder folder;
    const auto spool = folder.path() / "telemetry_pending.msgpack";
    write_bytes(spool, "\x93garbage");
    EXPECT_TRUE(telemetry::load_pending_events(spool).empty());
    EXPECT_EQ(read_bytes(spool), "\x93garbage");
    EXPECT_TRUE(telemetry::load_pending_events(folder.path() / "missing.msgpack").empty());
}

TEST(MergePending, KeepsTheNewest2000) {
    auto pending = numbered_range(0, 1500);
    telemetry::merge_pending(pending, numbered_range(1500, 1000));
    ASSERT_EQ(pending.size(), telemetry::max_pending_events);
    EXPECT_EQ(pending.front(), numbered(500));
    EXPECT_EQ(pending.back(), numbered(2499));
}

}  // namespace
