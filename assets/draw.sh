#!/bin/bash
# Draws every picture of the manager and the progress window into this folder.
# Re-running gives byte-identical files: no dates or times go into the PNGs,
# and all geometry is computed with fixed precision.
#
# Small pictures are drawn at four times their size and scaled down, which
# gives clean anti-aliased edges at 32 x 32 and below.
set -euo pipefail

cd "$(dirname "$0")"

# ImageMagick 6; a plain "convert" on PATH may be something else entirely.
CONVERT=/usr/bin/convert
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

[ -x "$CONVERT" ] || { echo "draw.sh: $CONVERT not found (ImageMagick 6 needed)" >&2; exit 1; }
for f in "$FONT" "$BOLD"; do
    [ -r "$f" ] || { echo "draw.sh: font $f not found (fonts-dejavu-core)" >&2; exit 1; }
done

# Keep the files reproducible: no timestamps, no profiles.
PNGOPT=(-strip -define png:exclude-chunks=date,time)

# Colours shared by the pictures.
BLUE='#2a7bd0'
BLUE_DARK='#1f4f86'
BLUE_LIGHT='#e3eefa'
GREEN='#2e9e44'
GREEN_DARK='#1d6b2c'
RED='#d63b32'
RED_DARK='#8f231d'
GREY='#5d6b7a'
GREY_DARK='#3a4550'
INK='#2d3e50'

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# gear_path CX CY R_OUT R_IN R_HOLE TEETH ROT_DEG
# Prints an MVG path of a gear with trapezoid teeth and a round hole; draw it
# with "fill-rule evenodd" so that the hole stays open.
gear_path() {
    awk -v cx="$1" -v cy="$2" -v ro="$3" -v ri="$4" -v rh="$5" -v n="$6" -v rot="$7" '
    function pt(r, a) { return sprintf("%.2f,%.2f", cx + r * cos(a), cy + r * sin(a)) }
    BEGIN {
        pi = atan2(0, -1); step = 2 * pi / n; r0 = rot * pi / 180
        split("0 0.10 0.20 0.32 0.68 0.80 0.90", fr, " ")
        split("i i i o o i i", rr, " ")
        s = ""
        for (i = 0; i < n; i++) {
            for (k = 1; k <= 7; k++) {
                a = r0 + (i + fr[k]) * step
                s = s (s == "" ? "M " : " L ") pt(rr[k] == "o" ? ro : ri, a)
            }
        }
        s = s " Z"
        s = s sprintf(" M %.2f,%.2f A %.2f,%.2f 0 1,0 %.2f,%.2f A %.2f,%.2f 0 1,0 %.2f,%.2f Z",
                      cx + rh, cy, rh, rh, cx - rh, cy, rh, rh, cx + rh, cy)
        print s
    }'
}

# cylinder_mvg CX TOP BOTTOM RX RY BODY TOPFILL LINE WIDTH BAND...
# Prints MVG for a database cylinder; each BAND is the y of a ring on the body.
cylinder_mvg() {
    local cx=$1 top=$2 bot=$3 rx=$4 ry=$5 body=$6 topfill=$7 line=$8 w=$9
    shift 9
    local l=$((cx - rx)) r=$((cx + rx))
    echo "stroke '$line' stroke-width $w fill '$body'"
    echo "ellipse $cx,$bot $rx,$ry 0,360"
    echo "stroke none rectangle $l,$top $r,$bot"
    echo "stroke '$line' line $l,$top $l,$bot line $r,$top $r,$bot"
    local y
    for y in "$@"; do
        echo "fill none ellipse $cx,$y $rx,$ry 0,180"
    done
    echo "fill '$topfill' ellipse $cx,$top $rx,$ry 0,360"
}

# icon32 NAME MVG: a button icon drawn on a transparent 128 x 128 canvas and
# scaled to 32 x 32.
icon32() {
    "$CONVERT" -size 128x128 xc:none -draw "$2" -resize 32x32 "${PNGOPT[@]}" "PNG32:$1"
}

# --- window icon: a database emblem on a blue tile -------------------------
"$CONVERT" -size 256x256 xc:none \
    -fill "$BLUE" -stroke "$BLUE_DARK" -strokewidth 8 \
    -draw 'roundrectangle 10,10 246,246 44,44' \
    -draw "$(cylinder_mvg 128 74 184 64 22 "$BLUE_LIGHT" white "$BLUE_DARK" 8 110 147)" \
    -resize 64x64 "${PNGOPT[@]}" PNG32:icon.png

# --- title strip: a calm band with the window title -------------------------
"$CONVERT" -size 1920x50 -define gradient:direction=east gradient:"$BLUE_DARK"-'#6a9fd4' \
    -fill '#163d69' -draw 'rectangle 0,48 1919,49' \
    -fill '#ffffff40' -draw 'rectangle 0,0 1919,0' \
    -draw "$(cylinder_mvg 27 15 35 11 4 '#ffffff30' white white 2 22 28)" \
    -font "$BOLD" -pointsize 20 -fill white -gravity West \
    -annotate +52+0 'Менеджер баз данных Тавринел 3' \
    "${PNGOPT[@]}" PNG24:title-bg.png

# --- information sign -------------------------------------------------------
"$CONVERT" -size 192x192 xc:none \
    -fill "$BLUE" -stroke "$BLUE_DARK" -strokewidth 6 -draw 'circle 96,96 96,8' \
    -fill white -stroke none \
    -draw 'circle 96,52 96,38' \
    -draw 'roundrectangle 83,78 109,146 6,6' \
    -draw 'roundrectangle 70,78 109,92 4,4' \
    -draw 'roundrectangle 68,138 124,154 4,4' \
    -resize 48x48 "${PNGOPT[@]}" PNG32:info.png

# --- emblems of the two products (shown scaled to 100 x 148) ----------------
# frame OUT TOP BOTTOM BORDER: a rounded tile with a soft vertical gradient.
frame() {
    "$CONVERT" -size 200x296 gradient:"$2"-"$3" \
        \( -size 200x296 xc:none -fill white -draw 'roundrectangle 2,2 197,293 20,20' \) \
        -compose CopyOpacity -composite -compose Over \
        -fill none -stroke "$4" -strokewidth 4 -draw 'roundrectangle 2,2 197,293 20,20' \
        "PNG32:$1"
}

frame "$TMP/qvt.png" '#f4f8fd' '#c9dcf2' '#5b86b8'
"$CONVERT" "$TMP/qvt.png" \
    -draw "$(cylinder_mvg 100 60 186 64 22 "$BLUE" '#5aa0e6' "$BLUE_DARK" 5 102 144)" \
    -font "$BOLD" -pointsize 25 -fill "$BLUE_DARK" -stroke none -gravity South \
    -annotate +0+34 'Тавринел 3' \
    "${PNGOPT[@]}" PNG32:qvt.png

frame "$TMP/zq.png" '#f6f7f8' '#d5dbe1' '#7d8a97'
"$CONVERT" "$TMP/zq.png" \
    -fill "$GREY" -stroke "$GREY_DARK" -strokewidth 4 \
    -draw "fill-rule evenodd path '$(gear_path 100 120 76 60 24 10 0)'" \
    -fill none -strokewidth 5 -draw 'circle 100,120 100,86' \
    -font "$BOLD" -pointsize 25 -fill "$GREY_DARK" -stroke none -gravity South \
    -annotate +0+34 'Melvaris' \
    "${PNGOPT[@]}" PNG32:zq.png

# --- operating system plaque -------------------------------------------------
"$CONVERT" -size 240x80 -define gradient:direction=east gradient:'#0d3a6e'-'#1b6cc0' \
    \( -size 240x80 xc:none -fill white -draw 'roundrectangle 0,0 239,79 14,14' \) \
    -compose CopyOpacity -composite -compose Over \
    -fill none -stroke '#082a52' -strokewidth 2 -draw 'roundrectangle 1,1 238,78 13,13' \
    -fill '#ffffff26' -stroke none -draw 'circle 40,40 40,12' \
    -fill white -draw 'polygon 40,15 45.5,34.5 65,40 45.5,45.5 40,65 34.5,45.5 15,40 34.5,34.5' \
    -font "$BOLD" -pointsize 23 -fill white -gravity West \
    -annotate +76+0 'Astra Linux' \
    "${PNGOPT[@]}" PNG32:4uALSE.png

# --- button icons (32 x 32, shown at 16 x 16) --------------------------------
icon32 look.png "
    stroke '$INK' stroke-width 8 stroke-linejoin round fill white
    path 'M 6,64 Q 64,0 122,64 Q 64,128 6,64 Z'
    stroke none fill '$BLUE' circle 64,64 64,38
    fill '$INK' circle 64,64 64,52
    fill white circle 73,55 73,49"

icon32 saveicon.png "
    stroke '#1f3f70' stroke-width 6 stroke-linejoin round fill '#3467b0'
    path 'M 14,14 L 98,14 L 114,30 L 114,114 L 14,114 Z'
    stroke none fill '#dfe4ea' rectangle 34,17 90,50
    fill '#3467b0' rectangle 72,23 84,44
    fill white roundrectangle 28,66 100,111 5,5
    fill '#9aa6b2' rectangle 38,78 90,82 rectangle 38,92 90,96"

icon32 database.png "$(cylinder_mvg 64 26 102 44 15 "$BLUE" '#6aaaf0' "$BLUE_DARK" 6 51 76)"

icon32 start.png "
    stroke '$GREEN_DARK' stroke-width 6 stroke-linejoin round fill '$GREEN'
    polygon 30,14 114,64 30,114"

icon32 stop.png "
    stroke '$RED_DARK' stroke-width 6 fill '$RED'
    roundrectangle 20,20 108,108 14,14"

icon32 startproccess.png "
    stroke '$GREY_DARK' stroke-width 5 fill '$GREY'
    fill-rule evenodd path '$(gear_path 52 52 46 35 13 8 0)'
    fill-rule nonzero
    stroke '$GREEN_DARK' fill '$GREEN' circle 92,92 92,60
    stroke none fill white polygon 82,76 108,92 82,108"

icon32 archive.png "
    stroke '#7a5424' stroke-width 5 stroke-linejoin round
    fill '#dba864' rectangle 20,46 108,112
    fill '#c8924e' rectangle 10,20 118,46
    stroke none fill '#7a5424' roundrectangle 46,60 82,72 5,5"

icon32 reset.png "
    stroke '$BLUE' stroke-width 15 fill none
    path 'M 70,28 A 38,38 0 1,1 32,66'
    stroke none fill '$BLUE' polygon 8,64 56,64 32,28"

icon32 download_log.png "
    stroke '$GREY_DARK' stroke-width 11 stroke-linejoin round stroke-linecap round fill none
    path 'M 16,78 L 16,112 L 112,112 L 112,78'
    stroke none fill '$BLUE'
    rectangle 54,10 74,58
    polygon 30,54 98,54 64,94"

# The pencil is drawn lying flat and then turned so that its tip points down-left.
"$CONVERT" -size 128x128 xc:none -stroke '#5a4a1a' -strokewidth 4 \
    -draw 'stroke-linejoin round' -fill '#f0c987' -draw 'polygon 8,64 36,46 36,82' \
    -fill '#f2b632' -draw 'rectangle 36,46 96,82' \
    -fill '#b7bec6' -draw 'rectangle 96,46 106,82' \
    -fill '#e88a9a' -draw 'roundrectangle 106,46 122,82 5,5' \
    -stroke none -fill '#333333' -draw 'polygon 8,64 18,57.5 18,70.5' \
    -stroke '#c98f10' -strokewidth 3 -draw 'line 40,64 92,64' \
    -virtual-pixel transparent -distort SRT -45 -resize 32x32 "${PNGOPT[@]}" PNG32:edit.png

icon32 update.png "
    stroke '$GREEN_DARK' stroke-width 6 fill '$GREEN' circle 64,64 64,6
    stroke none fill white
    polygon 64,24 98,62 76,62 76,100 52,100 52,62 30,62"

# --- progress animation: a gear turning, looping forever ---------------------
# Ten frames of 80 ms, 9 degrees apart: one loop turns the gear by 90 degrees,
# two teeth of eight, so the last frame runs into the first without a jump.
BG='#efefef'
frames=()
for i in $(seq 0 9); do
    rot=$(awk -v i="$i" 'BEGIN { printf "%.2f", i * 9 }')
    "$CONVERT" -size 200x200 xc:"$BG" \
        -fill '#4f6d8f' -stroke '#2c4460' -strokewidth 6 \
        -draw "fill-rule evenodd path '$(gear_path 100 100 90 68 27 8 "$rot")'" \
        -resize 50x50 "$TMP/gear$i.png"
    frames+=("$TMP/gear$i.png")
done
# The light background becomes transparent; the anti-aliased rim keeps its
# blend with it, which suits the window's light background.
"$CONVERT" -delay 8 -dispose Background "${frames[@]}" \
    -fuzz 2% -transparent "$BG" -loop 0 -strip gears.gif

echo "drawn: icon.png gears.gif title-bg.png info.png qvt.png zq.png 4uALSE.png" \
     "look.png saveicon.png database.png start.png stop.png startproccess.png" \
     "archive.png reset.png download_log.png edit.png update.png"
