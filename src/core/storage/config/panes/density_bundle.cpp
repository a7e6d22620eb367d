// src/core/storage/config/panes/density_bundle.cpp
#include "core/storage/config/panes/density_bundle.h"

#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/storage/config/panes/prints_columns.h"

namespace quelt_core::storage::config {

std::vector<DensityColumnId> all_density_columns() {
    std::vector<DensityColumnId> out;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<DensityColumnId>>(
        [&](auto e) { out.push_back(e.value); });
    return out;
}

DensityColumnWidthsState DensityColumnWidthsState::sanitized() const {
    const DensityColumnWidthsState d{};
    DensityColumnWidthsState out = *this;
    boost::mp11::mp_for_each<boost::describe::describe_members<DensityColumnWidthsState, boost::describe::mod_public>>(
        [&](auto m) { out.*m.pointer = usable_width(out.*m.pointer, d.*m.pointer); });
    return out;
}

}  // namespace quelt_core::storage::config
