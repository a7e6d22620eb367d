#include <gtest/gtest.h>

#include "terminal/gui/shell.h"

TEST(Shell, OpensDrawsAndClosesTheMainWindow) {
    quelt_terminal::gui::ShellOptions options;
    options.width = 640;
    options.height = 400;
    options.max_frames = 3;
    const auto result = quelt_terminal::gui::run_shell(options);
    EXPECT_TRUE(result.has_value()) << result.error();
}
