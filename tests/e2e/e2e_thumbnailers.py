#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The thumbnailer as the file managers' own services run it: XFCE's tumbler
over D-Bus, which opens %o before the command runs and reads the picture back
through that handle, and GNOME's factory, which runs the command in
bubblewrap on a copy of the file under a name of its own. Each finds
tonplot's .thumbnailer on the data path and leaves the thumbnail in the
cache, as for a file manager.

Usage: e2e_thumbnailers.py TONPLOT-PAGE [unittest arguments]
"""

import hashlib
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import tool_present, wavs  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
THUMBNAILER = os.path.join(SOURCE, "tools", "tonplot.thumbnailer")
TUMBLER = "org.freedesktop.thumbnails.Thumbnailer1"

# Under dbus-run-session: queues the file as Thunar does (the "normal"
# flavour, 128 pixels; the service is started by the bus) and waits for the
# thumbnail to reach the cache. The service answers the one who asked alone,
# so the wait is on the cache.
TUMBLER_CLIENT = r"""
import os, subprocess, sys, time
uri, thumbnail = sys.argv[1:3]
# The last argument typed: gdbus guesses an untyped number's type where it
# cannot yet look up the method of a service just started.
subprocess.run(["gdbus", "call", "--session", "--dest", "%(name)s",
                "--object-path", "/org/freedesktop/thumbnails/Thumbnailer1",
                "--method", "%(name)s.Queue", "[%%r]" %% uri, "['audio/x-wav']",
                "normal", "default", "uint32 0"], check=True, stdout=subprocess.DEVNULL)
deadline = time.monotonic() + 30
while not os.path.exists(thumbnail) and time.monotonic() < deadline:
    time.sleep(0.05)
""" % {"name": TUMBLER}

# GNOME's factory as Nautilus calls it, in an interpreter that has it.
GNOME_CLIENT = r"""
import os, sys, gi
gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop, Gio
path = sys.argv[1]
uri = Gio.File.new_for_path(path).get_uri()
mtime = int(os.stat(path).st_mtime)
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
assert factory.can_thumbnail(uri, "audio/x-wav", mtime)
pixbuf = factory.generate_thumbnail(uri, "audio/x-wav", None)
factory.save_thumbnail(pixbuf, uri, mtime, None)
"""


def png_size(path):
    with open(path, "rb") as f:
        data = f.read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG file: %r" % data)
    return struct.unpack(">II", data[16:24])


def system_data_dir(name):
    """The first of the system's data folders that holds `name`."""
    for folder in os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(":"):
        if folder and os.path.isdir(os.path.join(folder, name)):
            return os.path.join(folder, name)
    return None


def gnome_python():
    """An interpreter with GNOME's factory: this one, or the system's."""
    probe = "import gi; gi.require_version('GnomeDesktop', '3.0'); from gi.repository import " \
            "GnomeDesktop"
    for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
        if os.path.exists(python) and subprocess.run([python, "-c", probe],
                                                     capture_output=True).returncode == 0:
            return python
    return None


class FileManagerServices(unittest.TestCase):
    def setUp(self):
        self.page = harness.TONPLOT
        self.dir = tempfile.mkdtemp(prefix="tonplot-thumbnailers-")
        # The data path holds the thumbnailer alone, beside the system's MIME
        # database, settings schemas and image loaders (glycin's, where
        # gdk-pixbuf reads pictures through it, as on Debian testing), which
        # the services need: a tonplot installed on the system is not found in
        # place of this one.
        data = os.path.join(self.dir, "data")
        os.makedirs(os.path.join(data, "thumbnailers"))
        shutil.copy(THUMBNAILER, os.path.join(data, "thumbnailers"))
        for name in ("mime", "glib-2.0", "glycin-loaders"):
            found = system_data_dir(name)
            if found:
                os.symlink(found, os.path.join(data, name))
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        os.symlink(self.page, os.path.join(self.bin, "tonplot-page"))
        self.cache = os.path.join(self.dir, "cache")
        self.env = {
            "PATH": self.bin + os.pathsep + os.environ.get("PATH", os.defpath),
            "HOME": os.path.join(self.dir, "home"),
            "XDG_DATA_DIRS": data,
            "XDG_DATA_HOME": os.path.join(self.dir, "home", "data"),
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_CACHE_HOME": self.cache,
        }
        self.wav = wavs.write(self.dir, "sweep sound.wav",
                              wavs.wav_bytes(wavs.sweep(1.0, 11025, 100, 2000, 0.1, 0.1)))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def cached(self):
        """The thumbnail the cache holds for the file, by the name the
        thumbnail standard gives it."""
        uri = pathlib.Path(self.wav).as_uri()
        return os.path.join(self.cache, "thumbnails", "normal",
                            hashlib.md5(uri.encode()).hexdigest() + ".png")

    @unittest.skipUnless(tool_present("dbus-run-session", "gdbus"), "needs dbus and gdbus")
    def test_tumbler(self):
        # Only its thumbnailer of .thumbnailer files: its GStreamer one
        # claims WAV files before it and makes nothing of them.
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "tumbler")
        os.makedirs(config)
        with open(os.path.join(config, "tumbler.rc"), "w") as f:
            for plugin in ("JPEG", "Raw", "Pixbuf", "Cover", "Ffmpeg", "Gst", "Font", "Poppler",
                           "Odf", "Epub", "Desktop"):
                f.write("[%sThumbnailer]\nDisabled=%s\nPriority=0\nLocations=\nMaxFileSize=0\n"
                        % (plugin, "false" if plugin == "Desktop" else "true"))
        result = subprocess.run(["dbus-run-session", "--", sys.executable, "-c", TUMBLER_CLIENT,
                                 pathlib.Path(self.wav).as_uri(), self.cached()],
                                env=self.env, capture_output=True, timeout=60)
        if b"ServiceUnknown" in result.stderr:
            self.skipTest("needs tumbler")
        self.assertTrue(os.path.exists(self.cached()), result.stderr.decode())
        self.assertEqual(png_size(self.cached()), (128, 96))

    @unittest.skipUnless(tool_present("bwrap"), "needs bubblewrap")
    def test_gnome_factory_in_bubblewrap(self):
        python = gnome_python()
        if not python:
            self.skipTest("needs python3-gi and gir1.2-gnomedesktop-3.0")
        if subprocess.run(["bwrap", "--ro-bind", "/", "/", "true"],
                          capture_output=True).returncode != 0:
            self.skipTest("bubblewrap cannot make a sandbox here")
        # The factory's sandbox shows the system's folders alone; this build's
        # folder joins them, as an installed command's would be there, and is
        # the only place the command is looked for. It goes where the sandbox
        # puts nothing of its own: the factory mounts a /tmp of its own, over
        # a build that lies in the machine's /tmp.
        build = os.path.dirname(self.page)
        inside = "/opt/tonplot-build"
        log = os.path.join(self.dir, "bwrap.log")
        with open(os.path.join(self.bin, "bwrap"), "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\nexec "%s" --ro-bind "%s" "%s" '
                    '--setenv PATH "%s" "$@"\n' % (log, shutil.which("bwrap"), build, inside, inside))
        os.chmod(os.path.join(self.bin, "bwrap"), 0o755)
        result = subprocess.run([python, "-c", GNOME_CLIENT, self.wav], env=self.env,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(log) as f:
            self.assertIn("tonplot-page --thumbnail 128 --output", f.read())
        self.assertEqual(png_size(self.cached()), (128, 96))


if __name__ == "__main__":
    harness.main()
