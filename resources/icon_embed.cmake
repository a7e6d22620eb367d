# Turns the application icon into a C++ source holding its bytes, so the
# program reads no file for it at run time.
# cmake -DINPUT=icon.png -DOUTPUT=app_icon.cpp -P icon_embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's expressions have no counted repeats).
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from resources/icon.png by resources/icon_embed.cmake.
// Declared in terminal/gui/app/boot.h; that header is not included so the
// data compiles on its own.
#include <span>

namespace quelt_terminal::gui::app {
std::span<const unsigned char> app_icon_png();

namespace {
constexpr unsigned char kIconPng[] = {
    ${bytes}
};
}  // namespace

std::span<const unsigned char> app_icon_png() { return kIconPng; }

}  // namespace quelt_terminal::gui::app
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
