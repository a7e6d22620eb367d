// src/terminal/storage/core_data.cpp
#include "terminal/storage/core_data.h"

#include "core/storage/data/proxies_file.h"

namespace quelt_terminal::storage {

CoreData load_core_data() {
    CoreData data;
    data.connections = quelt_core::storage::data::load_connections_file().connections;
    data.proxies = quelt_core::storage::data::load_proxies().proxies.proxies;
    return data;
}

}  // namespace quelt_terminal::storage
