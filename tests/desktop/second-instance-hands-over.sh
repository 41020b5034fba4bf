#!/usr/bin/env bash
# `meshboard MAP` while another Meshboard runs hands MAP to it as an absolute
# path (the running one has another current folder), as a double-click on a
# .mbd file does through the menu entry's "Exec=meshboard %f". socat plays
# the running instance: it listens on the single-instance socket and
# records what it is sent. Skipped (77) without socat.
#   second-instance-hands-over.sh MESHBOARD
set -uo pipefail
meshboard=$(realpath "$1")
command -v socat >/dev/null || { echo "socat not installed"; exit 77; }
tmp=$(mktemp -d)
listener=
cleanup() { [ -n "$listener" ] && kill "$listener" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/run" "$tmp/home" "$tmp/cwd/maps" "$tmp/a b"
chmod 0700 "$tmp/run"
# The running instance has written its process id; 0 would mean still starting.
printf '[Main]\r\nMainHandle=%s\r\n' $$ >"$tmp/home/Config.ini"
socat -u "UNIX-LISTEN:$tmp/run/Corvane_2012,fork" "OPEN:$tmp/received,creat,append" &
listener=$!
for _ in $(seq 50); do [ -S "$tmp/run/Corvane_2012" ] && break; sleep 0.1; done

status=0
# argument (relative to the cwd folder) | the line the running instance must get
cases=(
  "maps/core.mbd|6 1 $tmp/cwd/maps/core.mbd"
  "$tmp/a b/x.mbd|6 1 $tmp/a b/x.mbd"
  "|6 0"
)
for c in "${cases[@]}"; do
  arg=${c%%|*}
  want=${c#*|}
  : >"$tmp/received"
  args=()
  [ -n "$arg" ] && args=("$arg")
  (cd "$tmp/cwd" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/run" CORVANE_HOME="$tmp/home" \
     timeout 20 "$meshboard" "${args[@]}" >"$tmp/out" 2>&1)
  rc=$?
  for _ in $(seq 50); do [ -s "$tmp/received" ] && break; sleep 0.1; done
  got=$(cat "$tmp/received")
  if [ $rc -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: meshboard '$arg': exit $rc, the running one got '$got', expected '$want'"
    cat "$tmp/out"
    status=1
  fi
done
exit $status
