#!/usr/bin/env bash
# The receiver on a demo instrument: a simulated thermometer on a
# pseudo-terminal sends a reading a few times a second; Zendrel shows each
# line and logs it. Press ? for the status text and Escape to leave; the log
# file's path is printed at the end, and, once the receiver has stopped, the
# path of a chart of all the demo's logs (ZendrelChart, an HTML page).
#
# Without a terminal (standard input not a tty, as in CI) the instrument sends
# a fixed number of readings and then byte 4, and the receiver ends with 51.
#
#   bash tools/demo.sh --live   also serves the live chart while the receiver
#                               runs (ZendrelChart --live): open the URL it
#                               prints in a browser and watch the curve grow.
#
# Environment:
#   ZENDREL_BUILD_DIR  build tree to build and use (default: build)
#   ZENDREL_BIN        folder holding Zendrel, instrument_sim and ZendrelChart: use these
#                      programs as they are, build nothing
#   ZENDREL_DEMO_DIR   folder for the demo INI file and logs (default: demo)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

live=0
case ${1:-} in
  --live) live=1 ;;
  "") ;;
  *) echo "usage: bash tools/demo.sh [--live]" >&2; exit 2 ;;
esac

source "$root/tools/lib/build.sh"
zendrel_bin_dir Zendrel instrument_sim ZendrelChart

demo=${ZENDREL_DEMO_DIR:-$root/demo}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)

if [[ -t 0 ]]; then
  interactive=1
  sim_args=(--rate 3 --wait-open)
else
  interactive=0
  sim_args=(--rate 20 --count 10 --eot --wait-open)
fi

sim_out=$(mktemp)
live_out=$(mktemp)
live_pid=
"$bin/instrument_sim" "${sim_args[@]}" >"$sim_out" &
sim_pid=$!
cleanup() {
  if [[ -n $live_pid ]]; then
    kill -TERM "$live_pid" 2>/dev/null || true
    wait "$live_pid" 2>/dev/null || true
  fi
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$sim_out" "$live_out"
}
trap cleanup EXIT

device=
for _ in $(seq 100); do
  device=$(head -n 1 "$sim_out")
  [[ -n $device ]] && break
  sleep 0.05
done
if [[ -z $device ]]; then
  echo "demo: the instrument simulator did not start" >&2
  exit 1
fi

ini=$demo/demo.ini
cat >"$ini" <<EOF
; Demo: a thermometer on a pseudo-terminal. A pseudo-terminal has no modem
; lines, hence CS0, DS0 and CD0.
PORTSTR=$device:9600,N,8,1,CS0,DS0,CD0
APNDTIME=TRUE
STDOUT=TRUE
; A new numbered log file every second change of the hour.
FILESTR=$demo/log0000.txt
SWITCHHRS=1
EOF

if [[ $live -eq 1 ]]; then
  # Started before the receiver: it waits for the log, then follows it.
  "$bin/ZendrelChart" --live "$ini" </dev/null >"$live_out" 2>&1 &
  live_pid=$!
  url=
  for _ in $(seq 200); do
    url=$(sed -n 's/^Live chart: \(http[^[:space:]]*\).*/\1/p' "$live_out")
    [[ -n $url ]] && break
    kill -0 "$live_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $url ]]; then
    cat "$live_out" >&2
    echo "demo: the live chart did not start" >&2
    exit 1
  fi
  echo "Live chart: $url (open it in a browser; it stops with the receiver)"
fi

if [[ $interactive -eq 1 ]]; then
  echo "Demo instrument on $device. Press ? for the status, Escape to leave."
fi
set +e
"$bin/Zendrel" "$ini"
status=$?
set -e

log=$(ls -t "$demo"/log[0-9][0-9][0-9][0-9].txt 2>/dev/null | head -n 1 || true)
echo "Receiver exit code: $status"
[[ -n $log ]] && echo "Log file: $log"
# The chart of every run the demo folder holds, written beside demo.ini: the
# temperature (the line's second number) first, on the left axis; the
# sequence counter after it, on the right.
if [[ -n $log ]]; then
  if "$bin/ZendrelChart" --field 2,1 -o "$demo/demo.html" "$ini" >/dev/null; then
    echo "Chart: $demo/demo.html"
  else
    echo "demo: no chart was written" >&2
  fi
fi
case $status in
  50 | 51) exit 0 ;;
  *) exit "$status" ;;
esac
