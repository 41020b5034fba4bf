#!/usr/bin/env bash
# mbtool.1 says what mbtool --help says: every line of `mbtool --help` and of
# each group's --help ("mbtool db --help") appears in the rendered man page,
# blanks aside. Skipped (77) without man.
#   man-page-matches-help.sh MBTOOL MBTOOL_1_GZ
set -uo pipefail
mbtool=$1
page=$2
command -v man >/dev/null || { echo "man not installed (man-db)"; exit 77; }
[ -s "$page" ] || { echo "FAIL: no man page $page"; exit 1; }

# One line of text: runs of blanks as one, none after a comma (where the page
# may break a list of JSON keys), the quotes and hyphens groff may turn typographic.
normalize() { tr '\n' ' ' | sed -e 's/\xe2\x80\x90\|\xe2\x88\x92/-/g' -e 's/[[:space:]]\+/ /g' -e 's/, /,/g'; }
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -E UTF-8 "$page" 2>/dev/null | col -bx | normalize)
[ -n "$text" ] || { echo "FAIL: $page renders to nothing"; exit 1; }

status=0
check_help() {  # the help lines on stdin
  local line
  while IFS= read -r line; do
    line=${line#usage: }
    [ "$line" = "mbtool COMMAND [ARGS...]" ] && continue
    line=$(printf '%s' "$line" | normalize)
    line=${line# }
    [ -z "$line" ] && continue
    if [[ "$text" != *"$line"* ]]; then
      echo "FAIL: not in the man page: $line"
      status=1
    fi
  done
}
help=$("$mbtool" --help) || { echo "FAIL: mbtool --help"; exit 1; }
check_help <<<"$help"
commands=0
for group in $(printf '%s\n' "$help" | sed -n 's/^\([a-z]\+\) .*/\1/p' | sort -u); do
  commands=$((commands + 1))
  group_help=$("$mbtool" "$group" --help) || { echo "FAIL: mbtool $group --help"; status=1; }
  check_help <<<"$group_help"
done
[ $commands -ge 10 ] || { echo "FAIL: only $commands command groups in mbtool --help"; status=1; }
exit $status
