#!/usr/bin/env bash
# Runs the capture benchmarks against the lobby simulator on a private 2560x1440 display.
# Usage: bench/capture/run.sh [build dir] [benchmark options...]
set -euo pipefail
build=$(realpath "${1:-build/default}")
shift || true
scene=$(mktemp --suffix=.json)
trap 'rm -f "$scene"' EXIT
echo '{"screen": "lobby", "scale": 100, "slots": [{"character": "DWIGHT FAIRFIELD", "nickname": "Ghostface_Fan"}, {"character": "MEG THOMAS", "nickname": "OnlyNick"}, {"nickname": "x"}, {"character": "JAKE PARK", "nickname": "Someone_Long_Name"}]}' >"$scene"
xvfb-run -a -s '-screen 0 2560x1440x24' bash -c '
  "$1/tools/lobbysim/quelbo-lobby-sim" --scene "$2" >"$2.log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q showing "$2.log" && break; sleep 0.1; done
  "$1/bench/capture/capture_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "${@:3}"
  status=$?
  kill "$sim"; rm -f "$2.log"
  exit $status' bash "$build" "$scene" "$@"
