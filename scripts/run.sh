#!/usr/bin/env bash
# Installs what is missing, builds Tarrabel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target tarrabel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MSG'
Tarrabel is built (build/release/src/tarrabel), but this session has no display to show its
window on. Run it on a desktop, or under a virtual X server:

    xvfb-run -a build/release/src/tarrabel
MSG
    exit 1
fi
exec build/release/src/tarrabel
