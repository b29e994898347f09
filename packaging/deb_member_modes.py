#!/usr/bin/env python3
"""Gives the members of Debian packages (ar archives) the mode 0644.

  deb_member_modes.py PACKAGE.deb...

CPack writes debian-binary, control.tar.* and data.tar.* with the builder's
umask and copies their modes into the archive's member headers, so that a
builder with umask 002 would make other bytes. Each header's mode field (8
bytes at offset 40 of its 60) is set in place; nothing else changes.
"""

import sys

MAGIC = b"!<arch>\n"
MODE = b"100644".ljust(8)


def normalise(path):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        if not data.startswith(MAGIC):
            sys.exit("deb_member_modes: %s is not an ar archive" % path)
        at = len(MAGIC)
        while at + 60 <= len(data):
            header = data[at:at + 60]
            if header[58:60] != b"`\n":
                sys.exit("deb_member_modes: %s: a bad member header at %d" % (path, at))
            size = int(header[48:58].decode("ascii").strip())
            data[at + 40:at + 48] = MODE
            at += 60 + size + (size & 1)
        f.seek(0)
        f.write(data)


for name in sys.argv[1:]:
    normalise(name)
