// tests/telemetry/panic_record_test.cpp
#include "telemetry/panic_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/spool.h"
#include "telemetry/temp_folder.h"

namespace {

using namespace std::chrono;
using telemetry::Level;
using telemetry::TelemetryEvent;
using telemetry_test::read_bytes;
using telemetry_test::TempFolder;
using telemetry_test::write_bytes;

const telemetry::EventTime base = telemetry::EventTime{sys_days{year{2025} / 1 / 2}};

TelemetryEvent logged(int n) {
    TelemetryEvent e;
    e.ts = base + seconds{n};
    e.level = Level::ERROR;
    e.target = "quelt_terminal";
    e.message = "logged " + std::to_string(n);
    return e;
}

TelemetryEvent panic_event() {
    return telemetry::make_panic_event(base + hours{1}, "panicked at src/a.cpp:10:5:\nboom", "src/a.cpp", 10,
                                       "disabled backtrace");
}

TEST(MakePanicEvent, RedactsAndCutsMessageAndBacktrace) {
    const std::string token = "abcdefghij0123456789ABCDEFGHIJ01";
    const auto e = telemetry::make_panic_event(base, "panicked at https://u:pw@h/x:1:1:\n" + token, "h.cpp", 7,
                                               std::string(20001, 'b'));
    EXPECT_EQ(e.level, Level::PANIC);
    EXPECT_EQ(e.target, "panic");
    EXPECT_EQ(e.message, "panicked at https://***@h/x:1:1:\n***");
    EXPECT_EQ(e.file, "h.cpp");
    EXPECT_EQ(e.line, 7U);
    EXPECT_TRUE(e.fields.empty());
    EXPECT_EQ(e.backtrace, std::string(20000, 'b') + "\xE2\x80\xA6");

    const auto long_message = telemetry::make_panic_event(base, std::string(4001, 'm'), "f", 1, "");
    EXPECT_EQ(long_message.message.size(), 4003U);
}

struct RecordPanicFixture : ::testing::Test {
    TempFolder folder;
    std::filesystem::path spool = folder.path() / "data" / "telemetry_pending.msgpack";
    std::atomic<bool> enabled{true};
    telemetry::TelemetryState state;
};

TEST_F(RecordPanicFixture, MergesQueueAndPanicBehindTheSpoolKeepingNewest2000) {
    std::vector<TelemetryEvent> spooled;
    for (int i = 0; i < 1999; ++i) spooled.push_back(logged(i));
    ASSERT_TRUE(telemetry::save_pending_events(spool, spooled));
    state.should_report(logged(5000));

    telemetry::record_panic(state, enabled, spool, panic_event());

    const auto on_disk = telemetry::load_pending_events(spool);
    ASSERT_EQ(on_disk.size(), telemetry::max_pending_events);
    EXPECT_EQ(on_disk.front(), logged(1));
    EXPECT_EQ(on_disk[on_disk.size() - 2], logged(5000));
    EXPECT_EQ(on_disk.back(), panic_event());
    EXPECT_EQ(state.size(), 0U);
}

TEST_F(RecordPanicFixture, SwitchOffQueuesAndWritesNothing) {
    enabled = false;
    telemetry::record_panic(state, enabled, spool, panic_event());
    EXPECT_EQ(state.size(), 0U);
    EXPECT_FALSE(std::filesystem::exists(spool));
}

TEST_F(RecordPanicFixture, GarbageSpoolIsReplacedByThePanic) {
    write_bytes(spool, "not msgpack");
    telemetry::record_panic(state, enabled, spool, panic_event());
    EXPECT_EQ(telemetry::load_pending_events(spool), std::vector<TelemetryEvent>{panic_event()});
}

// Each thread's panic must be on disk when its call returns (the process
// ends right after), whichever thread took it from the queue.
TEST_F(RecordPanicFixture, TwoThreadsPanickingAtOnceLoseNeither) {
    for (int round = 0; round < 50; ++round) {
        std::filesystem::remove(spool);
        std::latch start(2);
        std::array<bool, 2> landed_on_return{};
        std::array<std::thread, 2> threads;
        for (std::size_t i = 0; i < threads.size(); ++i) {
            threads[i] = std::thread([&, i] {
                const auto own = logged(static_cast<int>(i));
                start.arrive_and_wait();
                telemetry::record_panic(state, enabled, spool, own);
                const auto on_disk = telemetry::load_pending_events(spool);
                landed_on_return[i] = std::ranges::find(on_disk, own) != on_disk.end();
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_TRUE(landed_on_return[0] && landed_on_return[1]) << "round " << round;
        ASSERT_EQ(telemetry::load_pending_events(spool).size(), 2U) << "round " << round;
    }
}

TEST(TelemetryRecordPanic, SpoolPathIsSetOnceAndThePanicLandsThere) {
    TempFolder folder;
    const auto first = folder.path() / "one" / "telemetry_pending.msgpack";
    const auto second = folder.path() / "two" / "telemetry_pending.msgpack";
    ASSERT_EQ(telemetry::telemetry_spool_path(), std::nullopt);
    telemetry::telemetry_set_spool_path(first);
    telemetry::telemetry_set_spool_path(second);
    EXPECT_EQ(telemetry::telemetry_spool_path(), first);

    telemetry::telemetry_record_panic("panicked at main.cpp:1:1", "main.cpp", 1, "disabled backtrace");

    const auto on_disk = telemetry::load_pending_events(first);
    ASSERT_EQ(on_disk.size(), 1U);
    EXPECT_EQ(on_disk[0].level, Level::PANIC);
    EXPECT_EQ(on_disk[0].message, "panicked at main.cpp:1:1");
    EXPECT_EQ(on_disk[0].backtrace, "disabled backtrace");
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(telemetry::drain_telemetry_queue().empty());
}

}  // namespace
