// src/terminal/gui/app/update/finres/checkpoint.cpp
#include "terminal/gui/app/update/finres/checkpoint.h"

namespace quelt_terminal::gui::app::update::finres {

std::optional<FinResCheckpoint> load_finres_checkpoint() {
    auto loaded = quelt_core::storage::read_record<FinResCheckpoint>(finres_checkpoint_path);
    if (!loaded || loaded->version != finres_checkpoint_version) return std::nullopt;
    return std::move(*loaded);
}

quelt_core::storage::StorageResult<void> save_finres_checkpoint(const FinResCheckpoint& checkpoint) {
    // The account keys name the connections' API keys: the file is the
    // user's alone, like the connections file.
    return quelt_core::storage::save_record(finres_checkpoint_path, checkpoint,
                                            quelt_core::storage::WriteOptions{.owner_only = true});
}

}  // namespace quelt_terminal::gui::app::update::finres
