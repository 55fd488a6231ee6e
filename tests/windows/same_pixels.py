#!/usr/bin/env python3
"""same_pixels.py WINDOW.png PICTURE.png: exit 0 when the window shows the
picture pixel for pixel, centred, with black around it where the window is
larger (as the desktop letterboxes). Reads 8-bit RGB and RGBA PNG files,
without any library beyond Python's own."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing")
    step = 3 if colour == 2 else 4
    stride = width * step
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    window_width, window_height, window = read_png(sys.argv[1])
    width, height, picture = read_png(sys.argv[2])
    left, top = (window_width - width) // 2, (window_height - height) // 2
    if left < 0 or top < 0:
        print(f"the window ({window_width}x{window_height}) is smaller than the picture ({width}x{height})")
        return 1
    differing = 0
    for y in range(window_height):
        for x in range(window_width):
            inside = left <= x < left + width and top <= y < top + height
            wanted = picture[y - top][x - left] if inside else (0, 0, 0)
            differing += window[y][x] != wanted
    if differing:
        print(f"{differing} pixels differ ({window_width}x{window_height} against {width}x{height})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
