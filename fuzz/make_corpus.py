#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/: a few
small inputs, each reaching one path worth starting from."""
import os
import shutil
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def header(riff=b"RIFF", wave=b"WAVE", fmt=b"fmt ", fmt_tag=1, channels=1, rate=11025, bits=8):
    block = channels * bits // 8
    return (riff + struct.pack("<I", 0) + wave + fmt + struct.pack("<I", 16) +
            struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits))


def chunk(tag, payload, size=None):
    return tag + struct.pack("<I", len(payload) if size is None else size) + payload


def wave(count):
    return bytes((128 + (i * 37) % 200 - 100) & 0xFF for i in range(count))


def ffmpeg_through_a_pipe():
    if not shutil.which("ffmpeg"):
        return None
    return subprocess.run(
        ["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=0.02:sample_rate=8000", "-ac", "1", "-c:a", "pcm_u8",
         "-f", "wav", "pipe:1"], check=True, capture_output=True).stdout


def inspect_seeds():
    filler = chunk(b"LIST", b"x" * (1055 - 36 - 8))
    return {
        "canonical": header() + chunk(b"data", wave(700)),
        "streamed": header() + chunk(b"data", wave(700), 0xFFFFFFFF),
        "ffmpeg-pipe": ffmpeg_through_a_pipe(),
        "tag-at-window-end": header() + filler + chunk(b"data", wave(40)),
        "later-data-wins": header() + chunk(b"data", b"data" + struct.pack("<I", 16) + wave(60)),
        "stereo-16-bit": header(channels=2, bits=16) + chunk(b"data", wave(100)),
        "bad-tags": header(riff=b"RIFX", wave=b"WAVf", fmt=b"fmt_", fmt_tag=3),
        "header-cut": header()[:35],
    }


def viewer_seed(start, length, position, level, keys, file_bytes):
    return (struct.pack("<iiib", start, length, position, level) + bytes([len(keys)]) +
            b"".join(bytes([1 if extended else 0, code]) for extended, code in keys) + file_bytes)


def viewer_seeds():
    home, end, left, right, up, down = ((True, c) for c in (71, 79, 75, 77, 72, 80))
    plus, minus = (False, ord("+")), (False, ord("-"))
    samples = header() + chunk(b"data", wave(3000))
    return {
        "pages": viewer_seed(44, 3000, 0, 90, [right, plus, end, left, minus, home, up, down],
                             samples),
        "near-the-top": viewer_seed(44, 0x7FFFFFFF, 0x7FFFFD00, 125,
                                    [right, right, plus, end, up], samples),
        "negative-length": viewer_seed(44, -1, 0, 20, [end, right, down], samples),
        "before-the-file": viewer_seed(-5000, 3000, 0, 90, [right, home], samples),
    }


def keys_seeds():
    return {
        "arrows-and-keypad": b"\x1b[A\x1b[B\x1bOC\x1bOD\x1b[1;5C\x1bOk\x1bOm\x1bOM",
        "function-keys": b"\x1bOP\x1b[15~\x1b[24~\x1b[[A\x1b[Z\x1b[5;2~",
        "alt-and-lone-esc": b"\x1bx\x1b1\x1b=\x1b\x1b",
        "utf8": "aé€\x7f\r\n\x00\x03".encode() + b"\xc3",
        "mouse": b"\x1b[<65;12;5M\x1b[<80;1;1M\x1b[<35;300;120M\x1b[<0;2;3m\x1b[Ma!!"
                 b"\x1b[M +*\x1b[<0;0;5M\x1b[<65;1",
        "replies": b"\x1b[?62;4;22c\x1b[?2;0;1000;1000S\x1b[12;40R\x1b]11;rgb:0/0/0\x07"
                   b"\x1bP1$r0m\x1b\\\x1b[?64;1",
        "pastes": b"a\x1b[200~x\x1b[A\x03\x1b[201\x1b[20\x1b[201~b\x1b\x1b[200~\x1b[201~\x1b"
                  b"[200~cut short\x1b[20",
    }


def term_seed(mode, colours, size, maximum, texts, colour_bytes):
    out = struct.pack("<BBHHHHHH", mode, colours, *size, *maximum) + bytes([len(texts)])
    for x, y, colour, background, text in texts:
        out += struct.pack("<HHBBB", x, y, colour, background, len(text)) + text
    return out + colour_bytes


def term_frame_seeds():
    status = (12, 10, 15, 1, b" Position: 0/3000, Sampling-level: 90" + b" " * 20)
    info = (5, 461, 4, 7, b"File: SONG.WAV")
    stripes = bytes(range(16)) * 3
    return {
        "symbols-xterm": term_seed(0, 0, (80, 24, 0, 0), (0, 0), [status, info], stripes),
        "symbols-console": term_seed(0, 2, (160, 50, 1280, 800), (0, 0), [status], stripes),
        "sixel-vt340": term_seed(1, 1, (80, 30, 484, 394), (1000, 1000), [status, info], stripes),
        "kitty-large": term_seed(2, 0, (200, 60, 1600, 1200), (0, 0), [info], stripes),
        "iterm2-tiny": term_seed(3, 0, (20, 6, 0, 0), (0, 0), [status], stripes),
    }


def main():
    for target, seeds in (("inspect", inspect_seeds()), ("viewer", viewer_seeds()),
                          ("keys", keys_seeds()), ("term_frame", term_frame_seeds())):
        directory = os.path.join(HERE, "corpus", target)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            if data is not None:
                with open(os.path.join(directory, name), "wb") as out:
                    out.write(data)


if __name__ == "__main__":
    main()
