#pragma once

#include "app/AppState.h"

namespace tarrabel {

// Splits a long register view into requests that fit the bit rate: sets ChunkStart and
// ChunkCount for the next register read from StartReg, DisplayLen, BaudRate and Protocol.
// Coils and input status (`regTypeIndex` 0 and 1) are never split and leave both untouched.
void ReadChunking(AppState& app, int regTypeIndex);

} // namespace tarrabel
