// src/core/codec/utf8.h
#pragma once

#include "core/util/utf8.h"

namespace quelt_core::codec {

// The codecs check and repair text with the same strict rules as the rest of
// the core; these names keep their callers unchanged.
using util::is_valid_utf8;
using util::lossy_utf8;

}  // namespace quelt_core::codec
