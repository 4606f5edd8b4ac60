#!/usr/bin/env bash
# Builds the bus-server access library stand-ins (libDaliBusAccess.so, libDaliBusAccess25.so) and points
# the analyzer at them: writes their folder as "DALIBusAccessDLLPath" to the per-user registry stand-in.
# DALIBUSACCESS_PORTS, DALIBUSACCESS_RATE, DALIBUSACCESS_SEED and DALIBUSACCESS_TIMING in the analyzer's
# environment shape the emulated bus server (ports, exchanges per second, seed, "real" or "fast" wire).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j3 --target DaliBusAccess DaliBusAccess25
folder=$(cd "$build/busaccess" && pwd)
key=${XDG_CONFIG_HOME:-$HOME/.config}/Zelvikon/Registry/HKEY_CURRENT_USER/Software/Corvane
mkdir -p "$key"
printf '{\n    "DALIBusAccessDLLPath": {\n        "type": "string",\n        "value": "%s"\n    }\n}\n' "$folder" \
  > "$key/DALIBusServer.json"
echo "Bus-server access library: $folder (registry value in $key/DALIBusServer.json)"
