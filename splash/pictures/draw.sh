#!/bin/sh
# Draws the splash's pictures into this folder; run it again after changing a colour or a shape.
#   background.png   640 x 480, RGB without alpha (shown shrunk to 320 x 240)
#   emblem.png       175 x 175, RGBA, the database emblem over the background
#   form-icon.png    96 x 96, RGBA, the window's own icon
#   mainicon-N.png   N = 256, 128, 64, 48, 32, 16, RGBA, the application icon group
# The real ImageMagick is called by its full path on purpose.
set -eu
cd "$(dirname "$0")"
IM=/usr/bin/convert
PNG="-depth 8 -strip -define png:exclude-chunks=date,time,tIME"

# Dark blue, a little lighter in the middle where the emblem sits, darker at the edges.
$IM -size 640x480 radial-gradient:'#1d4a86'-'#0a1b38' \
    -alpha off $PNG -define png:color-type=2 background.png

# A database: three stacked discs of a cylinder, as drawing primitives for a k x k square
# of which the discs take the middle p per cent.
cylinder() { # $1 k, $2 p
  k=$1; b=$((k * $2 / 100)); o=$(((k - b) / 2))
  cx=$((k / 2)); rx=$((b * 30 / 100)); ry=$((b * 9 / 100))
  t=$((o + b * 22 / 100)); h=$((b * 16 / 100)); gap=$((b * 4 / 100)); w=$((k * 15 / 1000 + 1))
  for i in 2 1 0; do
    y0=$((t + i * (h + gap))); y1=$((y0 + h))
    echo "fill #7fb2ef stroke #ffffff stroke-width $w"
    echo "ellipse $cx,$y1 $rx,$ry 0,180"
    echo "stroke none rectangle $((cx - rx)),$y0 $((cx + rx)),$y1"
    echo "stroke #ffffff line $((cx - rx)),$y0 $((cx - rx)),$y1 line $((cx + rx)),$y0 $((cx + rx)),$y1"
    echo "fill #e3efff ellipse $cx,$y0 $rx,$ry 0,360"
  done
}

# Drawn 4x larger, then shrunk, for smooth edges.
emblem() { # $1 size, $2 output
  k=$(($1 * 4))
  $IM -size ${k}x${k} xc:none -draw "$(cylinder $k 100)" \
      -resize "$1x$1" $PNG -define png:color-type=6 "$2"
}

# The icon: the same discs on a rounded dark blue square.
icon() { # $1 size, $2 output
  k=$(($1 * 4)); r=$((k * 18 / 100)); m=$((k * 3 / 100)); e=$((k - k * 3 / 100 - 1))
  $IM -size ${k}x${k} xc:none \
      -draw "fill #123366 stroke #5b8fd6 stroke-width $((k * 3 / 100 + 1)) roundrectangle $m,$m $e,$e $r,$r" \
      -draw "$(cylinder $k 84)" \
      -resize "$1x$1" $PNG -define png:color-type=6 "$2"
}

emblem 175 emblem.png
icon 96 form-icon.png
for n in 256 128 64 48 32 16; do
  icon $n mainicon-$n.png
done
