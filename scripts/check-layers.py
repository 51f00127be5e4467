#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""Checks that every include points down the layers (tools, app, viewer, wav,
graph, display, screen, os), that the seam never includes a backend nor one
backend another, and that only the backends include SDL, libchafa or zlib.
The companion command (tools) may include the terminal backend's parts, which
it links to show its picture in the terminal. Tests may include the test
helpers and whatever library their checks need."""

import os
import re
import sys

from sources import ROOT, sources

LAYERS = ["tools", "app", "viewer", "wav", "graph", "display", "screen", "os"]
BACKENDS = ["display/sdl/", "display/term/"]
# The backends' parts a layer above the program may link, beside their module.
LINKED_BACKENDS = {"tools": ["display/term/"]}
BACKEND_LIBRARIES = re.compile(r'#include <(SDL2?/[^>]+|chafa[^>]*|zlib\.h)>')
LOCAL = re.compile(r'#include "([^"]+)"')


def backend_of(path):
    return next((b for b in BACKENDS if path.startswith(b)), None)


def violations(path, text):
    layer = path.split("/")[0]
    is_test = path.endswith("_test.cc")
    for included in LOCAL.findall(text):
        target = included.split("/")[0]
        if is_test and target == "tests":
            continue
        if target not in LAYERS or LAYERS.index(target) < LAYERS.index(layer):
            yield "includes a higher layer: " + included
        elif (backend_of(included) and backend_of(included) != backend_of(path) and
              backend_of(included) not in LINKED_BACKENDS.get(layer, [])):
            yield "includes a backend it does not belong to: " + included
    for library in BACKEND_LIBRARIES.findall(text):
        if not backend_of(path) and not is_test:
            yield "includes a backend's library: " + library


def main():
    found = 0
    for path in sources():
        if path.split("/")[0] not in LAYERS:
            continue
        with open(os.path.join(ROOT, path)) as source:
            for problem in violations(path, source.read()):
                print("%s: %s" % (path, problem))
                found += 1
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
