#!/usr/bin/env bash
# Installs the dependencies, builds, starts trevo-radiosim on the demo site and
# the program with a demo home folder of its own (the real documents folder is
# never touched) and TREVOHID_SIM pointing at the simulated radio interface.
# DEMO_HIDRAW=1 shows that interface to the program as a hidraw device instead
# (umockdev), reached through TrevoHID's hidraw backend.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
export TREVOPELQUOR_HOME="${TREVOPELQUOR_HOME:-$PWD/build/demo-home}"
mkdir -p "$TREVOPELQUOR_HOME"
sock="$TREVOPELQUOR_HOME/radio.sock"
# The simulator is also the crew's GPS receiver (a pseudo-terminal behind the
# link "$TREVOPELQUOR_HOME/gps") and the position server with the site's map page.
port_file="$TREVOPELQUOR_HOME/http.port"
rm -f "$port_file"
./build/bin/trevo-radiosim --socket "$sock" --site "${DEMO_SITE:-sim/sites/demo.site}" \
  --gps "$TREVOPELQUOR_HOME/gps" --http "${DEMO_HTTP_PORT:-0}" --http-port-file "$port_file" \
  --positions-name demo &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -S "$sock" ] && break
  sleep 0.05
done
for _ in $(seq 100); do
  [ -s "$port_file" ] && break
  sleep 0.05
done
base="http://127.0.0.1:$(cat "$port_file")/"
export TREVOHID_SIM="2047:ffeb:TRDEMO:0154@$sock"
# The demo site's loggers and pipes as the group opened at start.
./build/bin/pelquor-cli demo-home "$TREVOPELQUOR_HOME" --site "${DEMO_SITE:-sim/sites/demo.site}" >/dev/null
# GPS port, position server and map page of the simulator in the settings.
ini="$TREVOPELQUOR_HOME/Trevolant/TrevoPelquor/config/trevo_pelquor.ini"
set_key() { # SECTION KEY VALUE: replaces the key in its section (the file has CR LF lines)
  awk -v s="[$1]" -v k="$2" -v v="$3" '
    { line = $0; sub(/\r$/, "", line) }
    line == s { print; print k "=" v "\r"; in_s = 1; next }
    line ~ /^\[/ { in_s = 0 }
    in_s && index(line, k "=") == 1 { next }
    { print }' "$ini" >"$ini.tmp" && mv "$ini.tmp" "$ini"
}
set_key system com_port "$TREVOPELQUOR_HOME/gps"
set_key user position_server "$base"
set_key user script_prefix "${base}map.html"
echo "GPS receiver: $TREVOPELQUOR_HOME/gps; walk the crew to a logger: curl ${base}crew/4102"
echo "Position server: ${base} (name \"demo\"); map page: ${base}map.html"
if [ "${DEMO_HIDRAW:-0}" = 1 ]; then
  # The simulator's interface as a hidraw device of an emulated kernel: the
  # program reaches it through TrevoHID's hidraw backend, as a real one.
  unset TREVOHID_SIM
  ./build/bin/trevo-hidraw-bridge "$sock" ./build/bin/trevopelquor "$@"
else
  ./build/bin/trevopelquor "$@"
fi
