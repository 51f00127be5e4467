# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Terminals for the program to run in: a detached tmux pane, read back as
text and colours, terminals on a desktop of their own attached to it, and
image terminals (xterm as a VT340, kitty) on such a desktop."""

import itertools
import os
import re
import shlex
import subprocess
import time

from . import wait_until

TIMEOUT = 10.0
# What the pane prints once stty has shown the modes the program left.
MODES_SHOWN = "END-OF-MODES"
# The 256-colour table's levels per channel.
TABLE_LEVELS = [0, 95, 135, 175, 215, 255]
# The variables by which the program would take the tests' own multiplexer
# for one between it and the terminal started for it.
MULTIPLEXER_VARIABLES = ("TMUX", "TMUX_PANE", "STY")


def outside_multiplexers(env):
    """The environment without the variables of a multiplexer the tests may run in."""
    return {key: value for key, value in env.items() if key not in MULTIPLEXER_VARIABLES}


def run_in_shell(tonplot, wav, wrapper=()):
    """The command a pane runs: the program without a desktop (started by the
    wrapper's command, if any), then its status and the terminal's modes, then
    a pause to read them."""
    command = " ".join(shlex.quote(word) for word in (*wrapper, tonplot, wav))
    return ("env -u DISPLAY -u WAYLAND_DISPLAY %s; echo STATUS=$?; stty -a; echo %s; sleep 60"
            % (command, MODES_SHOWN))


class Tmux:
    """A tmux server of our own (private socket), one detached session."""

    # Each server gets a socket of its own: one just killed may still be there.
    servers = itertools.count()

    def __init__(self, directory, command, cols=100, rows=30):
        self.socket = "tonplot-e2e-%d-%d" % (os.getpid(), next(Tmux.servers))
        self.terminals = []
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
        raise AssertionError("tmux did not start: " + started.stderr.decode(errors="replace"))

    def attach(self, desktop, terminal, title):
        """A terminal on the desktop (as the terminal functions below make
        one), attached to the session: its window, once tmux has the
        terminal's answers to its queries (the last of them its name for
        itself)."""
        answered = len(self.client_types())
        command = "exec tmux -L %s attach -t e2e" % shlex.quote(self.socket)
        # Software OpenGL, for terminals that draw with it on a server without
        # a GPU; a UTF-8 locale, for the block symbols.
        env = dict(outside_multiplexers(desktop.env), LIBGL_ALWAYS_SOFTWARE="1", LC_ALL="C.UTF-8")
        self.terminals.append(subprocess.Popen(terminal(command, title), env=env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        window = wait_until(lambda: desktop.window_named("^%s$" % title, visible=False),
                            "the %s window" % title, TIMEOUT)
        wait_until(lambda: len(self.client_types()) > answered, "tmux's queries answered by "
                   + title, TIMEOUT)
        # tmux 3.3 may have drawn the pane in the 8 colours of TERM=xterm
        # before the answers, and keeps that until it draws anew.
        for client in self.tool("list-clients", "-F", "#{client_name}").split():
            self.tool("refresh-client", "-t", client)
        return window

    def client_types(self):
        """What each attached terminal that has answered tmux calls itself."""
        return [line for line in self.tool("list-clients", "-F", "#{client_termtype}").splitlines()
                if line]

    def tool(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True)
        return result.stdout.decode(errors="replace")

    def text(self):
        return self.tool("capture-pane", "-p", "-t", "e2e")

    def coloured(self):
        return self.tool("capture-pane", "-p", "-e", "-t", "e2e")

    def flags(self):
        """(alternate screen on, cursor shown, mouse reported in any form)"""
        flags = self.tool("display", "-p", "-t", "e2e",
                          "#{alternate_on} #{cursor_flag} #{mouse_standard_flag}"
                          "#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}").split()
        return flags[0] == "1", flags[1] == "1", "1" in flags[2]

    def keys(self, *names):
        self.tool("send-keys", "-t", "e2e", *names)

    def wait_for(self, text):
        """The pane's text once it shows the text; on failure, what it shows."""
        try:
            return wait_until(lambda: text in self.text() and self.text(), repr(text), TIMEOUT)
        except AssertionError as failure:
            panes = self.tool("list-panes", "-t", "e2e", "-F", "#{pane_current_command}").strip()
            raise AssertionError("%s; the pane (running %s) shows:\n%s"
                                 % (failure, panes, self.text())) from None

    def wait_for_status(self, wanted=None):
        """The status bar's (position, level) once it shows one (or the one wanted)."""
        return wait_until(lambda: (wanted is None or status_line(self.text()) == wanted)
                          and status_line(self.text()), "the status %s" % (wanted,), TIMEOUT)

    def program_pid(self):
        """The program's process: the only child of the pane's shell."""
        shell = self.tool("display", "-p", "-t", "e2e", "#{pane_pid}").strip()
        with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
            children = f.read().split()
        if len(children) != 1:
            raise AssertionError("the pane's shell has children %r" % children)
        return int(children[0])

    def close(self):
        self.tool("kill-server")
        # The attached terminals end with their tmux clients.
        for process in self.terminals:
            try:
                process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def _sgr_colours(params):
    """(is background, (r, g, b) or None for the default) for each colour the
    SGR parameters set, in order."""
    numbers = [int(p) if p else 0 for p in params.split(";")]
    i = 0
    while i < len(numbers):
        n = numbers[i]
        if n in (38, 48) and numbers[i + 1:i + 2] == [2]:
            yield n == 48, tuple(numbers[i + 2:i + 5])
            i += 5
            continue
        if n in (38, 48) and numbers[i + 1:i + 2] == [5]:
            entry = numbers[i + 2]
            if 16 <= entry < 232:
                entry -= 16
                yield n == 48, (TABLE_LEVELS[entry // 36], TABLE_LEVELS[entry // 6 % 6],
                                TABLE_LEVELS[entry % 6])
            elif entry >= 232:
                level = 8 + 10 * (entry - 232)
                yield n == 48, (level, level, level)
            i += 3
            continue
        if n in (0, 39):
            yield False, None
        if n in (0, 49):
            yield True, None
        i += 1


def colours_in(capture):
    """Every colour an SGR sequence of the capture sets, as (r, g, b)."""
    return {colour for params in re.findall(r"\x1b\[([0-9;]*)m", capture)
            for _, colour in _sgr_colours(params) if colour is not None}


# The block symbols by the sub-pixels they set: bit 0 top left, 1 top right,
# 2 bottom left, 3 bottom right.
QUADRANTS = {" ": 0, "\u2598": 1, "\u259d": 2, "\u2580": 3, "\u2596": 4, "\u258c": 5,
             "\u259e": 6, "\u259b": 7, "\u2597": 8, "\u259a": 9, "\u2590": 10,
             "\u259c": 11, "\u2584": 12, "\u2599": 13, "\u259f": 14, "\u2588": 15}


def sub_pixels(capture):
    """The pane of a coloured capture as two by two sub-pixels a cell,
    [row][column], each (r, g, b) or None; a letter counts as its background."""
    grid = []
    for line in capture.splitlines():
        colours = [None, None]  # foreground, background
        top, bottom = [], []
        for params, char in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
            if not char:
                for background, colour in _sgr_colours(params):
                    colours[background] = colour
                continue
            mask = QUADRANTS.get(char, 0)
            top += [colours[not mask & bit] for bit in (1, 2)]
            bottom += [colours[not mask & bit] for bit in (4, 8)]
        grid += [top, bottom]
    return grid


def status_line(text):
    """(position, level) from the status bar's text, or None."""
    match = re.search(r" Position: (-?\d+)/(-?\d+), Sampling-level: (-?\d+)", text)
    return match and (int(match.group(1)), int(match.group(3)))


def status_column(text):
    """The column the status text starts at, or None."""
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
    """The modes stty printed after the program are canonical, with echo."""
    modes = text.split("STATUS=", 1)[1].split()
    return "icanon" in modes and "echo" in modes and "-icanon" not in modes


def xterm(command, title, terminal_id=None, size="110x42"):
    """An xterm in 6x13 cells, by default the terminal Debian builds (a VT420,
    without sixel). The font is the one xterm itself takes in a UTF-8 locale;
    "fixed" names its ISO 8859-1 twin, which has no block symbols."""
    return ["xterm", *(["-ti", terminal_id] if terminal_id else []), "-geometry", size + "+0+0",
            "-fn", "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1", "-title",
            title, "-e", "sh", "-c", command]


def xterm_vt340(command, title, size="110x42"):
    # 110x42 holds the frame at scale 1 with a line to spare.
    return xterm(command, title, "vt340", size)


def kitty(command, title, width=800, height=600):
    return ["kitty", "--config", "NONE", "-o", "initial_window_width=%d" % width, "-o",
            "initial_window_height=%d" % height, "-o", "remember_window_size=no", "--title", title,
            "sh", "-c", command]


def kitty_small(command, title):
    """A kitty too small for the frame at scale 1: its texts are terminal text."""
    return kitty(command, title, 600, 450)
