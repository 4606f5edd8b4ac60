# Sourced by run.sh and screenshots.sh with the demo's home folder: the analyzer's settings, rules and
# the published server address live there, never in the user's own store, and unless a settings file is
# there already its settings select the first emulated USB interface and connect to it at start. A
# second argument, a version, marks that version's change log as seen. Sets PEBRA_EMULATOR_SOCKET unless
# it is set.
demo_home=$1
demo_seen=
[ -n "${2:-}" ] && demo_seen="LastStartedVersion=$2"

mkdir -p "$demo_home/config/Zelvikon" "$demo_home/data"
export XDG_CONFIG_HOME=$demo_home/config
export XDG_DATA_HOME=$demo_home/data
export PEBRA_EMULATOR_SOCKET=${PEBRA_EMULATOR_SOCKET:-${XDG_RUNTIME_DIR:-/tmp}/tarvex-demo-$(id -u).sock}
demo_settings=$XDG_CONFIG_HOME/Zelvikon/Tarvex.conf
if [ ! -f "$demo_settings" ]; then
  cat > "$demo_settings" <<SETTINGS
[General]
AutoScroll=true
$demo_seen

[ProviderConfiguration]
SelectedProviderName=pebra
AutoConnect=true

[pebra]
Port=PB000001
SETTINGS
fi

# Starts the emulator in the background on the demo's socket ($emulator_pid) and waits for its socket.
# A grown installation at real timing: DALI and DALI-2 gear of device types 0, 6 and 8, push buttons and
# occupancy and light sensors with their events, an eDALI control (the second key opens eDALI), and about
# one frame in twenty of the other senders late, early or with bit timings off their tolerances.
# The emulator reads its commands from this function's standard input (run.sh: the terminal).
start_demo_emulator() {
  rm -f "$PEBRA_EMULATOR_SOCKET"
  # Without job control bash gives a command started with & /dev/null as its input, unless the command
  # itself redirects it: a redirection on the function call does not reach it.
  "$build/emulators/pebra/pebra-emulator" --socket "$PEBRA_EMULATOR_SOCKET" --serials PB000001 \
    --gear 6 --devices 3 --varied --deviations 0.05 --key second --seed 1 "$@" <&0 &
  emulator_pid=$!
  for _ in $(seq 200); do
    [ -S "$PEBRA_EMULATOR_SOCKET" ] && return 0
    sleep 0.05
  done
  echo "The emulator did not open its socket $PEBRA_EMULATOR_SOCKET." >&2
  return 1
}
