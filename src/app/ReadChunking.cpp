#include "app/ReadChunking.h"

#include <cstdint>

namespace tarrabel {

void ReadChunking(AppState& app, int regTypeIndex) {
    if (regTypeIndex != RegTypeInputRegs && regTypeIndex != RegTypeHoldingRegs) {
        return;
    }
    const int length = app.DisplayLen;
    const int start = app.StartReg;

    // Data bytes of the whole view, characters in ASCII; bounded by what the bit rate carries.
    std::int64_t n = 2 * static_cast<std::int64_t>(length);
    if (app.Protocol == ProtocolAscii) {
        n *= 2;
    }
    const std::int64_t limit = static_cast<std::int64_t>(app.BaudRate) * 256 / 9600;
    if (limit < n) {
        n = limit;
    }
    app.ChunkCount = static_cast<int>(app.Protocol == ProtocolAscii ? n / 4 : n / 2);

    if (app.ChunkCount < length) {
        // Advance before sending: a chunked cycle starts with the view's second chunk, and comes
        // back to the start once it has passed the end of the view.
        if (app.ChunkStart < start) {
            app.ChunkStart = start;
        }
        app.ChunkStart += app.ChunkCount;
        if (app.ChunkStart >= 65536) {
            app.ChunkStart = start;
        }
        if (start + length < app.ChunkStart) {
            app.ChunkStart = start;
        }
        if (app.ChunkStart + app.ChunkCount >= 65536) {
            app.ChunkCount = 65536 - app.ChunkStart;
        }
    } else {
        app.ChunkCount = length;
        app.ChunkStart = start;
    }
}

} // namespace tarrabel
