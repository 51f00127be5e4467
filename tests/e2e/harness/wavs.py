# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""WAV files for the end-to-end tests: built from bytes, written by other
tools, and read back as the program reads them."""

import collections
import math
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest

# A WAV file as the program sees it: the path as given on its command line,
# the bytes from the first sample on, the data chunk's length, the rate.
WavFile = collections.namedtuple("WavFile", "path samples data_length rate")

# The viewer's fixture: a canonical 44-byte header whose data chunk declares
# more bytes than the file holds, so the last page is a short one.
DATA_LENGTH = 20000
SAMPLES_IN_FILE = 19700
SAMPLE_RATE = 11025


def wav_bytes(samples, rate=11025, channels=1, bits=8, fmt_format=1, data_length=None):
    """A canonical file: 36-byte header, then one data chunk. The chunk may
    declare another length than the samples it holds."""
    block = channels * bits // 8
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, fmt_format, channels, rate, rate * block,
                                    block, bits)
    declared = len(samples) if data_length is None else data_length
    return header + b"data" + struct.pack("<i", declared) + bytes(samples)


def ramp(count):
    """Samples that make every page different: a slow saw-tooth."""
    return bytes((i // 7) % 256 for i in range(count))


def sweep(seconds, rate, low, high, fade_in, fade_out):
    """A sine rising linearly from low to high Hz, faded in and out along a
    quarter sine, at sox's level: within two steps of what
    `sox -n -r RATE -e unsigned -b 8 -c 1 OUT synth SECONDS sine LOW:HIGH
    fade q FADE_IN SECONDS FADE_OUT` writes (sox dithers)."""
    samples = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        phase = 2 * math.pi * (low * t + (high - low) * t * t / (2 * seconds))
        gain = math.sin(math.pi / 2 * min(t / fade_in, (seconds - t) / fade_out, 1.0))
        samples.append(round(128 + 90 * gain * math.sin(phase)))
    return bytes(samples)


def fixture_bytes():
    """The viewer's fixture: noise with full-scale samples near the start."""
    rng = random.Random(7)
    samples = bytearray(rng.randrange(256) for _ in range(SAMPLES_IN_FILE))
    # Full-scale samples reach the frame lines, where they cover the red.
    samples[3] = 255
    samples[4] = 0
    return wav_bytes(samples, rate=SAMPLE_RATE, data_length=DATA_LENGTH)


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def read_wav(path):
    """The file as the program reads it: the rate from the canonical header,
    the samples after the last data tag in the fixed window."""
    with open(path, "rb") as f:
        data = f.read()
    tag = data.rfind(b"data", 36, 1060)
    if tag < 0:
        raise AssertionError("%s has no data tag" % path)
    (rate,) = struct.unpack_from("<i", data, 24)
    (length,) = struct.unpack_from("<i", data, tag + 4)
    return WavFile(path, data[tag + 8:], length, rate)


def by_sox(directory, name, *format_args):
    """A two-second sine written by sox."""
    path = os.path.join(directory, name)
    subprocess.run(["sox", "-n", *format_args, path, "synth", "2", "sine", "440"], check=True)
    return path


def by_ffmpeg(directory, name):
    """8-bit mono written by ffmpeg (a LIST chunk before the data)."""
    path = os.path.join(directory, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=1", "-ac", "1", "-ar", "8000", "-c:a", "pcm_u8",
                    path], check=True)
    return path


class FixtureCase(unittest.TestCase):
    """Cases that run the program on the viewer's fixture, SONG.WAV in a
    directory of their own (cls.dir, cls.wav)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tonplot-%s-" % cls.__name__)
        cls.wav = write(cls.dir, "SONG.WAV", fixture_bytes())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)
