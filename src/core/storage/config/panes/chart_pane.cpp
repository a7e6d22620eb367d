// src/core/storage/config/panes/chart_pane.cpp
#include "core/storage/config/panes/chart_pane.h"
