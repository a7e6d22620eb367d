#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/exchanges/types/hooks.h"
#include "core/sound/clips.h"
#include "core/sound/sound.h"
#include "core/sound/sounds_settings.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/core_hooks.h"
#include "terminal/gui/app/notifications.h"
#include "support/sound/recording_player.h"

namespace {

namespace app = quelt_terminal::gui::app;
namespace snd = quelt_core::sound;
namespace types = quelt_core::exchanges::types;

using quelt_test::RecordingPlayer;

// The sounds these tests expect are switched on, so a missing one is the
// code's fault, not the settings'.
class WithSounds : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = snd::sounds_config();
        auto config = saved_;
        config.enabled = true;
        config.order_rejected.enabled = true;
        config.ws_disconnected.enabled = true;
        snd::set_sounds_config(config);
        app::clear_notifications();
    }
    void TearDown() override { snd::set_sounds_config(saved_); }

    std::shared_ptr<RecordingPlayer> player_ = std::make_shared<RecordingPlayer>();

private:
    quelt_core::storage::config::SoundsConfig saved_;
};

// While the guard lives the core's notices reach the log and its sounds the
// player; once it is gone the core's calls go nowhere again.
TEST_F(WithSounds, CoreHooksReachLogAndPlayerOnlyWhileInstalled) {
    {
        const app::CoreHooks hooks(player_);
        types::push_notification_with_title_owned(types::notification_level_warning, "OKX — disconnected",
                                                  "user data stream lost");
        types::play_sound_event(types::sound_event_ws_disconnected);
        types::play_sound_event(snd::sound_event_kind_count);  // no such kind
        types::play_sound_event(255);
    }
    const auto entries = app::notifications();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, app::NotificationCategory::System);
    EXPECT_EQ(entries[0].level, app::NotificationLevel::Warning);
    EXPECT_EQ(entries[0].title, "OKX — disconnected");
    ASSERT_EQ(player_->played().size(), 1u);
    EXPECT_EQ(player_->played()[0], snd::event_clip(snd::SoundEventKind::WsDisconnected));

    types::push_notification_with_title_owned(types::notification_level_info, "after", "");
    types::play_sound_event(types::sound_event_ws_disconnected);
    snd::play_sound_event(snd::SoundEventKind::OrderRejected);
    EXPECT_EQ(app::notifications().size(), 1u);
    EXPECT_EQ(player_->played().size(), 1u);
}

// An Error toast sounds the rejection and is filed; other levels only show;
// a close takes the named toast away and ignores one already gone.
TEST_F(WithSounds, ToastMessagesShowSoundAndClose) {
    const app::CoreHooks hooks(player_);
    app::App state;
    (void)app::app_update(state, app::message::Toast{app::ShowToast{"Saved", "theme", app::ToastLevel::Success}});
    EXPECT_TRUE(player_->played().empty());
    (void)app::app_update(state,
                          app::message::Toast{app::ShowToast{"Place Order Error", "rejected", app::ToastLevel::Error}});
    ASSERT_EQ(player_->played().size(), 1u);
    EXPECT_EQ(player_->played()[0], snd::event_clip(snd::SoundEventKind::OrderRejected));
    ASSERT_EQ(app::notifications().size(), 1u);

    ASSERT_EQ(state.toasts.shown().size(), 2u);
    const auto first = state.toasts.shown()[0].id;
    (void)app::app_update(state, app::message::Toast{app::CloseToast{first}});
    (void)app::app_update(state, app::message::Toast{app::CloseToast{first}});
    ASSERT_EQ(state.toasts.shown().size(), 1u);
    EXPECT_EQ(state.toasts.shown()[0].toast.title, "Place Order Error");
    EXPECT_EQ(player_->played().size(), 1u);
}

}  // namespace
