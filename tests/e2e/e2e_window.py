#!/usr/bin/env python3
"""End-to-end test of the desktop window: runs the real program under its own
Xvfb, drives it with xdotool and compares screenshots of the window, pixel for
pixel, with frames computed here from the screen layout.

Usage: e2e_window.py TONPLOT            run the test
       e2e_window.py TONPLOT --screenshot OUT.png WAV
                                         save the first page of WAV as a PNG
"""

import collections
import ctypes
import ctypes.util
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavfiles  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# A missing tool skips the test (ctest's SKIP_RETURN_CODE).
SKIPPED = 77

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

# A WAV file as the program sees it: the path as given on its command line,
# the bytes from the first sample on, the data chunk's length, the rate.
WavFile = collections.namedtuple("WavFile", "path samples data_length rate")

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

# The fixture: a canonical 44-byte header whose data chunk declares more bytes
# than the file holds, so the last page is a short one.
DATA_LENGTH = 20000
SAMPLES_IN_FILE = 19700
SAMPLE_RATE = 11025

TIMEOUT = 5.0


class Failure(Exception):
    pass


def fixture_bytes():
    rng = random.Random(7)
    samples = bytearray(rng.randrange(256) for _ in range(SAMPLES_IN_FILE))
    # Full-scale samples reach the frame lines, where they cover the red.
    samples[3] = 255
    samples[4] = 0
    return wavfiles.wav_bytes(samples, rate=SAMPLE_RATE, data_length=DATA_LENGTH)


def load_font():
    """The program's glyphs, read from its source: a function from a byte to
    its 8 rows, bit 7 the leftmost pixel."""
    with open(os.path.join(REPO, "screen", "font8x8.cc")) as f:
        source = re.sub(r"//[^\n]*|/\*.*?\*/", "", f.read(), flags=re.S)

    def constant(name):
        match = re.search(r"\b%s\s*=\s*(\d+)\s*;" % name, source)
        if not match:
            raise Failure("font8x8.cc: no %s" % name)
        return int(match.group(1))

    def rows(text):
        values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", text)]
        if len(values) != CELL:
            raise Failure("font8x8.cc: a glyph of %d rows" % len(values))
        return values

    first, last = constant("kFirstPrintable"), constant("kLastPrintable")
    table = re.search(r"\bkPrintableGlyphs\s*\[[^]]*\]\s*\[8\]\s*=\s*\{(.*?)\}\s*;", source,
                      re.S)
    placeholder = re.search(r"\bkPlaceholderGlyph\s*\[8\]\s*=\s*\{([^}]*)\}", source)
    if not table or not placeholder:
        raise Failure("font8x8.cc: no glyph table or placeholder glyph")
    glyphs = [rows(g) for g in re.findall(r"\{([^{}]*)\}", table.group(1))]
    if len(glyphs) != last - first + 1:
        raise Failure("font8x8.cc: %d glyphs for bytes %d-%d" % (len(glyphs), first, last))
    box = rows(placeholder.group(1))
    return lambda byte: glyphs[byte - first] if first <= byte <= last else box


GLYPH = load_font()


def draw_text(rows, x, y, text, colour):
    """Cells of 8x8 from (x, y) on; only set bits are drawn, and a cell that
    does not wholly fit on the screen is left out but keeps its place."""
    for i, byte in enumerate(text):
        left = x + CELL * i
        if not (0 <= left and left + CELL <= WIDTH and 0 <= y and y + CELL <= HEIGHT):
            continue
        for dy, bits in enumerate(GLYPH(byte)):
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
    """None when the screenshot shows the frame at the scale and offset, pixel
    for pixel, else the first difference."""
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


def write_png(path, shot):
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


class Desktop:
    """An Xvfb server of our own on a free display number."""

    def __init__(self, size):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24", "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    raise Failure("Xvfb did not start")
                number += byte
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        self.server.terminate()
        self.server.wait()

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, check=False)

    def window_now(self):
        found = self.tool("xdotool", "search", "--onlyvisible", "--name", "^tonplot").stdout.split()
        return found[0].decode() if found else None

    def find_window(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            window = self.window_now()
            if window is not None:
                return window
            time.sleep(0.05)
        return None

    def screenshot(self, window):
        result = self.tool("import", "-window", window, "-depth", "8", "rgb:-")
        size = self.tool("xdotool", "getwindowgeometry", window).stdout.decode()
        if result.returncode != 0 or "Geometry:" not in size:
            return None
        width, height = (int(v) for v in size.split("Geometry:")[1].split()[0].split("x"))
        if len(result.stdout) != width * height * 3:
            return None
        return width, height, result.stdout

    def send_close_request(self, window):
        """Asks the window to close, as a window manager's close button does."""
        xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        connection = xlib.XOpenDisplay(self.display.encode())
        check(connection is not None, "cannot connect to %s" % self.display)
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        xlib.XSendEvent(connection, int(window), 0, 0, ctypes.byref(event))
        xlib.XFlush(connection)
        xlib.XCloseDisplay(connection)


class Viewer:
    """The program on a file, confirmed with Enter, its window found."""

    started = []  # every process, so that none outlives a failed test

    def __init__(self, desktop, tonplot, wav):
        self.desktop = desktop
        # A shell running us in the background may have left SIGINT ignored.
        self.process = subprocess.Popen(
            [tonplot, wav], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=desktop.env, restore_signals=True,
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        Viewer.started.append(self.process)
        self.process.stdin.write(b"\r")
        self.process.stdin.flush()
        self.window = desktop.find_window()
        if self.window is None:
            self.process.kill()
            out, err = self.process.communicate()
            raise Failure("no window appeared; output %r %r" % (out, err))
        self.desktop.tool("xdotool", "windowfocus", "--sync", self.window)

    def keys(self, *names, delay_ms=20):
        self.desktop.tool("xdotool", "key", "--delay", str(delay_ms), *names)

    def wait_for_frame(self, expected, scale, what, left=0, top=0):
        deadline = time.monotonic() + TIMEOUT
        problem = "no screenshot"
        while time.monotonic() < deadline:
            shot = self.desktop.screenshot(self.window)
            if shot is not None:
                problem = compare(shot, expected, scale, left, top)
                if problem is None:
                    return shot
            time.sleep(0.05)
        if shot is not None:
            write_png(os.path.join(output_dir(), "window-%s.png" % what.replace(" ", "-")), shot)
        raise Failure("%s: %s" % (what, problem))

    def finish(self):
        try:
            out, err = self.process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the program did not end")
        return self.process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def output_dir():
    path = os.environ.get("TONPLOT_TEST_OUTPUT")
    if not path:
        return tempfile.mkdtemp(prefix="tonplot-window-")
    os.makedirs(path, exist_ok=True)
    return path


def check(condition, message):
    if not condition:
        raise Failure(message)


def test_pages_and_keys(desktop, tonplot, wav):
    viewer = Viewer(desktop, tonplot, wav.path)
    name = desktop.tool("xdotool", "getwindowname", viewer.window).stdout.decode().strip()
    check(name.startswith("tonplot") and wav.path in name,
          "window title %r does not name the file" % name)
    scale = 2  # 1,280x960 fits the 1,920x1,080 desktop with room to spare
    viewer.wait_for_frame(expected_frame(wav, 0, 90), scale, "first page")

    end = DATA_LENGTH - PAGE
    steps = [
        (["Right"], 640, 90),
        (["KP_Right"], 1280, 90),  # the keypad with NumLock off
        (["Left"], 640, 90),
        (["End"], end, 90),  # a short page: the file ends before the chunk does
        (["Home"], 0, 90),
        (["KP_End"], end, 90),
        (["KP_Home"], 0, 90),
        (["plus"], LONG_STEP, 90),
        (["KP_Add"], 2 * LONG_STEP, 90),
        (["minus"], LONG_STEP, 90),
        (["alt+x"], 0, 90),  # 0 and 45, the code of "-"
        (["plus"], LONG_STEP, 90),
        (["KP_Subtract"], 0, 90),
        (["Up"], 0, 91),
        (["Down"], 0, 90),
        (["KP_Up"], 0, 91),
        (["KP_Down"], 0, 90),
        (["a", "F1", "Next"], 0, 90),
    ]
    for names, position, level in steps:
        viewer.keys(*names)
        viewer.wait_for_frame(expected_frame(wav, position, level), scale,
                              "%s to %d level %d" % (names[0], position, level))

    # Keys faster than the screen refreshes, as a held-down key sends them:
    # every one counts, and the screen catches up with the last.
    viewer.keys(*(["Up"] * 30), "Right", delay_ms=0)
    viewer.wait_for_frame(expected_frame(wav, 640, 120), scale, "burst of keys")
    viewer.keys(*(["Down"] * 120), "Left", delay_ms=0)
    viewer.wait_for_frame(expected_frame(wav, 0, 20), scale, "long burst of keys")

    # A window mapped again has lost its contents and must be drawn anew.
    desktop.tool("xdotool", "windowunmap", "--sync", viewer.window)
    desktop.tool("xdotool", "windowmap", "--sync", viewer.window)
    viewer.wait_for_frame(expected_frame(wav, 0, 20), scale, "mapped again")

    # A resized window keeps the frame crisp at the largest whole scale that
    # fits, centred in black.
    width, height = 1000, 700
    left, top = (width - WIDTH) // 2, (height - HEIGHT) // 2
    desktop.tool("xdotool", "windowsize", "--sync", viewer.window, str(width), str(height))
    _, _, data = viewer.wait_for_frame(expected_frame(wav, 0, 20), 1, "resized", left, top)
    margins = data[:top * width * 3] + data[(top + HEIGHT) * width * 3:]
    for y in range(top, top + HEIGHT):
        row = data[y * width * 3:(y + 1) * width * 3]
        margins += row[:left * 3] + row[(left + WIDTH) * 3:]
    black = bytes(PALETTE[BLACK])
    check(margins == black * (len(margins) // 3), "the margins of the resized window are not black")

    viewer.keys("Escape")
    status, out, err = viewer.finish()
    check(status == 0, "Esc ended with %d" % status)
    check(err == "", "messages on stderr: %r" % err[:300])
    check("DATA found, pos=44, length=%d" % DATA_LENGTH in out, "no report in %r" % out)
    check(desktop.window_now() is None, "the window is still there after Esc")


def test_small_desktop(tonplot, wav):
    """On a desktop smaller than twice the frame the window shows it 1:1."""
    desktop = Desktop("1024x768")
    try:
        viewer = Viewer(desktop, tonplot, wav.path)
        viewer.wait_for_frame(expected_frame(wav, 0, 90), 1, "small desktop")
        viewer.keys("Escape")
        status, _, _ = viewer.finish()
        check(status == 0, "Esc on the small desktop ended with %d" % status)
    finally:
        desktop.close()


def test_ways_out(desktop, tonplot, wav):
    cases = [
        ("close request", lambda v: desktop.send_close_request(v.window), 0),
        ("SIGINT", lambda v: v.process.send_signal(signal.SIGINT), 255),
        ("Ctrl-C in the window", lambda v: v.keys("ctrl+c"), 255),
    ]
    for what, action, want in cases:
        viewer = Viewer(desktop, tonplot, wav)
        action(viewer)
        status, out, err = viewer.finish()
        check(status == want, "%s ended with %d, want %d" % (what, status, want))
        check(err == "", "%s: messages on stderr: %r" % (what, err[:300]))
        if want == 255:
            check(out.endswith("^C\n"), "%s: output does not end in ^C: %r" % (what, out[-40:]))


def read_wav(path):
    """The file as the program reads it: the rate from the canonical header,
    the samples after the last data tag in the fixed window."""
    with open(path, "rb") as f:
        data = f.read()
    tag = data.rfind(b"data", 36, 1060)
    check(tag >= 0, "%s has no data tag" % path)
    (rate,) = struct.unpack_from("<i", data, 24)
    (length,) = struct.unpack_from("<i", data, tag + 4)
    return WavFile(path, data[tag + 8:], length, rate)


def fixture_path(directory):
    """A path with bytes the font has no glyph for (the two of a u-umlaut) that
    runs past the right edge of the info bar."""
    folder = os.path.join(directory, "Aufnahmen-\u00fc")
    os.makedirs(folder, exist_ok=True)
    start = os.path.join(folder, "fixture-")
    return start + "x" * max(1, 90 - len("File: " + start)) + ".wav"


def take_screenshot(tonplot, out_path, wav):
    desktop = Desktop("1024x768")  # small enough for the frame at scale 1
    try:
        viewer = Viewer(desktop, tonplot, wav)
        shot = viewer.wait_for_frame(expected_frame(read_wav(wav), 0, 90), 1, "screenshot")
        viewer.keys("Escape")
        viewer.finish()
    finally:
        desktop.close()
    write_png(out_path, shot)


def main():
    if len(sys.argv) not in (2, 5):
        print(__doc__)
        return 2
    tonplot = os.path.abspath(sys.argv[1])
    missing = [tool for tool in ("Xvfb", "xdotool", "import") if shutil.which(tool) is None]
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return SKIPPED
    if len(sys.argv) == 5 and sys.argv[2] == "--screenshot":
        take_screenshot(tonplot, sys.argv[3], sys.argv[4])
        return 0

    with tempfile.TemporaryDirectory() as work:
        path = fixture_path(work)
        with open(path, "wb") as f:
            f.write(fixture_bytes())
        wav = read_wav(path)
        desktop = Desktop("1920x1080")
        try:
            test_pages_and_keys(desktop, tonplot, wav)
            test_ways_out(desktop, tonplot, path)
            test_small_desktop(tonplot, wav)
        except Failure as failure:
            print("FAIL: %s" % failure)
            return 1
        finally:
            for process in Viewer.started:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            desktop.close()
    print("ok: window pages, keys, resize and ways out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
