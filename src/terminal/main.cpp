#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "terminal/startup.h"

int main(int argc, char** argv) {
    quelt_terminal::ProgramOptions options;
    // A bounded run lets scripts and CI open the window and close it again.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--frames") continue;
        const std::string_view text(argv[i + 1]);
        int frames = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
        // A typo must not turn a bounded run into one that never ends.
        if (error != std::errc() || end != text.data() + text.size() || frames <= 0) {
            std::fprintf(stderr, "--frames needs a positive whole number, got '%s'\n", argv[i + 1]);
            return 2;
        }
        options.max_frames = frames;
    }
    return quelt_terminal::run_program(options);
}
