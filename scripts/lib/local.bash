# Shared by scripts/run and scripts/demo (sourced): a local review service, the settings
# file beside a program, and the processes to stop on exit.

# Process ids stopped (SIGTERM, then waited for) when the script exits.
started=()
stop_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_started EXIT
# A signal ends the script through its exit, so the processes above are stopped then too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# fail_without_display NAME: one line and exit when there is no X11 display.
fail_without_display() {
  if [ -z "${DISPLAY:-}" ]; then
    echo "$1: no display (DISPLAY is not set); run it from an X11 desktop session, or under xvfb-run." >&2
    exit 1
  fi
}

# start_local_service NAME SERVICE_PROGRAM DATA_DIR: starts the review service on
# 127.0.0.1 on a free port with its data in DATA_DIR/service and its log in
# DATA_DIR/service.log, and sets api_url once it takes requests.
start_local_service() {
  local name=$1 program=$2 data=$3 port=
  mkdir -p "$data"
  "$program" serve --listen 127.0.0.1:0 --data "$data/service" 2>"$data/service.log" &
  started+=($!)
  # The service picks a free port and logs it: "... listening on 127.0.0.1:PORT".
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$data/service.log" | head -1)
    [ -n "$port" ] && break
    kill -0 "${started[-1]}" 2>/dev/null || { echo "$name: the review service did not start:" >&2; cat "$data/service.log" >&2; exit 1; }
    sleep 0.2
  done
  [ -n "$port" ] || { echo "$name: the review service did not report its port (see $data/service.log)" >&2; exit 1; }
  api_url="http://127.0.0.1:$port/api"
}

# update_settings NAME PROGRAM JSON: sets the keys of the JSON object in the settings file
# beside PROGRAM, keeping every other setting. A missing file is first written with every
# default by the program itself (it does that on any start, here one without a display
# that ends at once). A malformed file is left alone and reported.
update_settings() {
  local name=$1 program=$2 keys=$3
  local file
  file=$(dirname "$program")/config.json
  if [ ! -e "$file" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" >/dev/null 2>&1 || true
  fi
  node - "$name" "$file" "$keys" <<'JS'
const fs = require('fs');
const [name, file, keys] = process.argv.slice(2);
let settings = {};
if (fs.existsSync(file)) {
  try {
    settings = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    console.error(`${name}: ${file} is not valid JSON (${error.message}); fix or remove it`);
    process.exit(1);
  }
}
fs.writeFileSync(file, JSON.stringify({...settings, ...JSON.parse(keys)}, null, 2));
JS
}
