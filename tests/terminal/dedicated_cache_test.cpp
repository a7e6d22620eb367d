#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/io.h"
#include "core/util/log.h"
#include "support/storage/temp_data_folder.h"
#include "terminal/proxy_provision/dedicated_cache.h"

namespace {

namespace fs = std::filesystem;
namespace provision = quelt_terminal::proxy_provision;
namespace qlog = quelt_core::util::log;

std::optional<fs::path> backup_of(const fs::path& file) {
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) return entry.path();
    return std::nullopt;
}

// A hand-edited cache with the proxy's password where the scheme's name goes:
// the reader's error quotes that name, and neither the log, nor the
// telemetry that the log feeds, nor the error handed back may carry it.
TEST(DedicatedCache, LoadErrorNeverQuotesTheStoredValues) {
    const quelt_test::TempDataFolder folder;
    const std::string file_text =
        "(proxy: Some((name: \"__dedicated\", scheme: ProbeSecret88, address: \"10.1.2.3:1080\", "
        "username: \"install\", password: \"\")), expires_unix: Some(5))";
    folder.write(provision::dedicated_proxy_cache_path, file_text);

    const auto direct = provision::load_dedicated_proxy_cache();
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().to_string().find("ProbeSecret"), std::string::npos) << direct.error().to_string();
    EXPECT_EQ(direct.error().debug_string().find("ProbeSecret"), std::string::npos);

    qlog::ScopedCapture capture;
    EXPECT_EQ(provision::load_dedicated_proxy_cache_or_default(), provision::DedicatedCache{});
    bool reported = false;
    for (const auto& event : capture.events()) {
        EXPECT_EQ(event.message.find("ProbeSecret"), std::string::npos) << event.message;
        for (const auto& [key, value] : event.fields) EXPECT_EQ(value.find("ProbeSecret"), std::string::npos) << value;
        reported = reported || event.message == "Dedicated proxy cache load error, creating default storage";
    }
    EXPECT_TRUE(reported);

    // Set aside, and the default written in its place is the owner's alone.
    const auto file = folder.data() / provision::dedicated_proxy_cache_path;
    const auto backup = backup_of(file);
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(folder.read(backup->lexically_relative(folder.data()).string()), file_text);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DedicatedCache, OversizedFileIsSetAsideUnread) {
    const quelt_test::TempDataFolder folder;
    constexpr std::uintmax_t huge = 200ULL * 1024 * 1024;
    folder.write(provision::dedicated_proxy_cache_path, "(proxy: Some((name: \"");
    const auto file = folder.data() / provision::dedicated_proxy_cache_path;
    fs::resize_file(file, huge);
    EXPECT_EQ(provision::load_dedicated_proxy_cache_or_default(), provision::DedicatedCache{});
    const auto backup = backup_of(file);
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(fs::file_size(*backup), huge);
    EXPECT_LT(fs::file_size(file), quelt_core::storage::max_stored_file_size);
}

}  // namespace
