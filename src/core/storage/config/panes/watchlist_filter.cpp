// src/core/storage/config/panes/watchlist_filter.cpp
#include "core/storage/config/panes/watchlist_filter.h"
