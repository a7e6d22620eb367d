#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/exchanges/types/hooks.h"
#include "core/sound/clips.h"
#include "core/sound/sound.h"
#include "core/sound/sounds_settings.h"
#include "core/util/log.h"
#include "support/sound/recording_player.h"

namespace {

namespace snd = quelt_core::sound;
using quelt_core::exchanges::types::OrderType;
using quelt_core::storage::config::SoundEvent;
using quelt_core::storage::config::SoundsConfig;
using snd::SoundEventKind;
using K = SoundEventKind;

using quelt_test::RecordingPlayer;

struct KindRow {
    SoundEventKind kind;
    std::string_view file_name;
    SoundEvent SoundsConfig::*setting;
};

// Each kind, its override file and its switch.
constexpr KindRow kind_rows[] = {
    {K::OrderFilled, "OrderFilled", &SoundsConfig::order_filled},
    {K::OrderPlaced, "OrderPlaced", &SoundsConfig::order_placed},
    {K::OrderCanceled, "OrderCanceled", &SoundsConfig::order_canceled},
    {K::PriceLevelAlert, "PriceLevelAlert", &SoundsConfig::price_level_alert},
    {K::SignalLevel, "SignalLevel", &SoundsConfig::signal_level},
    {K::LargeTradeAlert, "LargeTradeAlert", &SoundsConfig::large_trade_alert},
    {K::SpreadJumpAlert, "SpreadJumpAlert", &SoundsConfig::spread_jump_alert},
    {K::OrderPlacedLimit, "OrderPlacedLimit", &SoundsConfig::order_placed_limit},
    {K::OrderPlacedMarket, "OrderPlacedMarket", &SoundsConfig::order_placed_market},
    {K::OrderPlacedStop, "OrderPlacedStop", &SoundsConfig::order_placed_stop_market},
    {K::OrderPlacedPending, "OrderPlacedPending", &SoundsConfig::order_placed_stop_limit},
    {K::OrderPlacedTrailing, "OrderPlacedTrailing", &SoundsConfig::order_placed_trailing},
    {K::ConditionalFilled, "ConditionalFilled", &SoundsConfig::conditional_filled},
    {K::LargeBookVolume, "LargeBookVolume", &SoundsConfig::large_book_volume_alert},
    {K::OrderRejected, "OrderRejected", &SoundsConfig::order_rejected},
    {K::CancelFailed, "CancelFailed", &SoundsConfig::cancel_failed},
    {K::WsDisconnected, "WsDisconnected", &SoundsConfig::ws_disconnected},
    {K::WsReconnected, "WsReconnected", &SoundsConfig::ws_reconnected},
    {K::AuthFailed, "AuthFailed", &SoundsConfig::auth_failed},
    {K::Alarm, "Alarm", &SoundsConfig::alarm},
    {K::LargeVolume1, "LargeBookVolume", &SoundsConfig::large_volume_1_alert},
    {K::LargeVolume2, "LargeBookVolume", &SoundsConfig::large_volume_2_alert},
};

SoundsConfig everything(bool on) {
    SoundsConfig c;
    for (const auto& row : kind_rows) (c.*row.setting).enabled = on;
    return c;
}

// Installs a recorder and settings for one test and puts the process's
// own back afterwards.
class SoundRequests : public ::testing::Test {
protected:
    void SetUp() override {
        saved_settings_ = snd::sounds_config();
        saved_player_ = snd::set_clip_player(player_);
    }
    void TearDown() override {
        snd::set_clip_player(saved_player_);
        snd::set_sounds_config(saved_settings_);
    }

    std::shared_ptr<RecordingPlayer> player_ = std::make_shared<RecordingPlayer>();

private:
    SoundsConfig saved_settings_;
    std::shared_ptr<snd::ClipPlayer> saved_player_;
};

TEST(SoundEventKinds, TableOrderFileNamesAndSwitches) {
    ASSERT_EQ(std::size(kind_rows), snd::sound_event_kind_count);
    for (std::size_t i = 0; i < std::size(kind_rows); ++i) {
        const auto& row = kind_rows[i];
        EXPECT_EQ(static_cast<std::size_t>(row.kind), i);
        EXPECT_EQ(snd::sound_file_name(row.kind), row.file_name);
        const SoundsConfig c;
        EXPECT_EQ(&snd::sound_event_setting(c, row.kind), &(c.*row.setting)) << row.file_name;
    }
    // The streams name these two by number.
    EXPECT_EQ(static_cast<std::uint8_t>(K::WsDisconnected), quelt_core::exchanges::types::sound_event_ws_disconnected);
    EXPECT_EQ(static_cast<std::uint8_t>(K::WsReconnected), quelt_core::exchanges::types::sound_event_ws_reconnected);
}

TEST_F(SoundRequests, EachKindPlaysItsOwnClipOnlyWhenItsSwitchIsOn) {
    for (const auto& row : kind_rows) {
        auto c = everything(false);
        (c.*row.setting).enabled = true;
        snd::set_sounds_config(c);
        for (const auto& other : kind_rows) snd::play_sound_event(other.kind);
    }
    const auto played = player_->played();
    ASSERT_EQ(played.size(), std::size(kind_rows));
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], snd::event_clip(kind_rows[i].kind)) << i;
}

TEST_F(SoundRequests, MasterSwitchSilencesEveryKindButPreview) {
    auto c = everything(true);
    c.enabled = false;
    snd::set_sounds_config(c);
    for (const auto& row : kind_rows) snd::play_sound_event(row.kind);
    for (const auto type : {OrderType::Limit, OrderType::Market, OrderType::TrailingStop})
        snd::play_order_event_sound(type);
    EXPECT_TRUE(player_->played().empty());
    snd::preview_sound(K::Alarm);
    ASSERT_EQ(player_->played().size(), 1u);
    EXPECT_EQ(player_->played()[0], snd::event_clip(K::Alarm));
}

struct OrderSoundCase {
    std::string_view name;
    OrderType type;
    bool typed_on, placed_on;
    std::optional<SoundEventKind> plays;
};

constexpr OrderSoundCase order_sound_cases[] = {
    {"limit_typed", OrderType::Limit, true, true, K::OrderPlacedLimit},
    {"market_typed", OrderType::Market, true, false, K::OrderPlacedMarket},
    {"stop_market_typed", OrderType::StopMarket, true, true, K::OrderPlacedStop},
    {"stop_limit_typed", OrderType::StopLimit, true, true, K::OrderPlacedPending},
    {"trailing_typed", OrderType::TrailingStop, true, true, K::OrderPlacedTrailing},
    {"market_falls_back_to_placed", OrderType::Market, false, true, K::OrderPlaced},
    {"market_both_off", OrderType::Market, false, false, std::nullopt},
};

class OrderPlacedSound : public SoundRequests, public ::testing::WithParamInterface<OrderSoundCase> {};

TEST_P(OrderPlacedSound, ChoosesTypedThenGeneral) {
    const auto& c = GetParam();
    auto settings = everything(true);
    for (const auto& row : kind_rows)
        if (row.kind == snd::order_placed_sound_kind(c.type)) (settings.*row.setting).enabled = c.typed_on;
    settings.order_placed.enabled = c.placed_on;
    snd::set_sounds_config(settings);
    snd::play_order_event_sound(c.type);
    const auto played = player_->played();
    if (!c.plays) {
        EXPECT_TRUE(played.empty());
        return;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], snd::event_clip(*c.plays));
    if (c.plays != K::OrderPlaced) {
        EXPECT_EQ(snd::order_placed_sound_kind(c.type), *c.plays);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderPlacedSound, ::testing::ValuesIn(order_sound_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuiltInClips, FourteenSoundsSharedAsTheKindsShareThem) {
    std::set<const void*> distinct;
    for (const auto& row : kind_rows) {
        const auto clip = snd::built_in_clip(row.kind);
        ASSERT_TRUE(clip && clip->size() > 44);
        EXPECT_EQ(std::string(clip->begin(), clip->begin() + 4), "RIFF");
        distinct.insert(clip.get());
    }
    EXPECT_EQ(distinct.size(), 14u);
    const auto same = [](K a, K b) { return snd::built_in_clip(a) == snd::built_in_clip(b); };
    EXPECT_TRUE(same(K::PriceLevelAlert, K::SignalLevel));
    EXPECT_TRUE(same(K::OrderPlacedLimit, K::OrderPlacedTrailing));
    EXPECT_TRUE(same(K::OrderPlacedMarket, K::OrderPlacedPending));
    EXPECT_TRUE(same(K::OrderRejected, K::AuthFailed));
    EXPECT_TRUE(same(K::LargeBookVolume, K::LargeVolume2));
    EXPECT_FALSE(same(K::OrderPlacedLimit, K::ConditionalFilled));
    EXPECT_FALSE(same(K::OrderCanceled, K::WsDisconnected));
}

// Sound folders in a temporary place, first to last.
class CustomSounds : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("quelt-sounds-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        for (const char* name : {"data", "beside_program", "current"}) {
            folders_.push_back(root_ / name);
            std::filesystem::create_directories(folders_.back());
        }
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Writes a file whose content says where it came from.
    std::string put(std::size_t folder, const std::string& name) {
        const std::string content = std::to_string(folder) + "/" + name;
        std::ofstream(folders_[folder] / name, std::ios::binary) << content;
        return content;
    }
    static std::string text(const snd::Clip& clip) { return std::string(clip->begin(), clip->end()); }
    snd::ClipTable table() const { return snd::ClipTable::build(folders_); }

    std::filesystem::path root_;
    std::vector<std::filesystem::path> folders_;
};

TEST_F(CustomSounds, SignalLevelFileOverridesOnlySignalLevel) {
    const auto mine = put(0, "SignalLevel.wav");
    const auto t = table();
    EXPECT_EQ(text(t.clip(K::SignalLevel)), mine);
    EXPECT_EQ(t.clip(K::PriceLevelAlert), snd::built_in_clip(K::PriceLevelAlert));
}

TEST_F(CustomSounds, PriceLevelFileServesSignalLevelTooUnlessItHasItsOwnAnywhere) {
    const auto price = put(0, "PriceLevelAlert.mp3");
    auto t = table();
    EXPECT_EQ(text(t.clip(K::PriceLevelAlert)), price);
    EXPECT_EQ(text(t.clip(K::SignalLevel)), price);
    const auto signal = put(2, "SignalLevel.ogg");
    t = table();
    EXPECT_EQ(text(t.clip(K::SignalLevel)), signal);
    EXPECT_EQ(text(t.clip(K::PriceLevelAlert)), price);
}

TEST_F(CustomSounds, EarlierFolderWinsThenMp3WavOgg) {
    put(1, "OrderFilled.ogg");
    const auto data = put(0, "OrderFilled.mp3");
    EXPECT_EQ(text(table().clip(K::OrderFilled)), data);

    put(1, "Alarm.ogg");
    const auto wav = put(1, "Alarm.wav");
    EXPECT_EQ(text(table().clip(K::Alarm)), wav);
    const auto mp3 = put(1, "Alarm.mp3");
    EXPECT_EQ(text(table().clip(K::Alarm)), mp3);
}

TEST_F(CustomSounds, UnreadableCandidateIsPassedOver) {
    std::filesystem::create_directories(folders_[0] / "OrderCanceled.mp3");
    const auto wav = put(0, "OrderCanceled.wav");
    EXPECT_EQ(text(snd::load_event_sound(folders_, K::OrderCanceled)), wav);
    EXPECT_FALSE(snd::load_custom_sound(folders_[1], "OrderCanceled").has_value());
}

TEST_F(CustomSounds, OneLargeVolumeFileServesThreeKindsReadOnce) {
    const auto mine = put(2, "LargeBookVolume.wav");
    quelt_core::util::log::ScopedCapture capture("quelt_core::sound=debug");
    const auto t = table();
    EXPECT_EQ(text(t.clip(K::LargeBookVolume)), mine);
    EXPECT_EQ(t.clip(K::LargeVolume1), t.clip(K::LargeBookVolume));
    EXPECT_EQ(t.clip(K::LargeVolume2), t.clip(K::LargeBookVolume));
    std::size_t loads = 0;
    for (const auto& e : capture.events()) {
        if (e.message != "Custom sound override loaded") continue;
        ++loads;
        ASSERT_NE(e.field("path"), nullptr);
        EXPECT_TRUE(e.field("path")->ends_with("current/LargeBookVolume.wav")) << *e.field("path");
    }
    EXPECT_EQ(loads, 1u);
}

TEST_F(CustomSounds, FileAddedAfterTheTableIsBuiltWaitsForTheNextBuild) {
    const auto t = table();
    put(0, "OrderPlaced.mp3");
    EXPECT_EQ(t.clip(K::OrderPlaced), snd::built_in_clip(K::OrderPlaced));
}

TEST_F(CustomSounds, DataFolderSoundsComesFirstWhenItExists) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    const auto without = snd::sound_folders();
    const auto sounds = root_ / "Quelt Terminal" / "sounds";
    std::filesystem::create_directories(sounds);
    const auto with = snd::sound_folders();
    if (saved)
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(without.empty() || without.front() != sounds);
    ASSERT_FALSE(with.empty());
    EXPECT_EQ(with.front(), sounds);
    EXPECT_EQ(with.size(), without.size() + 1);
}

}  // namespace
