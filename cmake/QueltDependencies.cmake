# Every dependency is a Debian 12 package (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json url system)
find_package(OpenSSL 3 REQUIRED)
find_package(yaml-cpp 0.7 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog 1.10 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(date REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SDL2_mixer REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)

# Boost headers are treated as system headers so their warnings stay out of ours.
if(NOT TARGET quelt::boost)
  add_library(quelt::boost INTERFACE IMPORTED)
  set_target_properties(quelt::boost PROPERTIES
    INTERFACE_LINK_LIBRARIES "Boost::headers;Boost::json;Boost::url;Boost::system"
    INTERFACE_COMPILE_DEFINITIONS "BOOST_ASIO_NO_DEPRECATED;BOOST_ASIO_HAS_STD_INVOKE_RESULT")
endif()

# libimgui.a already holds the SDL2 and OpenGL3 backends and the FreeType
# builder; the linker runs with --as-needed, so its own dependencies are
# listed after it.
find_library(IMGUI_STATIC_LIB NAMES libimgui.a REQUIRED)
if(NOT TARGET imgui::imgui)
  add_library(imgui::imgui STATIC IMPORTED)
  set_target_properties(imgui::imgui PROPERTIES
    IMPORTED_LOCATION "${IMGUI_STATIC_LIB}"
    INTERFACE_INCLUDE_DIRECTORIES "/usr/include/imgui;/usr/include/imgui/backends"
    INTERFACE_LINK_LIBRARIES "PkgConfig::STB;Freetype::Freetype;SDL2::SDL2;OpenGL::GL;${CMAKE_DL_LIBS}")
endif()

if(QUELT_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUELT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
