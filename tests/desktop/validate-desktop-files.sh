#!/usr/bin/env bash
# The menu entries, the AppStream metadata and the MIME type of the suite as
# the desktop reads them: desktop-file-validate, appstreamcli validate and
# update-mime-database, each when installed (else exit 77: skipped). Also
# that every entry's icon exists and that Meshboard claims the map type.
#   validate-desktop-files.sh DATA_DESKTOP_DIR
set -uo pipefail
dir=$1
status=0
ran=0
fail() { echo "FAIL: $*"; status=1; }

for id in org.corvane.Meshboard org.corvane.Histora; do
  icon=$(sed -n 's/^Icon=//p' "$dir/$id.desktop")
  [ "$icon" = "$id" ] || fail "$id.desktop: Icon=$icon, expected $id"
  for f in "$dir/$id.svg" "$dir/icons/$id-48.png" "$dir/icons/$id-128.png" "$dir/icons/$id-256.png"; do
    [ -s "$f" ] || fail "missing icon $f"
  done
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$dir/$id.metainfo.xml")
  [ "$launchable" = "$id.desktop" ] || fail "$id.metainfo.xml launches '$launchable'"
done
grep -qx 'MimeType=application/x-corvane-map;' "$dir/org.corvane.Meshboard.desktop" ||
  fail "Meshboard does not claim application/x-corvane-map"
grep -qx 'Exec=meshboard %f' "$dir/org.corvane.Meshboard.desktop" ||
  fail "Meshboard's Exec does not pass the file (%f)"

if command -v desktop-file-validate >/dev/null; then
  ran=1
  out=$(desktop-file-validate "$dir"/*.desktop 2>&1) || fail "desktop-file-validate"
  [ -z "$out" ] || { echo "$out"; fail "desktop-file-validate is not silent"; }
else
  echo "desktop-file-validate not installed (desktop-file-utils)"
fi

if command -v appstreamcli >/dev/null; then
  ran=1
  appstreamcli validate --no-net "$dir"/*.metainfo.xml || fail "appstreamcli validate"
else
  echo "appstreamcli not installed (appstream)"
fi

if command -v update-mime-database >/dev/null; then
  ran=1
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/mime/packages"
  cp "$dir/corvane-map.xml" "$tmp/mime/packages/corvane.xml"
  XDG_DATA_DIRS="$tmp" XDG_DATA_HOME="$tmp" update-mime-database "$tmp/mime" 2>&1 | grep . && fail "update-mime-database complained"
  grep -qx 'application/x-corvane-map:\*\.mbd' "$tmp/mime/globs" || fail "*.mbd is not application/x-corvane-map"
else
  echo "update-mime-database not installed (shared-mime-info)"
fi

[ $ran -eq 1 ] || { [ $status -eq 0 ] && exit 77; }
exit $status
