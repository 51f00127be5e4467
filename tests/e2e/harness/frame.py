# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The screen model: what the 640x480 screen must show for a file, a page
position and a sampling level, the palette, the font (read from the
program's own source), comparing screenshots with a frame, and PNG writing."""

import os
import re
import struct
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK, BLUE, GREEN, RED, GREY, YELLOW, WHITE = 0, 1, 2, 4, 7, 14, 15
WIDTH, HEIGHT = 640, 480
PAGE, LONG_STEP = 640, 6400
CELL = 8

# The bars: (first row, last row, colour).
BARS = [(9, 17, BLUE), (460, 479, GREY)]
# The texts: (x, y, colour, colour of the bar under it, text for a file, a
# position and a level).
TEXTS = [
    (12, 10, WHITE, BLUE, lambda wav, position, level: (
        " Position: %d/%d, Sampling-level: %d" % (position, wav.data_length, level)
        + " " * 20).encode()),
    (5, 461, RED, GREY, lambda wav, position, level: b"File: " + os.fsencode(wav.path)),
    (5, 470, RED, GREY, lambda wav, position, level: b"SR=%d  8 bit, mono" % wav.rate),
]
# For checks that can only tell text from bar by colour:
# (first row, last row, bar colour, text colour, first text column).
TEXT_ROWS = [(y, y + CELL - 1, bar, colour, x) for x, y, colour, bar, _ in TEXTS]


def load_font():
    """The program's glyphs, read from its source: a function from a
    character (a code point) to its 8 rows, bit 7 the leftmost pixel."""
    with open(os.path.join(REPO, "screen", "font8x8.cc")) as f:
        source = re.sub(r"//[^\n]*|/\*.*?\*/", "", f.read(), flags=re.S)

    def constant(name):
        match = re.search(r"\b%s\s*=\s*(\d+)\s*;" % name, source)
        if not match:
            raise AssertionError("font8x8.cc: no %s" % name)
        return int(match.group(1))

    def rows(text):
        values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", text)]
        if len(values) != CELL:
            raise AssertionError("font8x8.cc: a glyph of %d rows" % len(values))
        return values

    first, last = constant("kFirstPrintable"), constant("kLastPrintable")
    table = re.search(r"\bkPrintableGlyphs\s*\[[^]]*\]\s*\[8\]\s*=\s*\{(.*?)\}\s*;", source,
                      re.S)
    placeholder = re.search(r"\bkPlaceholderGlyph\s*\[8\]\s*=\s*\{([^}]*)\}", source)
    if not table or not placeholder:
        raise AssertionError("font8x8.cc: no glyph table or placeholder glyph")
    glyphs = [rows(g) for g in re.findall(r"\{([^{}]*)\}", table.group(1))]
    if len(glyphs) != last - first + 1:
        raise AssertionError("font8x8.cc: %d glyphs for bytes %d-%d" % (len(glyphs), first, last))
    box = rows(placeholder.group(1))
    letters_table = re.search(r"\bkLetterGlyphs\s*\[\]\s*=\s*\{(.*?)\n\}\s*;", source, re.S)
    if not letters_table:
        raise AssertionError("font8x8.cc: no letter table")
    letters = {int(point, 16): rows(body) for point, body in
               re.findall(r"\{0x([0-9A-Fa-f]+),\s*\{([^{}]*)\}\}", letters_table.group(1))}
    if not letters:
        raise AssertionError("font8x8.cc: no letters")

    def glyph(point):
        if first <= point <= last:
            return glyphs[point - first]
        return letters.get(point, box)
    return glyph


GLYPH = load_font()


def draw_text(rows, x, y, text, colour):
    """Cells of 8x8 from (x, y) on, one for each character of the text's
    UTF-8 and one for each byte that is none (a lone surrogate here, which the
    font has no glyph for); only set bits are drawn, and a cell that does not
    wholly fit on the screen is left out but keeps its place."""
    for i, character in enumerate(text.decode("utf-8", "surrogateescape")):
        left = x + CELL * i
        if not (0 <= left and left + CELL <= WIDTH and 0 <= y and y + CELL <= HEIGHT):
            continue
        for dy, bits in enumerate(GLYPH(ord(character))):
            for dx in range(CELL):
                if bits & (0x80 >> dx):
                    rows[y + dy][left + dx] = colour


def expected_frame(wav, position, level):
    """The screen after DrawInfoBar and DrawPage, as 480 rows of colour numbers."""
    rows = [[BLACK] * WIDTH for _ in range(HEIGHT)]
    for y in (113, 368):
        rows[y] = [RED] * WIDTH
    page = wav.samples[position:position + PAGE]
    for x, byte in enumerate(page):
        s = byte - 128
        for y in range(min(240, 240 - s), max(240, 240 - s) + 1):
            rows[y][x] = GREEN
    rows[240] = [WHITE] * WIDTH
    marker = rows[240 - level]
    for x in range(WIDTH):
        if x % 4 in (2, 3):
            marker[x] = YELLOW
    for first, last, colour in BARS:
        for y in range(first, last + 1):
            rows[y] = [colour] * WIDTH
    for x, y, colour, _, text in TEXTS:
        draw_text(rows, x, y, text(wav, position, level), colour)
    return rows


def compare(shot, expected, scale, left=0, top=0):
    """None when the screenshot (width, height, RGB bytes) shows the frame at
    the scale and offset, pixel for pixel, else the first difference."""
    width, _, data = shot
    colours = [bytes(c) for c in PALETTE]
    for y in range(HEIGHT):
        want = b"".join(colours[c] * scale for c in expected[y])
        for dy in range(scale):
            start = ((top + y * scale + dy) * width + left) * 3
            got = data[start:start + WIDTH * scale * 3]
            if got != want:
                x = next(i for i in range(0, len(want), 3) if got[i:i + 3] != want[i:i + 3]) // 3
                return "row %d column %d: got %s, want colour %d" % (
                    y, x // scale, got[x * 3:x * 3 + 3].hex(), expected[y][x // scale])
    return None


def near(a, b, tolerance):
    """Two colours within the tolerance in every channel."""
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def find_frame(shot, tolerance):
    """The frame's top-left corner in a screenshot: row 9, the status bar's
    first, is the first with 640 blue pixels in a row."""
    width, height, data = shot
    blue = PALETTE[BLUE]
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        run = 0
        for x in range(width):
            if near(row[x * 3:x * 3 + 3], blue, tolerance):
                run += 1
                if run == WIDTH:
                    return x - WIDTH + 1, y - 9
            else:
                run = 0
    return None


def compare_near(shot, expected, left, top, tolerance):
    """None when the screenshot shows the frame at scale 1 within the colour
    tolerance, else the first difference. Text rows are checked loosely: a
    terminal's image may smooth the glyphs, so only the colours are told."""
    width, height, data = shot
    if left < 0 or top < 0 or left + WIDTH > width or top + HEIGHT > height:
        return "the frame at (%d, %d) does not fit the screenshot" % (left, top)
    text_rows = {y: layout for layout in TEXT_ROWS for y in range(layout[0], layout[1] + 1)}
    text_seen = set()
    for y in range(HEIGHT):
        start = ((top + y) * width + left) * 3
        row = data[start:start + WIDTH * 3]
        pixels = [row[x * 3:x * 3 + 3] for x in range(WIDTH)]
        if y in text_rows:
            first, _, bar, text, text_x = text_rows[y]
            for x, pixel in enumerate(pixels):
                is_bar = near(pixel, PALETTE[bar], tolerance)
                is_text = near(pixel, PALETTE[text], tolerance)
                if not is_bar and (x < text_x or not is_text):
                    return "row %d column %d: %s in the text row" % (y, x, pixel.hex())
                if is_text and not is_bar:
                    text_seen.add(first)
            continue
        for x, pixel in enumerate(pixels):
            if not near(pixel, PALETTE[expected[y][x]], tolerance):
                return "row %d column %d: got %s, want colour %d" % (y, x, pixel.hex(),
                                                                     expected[y][x])
    if len(text_seen) != len(TEXT_ROWS):
        return "no text in some text rows (found %s)" % sorted(text_seen)
    return None


def write_png(path, shot):
    """The screenshot as an 8-bit RGB PNG."""
    width, height, data = shot
    raw = b"".join(b"\0" + data[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(
            ">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def read_paletted_png(data):
    """The colour numbers of a 4-bit paletted PNG as tonplot-page writes it
    (rows filtered with None or Up): width, height and a list of rows."""
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    if data[:8] != b"\x89PNG\r\n\x1a\n" or (depth, kind) != (4, 3):
        raise AssertionError("not a 4-bit paletted PNG")
    stream, at = b"", 8
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        if tag == b"IDAT":
            stream += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(stream)
    row_bytes = 1 + (width + 1) // 2
    rows, above = [], bytes(row_bytes - 1)
    for y in range(height):
        kind, packed = raw[y * row_bytes], raw[y * row_bytes + 1:(y + 1) * row_bytes]
        if kind == 2:
            packed = bytes((a + b) & 0xFF for a, b in zip(packed, above))
        elif kind != 0:
            raise AssertionError("filter %d in row %d" % (kind, y))
        above = packed
        rows.append([packed[x // 2] >> (4 - 4 * (x % 2)) & 15 for x in range(width)])
    return width, height, rows
