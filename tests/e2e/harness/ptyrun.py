# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Runs the real program in a pseudo-terminal, as a user at a terminal would.

Shared by the end-to-end tests: start the program, wait for a text on the
screen, type keys, and collect everything it wrote and its exit status.
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import time


def _child_setup():
    # Processes started from a non-interactive shell may inherit SIGINT as
    # ignored; a user's terminal gives the default.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    os.setsid()
    # Standard error is always the terminal; standard input may be a pipe.
    fcntl.ioctl(2, termios.TIOCSCTTY, 0)


class PtyRun:
    """One run of a program on a fresh pseudo-terminal."""

    def __init__(self, args, stdout_to_pipe=False, stdin_from_pipe=False, env=None, rows=30,
                 cols=100, user=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.output = b""
        self.pipe_output = b""
        stdout = subprocess.PIPE if stdout_to_pipe else slave
        stdin = subprocess.PIPE if stdin_from_pipe else slave
        self.proc = subprocess.Popen(
            args, stdin=stdin, stdout=stdout, stderr=slave, preexec_fn=_child_setup,
            env=env if env is not None else _plain_env(), user=user)
        os.close(slave)
        self.status = None

    def _pump(self, timeout):
        fds = [self.master] + ([self.proc.stdout] if self.proc.stdout else [])
        ready, _, _ = select.select(fds, [], [], timeout)
        got = False
        for fd in ready:
            try:
                data = os.read(fd if isinstance(fd, int) else fd.fileno(), 65536)
            except OSError:
                data = b""
            if fd is self.master:
                self.output += data
            else:
                self.pipe_output += data
            got = got or bool(data)
        return got

    def wait_for(self, text, timeout=5.0):
        """Reads until the text has appeared; False on timeout or exit."""
        if isinstance(text, str):
            text = text.encode()
        deadline = time.monotonic() + timeout
        while text not in self.output + self.pipe_output:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            if not self._pump(min(left, 0.05)) and self.proc.poll() is not None:
                self._pump(0)
                return text in self.output + self.pipe_output
        return True

    def send(self, data):
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def finish(self, timeout=5.0):
        """Waits for the exit, collecting output; returns the exit status."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            self._pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("program did not end; output so far: %r" % self.output)
        while self._pump(0.05):
            pass
        self.status = self.proc.returncode
        return self.status

    def terminal_modes(self):
        """The terminal's modes as the program left them (lflag, iflag)."""
        attrs = termios.tcgetattr(self.master)
        return attrs[3], attrs[0]

    def close(self):
        for stream in (self.proc.stdin, self.proc.stdout):
            if stream:
                stream.close()
        os.close(self.master)


def _plain_env():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TERM"] = "xterm-256color"
    return env
