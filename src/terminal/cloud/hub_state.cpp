// src/terminal/cloud/hub_state.cpp
#include "terminal/cloud/hub_state.h"

namespace quelt_terminal::cloud {

std::optional<CloudLink> cloud_link(const storage::Cloud& cloud) {
    if (!cloud.token) return std::nullopt;
    return CloudLink{cloud.server_url.value_or(std::string(default_cloud_hub_url)), *cloud.token};
}

}  // namespace quelt_terminal::cloud
