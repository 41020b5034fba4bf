#!/bin/sh
# mbtool check of a map of 200 loopback addresses (one at a time, no gap
# between echoes: 3 echoes each with the default early stop, 600 in all)
# against ping sending the same 600 echoes to 127.0.0.1, in the same run.
# Prints both times and the ratio of the means. Loopback only.
#
#   bench/mbtool_check_vs_ping.sh [BUILD_DIR] [RUNS]
#
# Uses hyperfine when installed, else a loop timed by date.
set -eu
build=${1:-build}
runs=${2:-30}
mbtool="$build/bin/mbtool"
[ -x "$mbtool" ] || { echo "no $mbtool (build it first)" >&2; exit 1; }
command -v ping >/dev/null || { echo "ping (iputils-ping) is missing" >&2; exit 1; }
dir=$(mktemp -d /tmp/cvn-check-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT

here=$(cd "$(dirname "$0")/.." && pwd)
"$mbtool" map dump "$here/data/demo.mbd" >"$dir/demo.json"
python3 - "$dir/demo.json" "$dir/map.json" <<'EOF'
import json, sys
demo = json.load(open(sys.argv[1]))
template = next(n for n in demo["nodes"] if n["addrs"] and n["type"] == 0)  # a plain node
nodes = []
for i in range(200):
    n = dict(template)
    n.update(id=1000 + i, name=f"n{i}", addrs=[f"127.0.{1 + i // 250}.{2 + i % 250}"],
             rect=[20 + (i % 20) * 40, 20 + (i // 20) * 40, 52 + (i % 20) * 40, 52 + (i // 20) * 40])
    nodes.append(n)
demo.update(nodes=nodes, links=[], current=[], preset=[], history=[])
json.dump(demo, open(sys.argv[2], "w"))
EOF
"$mbtool" map build "$dir/map.json" "$dir/map.mbd" --folder "$dir" >/dev/null 2>&1
printf '[Meshboard]\r\nPingTimeSpan=0\r\n[Options_System]\r\nIsSaveBeforeQuit=0\r\n' >"$dir/Config.ini"

check="$mbtool check $dir/map.mbd --folder $dir"
ping="ping -c 600 -i 0 -q 127.0.0.1"
sent=$($check | python3 -c 'import json,sys; print(sum(json.loads(l).get("sent", 0) for l in sys.stdin))')
echo "mbtool check sends $sent echoes; ping sends 600"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$dir/times.json" "$check" "$ping" >"$dir/hyperfine.txt"
  python3 - "$dir/times.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
c, p = r[0], r[1]
ms = lambda x: f"{1000 * x:.2f}"
print(f"mbtool check: mean {ms(c['mean'])} ms  median {ms(c['median'])} ms  (± {ms(c['stddev'])})")
print(f"ping:         mean {ms(p['mean'])} ms  median {ms(p['median'])} ms  (± {ms(p['stddev'])})")
print(f"ratio of means {c['mean'] / p['mean']:.2f}, of medians {c['median'] / p['median']:.2f}")
EOF
else
  time_of() {  # mean milliseconds of RUNS runs of the command
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$runs" ]; do $1 >/dev/null 2>&1; i=$((i + 1)); done
    echo $(( ($(date +%s%N) - start) / runs / 1000 ))
  }
  c=$(time_of "$check")
  p=$(time_of "$ping")
  echo "mbtool check: mean $c us; ping: mean $p us"
  python3 -c "print(f'ratio of means {$c / $p:.2f}')"
fi
