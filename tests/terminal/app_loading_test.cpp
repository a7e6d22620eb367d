#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/exchanges/instruments.h"
#include "core/exchanges/registry.h"
#include "core/util/message_queue.h"
#include "core/util/runtime.h"
#include "core/util/task.h"
#include "terminal/gui/app/app.h"
#include "terminal/startup.h"
#include "support/storage/temp_data_folder.h"

namespace {

namespace app = quelt_terminal::gui::app;
namespace types = quelt_core::exchanges::types;

// A venue with a single loadable market and no adapter in this build, so its
// load fails without touching the network.
struct Venue {
    types::ExchangeName name;
    types::MarketType market;
};

std::optional<Venue> venue_without_adapter() {
    constexpr std::array candidates{Venue{types::ExchangeName::Bitunix, types::MarketType::Futures},
                                    Venue{types::ExchangeName::Blofin, types::MarketType::Futures},
                                    Venue{types::ExchangeName::EdgeX, types::MarketType::Futures},
                                    Venue{types::ExchangeName::Alor, types::MarketType::Moex}};
    const auto& adapters = quelt_core::exchanges::built_in_adapters();
    for (const auto& venue : candidates)
        if (!adapters[static_cast<std::size_t>(venue.name)]) return venue;
    return std::nullopt;
}

quelt_core::storage::data::Connection connection(const Venue& venue, bool enabled) {
    quelt_core::storage::data::Connection c;
    c.exchange_name = venue.name;
    c.futures = venue.market == types::MarketType::Futures;
    c.moex = venue.market == types::MarketType::Moex;
    c.enabled = enabled;
    return c;
}

struct LoadCase {
    const char* name;
    bool venue_enabled;
    std::optional<bool> connection_enabled;
    bool loads;
};

class ExchangeLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ExchangeLoading, FailedLoadBecomesErrorToastAndRegistersNothing) {
    const auto& param = GetParam();
    const auto venue = venue_without_adapter();
    if (!venue) GTEST_SKIP() << "every candidate venue has an adapter";
    const quelt_test::TempDataFolder folder;
    quelt_core::util::Runtime runtime({.worker_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(runtime.start().has_value());

    // Outlive the App, whose loads may call the waker until it is gone.
    std::mutex mutex;
    std::condition_variable woken;
    bool arrived = false;
    quelt_terminal::StartupState startup;
    startup.data.exchanges.clear();
    startup.data.exchanges[venue->name].enabled = param.venue_enabled;
    if (param.connection_enabled) startup.data.connections.push_back(connection(*venue, *param.connection_enabled));
    auto [state, first] = app::new_app(std::move(startup), runtime);

    state.inbox->set_waker([&] {
        std::lock_guard lock(mutex);
        arrived = true;
        woken.notify_all();
    });
    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_TRUE(app::app_update(state, std::move(first.messages[0])).messages.empty());

    std::vector<app::AppMessage> followups;
    if (param.loads) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(10), [&] { return arrived; }));
    } else {
        EXPECT_TRUE(state.exchange_loads.empty());
    }
    for (auto& message : state.inbox->drain()) {
        ASSERT_TRUE(std::holds_alternative<app::message::ExchangeLoaded>(message));
        EXPECT_EQ(std::get<app::message::ExchangeLoaded>(message).exchange,
                  (types::Exchange{venue->name, venue->market}));
        for (auto& followup : app::app_update(state, std::move(message)).messages)
            followups.push_back(std::move(followup));
    }
    // An announcement whose result an earlier one already took adds nothing.
    EXPECT_TRUE(app::app_update(state, app::message::ExchangeLoaded{}).messages.empty());

    EXPECT_EQ(state.exchanges->size(), 0u);
    if (!param.loads) {
        EXPECT_TRUE(followups.empty());
        return;
    }
    ASSERT_EQ(followups.size(), 1u);
    const auto* toast = std::get_if<app::message::Toast>(&followups[0]);
    ASSERT_NE(toast, nullptr);
    const auto* shown = std::get_if<app::ShowToast>(toast);
    ASSERT_NE(shown, nullptr);
    const std::string venue_text(types::to_string(venue->name));
    EXPECT_EQ(shown->title, venue_text + " " + std::string(types::to_string(venue->market)));
    EXPECT_EQ(shown->body, venue_text + " support is disabled in this build");
    EXPECT_EQ(shown->level, app::ToastLevel::Error);
}

// An enabled venue loads for its public data even without an account; a
// disabled venue never loads, whatever its connections.
const LoadCase load_cases[] = {
    {"EnabledConnection", true, true, true},
    {"DisabledConnection", true, false, true},
    {"NoConnection", true, std::nullopt, true},
    {"VenueDisabled", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(App, ExchangeLoading, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
