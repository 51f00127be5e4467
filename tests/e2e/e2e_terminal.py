#!/usr/bin/env python3
"""End-to-end test of the terminal display: the real program with no desktop,
first inside a detached tmux (block symbols, checked as text and colours), then
inside an xterm in VT340 mode on an Xvfb of its own (sixel, checked against a
frame computed here from the screen layout).

Usage: e2e_terminal.py TONPLOT
"""

import os
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_window import (BLUE, DATA_LENGTH, GREEN, GREY, HEIGHT, PALETTE, RED, SKIPPED, TEXT_ROWS,
                        WIDTH, Desktop, Failure, check, expected_frame, fixture_bytes, output_dir,
                        read_wav, write_png)

TIMEOUT = 10.0
# Sixel colours travel as percentages: AAh comes back as A8h or so.
SIXEL_TOLERANCE = 6
# Kitty shows the PNG's colours as they are.
KITTY_TOLERANCE = 0
# The 256-colour table's nearest entries: 55h is shown as 5Fh, AAh as AFh.
TABLE_TOLERANCE = 10


def wait_until(probe, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def run_in_shell(tonplot, wav, wrapper=()):
    """The command a pane runs: the program without a desktop (started by the
    wrapper's command, if any), then its status and the terminal's modes, then
    a pause to read them."""
    command = " ".join(shlex.quote(word) for word in (*wrapper, tonplot, wav))
    return "env -u DISPLAY -u WAYLAND_DISPLAY %s; echo STATUS=$?; stty -a; sleep 60" % command


class Tmux:
    """A tmux server of our own (private socket), one detached session."""

    def __init__(self, directory, command, cols=100, rows=30):
        self.socket = "tonplot-e2e-%d" % os.getpid()
        config = os.path.join(directory, "tmux.conf")
        with open(config, "w") as f:
            # A lone Esc must reach the program at once.
            f.write("set -g escape-time 0\n")
        # A fresh server now and then exits before its first client attaches
        # ("server exited unexpectedly"); a second start does.
        for _ in range(3):
            started = subprocess.run(
                ["tmux", "-L", self.socket, "-f", config, "new-session", "-d", "-x", str(cols),
                 "-y", str(rows), "-s", "e2e", command], capture_output=True)
            if started.returncode == 0:
                return
            time.sleep(0.2)
        raise Failure("tmux did not start: " + started.stderr.decode(errors="replace"))

    def tool(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True)
        return result.stdout.decode(errors="replace")

    def text(self):
        return self.tool("capture-pane", "-p", "-t", "e2e")

    def coloured(self):
        return self.tool("capture-pane", "-p", "-e", "-t", "e2e")

    def flags(self):
        """(alternate screen on, cursor shown)"""
        alternate, cursor = self.tool("display", "-p", "-t", "e2e",
                                      "#{alternate_on} #{cursor_flag}").split()
        return alternate == "1", cursor == "1"

    def keys(self, *names):
        self.tool("send-keys", "-t", "e2e", *names)

    def wait_for(self, text):
        try:
            return wait_until(lambda: text in self.text() and self.text(), repr(text))
        except Failure as failure:
            panes = self.tool("list-panes", "-t", "e2e", "-F", "#{pane_current_command}").strip()
            raise Failure("%s; the pane (running %s) shows:\n%s" % (failure, panes, self.text())) from None

    def close(self):
        self.tool("kill-server")


TABLE_LEVELS = [0, 95, 135, 175, 215, 255]


def colours_in(capture):
    """Every colour an SGR sequence of the capture sets, as (r, g, b)."""
    found = set()
    for params in re.findall(r"\x1b\[([0-9;]*)m", capture):
        numbers = [int(p) if p else 0 for p in params.split(";")]
        i = 0
        while i < len(numbers):
            if numbers[i] in (38, 48) and numbers[i + 1:i + 2] == [2]:
                found.add(tuple(numbers[i + 2:i + 5]))
                i += 5
            elif numbers[i] in (38, 48) and numbers[i + 1:i + 2] == [5]:
                n = numbers[i + 2]
                if 16 <= n < 232:
                    n -= 16
                    found.add((TABLE_LEVELS[n // 36], TABLE_LEVELS[n // 6 % 6], TABLE_LEVELS[n % 6]))
                elif n >= 232:
                    level = 8 + 10 * (n - 232)
                    found.add((level, level, level))
                i += 3
            else:
                i += 1
    return found


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def status_line(text):
    match = re.search(r" Position: (-?\d+)/(-?\d+), Sampling-level: (-?\d+)", text)
    return match and (int(match.group(1)), int(match.group(3)))


def status_column(text):
    for line in text.splitlines():
        column = line.find(" Position: ")
        if column >= 0:
            return column
    return None


def symbols_frame(cols, rows):
    """The columns the block-symbols frame covers: 4:3 in cells twice as high
    as wide, centred."""
    width = min(cols, rows * 8 // 3)
    left = (cols - width) // 2
    return left, left + width


def outside_frame(text, cols, rows, texts):
    """None when the pane shows nothing outside the frame but the texts that
    run on past its right edge, else the first thing found there."""
    left, right = symbols_frame(cols, rows)
    for number, line in enumerate(text.splitlines()):
        if line[:left].strip():
            return "row %d left of column %d: %r" % (number, left, line[:left])
        beyond = line[right:].rstrip()
        if not beyond:
            continue
        # A text starting inside the frame may run on to the terminal's edge.
        starts = [(line.find(t), t) for t in texts]
        if not any(left <= start < right and t.startswith(line[start:].rstrip())
                   for start, t in starts):
            return "row %d right of column %d: %r" % (number, right, beyond)
    return None


def modes_sane(text):
    modes = text.split("STATUS=", 1)[1].split()
    return "icanon" in modes and "echo" in modes and "-icanon" not in modes


def test_tmux(tonplot, directory, wav):
    tmux = Tmux(directory, run_in_shell(tonplot, wav))
    try:
        tmux.wait_for("Press ENTER")
        tmux.keys("Enter")
        shown = wait_until(lambda: status_line(tmux.text()), "the status text")
        check(shown == (0, 90), "first page status %r" % (shown,))
        check(tmux.flags() == (True, False), "the view is not on the alternate screen, cursor hidden")
        colours = colours_in(tmux.coloured())
        for name, colour in (("green", GREEN), ("red", RED), ("blue", BLUE), ("grey", GREY)):
            check(any(near(c, PALETTE[colour], TABLE_TOLERANCE) for c in colours),
                  "no %s in the pane: %s" % (name, sorted(colours)))
        check("File: " + wav in tmux.text(), "the file line is not readable")
        check("SR=11025  8 bit, mono" in tmux.text(), "the rate line is not readable")

        tmux.keys("Right")
        wait_until(lambda: status_line(tmux.text()) == (640, 90), "Right to page 2")
        tmux.keys("Up", "Up", "End")
        wait_until(lambda: status_line(tmux.text()) == (DATA_LENGTH - 640, 92), "Up, Up, End")

        # A smaller terminal, then a wide and short one: the frame is fitted
        # again, the text moves with it, and nothing of the old frame is left.
        for cols, rows in ((60, 20), (150, 12)):
            before = status_column(tmux.text())
            tmux.tool("resize-window", "-t", "e2e", "-x", str(cols), "-y", str(rows))
            wait_until(lambda: status_column(tmux.text()) not in (None, before),
                       "the frame re-fitted to %dx%d" % (cols, rows))
            text = tmux.text()
            check(status_line(text) == (DATA_LENGTH - 640, 92), "the status after the resize")
            texts = [" Position: %d/%d, Sampling-level: 92" % (DATA_LENGTH - 640, DATA_LENGTH),
                     "File: " + wav, "SR=11025  8 bit, mono"]
            left_over = outside_frame(text, cols, rows, texts)
            check(left_over is None, "after the resize to %dx%d: %s in\n%s"
                  % (cols, rows, left_over, text))

        tmux.keys("Escape")
        text = tmux.wait_for("STATUS=")
        check("STATUS=0" in text, "Esc ended with %r" % text.split("STATUS=")[1][:4])
        check("Press ENTER" not in text, "the text screen did not come back empty")
        check(modes_sane(text), "terminal modes after Esc: " + text)
        check(tmux.flags() == (False, True), "alternate screen or hidden cursor left after Esc")
    finally:
        tmux.close()


def program_pid(tmux):
    """The program's process: the only child of the pane's shell."""
    shell = tmux.tool("display", "-p", "-t", "e2e", "#{pane_pid}").strip()
    with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
        children = f.read().split()
    check(len(children) == 1, "the pane's shell has children %r" % children)
    return int(children[0])


def failing_page_read(tonplot, wav):
    """strace's arguments that make the read of the second page fail (EIO).
    The reads of the file before the prompt are counted in a run that stops
    there; the first page's read follows them."""
    traced = subprocess.run(["strace", "-qq", "-P", wav, "-e", "trace=read", tonplot, wav],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, timeout=TIMEOUT)
    reads = sum(line.startswith("read(") for line in traced.stderr.decode().splitlines())
    check(traced.returncode == 0 and reads > 0, "strace counted %d reads, status %d"
          % (reads, traced.returncode))
    return ["strace", "-o", os.devnull, "-qq", "-P", wav, "-e", "trace=read",
            "-e", "inject=read:error=EIO:when=%d" % (reads + 2)]


def sends(number):
    return lambda tmux: os.kill(program_pid(tmux), number)


# The other ways out of the shown view: (name, tools it needs, the command that
# starts the program or None, what ends it, the status the shell reports, the
# last line the program leaves on the screen or None).
WAYS_OUT = [
    ("Ctrl-C", [], None, lambda tmux: tmux.keys("C-c"), 255, "^C"),
    ("SIGTERM", [], None, sends(signal.SIGTERM), 128 + signal.SIGTERM, None),
    ("SIGHUP", [], None, sends(signal.SIGHUP), 128 + signal.SIGHUP, None),
    ("SIGSEGV", [], None, sends(signal.SIGSEGV), 128 + signal.SIGSEGV, None),
    ("a run-time error", ["strace"], failing_page_read, lambda tmux: tmux.keys("Right"), 100,
     "Runtime error 100 at 0002:0020."),
]


def test_tmux_ways_out(tonplot, directory, wav):
    # The crash must leave no core file behind.
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
    for name, tools, wrapper, end, status, line in WAYS_OUT:
        missing = [tool for tool in tools if not shutil.which(tool)]
        if missing:
            print("skipped %s: %s not installed" % (name, ", ".join(missing)))
            continue
        tmux = Tmux(directory, run_in_shell(tonplot, wav, wrapper(tonplot, wav) if wrapper else ()))
        try:
            tmux.wait_for("Press ENTER")
            tmux.keys("Enter")
            wait_until(lambda: status_line(tmux.text()), "the status text")
            end(tmux)
            text = tmux.wait_for("STATUS=")
            shown, after = text.split("STATUS=", 1)
            check(after.startswith("%d\n" % status), "%s ended with %r" % (name, after[:4]))
            check(line is None or line in shown.splitlines(),
                  "no %r line left on the screen after %s" % (line, name))
            check(modes_sane(text), "terminal modes after %s: %s" % (name, text))
            check(tmux.flags() == (False, True),
                  "alternate screen or hidden cursor left after " + name)
        finally:
            tmux.close()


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
    tolerance, else the first difference. Text rows are checked loosely."""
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


def xterm_vt340(command, title):
    # 6x13 cells: 110x42 holds the frame at scale 1 with a line to spare.
    return ["xterm", "-ti", "vt340", "-geometry", "110x42+0+0", "-fn", "fixed", "-title", title,
            "-e", "sh", "-c", command]


def kitty(command, title):
    return ["kitty", "--config", "NONE", "-o", "initial_window_width=800", "-o",
            "initial_window_height=600", "-o", "remember_window_size=no", "--title", title,
            "sh", "-c", command]


def test_image_terminal(tonplot, directory, wav, name, terminal, tolerance):
    """The frame drawn as an image in a terminal on its own X server matches
    the computed frame at scale 1 within the colour tolerance, before and after
    a key; Esc ends with 0."""
    fixture = read_wav(wav)
    desktop = Desktop("1024x768")
    status_file = os.path.join(directory, "status")
    command = "env -u DISPLAY %s %s; echo $? > %s" % (
        shlex.quote(tonplot), shlex.quote(wav), shlex.quote(status_file))
    title = "e2e-" + name.replace(" ", "-")
    # Software OpenGL, for terminals that draw with it on a server without a GPU.
    env = dict(desktop.env, LIBGL_ALWAYS_SOFTWARE="1")
    process = subprocess.Popen(terminal(command, title), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = wait_until(
            lambda: (desktop.tool("xdotool", "search", "--name", "^%s$" % title).stdout.split() or
                     [None])[0], "the %s window" % name).decode()
        desktop.tool("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.5)
        desktop.tool("xdotool", "key", "Return")

        def frame_shown(position):
            shot = desktop.screenshot(window)
            if shot is None:
                return None
            frame_shown.last = shot
            corner = find_frame(shot, tolerance)
            if corner is None:
                frame_shown.problem = "no status bar"
                return None
            frame_shown.problem = compare_near(shot, expected_frame(fixture, position, 90), *corner,
                                               tolerance)
            return frame_shown.problem is None and shot

        frame_shown.problem, frame_shown.last = "no screenshot", None
        for position, key in ((0, None), (640, "Right")):
            if key:
                desktop.tool("xdotool", "key", key)
            try:
                wait_until(lambda: frame_shown(position), "the %s frame at %d" % (name, position))
            except Failure:
                if frame_shown.last:
                    write_png(os.path.join(output_dir(), "%s-%d.png" % (title, position)),
                              frame_shown.last)
                raise Failure("%s frame at %d: %s" % (name, position, frame_shown.problem))

        desktop.tool("xdotool", "key", "Escape")
        process.wait(timeout=TIMEOUT)
        with open(status_file) as f:
            status = f.read().strip()
        check(status == "0", "Esc in %s ended with %s" % (name, status))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        desktop.close()


def main():
    tonplot = os.path.abspath(sys.argv[1])
    data = fixture_bytes()
    failures = skipped = 0
    with tempfile.TemporaryDirectory() as directory:
        wav = os.path.join(directory, "SONG.WAV")
        with open(wav, "wb") as f:
            f.write(data)
        tests = [("tmux", ["tmux"], lambda: test_tmux(tonplot, directory, wav)),
                 ("tmux ways out", ["tmux"], lambda: test_tmux_ways_out(tonplot, directory, wav)),
                 ("xterm sixel", ["xterm", "Xvfb", "xdotool", "import"],
                  lambda: test_image_terminal(tonplot, directory, wav, "xterm sixel",
                                              xterm_vt340, SIXEL_TOLERANCE)),
                 ("kitty", ["kitty", "Xvfb", "xdotool", "import"],
                  lambda: test_image_terminal(tonplot, directory, wav, "kitty", kitty,
                                              KITTY_TOLERANCE))]
        for name, tools, test in tests:
            missing = [tool for tool in tools if not shutil.which(tool)]
            if missing:
                print("skipped %s: %s not installed" % (name, ", ".join(missing)))
                skipped += 1
                continue
            try:
                test()
                print("ok %s" % name)
            except Failure as failure:
                print("FAILED %s: %s" % (name, failure))
                failures += 1
    if failures:
        return 1
    return SKIPPED if skipped == len(tests) else 0


if __name__ == "__main__":
    sys.exit(main())
