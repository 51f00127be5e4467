# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""An X desktop of our own (Xvfb), its windows as screenshots, and the
program in a window on it, driven with xdotool."""

import ctypes
import ctypes.util
import os
import signal
import subprocess

from . import output_dir, wait_until
from .frame import compare, write_png

TIMEOUT = 5.0


def wait_for_shot(take, problem_of, what, name):
    """The first screenshot take() gives in which problem_of finds no problem
    (it returns None then); fails with the last problem found, and leaves the
    last screenshot as NAME.png among the failing cases' files."""
    last = {"shot": None, "problem": "no screenshot"}

    def shown():
        shot = take()
        if shot is None:
            return None
        last["shot"] = shot
        last["problem"] = problem_of(shot)
        return shot if last["problem"] is None else None

    try:
        return wait_until(shown, what, TIMEOUT)
    except AssertionError:
        saved = ""
        if last["shot"] is not None:
            saved = os.path.join(output_dir(), name.replace(" ", "-") + ".png")
            write_png(saved, last["shot"])
        raise AssertionError("%s: %s %s" % (what, last["problem"], saved)) from None


def program_result(process, end, timeout=TIMEOUT):
    """(status, standard output, standard error) once the program ends; when
    it does not end in time, end() stops it and the case fails."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        end()
        raise AssertionError("the program did not end") from None
    return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


class Desktop:
    """An Xvfb server of our own on a free display number."""

    def __init__(self, size):
        read_fd, write_fd = os.pipe()
        # Without -noreset the server resets whenever its last client leaves
        # (each xdotool call is one), and the reset drops a client that
        # connected meanwhile: the program then finds no display now and then.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    raise AssertionError("Xvfb did not start")
                number += byte
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        self.server.terminate()
        self.server.wait()

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, check=False)

    def window_named(self, pattern, visible=True):
        """The first window whose name matches the pattern, or None."""
        found = self.tool("xdotool", "search", *(["--onlyvisible"] if visible else []),
                          "--name", pattern).stdout.split()
        return found[0].decode() if found else None

    def screenshot(self, window):
        """(width, height, RGB bytes) of the window, or None while it has none."""
        result = self.tool("import", "-window", window, "-depth", "8", "rgb:-")
        size = self.tool("xdotool", "getwindowgeometry", window).stdout.decode()
        if result.returncode != 0 or "Geometry:" not in size:
            return None
        width, height = (int(v) for v in size.split("Geometry:")[1].split()[0].split("x"))
        if len(result.stdout) != width * height * 3:
            return None
        return width, height, result.stdout

    def _xlib(self):
        """libX11 and a connection of our own to the server."""
        xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = xlib.XOpenDisplay(self.display.encode())
        if connection is None:
            raise AssertionError("cannot connect to %s" % self.display)
        return xlib, connection

    def destroy_window(self, window):
        """Destroys the window from outside, as another client may."""
        xlib, connection = self._xlib()
        xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XDestroyWindow(connection, int(window))
        xlib.XSync(connection, 0)
        xlib.XCloseDisplay(connection)

    def send_close_request(self, window):
        """Asks the window to close, as a window manager's close button does."""
        xlib, connection = self._xlib()
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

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

    def __init__(self, desktop, tonplot, wav):
        self.desktop = desktop
        # A shell running us in the background may have left SIGINT ignored.
        self.process = subprocess.Popen(
            [tonplot, wav], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=desktop.env, restore_signals=True,
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.process.stdin.write(b"\r")
        self.process.stdin.flush()
        try:
            self.window = wait_until(lambda: desktop.window_named("^tonplot"), "a window",
                                     TIMEOUT)
        except AssertionError:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError("no window appeared; output %r %r" % (out, err)) from None
        self.desktop.tool("xdotool", "windowfocus", "--sync", self.window)

    def keys(self, *names, delay_ms=20):
        self.desktop.tool("xdotool", "key", "--delay", str(delay_ms), *names)

    def wait_for_frame(self, expected, scale, what, left=0, top=0):
        """The screenshot once the window shows the frame (see wait_for_shot)."""
        return wait_for_shot(lambda: self.desktop.screenshot(self.window),
                             lambda shot: compare(shot, expected, scale, left, top),
                             what, "window-" + what)

    def finish(self):
        """(status, standard output, standard error) once the program ends."""
        return program_result(self.process, self.close)

    def close(self):
        """Ends the program if a failed case left it running."""
        if self.process.poll() is None:
            self.process.kill()
        # A child that outlives the program would hold the pipes open for ever.
        self.process.communicate(timeout=TIMEOUT)
