// src/terminal/proxy_provision/dedicated_cache_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "terminal/proxy_provision/dedicated_cache.h"

QUELT_DEFINE_RECORD_CODEC(quelt_terminal::proxy_provision::DedicatedCache, ron)
