#!/usr/bin/env bash
# Runs the capture benchmarks against the lobby simulator on a private 2560x1440 display:
# first with the lobby at scale 100 on screen, then the watcher's ticks on an empty screen.
# Usage: bench/capture/run.sh [build dir] [benchmark options...]
set -euo pipefail
build=$(realpath "${1:-build/default}")
shift || true
scenes=$(mktemp -d)
trap 'rm -rf "$scenes"' EXIT
echo '{"screen": "lobby", "scale": 100, "slots": [{"character": "DWIGHT FAIRFIELD", "nickname": "Ghostface_Fan"}, {"character": "MEG THOMAS", "nickname": "OnlyNick"}, {"nickname": "x"}, {"character": "JAKE PARK", "nickname": "Someone_Long_Name"}]}' >"$scenes/lobby.json"
echo '{"screen": "empty"}' >"$scenes/empty.json"
run() {  # scene, benchmark filter, further options
  xvfb-run -a -s '-screen 0 2560x1440x24' bash -c '
    "$1/tools/lobbysim/quelbo-lobby-sim" --scene "$2" >"$2.log" 2>&1 &
    sim=$!
    for _ in $(seq 100); do grep -q showing "$2.log" && break; sleep 0.1; done
    "$1/bench/capture/capture_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_filter="$3" "${@:4}"
    status=$?
    kill "$sim"
    exit $status' bash "$build" "$1" "$2" "${@:3}"
}
run "$scenes/lobby.json" '-BM_WatcherTick' "$@"
run "$scenes/empty.json" 'BM_WatcherTick' "$@"
