#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/gui/shell.h"

int main(int argc, char** argv) {
    quelt_terminal::gui::ShellOptions options;
    // A bounded run lets scripts and CI open the window and close it again.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--frames") options.max_frames = std::atoi(argv[i + 1]);
    }
    if (auto result = quelt_terminal::gui::run_shell(options); !result) {
        std::fprintf(stderr, "Application error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
