#!/usr/bin/env bash
# Draws the node pictures of the installation data with ImageMagick: one
# .ico per name of icon.dat (a coloured tile with the name's initials), the
# default icon "默认.ico", and Local.bmp, Node.bmp, Default.bmp (32 x 32,
# 24-bit BMP). Run from anywhere; writes into data/.
set -euo pipefail
cd "$(dirname "$0")/.."
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p icon

tile() {  # out, colour, label
  convert -size 32x32 xc:none -fill "$2" -stroke '#202020' -strokewidth 1 \
    -draw 'roundrectangle 1,3 30,28 5,5' -fill white -stroke none -font "$FONT" \
    -pointsize 11 -gravity center -annotate +0+0 "$3" "$1"
}

colours=('#1f77b4' '#2ca02c' '#d62728' '#9467bd' '#8c564b' '#e377c2' '#7f7f7f' '#bcbd22' '#17becf' '#ff7f0e')
i=0
while IFS= read -r name || [ -n "$name" ]; do
  name=$(printf '%s' "$name" | tr -d '\r' | sed 's/^[[:space:]]*//;s/[[:space:]]*$//')
  [ ${#name} -gt 1 ] || continue
  initials=$(printf '%s' "$name" | sed 's/[^A-Z]//g' | cut -c1-3)
  [ -n "$initials" ] || initials=$(printf '%s' "$name" | cut -c1-2)
  tile "icon/$name.ico" "${colours[$((i % ${#colours[@]}))]}" "$initials"
  i=$((i + 1))
done < <(iconv -f GBK -t UTF-8 icon.dat)
tile "icon/默认.ico" '#607080' '?'

# The local computer: a screen on a stand.
convert -size 32x32 xc:'#c0c0c0' -fill '#2050a0' -stroke black -draw 'rectangle 4,5 27,21' \
  -fill '#90c8f0' -stroke none -draw 'rectangle 6,7 25,19' -fill '#404040' \
  -draw 'rectangle 14,22 17,25' -draw 'rectangle 9,26 22,27' -type TrueColor BMP3:Local.bmp
# A route hop: a router disc with four arrows.
convert -size 32x32 xc:'#c0c0c0' -fill '#208040' -stroke black -draw 'ellipse 16,16 12,9 0,360' \
  -stroke white -strokewidth 2 -draw 'line 9,16 23,16' -draw 'line 16,10 16,22' \
  -type TrueColor BMP3:Node.bmp
# The fallback picture: a grey box with a question mark.
convert -size 32x32 xc:'#c0c0c0' -fill '#808080' -stroke black -draw 'rectangle 5,5 26,26' \
  -fill white -stroke none -font "$FONT" -pointsize 18 -gravity center -annotate +0+0 '?' \
  -type TrueColor BMP3:Default.bmp
