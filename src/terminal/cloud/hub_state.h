// src/terminal/cloud/hub_state.h
#pragma once

// What the cloud hub client shares with the interface: the link to the
// user's hub and the documents the hub runs. Both are written by the hub's
// tasks under their own locks; the interface only reads them.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/storage/core_data.h"

namespace quelt_terminal::cloud {

// Where a link without its own server address points.
inline constexpr std::string_view default_cloud_hub_url = "https://cloud.quelt.app";

struct CloudLink {
    std::string server_url;
    std::string token;
    friend bool operator==(const CloudLink&, const CloudLink&) = default;
};

// No token, no link; a token without a server goes to the default hub.
[[nodiscard]] std::optional<CloudLink> cloud_link(const storage::Cloud& cloud);

// The hub's shared state: the link (none without a token) and the hub's own
// bookkeeping, which starts empty.
struct CloudHubState {
    std::mutex mutex;
    std::optional<CloudLink> link;
};

// One document the hub runs; its fields come with the hub's document list.
struct CloudDocument {};

// The cloud-run documents by id.
struct CloudDocuments {
    std::mutex mutex;
    std::map<std::string, CloudDocument> documents;
};

}  // namespace quelt_terminal::cloud
