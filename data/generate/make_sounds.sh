#!/usr/bin/env bash
# Speaks the alarm sounds of the default settings with espeak-ng (Mandarin
# voice) after a short two-tone chime, and encodes them as MP3 with lame.
# Needs the Debian packages espeak-ng and lame; writes into data/.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 0.4 s chime (880 Hz then 660 Hz), 22050 Hz mono 16-bit, written in Python.
python3 - "$work/chime.raw" <<'PY'
import math, struct, sys
rate = 22050
out = bytearray()
for freq, length in ((880, 0.2), (660, 0.2)):
    n = int(rate * length)
    for i in range(n):
        fade = min(1.0, i / 200, (n - i) / 200)
        out += struct.pack('<h', int(12000 * fade * math.sin(2 * math.pi * freq * i / rate)))
open(sys.argv[1], 'wb').write(out)
PY

speak() {  # file, text
  espeak-ng -v cmn -s 150 -w "$work/voice.wav" "$2"
  # The voice as raw samples at the chime's rate (espeak-ng writes 22050 Hz mono).
  tail -c +45 "$work/voice.wav" > "$work/voice.raw"
  cat "$work/chime.raw" "$work/voice.raw" > "$work/all.raw"
  lame --quiet -r -s 22.05 --bitwidth 16 --signed --little-endian -m m -V 6 "$work/all.raw" "$1"
}

speak "网络中断.mp3" "网络中断"
speak "网络丢包率过大.mp3" "网络丢包率过大"
speak "网络响应较慢.mp3" "网络响应较慢"
speak "网络恢复.mp3" "网络恢复"
speak "Snmp监测异常.mp3" "S N M P 监测异常"
