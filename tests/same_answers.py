#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""The answers a build of tonplot gives, kept to compare architectures byte
for byte: the report, the pages as PNGs (at the start, at the end, past the
bytes, at another level and size), the numbers and the summary, over files
of odd chunk layouts, streamed and overlong lengths, checks that fail, and
2 and 4 GiB sparse files. A 32-bit offset, a byte order or a signed char
shows as a difference.

  same_answers.py record DIR BUILD [EMULATOR...]
      runs BUILD/tonplot and BUILD/tonplot-page (through EMULATOR, such as
      qemu-s390x-static) and writes each answer into DIR
  same_answers.py compare DIR OTHER...
      compares every answer in each OTHER with DIR's; fails on any difference
"""

import filecmp
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from harness.wavs import fixture_bytes, ramp, wav_bytes  # noqa: E402

GIB = 1 << 30
TIMEOUT = 300  # seconds for one answer under an emulator on a loaded machine


def chunked(chunks):
    """A RIFF file of the given (tag, body) chunks, each padded to even size."""
    body = b"WAVE"
    for tag, data in chunks:
        body += tag + struct.pack("<I", len(data)) + data + b"\0" * (len(data) % 2)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(rate=11025, extra=b""):
    return struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8) + extra


def sparse(path, size, header, tail):
    """A file of size bytes that holds only its header and, at its end, tail."""
    with open(path, "wb") as out:
        out.write(header)
        out.truncate(size)
        out.seek(size - len(tail))
        out.write(tail)


def make_files(directory):
    """Name -> the positions its pages are drawn at, past the bytes last."""
    files = {
        "ramp.wav": wav_bytes(ramp(5000)),
        "fixture.wav": fixture_bytes(),
        "streamed.wav": wav_bytes(ramp(3000), data_length=-1),
        "declares-2-gib.wav": wav_bytes(ramp(3000), data_length=0x7FFFFFFF),
        "list-before-data.wav": chunked([(b"fmt ", fmt()), (b"LIST", b"INFOISFT\4\0\0\0abc\0"),
                                         (b"data", ramp(2500))]),
        "fmt-18-odd-chunk.wav": chunked([(b"fmt ", fmt(8000, b"\0\0")), (b"junk", b"odd"),
                                         (b"data", bytes(range(256)) * 9)]),
        "no-samples.wav": wav_bytes(b""),
        "stereo.wav": wav_bytes(ramp(1000), channels=2),
        "16-bit.wav": wav_bytes(ramp(1000), bits=16),
        "not-pcm.wav": wav_bytes(ramp(1000), fmt_format=3),
        "not-riff.wav": b"RIFX" + bytes(200),
        "short.wav": wav_bytes(b"")[:20],
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)
    edge = bytes((255, 0) * 400)
    header = wav_bytes(b"", data_length=2 * GIB - 44)
    sparse(os.path.join(directory, "2-gib.wav"), 2 * GIB, header, edge)
    sparse(os.path.join(directory, "4-gib-streamed.wav"), 4 * GIB,
           wav_bytes(b"", data_length=-1), edge)
    return list(files), ["2-gib.wav", "4-gib-streamed.wav"]


def cases(small, large):
    """(answer's name, program, arguments) for every answer kept."""
    for name in small + large:
        yield name + ".report", "tonplot", [name]
        for label, position in (("start", "0"), ("end", "end"), ("past", "2147483000")):
            yield "%s.page-%s.png" % (name, label), "tonplot-page", ["-p", position, name]
        yield name + ".numbers-start", "tonplot-page", ["-n", "0,24", name]
        yield name + ".numbers-far", "tonplot-page", ["-n", "2147482000,24", name]
    for name in large:
        yield name + ".numbers-at-2-gib", "tonplot-page", ["-n", "%d,24" % (2 * GIB - 100), name]
    # A summary reads every sample: the small files alone.
    for name in small:
        yield name + ".summary", "tonplot-page", ["-S", name]
    yield "fixture.wav.page-past-its-bytes.png", "tonplot-page", ["-p", "19650", "fixture.wav"]
    yield "ramp.wav.level-20.png", "tonplot-page", ["-l", "20", "-p", "700", "ramp.wav"]
    yield "ramp.wav.size-320.png", "tonplot-page", ["-s", "320", "ramp.wav"]


def record(out_dir, build, emulator):
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tonplot-answers-")
    try:
        small, large = make_files(work)
        count = 0
        for answer, program, args in cases(small, large):
            command = emulator + [os.path.join(os.path.abspath(build), program)] + args
            # Relative names, so no answer holds this run's directory.
            done = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=TIMEOUT)
            for suffix, data in (("", done.stdout), (".stderr", done.stderr),
                                 (".status", b"%d\n" % done.returncode)):
                with open(os.path.join(out_dir, answer + suffix), "wb") as f:
                    f.write(data)
            count += 1
        print("%s: %d answers in %s" % (build, count, out_dir))
    finally:
        shutil.rmtree(work)


def compare(reference, others):
    names = sorted(os.listdir(reference))
    failed = False
    for other in others:
        _, different, missing = filecmp.cmpfiles(reference, other, names, shallow=False)
        extra = sorted(set(os.listdir(other)) - set(names))
        for label, found in (("differs", different), ("missing", missing), ("extra", extra)):
            for name in found:
                print("%s: %s %s" % (other, name, label))
        failed |= bool(different or missing or extra)
        if not (different or missing or extra):
            print("%s: the same %d answers as %s" % (other, len(names), reference))
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "record":
        record(argv[1], argv[2], argv[3:])
        return 0
    if len(argv) >= 3 and argv[0] == "compare":
        return compare(argv[1], argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
