// src/core/storage/config/panes/density_bundle.cpp
#include "core/storage/config/panes/density_bundle.h"

#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/storage/config/column_widths.h"

namespace quelt_core::storage::config {

std::vector<DensityColumnId> all_density_columns() {
    std::vector<DensityColumnId> out;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<DensityColumnId>>(
        [&](auto e) { out.push_back(e.value); });
    return out;
}

DensityColumnWidthsState DensityColumnWidthsState::sanitized() const { return usable_widths(*this); }

}  // namespace quelt_core::storage::config
