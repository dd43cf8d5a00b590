#!/usr/bin/env bash
# Regenerates the committed seed corpus of the picture-reader target: small pictures of every form
# the reader takes (each kind of PNG, plain and interlaced, 8 and 16 bits; baseline, progressive,
# grey and CMYK JPEGs, one with a stray byte after its start marker; BMPs of each depth, one with its
# rows from the top down) and a few it refuses. Needs ImageMagick's convert and python3. Run from
# anywhere; writes into ./corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus/theme_picture"
rm -rf "$corpus"
mkdir -p "$corpus"
cd "$corpus"

picture=(-size 16x12 gradient:red-blue)
translucent=("${picture[@]}" -alpha set -channel A -fx 'i/w' +channel)
strip=(-strip -define png:exclude-chunks=date,time)

convert "${translucent[@]}" "${strip[@]}" PNG32:png-rgba.png
convert "${picture[@]}" "${strip[@]}" PNG24:png-rgb.png
convert "${picture[@]}" "${strip[@]}" -colors 8 PNG8:png-palette.png
convert "${translucent[@]}" "${strip[@]}" -colors 8 PNG8:png-palette-transparent.png
convert "${picture[@]}" "${strip[@]}" -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:png-grey.png
convert "${picture[@]}" "${strip[@]}" -colorspace Gray -monochrome -define png:bit-depth=1 PNG:png-grey-1bit.png
convert "${translucent[@]}" "${strip[@]}" -colorspace Gray -define png:color-type=4 PNG:png-grey-alpha.png
convert "${picture[@]}" "${strip[@]}" -colorspace Gray -depth 16 -define png:color-type=0 PNG:png-grey-16bit.png
convert "${picture[@]}" "${strip[@]}" -depth 16 PNG48:png-rgb-16bit.png
convert "${translucent[@]}" "${strip[@]}" -depth 16 PNG64:png-rgba-16bit.png
convert "${translucent[@]}" "${strip[@]}" -interlace PNG PNG32:png-rgba-interlaced.png
convert "${translucent[@]}" "${strip[@]}" -depth 16 -interlace PNG PNG64:png-rgba-16bit-interlaced.png
convert "${picture[@]}" -set comment 'a text chunk' -define png:exclude-chunks=date,time PNG24:png-with-text.png

convert "${picture[@]}" -strip -quality 90 JPEG:jpeg-baseline.jpg
convert "${picture[@]}" -strip -quality 90 -interlace JPEG JPEG:jpeg-progressive.jpg
convert "${picture[@]}" -strip -quality 90 -sampling-factor 1x1 JPEG:jpeg-444.jpg
convert "${picture[@]}" -strip -colorspace Gray JPEG:jpeg-grey.jpg
convert "${picture[@]}" -strip -colorspace CMYK JPEG:jpeg-cmyk.jpg
# A stray byte after the start marker, which libjpeg passes over.
python3 - <<'PY'
data = open("jpeg-baseline.jpg", "rb").read()
open("jpeg-stray-byte.jpg", "wb").write(data[:2] + b"\0" + data[2:])
PY

convert "${picture[@]}" BMP3:bmp-24bit.bmp
convert "${translucent[@]}" BMP:bmp-32bit.bmp
convert "${picture[@]}" -colors 8 -type Palette BMP3:bmp-8bit.bmp
# The 24-bit BMP with its rows from the top down: a negative height, the rows in the other order.
python3 - <<'PY'
import struct
data = bytearray(open("bmp-24bit.bmp", "rb").read())
offset = struct.unpack_from("<I", data, 10)[0]
height = struct.unpack_from("<i", data, 22)[0]
stride = (len(data) - offset) // height
rows = [data[offset + y * stride: offset + (y + 1) * stride] for y in range(height)]
data[offset:offset + stride * height] = b"".join(reversed(rows))
struct.pack_into("<i", data, 22, -height)
open("bmp-top-down.bmp", "wb").write(bytes(data))
PY

convert "${picture[@]}" GIF:refused.gif
convert "${picture[@]}" ICO:refused.ico
convert "${picture[@]}" TGA:refused.tga
printf '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="12"/>' > refused.svg
