# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The tonplot developers
"""A pointer for a headless wlroots desktop (sway), which has no input device
of its own: a Wayland client that makes a virtual pointer
(zwlr_virtual_pointer_v1) and moves and scrolls it. It speaks the Wayland
wire protocol itself, so it needs no library or tool."""

import os
import socket
import struct

# Objects this client makes, in order.
DISPLAY, REGISTRY, CALLBACK, SEAT, MANAGER, POINTER = 1, 2, 3, 4, 5, 6
MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"
# The requests' opcodes.
GET_REGISTRY, SYNC, BIND, CREATE_VIRTUAL_POINTER = 1, 0, 0, 0
MOTION_ABSOLUTE, AXIS, FRAME, AXIS_SOURCE, AXIS_DISCRETE = 1, 3, 4, 5, 7
VERTICAL, HORIZONTAL = 0, 1
# libinput's scroll distance for one notch of a wheel.
NOTCH = 15


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _fixed(value):
    return struct.pack("<i", int(value * 256))


class VirtualPointer:
    """A pointer on the desktop at the environment's WAYLAND_DISPLAY; it
    lasts while this object's connection does."""

    def __init__(self, env):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(os.path.join(env["XDG_RUNTIME_DIR"], env["WAYLAND_DISPLAY"]))
        self.buffer = b""
        self._send(DISPLAY, GET_REGISTRY, struct.pack("<I", REGISTRY))
        globals_ = self._round_trip()
        for interface, object_id in (("wl_seat", SEAT), (MANAGER_INTERFACE, MANAGER)):
            if interface not in globals_:
                raise AssertionError("the desktop offers no %s" % interface)
            self._send(REGISTRY, BIND, struct.pack("<I", globals_[interface]) + _string(interface)
                       + struct.pack("<II", 1, object_id))
        self._send(MANAGER, CREATE_VIRTUAL_POINTER, struct.pack("<II", SEAT, POINTER))
        self._round_trip()
        self.time = 0

    def close(self):
        self.socket.close()

    def _send(self, object_id, opcode, arguments=b""):
        self.socket.sendall(struct.pack("<II", object_id, (8 + len(arguments)) << 16 | opcode)
                            + arguments)

    def _round_trip(self):
        """Waits until the desktop has handled every request sent; returns the
        globals it announced meanwhile, by interface."""
        self._send(DISPLAY, SYNC, struct.pack("<I", CALLBACK))
        found = {}
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from(
                    "<I", self.buffer, 4)[0] >> 16:
                data = self.socket.recv(65536)
                if not data:
                    raise AssertionError("the desktop closed the connection")
                self.buffer += data
            object_id, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if object_id == DISPLAY and opcode == 0:
                raise AssertionError("the desktop refused a request: %r" % body)
            if object_id == REGISTRY and opcode == 0:
                (name, length) = struct.unpack_from("<II", body)
                found[body[8:8 + length - 1].decode()] = name
            if object_id == CALLBACK:
                return found

    def _event(self, opcode, arguments=b""):
        self.time += 10
        self._send(POINTER, opcode, struct.pack("<I", self.time) + arguments)

    def move_to(self, x, y, width, height):
        """To (x, y) of a desktop of width x height logical pixels."""
        self._event(MOTION_ABSOLUTE, struct.pack("<IIII", x, y, width, height))
        self._send(POINTER, FRAME)
        self._round_trip()

    def scroll(self, notches, axis=VERTICAL):
        """Notches of a wheel: down (or right) positive."""
        self._send(POINTER, AXIS_SOURCE, struct.pack("<I", 0))
        self._event(AXIS_DISCRETE, struct.pack("<I", axis) + _fixed(NOTCH * notches)
                    + struct.pack("<i", notches))
        self._send(POINTER, FRAME)
        self._round_trip()
