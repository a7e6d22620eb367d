// src/terminal/gui/app/update/finres/checkpoint_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "terminal/gui/app/update/finres/checkpoint.h"

QUELT_DEFINE_RECORD_CODEC(quelt_terminal::gui::app::update::finres::FinResCheckpoint, ron)
