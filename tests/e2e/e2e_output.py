#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Where tonplot-page's result goes: every kind of target its -o can name,
as root and as a user, and what is left after a failure or a signal during
the write; the numbers as a stream, in bounded memory.

As root the device nodes and /dev/stdout are copies in a temporary folder
(mknod's, a symbolic link to /proc/self/fd/1), never the system's own; the
user is nobody (uid 65534), through setpriv.

Usage: e2e_output.py TONPLOT-PAGE [unittest arguments]
"""

import os
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import tool_present, wait_until, wavs  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n"
NOBODY = 65534
LINE = "%10d %11d  %02X %8u %6d\n"


def png_size(data):
    if data[:8] != PNG or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG file: %r" % data[:16])
    return struct.unpack(">II", data[16:24])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sparse_wav(path, samples):
    """A WAV file of `samples` silent samples that takes no room on disk."""
    with open(path, "wb") as f:
        f.write(wavs.wav_bytes(b"", data_length=samples)[:44])
        f.truncate(44 + samples)
    return path


def runners(page):
    """Who runs the command: the caller, and nobody as well where the caller
    is root and nobody can run the program from where it lies."""
    if os.geteuid() != 0:
        return [("user", [])]
    found = [("root", [])]
    user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    if tool_present("setpriv") and subprocess.run(
            user + [page, "--version"], capture_output=True).returncode == 0:
        found.append(("user", user))
    return found


class OutputTargets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = harness.TONPLOT
        cls.top = tempfile.mkdtemp(prefix="tonplot-output-")
        os.chmod(cls.top, 0o755)
        cls.runners = runners(cls.page)
        cls.input = wavs.write(cls.top, "in.wav", wavs.wav_bytes(wavs.ramp(3000)))
        os.chmod(cls.input, 0o644)
        # 10 MB of data: a listing of some 430 MB, long enough to be caught
        # in the middle.
        cls.long = sparse_wav(os.path.join(cls.top, "long.wav"), 10 * 1024 * 1024)
        os.chmod(cls.long, 0o644)
        cls.nodes = None
        if os.geteuid() == 0:
            cls.nodes = os.path.join(cls.top, "dev")
            os.mkdir(cls.nodes, 0o755)
            for name, minor in (("null", 3), ("full", 7)):
                os.mknod(os.path.join(cls.nodes, name), 0o666 | stat.S_IFCHR, os.makedev(1, minor))
                os.chmod(os.path.join(cls.nodes, name), 0o666)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top)

    def folder(self, who):
        """A fresh folder the runner may write in."""
        path = tempfile.mkdtemp(dir=self.top, prefix=who + "-")
        os.chmod(path, 0o777)
        return path

    def run_page(self, prefix, *args, preexec=None, **kwargs):
        if "stdout" not in kwargs:
            kwargs["capture_output"] = True
        return subprocess.run(prefix + [self.page, *args], timeout=30, preexec_fn=preexec,
                              **kwargs)

    def each_runner(self):
        """Each runner, with a fresh folder of its own."""
        return [(who, prefix, self.folder(who)) for who, prefix in self.runners]

    def piped(self, who, prefix, *args, **kwargs):
        """The command's standard output through a pipe of the runner's own,
        as its shell would make it: reopening /dev/stdout needs that."""
        if who == "user":
            os.setegid(NOBODY)
            os.seteuid(NOBODY)
        try:
            reader, writer = os.pipe()
        finally:
            os.seteuid(0) if who == "user" else None
            os.setegid(0) if who == "user" else None
        with os.fdopen(reader, "rb") as out:
            result = self.run_page(prefix, *args, stdout=writer, stderr=subprocess.PIPE, **kwargs)
            os.close(writer)
            return result, out.read()

    def device(self, name):
        """A null or full device: the copy where we made one."""
        return os.path.join(self.nodes or "/dev", name)

    def test_standard_output(self):
        for who, prefix, folder in self.each_runner():
            # /dev/stdout's and /dev/fd's copies: a program that replaced its
            # target would replace no system file.
            stdout = os.path.join(folder, "stdout")
            os.symlink("/proc/self/fd/1", stdout)
            for args in ([], ["-o", "-"], ["-o", stdout], ["-o", "/proc/self/fd/1"]):
                result, out = self.piped(who, prefix, *args, self.input)
                self.assertEqual(result.returncode, 0, (who, args, result.stderr))
                self.assertEqual(out[:8], PNG, (who, args))
                self.assertEqual(png_size(out), (640, 480))
            # A process substitution is a pipe's name in /dev/fd: here the
            # command's own standard output under another number.
            result, out = self.piped(who, prefix, "-n", "0,2", "-o", "/proc/self/fd/5", self.input,
                                     preexec=lambda: os.dup2(1, 5), pass_fds=(5,))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(out.decode().splitlines()[1].split()[:2], ["0", "44"])
            self.assertTrue(os.path.islink(stdout))
        help_text = self.run_page([], "--help").stdout.decode()
        self.assertIn("'-' or no\n                         -o is standard output", help_text)

    def test_the_input_is_never_written(self):
        original = read(self.input)
        for who, prefix, folder in self.each_runner():
            hard = os.path.join(folder, "hard.wav")
            os.link(self.input, hard)
            symbolic = os.path.join(folder, "link.wav")
            os.symlink(self.input, symbolic)
            for target in (self.input, hard, symbolic, os.path.join(folder, "..", "in.wav")):
                for args in ([], ["-S"], ["-n", "0,4"]):
                    result = self.run_page(prefix, *args, "-o", target, self.input)
                    self.assertEqual(result.returncode, 73, (target, args))
                    self.assertEqual(result.stderr.decode(), "tonplot-page: the output %s is the "
                                     "input file; nothing is written\n" % target)
                    self.assertEqual(read(self.input), original)
            # Standard output appended to the input, as `>> in.wav` gives it.
            with open(hard, "ab") as out:
                result = self.run_page(prefix, "-S", self.input, stdout=out, stderr=subprocess.PIPE)
            self.assertEqual(result.returncode, 73)
            self.assertIn(b"standard output is the input file", result.stderr)
            self.assertEqual(read(self.input), original)
            os.unlink(hard)

    def test_a_new_file_appears_whole_with_the_umask_mode(self):
        for who, prefix, folder in self.each_runner():
            for mask, mode in ((0o022, 0o644), (0o027, 0o640)):
                target = os.path.join(folder, "new-%o.png" % mask)
                result = self.run_page(prefix, "-o", target, self.input,
                                       preexec=lambda mask=mask: os.umask(mask))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(png_size(read(target)), (640, 480))
                self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), mode)
            self.assertEqual(sorted(os.listdir(folder)), ["new-22.png", "new-27.png"])

    def test_an_existing_file_keeps_its_inode_mode_owner_links_and_readers(self):
        for who, prefix, folder in self.each_runner():
            target = os.path.join(folder, "old.png")
            with open(target, "wb") as f:
                f.write(b"old bytes, longer than nothing")
            os.chmod(target, 0o600)
            # Root writes a file that stays nobody's; nobody writes its own.
            os.chown(target, NOBODY, NOBODY)
            link = os.path.join(folder, "other-name.png")
            os.link(target, link)
            before = os.stat(target)
            with open(target, "rb") as reader:  # as tumbler holds its %o
                result = self.run_page(prefix, "-s", "128", "-o", target, self.input)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(png_size(reader.read()), (128, 96))
            after = os.stat(target)
            self.assertEqual((after.st_ino, after.st_mode, after.st_uid, after.st_nlink),
                             (before.st_ino, before.st_mode, NOBODY, 2))
            self.assertEqual(read(link), read(target))
            self.assertEqual(sorted(os.listdir(folder)), ["old.png", "other-name.png"])
            # A read-only file: a user is refused, root writes it, as cp does.
            os.chmod(target, 0o444)
            result = self.run_page(prefix, "-n", "0,1", "-o", target, self.input)
            if who == "root":
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(read(target).startswith(b"  position"))
            else:
                self.assertEqual(result.returncode, 73)
                self.assertIn(b"Permission denied", result.stderr)
                self.assertEqual(png_size(read(target)), (128, 96))

    def test_an_existing_file_of_one_name_is_replaced_whole_with_its_mode_and_owner(self):
        # A rename: a crash at any moment leaves the old file or the new one.
        for who, prefix, folder in self.each_runner():
            target = os.path.join(folder, "old.png")
            with open(target, "wb") as f:
                f.write(b"old bytes")
            os.chmod(target, 0o640)
            os.chown(target, NOBODY, NOBODY)
            result = self.run_page(prefix, "-s", "128", "-o", target, self.input)
            self.assertEqual(result.returncode, 0, result.stderr)
            after = os.stat(target)
            self.assertEqual((after.st_mode & 0o7777, after.st_uid, after.st_gid, after.st_nlink),
                             (0o640, NOBODY, NOBODY, 1))
            self.assertEqual(png_size(read(target)), (128, 96))
            self.assertEqual(os.listdir(folder), ["old.png"])

    def test_a_symbolic_link_is_written_through(self):
        for who, prefix, folder in self.each_runner():
            target = os.path.join(folder, "target.txt")
            with open(target, "w") as f:
                f.write("old")
            os.chmod(target, 0o666)
            link = os.path.join(folder, "link.txt")
            os.symlink("target.txt", link)
            result = self.run_page(prefix, "-n", "0,1", "-o", link, self.input)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(os.path.islink(link))
            self.assertEqual(read(target).decode().splitlines()[1].split()[0], "0")
            # To no file: refused, as cp refuses it, and nothing made.
            dangling = os.path.join(folder, "dangling.png")
            os.symlink("missing.png", dangling)
            result = self.run_page(prefix, "-o", dangling, self.input)
            self.assertEqual(result.returncode, 73)
            self.assertIn(b"a symbolic link to no file", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(folder, "missing.png")))
            self.assertEqual(sorted(os.listdir(folder)),
                             ["dangling.png", "link.txt", "target.txt"])

    def test_devices_and_fifos_are_streams_never_replaced(self):
        for who, prefix, folder in self.each_runner():
            for name, status, message in (("null", 0, b""),
                                          ("full", 73, b"No space left on device")):
                node = self.device(name)
                before = os.stat(node)
                for args in (["-s", "64"], ["-S"], ["-n", "0,3000"]):
                    result = self.run_page(prefix, *args, "-o", node, self.input)
                    self.assertEqual(result.returncode, status, (name, args))
                    self.assertIn(message, result.stderr)
                    after = os.stat(node)
                    self.assertTrue(stat.S_ISCHR(after.st_mode), name)
                    self.assertEqual((after.st_ino, after.st_rdev), (before.st_ino, before.st_rdev))
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo, 0o666)
            os.chmod(fifo, 0o666)
            got = []
            reader = threading.Thread(target=lambda: got.append(read(fifo)))
            reader.start()
            result = self.run_page(prefix, "-o", fifo, self.input)
            reader.join(10)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(png_size(got[0]), (640, 480))
            self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
            self.assertEqual(os.listdir(folder), ["fifo"])

    def test_what_cannot_be_written_is_refused_before_the_input_is_read(self):
        for who, prefix, folder in self.each_runner():
            closed = os.path.join(folder, "closed")
            os.mkdir(closed, 0o555)
            os.chmod(closed, 0o555)
            cases = [(folder, b"Is a directory"), (os.path.join(folder, "no", "x.png"),
                                                   b"No such file or directory")]
            if who == "user":
                cases.append((os.path.join(closed, "x.png"), b"Permission denied"))
            for target, message in cases:
                # The input is a file that fails its check: the output is
                # refused first.
                result = self.run_page(prefix, "-o", target, os.path.join(folder, "none.wav"))
                self.assertEqual(result.returncode, 73, target)
                self.assertIn(message, result.stderr)
            self.assertEqual(os.listdir(closed), [])
            self.assertEqual(os.listdir(folder), ["closed"])

    def test_a_failed_write_leaves_nothing_new(self):
        def limited(ignore_signal):
            def preexec():
                resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))
                if ignore_signal:
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            return preexec

        for who, prefix, folder in self.each_runner():
            existing = os.path.join(folder, "existing.png")
            with open(existing, "wb") as f:
                f.write(b"old")
            os.chmod(existing, 0o666)
            for target in (os.path.join(folder, "new.png"), existing):
                # Writing past the limit fails, or kills where the signal is
                # not ignored.
                for ignore, ended in ((True, 73), (False, -signal.SIGXFSZ)):
                    result = self.run_page(prefix, "-o", target, self.input,
                                           preexec=limited(ignore))
                    self.assertEqual(result.returncode, ended, (target, result.stderr))
                    if ignore:
                        self.assertIn(b"File too large", result.stderr)
                    self.assertEqual(os.listdir(folder), ["existing.png"])
                    self.assertEqual(read(existing), b"old")

    def test_a_full_disk_leaves_nothing_new(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small file system")
        # Noise: a picture of several pages of memory.
        noise = wavs.write(self.top, "noise.wav", wavs.wav_bytes(os.urandom(5000)))
        os.chmod(noise, 0o644)
        page = os.sysconf("SC_PAGE_SIZE")
        pages = (len(self.run_page([], noise).stdout) + page - 1) // page
        self.assertGreater(pages, 2)
        for who, prefix, folder in self.each_runner():
            disk = os.path.join(folder, "disk")
            os.mkdir(disk)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=777", "tmpfs", disk],
                              capture_output=True).returncode != 0:
                self.skipTest("cannot mount a file system here")
            try:
                # With a second name the file is written over in place, not
                # replaced by a rename.
                existing = os.path.join(disk, "existing.png")
                with open(existing, "wb") as f:
                    f.write(b"old")
                os.chmod(existing, 0o666)
                os.link(existing, os.path.join(disk, "other.png"))
                new = os.path.join(disk, "new.png")
                filler = os.path.join(disk, "filler")
                # No room for the result; room for it, but not for its bytes
                # over the file as well.
                for room, targets in ((pages - 1, (new, existing)), (pages, (existing,))):
                    with open(filler, "wb") as f:
                        pass
                    free = os.statvfs(disk).f_bavail * os.statvfs(disk).f_frsize
                    with open(filler, "wb") as f:
                        f.write(bytes(free - room * page))
                    for target in targets:
                        result = self.run_page(prefix, "-o", target, noise)
                        self.assertEqual(result.returncode, 73, (who, room, target))
                        self.assertIn(b"No space left on device", result.stderr)
                        self.assertEqual(sorted(os.listdir(disk)),
                                         ["existing.png", "filler", "other.png"])
                        self.assertEqual(read(existing), b"old")
            finally:
                subprocess.run(["umount", disk], check=True)

    def stopped_while_writing(self, prefix, target):
        """The command listing the long file into `target`, stopped once its
        result has begun in the file beside the target."""
        folder = os.path.dirname(target)
        # The signals as a terminal's foreground job has them: a test run
        # started in the background by a shell without job control inherits
        # SIGINT ignored, which a program rightly keeps.
        child = subprocess.Popen(prefix + [self.page, "-n", "0,20000000", "-o", target, self.long],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

        def begun():
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                if name.startswith(os.path.basename(target) + ".") and os.path.getsize(path) > 0:
                    return True
            return False

        try:
            wait_until(begun, "the result to begin", timeout=10)
        finally:
            child.send_signal(signal.SIGSTOP)
        return child

    def test_a_signal_or_a_failed_rename_during_the_write_leaves_nothing_new(self):
        for who, prefix, folder in self.each_runner():
            existing = os.path.join(folder, "existing.txt")
            with open(existing, "w") as f:
                f.write("old")
            os.chmod(existing, 0o666)
            for target in (os.path.join(folder, "new.txt"), existing):
                for number, ended in ((signal.SIGINT, 255), (signal.SIGTERM, -signal.SIGTERM),
                                      (signal.SIGHUP, -signal.SIGHUP)):
                    child = self.stopped_while_writing(prefix, target)
                    child.send_signal(number)
                    child.send_signal(signal.SIGCONT)
                    _, errors = child.communicate(timeout=20)
                    self.assertEqual(child.returncode, ended, (target, number, errors))
                    self.assertEqual(os.listdir(folder), ["existing.txt"])
                    self.assertEqual(read(existing), b"old")
            # The new file's name taken by a folder while the result is made.
            target = os.path.join(folder, "taken.txt")
            child = self.stopped_while_writing(prefix, target)
            os.mkdir(target)
            os.mkdir(os.path.join(target, "inside"))
            child.send_signal(signal.SIGCONT)
            _, errors = child.communicate(timeout=60)
            self.assertEqual(child.returncode, 73, errors)
            self.assertIn(b"cannot write " + target.encode(), errors)
            self.assertEqual(sorted(os.listdir(folder)), ["existing.txt", "taken.txt"])
            self.assertEqual(os.listdir(target), ["inside"])


class NumbersStream(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = harness.TONPLOT
        cls.dir = tempfile.mkdtemp(prefix="tonplot-numbers-")
        cls.big = sparse_wav(os.path.join(cls.dir, "big.wav"), 50 * 1024 * 1024)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def listing_peak(self, samples):
        """The listing of the first samples of the big file: its peak memory
        in KB, of the program itself (not of the process it was forked
        from), read while it still waits to write its last megabytes."""
        size = 43 * (samples + 1)
        child = subprocess.Popen([self.page, "-n", "0,%d" % samples, self.big],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got = 0
        peak = None
        with child:
            while True:
                block = child.stdout.read(1 << 20)
                if not block:
                    break
                got += len(block)
                if peak is None and size - got < 4 << 20:
                    with open("/proc/%d/status" % child.pid) as f:
                        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
            self.assertEqual(child.wait(timeout=20), 0, child.stderr.read())
        self.assertEqual(got, size)
        return peak

    def test_all_of_a_50_mb_file_in_bounded_memory(self):
        with open(self.page, "rb") as f:
            if b"__asan_init" in f.read():
                # Their shadow memory, and the freed memory they hold back
                # to catch a use after free, grow with the run.
                self.skipTest("the sanitizers' memory comes on top; a plain build checks it")
        peak = self.listing_peak(50 * 1024 * 1024)
        # No more than the listing of 200,000 samples, bar a few pages.
        self.assertLess(peak - self.listing_peak(200000), 512)
        self.assertLess(peak, 10 * 1024)

    def test_a_closed_pipe_ends_it_quietly(self):
        for ignored in (False, True):
            with self.subTest(sigpipe_ignored=ignored):
                child = subprocess.Popen(
                    [self.page, "-n", "0,52428800", self.big], stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored
                    else None)
                first = child.stdout.readline()
                child.stdout.close()
                started = time.monotonic()
                errors = child.communicate(timeout=20)[1]
                self.assertEqual(first.split(), [b"position", b"offset", b"hex", b"unsigned",
                                                 b"signed"])
                self.assertEqual(child.returncode, 73 if ignored else -signal.SIGPIPE)
                self.assertEqual(errors, b"")
                self.assertLess(time.monotonic() - started, 5)

    def test_lines_as_printf_makes_them(self):
        samples = bytes(range(256)) * 3
        path = wavs.write(self.dir, "values.wav", wavs.wav_bytes(samples))
        big = 50 * 1024 * 1024
        for file, values, first in ((path, samples, 250), (self.big, bytes(big), big - 100)):
            result = subprocess.run([self.page, "-n", "%d,1000" % first, file], capture_output=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            expected = "  position      offset hex unsigned signed\n" + "".join(
                LINE % (p, 44 + p, values[p], values[p], values[p] - 128)
                for p in range(first, len(values)))
            self.assertEqual(result.stdout.decode(), expected)


if __name__ == "__main__":
    harness.main()
