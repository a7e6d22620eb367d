// src/terminal/updater/updater_client.cpp
#include "terminal/updater/updater_client.h"

namespace quelt_terminal::updater {

std::vector<std::string> update_base_urls(const UpdaterSettings& settings) {
    return {settings.regional_host + "/upd", settings.update_host};
}

}  // namespace quelt_terminal::updater
