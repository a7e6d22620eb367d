// src/platform/signer_paths.h
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the Lighter signer library, loaded at run time, is looked for.
namespace quelt_platform {

// The venue's published signer library for this platform.
#if defined(__aarch64__)
inline constexpr std::string_view signer_library_file_name = "lighter-signer-linux-arm64.so";
#else
inline constexpr std::string_view signer_library_file_name = "lighter-signer-linux-amd64.so";
#endif

// The install folder of the signer library: set once at start (later calls
// change nothing; the first value wins) and read from any thread afterwards.
// Returns whether this call set it.
bool set_signer_install_folder(std::filesystem::path folder);
std::optional<std::filesystem::path> signer_install_folder();

// The first regular file of the signer library's name found in: the install
// folder (when set), "native" beside the executable, "native" under the
// current folder. A folder or a link of that name does not count; a folder
// that cannot be probed is passed over.
std::optional<std::filesystem::path> lighter_signer_dll_candidates();

}  // namespace quelt_platform
