#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/data_dir.h"
#include "terminal/gui/app/boot.h"
#include "terminal/startup.h"

namespace {

namespace fs = std::filesystem;
namespace app = quelt_terminal::gui::app;

// The real application, booted from what start-up loads out of an empty
// data folder.
class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quelt-boot-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        quelt_platform::set_app_data_dir_override(root_ / "data");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        saved_config_ = config ? std::optional<std::string>(config) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        quelt_platform::set_app_data_dir_override(std::nullopt);
        if (saved_config_) ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static quelt_terminal::StartupState loaded() {
        auto state = quelt_terminal::load_startup_state();
        EXPECT_TRUE(state.has_value());
        auto s = std::move(*state);
        s.config.general.start_maximized = false;
        return s;
    }

    fs::path root_;
    std::optional<std::string> saved_config_;
};

TEST_F(Boot, BoundedRunOpensDrawsAndClosesCleanly) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto result = app::boot_application({.vsync = false}, loaded(), {.max_frames = 3});
        ASSERT_TRUE(result.has_value()) << result.error();
    }
}

// SIGTERM reaches the application as the main window's close request, so
// the plain run ends through its normal exit path.
TEST_F(Boot, SigtermEndsPlainRun) {
    std::thread signaller([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Once SDL's events run its handler turns the signal into SDL_QUIT,
        // which waits in the queue if the window is not open yet.
        while (SDL_WasInit(SDL_INIT_EVENTS) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::raise(SIGTERM);
    });
    const auto result = app::boot_application({.vsync = false}, loaded(), {});
    signaller.join();
    ASSERT_TRUE(result.has_value()) << result.error();
}

TEST_F(Boot, GraphicsFailureIsReturned) {
    const auto result =
        app::boot_application({.font_path = "/nonexistent/font.ttf", .vsync = false}, loaded(), {.max_frames = 1});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "font /nonexistent/font.ttf: cannot be read");
}

}  // namespace
