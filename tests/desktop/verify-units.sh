#!/usr/bin/env bash
# systemd-analyze verify on every unit of the suite, user and system
# variants; the templates as instances for a map path. The units name
# "mbtool" for systemd's own search path; for the check it is the built
# one, and Documentation=man:mbtool(1) finds the built page. Skipped (77)
# without systemd-analyze.
#   verify-units.sh DATA_SYSTEMD_DIR MBTOOL MAN_PAGE_DIR
set -uo pipefail
src=$1
mbtool=$(realpath "$2")
pages=$(realpath "$3")
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not installed (systemd)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/man/man1" "$tmp/run"
chmod 0700 "$tmp/run"
ln -s "$pages"/*.1.gz "$tmp/man/man1/"
instance="corvane-monitor@$(systemd-escape --path /var/lib/corvane/core.mbd).service"
status=0
for scope in user system; do
  mkdir -p "$tmp/$scope"
  for unit in corvane-monitor@.service corvane-prune.service corvane-prune.timer; do
    [ -f "$src/$scope/$unit" ] || { echo "FAIL: missing $scope/$unit"; status=1; continue; }
    sed "s|^ExecStart=mbtool |ExecStart=$mbtool |" "$src/$scope/$unit" >"$tmp/$scope/$unit"
  done
  cp "$tmp/$scope/corvane-monitor@.service" "$tmp/$scope/$instance"
  grep -q "^ExecStart=$mbtool monitor .*%f$" "$tmp/$scope/$instance" ||
    { echo "FAIL: $scope monitor unit does not run mbtool monitor on the instance path"; status=1; }
  grep -qx "Restart=on-failure" "$tmp/$scope/$instance" || { echo "FAIL: $scope monitor does not restart"; status=1; }
  flag=()
  [ "$scope" = user ] && flag=(--user)
  out=$(cd "$tmp/$scope" && MANPATH="$tmp/man" XDG_RUNTIME_DIR="$tmp/run" SYSTEMD_LOG_LEVEL=notice systemd-analyze "${flag[@]}" verify \
        "./$instance" ./corvane-prune.service ./corvane-prune.timer 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$out" ]; then
    echo "FAIL: systemd-analyze verify ($scope):"
    printf '%s\n' "$out"
    status=1
  fi
done
grep -qx "AmbientCapabilities=CAP_NET_RAW" "$src/system/corvane-monitor@.service" ||
  { echo "FAIL: the system monitor lacks CAP_NET_RAW"; status=1; }
exit $status
