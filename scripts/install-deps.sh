#!/usr/bin/env bash
# Installs the Debian packages Tarrabel needs to build and test, skipping those already present.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config
    qt6-base-dev qt6-serialport-dev
    # tests: GoogleTest, virtual serial cables, real Modbus peers, libFuzzer
    libgtest-dev socat mbpoll libmodbus-dev clang libclang-rt-14-dev
    python3-pymodbus python3-serial python3-serial-asyncio
    # running the window on a machine without a display
    xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
