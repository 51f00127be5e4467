"""WAV files for the end-to-end tests, built from bytes or by other tools."""

import os
import shutil
import struct
import subprocess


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


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def by_sox(directory, name, *format_args):
    """A two-second sine written by sox, or None when sox is not installed."""
    if not shutil.which("sox"):
        return None
    path = os.path.join(directory, name)
    subprocess.run(["sox", "-n", *format_args, path, "synth", "2", "sine", "440"], check=True)
    return path


def by_ffmpeg(directory, name):
    """8-bit mono written by ffmpeg (a LIST chunk before the data), or None."""
    if not shutil.which("ffmpeg"):
        return None
    path = os.path.join(directory, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=1", "-ac", "1", "-ar", "8000", "-c:a", "pcm_u8",
                    path], check=True)
    return path
