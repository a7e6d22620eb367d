// tests/support/storage/temp_data_folder.h
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_dir.h"

namespace quelt_test {

// A data folder of its own for the life of the object, with the credentials
// key outside it; the environment is put back after.
class TempDataFolder {
public:
    TempDataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelt-app-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_config_ = config;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        quelt_platform::set_app_data_dir_override(data());
    }
    ~TempDataFolder() {
        quelt_platform::set_app_data_dir_override(std::nullopt);
        if (saved_config_) ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    [[nodiscard]] std::filesystem::path data() const { return root_ / "data"; }

    void write(std::string_view stored, std::string_view text) const {
        const auto path = data() / stored;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    [[nodiscard]] std::string read(std::string_view stored) const {
        std::ifstream in(data() / stored, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path root_;
    std::optional<std::string> saved_config_;
};

}  // namespace quelt_test
