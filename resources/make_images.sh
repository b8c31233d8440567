#!/usr/bin/env bash
# Regenerates varlona.ico, maker_logo.jpg and donate.gif in this folder. The
# icon theme's PNGs (16 to 256 px) are drawn by make_icon.py --png SIZE FILE
# at build time, into the build folder.
# Needs python3, ImageMagick 6 (Debian "imagemagick") and fonts-dejavu-core.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
IM="${IM:-/usr/bin/convert}"
FONTS=/usr/share/fonts/truetype/dejavu
BOLD="$FONTS/DejaVuSans-Bold.ttf"
BOOK="$FONTS/DejaVuSans.ttf"
for f in "$IM" "$BOLD" "$BOOK"; do
  [ -e "$f" ] || { echo "make_images.sh: missing $f" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Shapes are drawn at 4x and box-filtered down for clean edges.
S=4
scale() {  # "x,y ..." in final pixels -> same points at 4x
  local p out=""
  for p in "$@"; do out+="$(awk -F, -v s=$S '{ printf "%g,%g ", $1*s, $2*s }' <<<"$p")"; done
  echo "$out"
}
rects() {  # "x0,y0,x1,y1 ..." pixel-aligned boxes -> draw commands at 4x
  local r a b c d out=""
  for r in "$@"; do
    IFS=, read -r a b c d <<<"$r"
    out+="rectangle $((a * S)),$((b * S)) $((c * S - 1)),$((d * S - 1)) "
  done
  echo "$out"
}

# 1. Program icon: 32x32, 16 colours, drawn pixel by pixel.
python3 "$here/make_icon.py" "$here/varlona.ico"

# 2. Maker logo: the icon's mark (V over a serial bit train) and the word mark.
"$IM" -size 148x148 gradient:'#2f6fd6-#123a8c' \
  \( -size 148x148 xc:none -fill white -draw "roundrectangle 0,0 147,147 32,32" \) \
  -alpha off -compose CopyOpacity -composite \
  -fill white -draw "polygon $(scale 8.5,6 13.5,6 18.5,16.5 23.5,6 28.5,6 21,22 16,22)" \
  -fill '#38d6f6' -draw "$(rects 5,29,11,31 9,25,11,31 9,25,16,27 14,25,16,31 \
      14,29,20,31 18,25,20,31 18,25,28,27 26,25,28,31 26,29,32,31)" \
  -filter Box -resize 37x37 "$tmp/mark.png"
"$IM" -size 200x47 xc:white "$tmp/mark.png" -geometry +17+5 -composite \
  -font "$BOLD" -pointsize 28 -fill '#0f2a5c' -annotate +62+27 'Varlona' \
  -font "$BOOK" -pointsize 11 -fill '#5a6b85' -annotate +63+41 'Modbus-Werkzeuge' \
  -strip -interlace none -sampling-factor 1x1 -quality 90 "$here/maker_logo.jpg"

# 3. Donate button: glossy yellow, edges matted on light grey, corners transparent.
"$IM" -size 392x104 xc:none -fill '#c29100' -draw "roundrectangle 0,0 391,103 28,28" \
  \( -size 384x96 gradient:'#ffe680-#f5bd00' \
     \( -size 384x96 xc:none -fill white -draw "roundrectangle 0,0 383,95 24,24" \) \
     -alpha off -compose CopyOpacity -composite \
     \( -size 384x96 xc:none -fill '#ffffff60' -draw "roundrectangle 4,4 379,44 20,20" \) \
     -compose Over -composite \) \
  -compose Over -geometry +4+4 -composite -filter Box -resize 98x26 \
  -font "$BOLD" -pointsize 13 -fill black -gravity center -annotate +0+0 'Spenden' \
  "$tmp/button.png"
"$IM" "$tmp/button.png" \
  \( +clone -background '#efefef' -alpha remove \) \
  \( -clone 0 -alpha extract -threshold 50% \) \
  -delete 0 -alpha off -compose CopyOpacity -composite \
  +dither -colors 64 -strip "$here/donate.gif"
