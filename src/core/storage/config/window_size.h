// src/core/storage/config/window_size.h
#pragma once

// The size of the main window or a torn-off one, as the window state keeps
// it. Its errors call it "Size", the name older state files were written
// under.

#include <array>
#include <string_view>

#include <boost/describe/class.hpp>

namespace quelt_core::storage::config {

struct WindowSize {
    float width = 0;
    float height = 0;

    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
BOOST_DESCRIBE_STRUCT(WindowSize, (), (width, height))

struct WindowSizeRules {
    static constexpr std::string_view name = "Size";
    static constexpr bool null_as_empty = true;
};
WindowSizeRules codec_rules(const WindowSize*);

}  // namespace quelt_core::storage::config
