#!/usr/bin/env python3
"""Writes the small valid files that start each fuzz target (corpus/<target>/).

Run from anywhere; the files are committed, so this is only needed when the
formats change. The hall-of-fame constants must match src/store/hall_of_fame.h
and the picture scramble src/store/data_file.h. The delivered icon,
corpus/icon/delivered.ico, is a copy of data/BRIXFALL.ICO.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent / "corpus"
BASE, WRAP, PERIOD = 87, 256, 13           # scrambler
THRESHOLD, FOLD = 30000, 256               # checksum
PICTURE_SCRAMBLE = 0x5A


def put(target, name, data):
    folder = HERE / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))


def hall_of_fame(entries):
    names = b"".join(n.encode("latin-1").ljust(20)[:20] for n, _, _ in entries)
    records = b"".join(m.encode("latin-1").ljust(8)[:8] + str(s).rjust(12).encode() for _, m, s in entries)
    plain = names + records
    stored = bytes((b + BASE + ((i % PERIOD) + 1)) % WRAP for i, b in enumerate(plain))
    total = 0
    for b in stored:
        total += b
        if total > THRESHOLD:
            total -= FOLD
    while total >= 0:
        total -= FOLD
    return stored + bytes([total + FOLD])


empty = [("", "", 0)] * 12
played = [("Zorvia", "Bastard!", 32767), ("Player two", "Hard", 1200), ("\x03 heart", "Classic", 75)] + \
         [("", "", 0)] * 8 + [("Below zero", "Classic", -32768)]
put("hall_of_fame", "empty.hof", hall_of_fame(empty))
put("hall_of_fame", "played.hof", hall_of_fame(played))
put("hall_of_fame", "longer.hof", hall_of_fame(played) + b"trailing bytes are ignored")
put("hall_of_fame", "short.hof", hall_of_fame(played)[:480])

put("settings", "delivered.cfg", " 0             1             5             0             1             0             1 \r\n")
put("settings", "lines.cfg", "2\n0\n10\n15\n0\n1\n0\n")
put("settings", "commas.cfg", "1,1,3,7,1,0,0\r\n")
put("settings", "odd.cfg", "-1 2.5 99 -3 1e3 x\n")
put("settings", "few.cfg", "2 1\n")

put("merge_name", "merge.args", "/addhof\0other.hof")
put("merge_name", "path.args", "  /AddHof sub\\copy.hof  ")
put("merge_name", "missing.args", "/addhof\0A:\\BRIXFALL.HOF")
put("merge_name", "wild.args", "/addhof *.hof")
put("merge_name", "no-name.args", "/addhof   ")
put("merge_name", "bad.args", "/ADDHOF BAD.HOF")
put("merge_name", "up.args", "/addhof ../game/dir.hof/../OTHER.HOF")
put("merge_name", "usage.args", "/help")

put("script", "keys.txt", "# a game\n0.5 Enter\n+0.1 Down\n+0.1 Enter\n1.2 text Name\n2 char \xc3\xa9\n2.5 code 27\n")
put("script", "stick.txt", "0 stick 0 200\n0.05 button\n0.06 stick 100 100\n0.3 close\n")
put("script", "bad.txt", "1 Enter\nsoon Esc\n")
put("script", "pad.txt", "0 pad a\n+0.01 pad up down\n+0.2 pad up up\n0.05 pad start\n0.06 pad back down\n1.2 pad back up\n0.1 text Hi\n")


def picture(x0, y0, x1, y1, pixels):
    header = bytearray(128)
    header[0], header[1], header[2], header[3] = 10, 5, 1, 8
    for at, value in zip((4, 6, 8, 10), (x0, y0, x1, y1)):
        header[at:at + 2] = (value & 0xFFFF).to_bytes(2, "little")
    stored = bytes((b - PICTURE_SCRAMBLE) % 256 for b in header)
    palette = bytes(range(256)) * 3
    return stored + pixels + bytes([12]) + palette


def icon(images):
    """An ICO of 32-bit BMP images: (size, pixel function, mask function)."""
    data = b""
    directory = b"\0\0\1\0" + len(images).to_bytes(2, "little")
    offset = 6 + 16 * len(images)
    for size, colour, masked in images:
        bmp = (40).to_bytes(4, "little") + size.to_bytes(4, "little") + (2 * size).to_bytes(4, "little")
        bmp += (1).to_bytes(2, "little") + (32).to_bytes(2, "little") + bytes(24)
        for y in reversed(range(size)):
            bmp += b"".join(colour(x, y).to_bytes(4, "little") for x in range(size))
        row = (size + 31) // 32 * 4
        for y in reversed(range(size)):
            bits = bytearray(row)
            for x in range(size):
                if masked(x, y):
                    bits[x // 8] |= 0x80 >> (x % 8)
            bmp += bytes(bits)
        directory += bytes([size % 256, size % 256, 0, 0]) + (1).to_bytes(2, "little") + (32).to_bytes(2, "little")
        directory += len(bmp).to_bytes(4, "little") + offset.to_bytes(4, "little")
        offset += len(bmp)
        data += bmp
    return directory + data


put("icon", "one-pixel.ico", icon([(1, lambda x, y: 0xFF336699, lambda x, y: False)]))
put("icon", "mask-only.ico", icon([(4, lambda x, y: 0x00102030 * (x + 1), lambda x, y: (x + y) % 2 == 0)]))
put("icon", "two-sizes.ico", icon([(16, lambda x, y: 0x80FF0000, lambda x, y: False),
                                   (32, lambda x, y: 0xFF00FF00 | x << 8, lambda x, y: x == y)]))
put("icon", "cut-short.ico", icon([(8, lambda x, y: 0xFFFFFFFF, lambda x, y: False)])[:100])
# An 8 by 8 image whose directory entry holds its header alone.
header_only = bytearray(icon([(8, lambda x, y: 0xFFFFFFFF, lambda x, y: False)])[:6 + 16 + 40])
header_only[6 + 8:6 + 12] = (40).to_bytes(4, "little")
put("icon", "header-only.ico", bytes(header_only))

put("picture", "small.dat", picture(0, 0, 3, 1, bytes([1, 2, 0xC3, 7, 0xC0, 9, 200])))
put("picture", "run-across-rows.dat", picture(10, 5, 12, 7, bytes([0xC5, 4, 0xC4, 5])))
put("picture", "run-past-bottom.dat", picture(250, 198, 319, 199, bytes([0xFF, 1]) * 3))
put("picture", "bad-window.dat", picture(0, 0, 320, 10, bytes([1])))
put("picture", "bad-marker.dat", picture(0, 0, 1, 1, bytes([1, 2]))[:-769] + bytes([13]) + bytes(768))

# Raw requests to brixfall-server, as a connection sends them.
put("server_http", "get-tables.http", "GET /api/tables?mode=hard&limit=5 HTTP/1.1\r\nHost: world\r\n\r\n")
put("server_http", "post-chunked.http", "POST /api/games HTTP/1.1\r\nHost: w\r\nContent-Type: application/octet-stream\r\n"
    "Transfer-Encoding: chunked\r\n\r\n4\r\nBXR1\r\n0\r\n\r\n")
put("server_http", "post-gzip.http", "POST /api/games HTTP/1.1\r\nHost: w\r\nContent-Encoding: gzip\r\n"
    "Content-Length: 3\r\n\r\nabc")
put("server_http", "two-lengths.http", "POST /api/games HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
put("server_http", "forwarded.http", "GET /api/games/1/tape HTTP/1.1\r\nX-Forwarded-For: 10.0.0.1, 2001:db8::1\r\n"
    "Origin: https://site.example\r\nRange: bytes=0-1,2-3\r\n\r\n")
put("server_http", "nul-path.http", "GET /world%00.html?x=%zz HTTP/1.0\r\n\r\n")
put("server_http", "options.http", "OPTIONS /api/games HTTP/1.1\r\nOrigin: https://site.example\r\n\r\n"
    "GET / HTTP/1.1\r\n\r\n")
