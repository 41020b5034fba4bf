#!/usr/bin/env bash
# Draws the BMP node pictures of the installation data with ImageMagick:
# Local.bmp, Node.bmp, Default.bmp (32 x 32, 24-bit BMP). The icons of
# data/icon/ come from scripts/make-icons. Run from anywhere; writes into data/.
set -euo pipefail
cd "$(dirname "$0")/.."
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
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
