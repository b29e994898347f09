#!/usr/bin/env python3
"""Writes a UTF-8 text file as a DOS text file: code page 850, CR LF.

  dos_text.py IN OUT

A character that code page 850 does not have is an error, naming the line.
"""
import sys


def main():
    if len(sys.argv) != 3:
        print("usage: dos_text.py IN OUT", file=sys.stderr)
        return 2
    source, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = bytearray()
    for number, line in enumerate(lines, 1):
        try:
            out += line.encode("cp850") + b"\r\n"
        except UnicodeEncodeError as e:
            print("%s:%d: %r is not in code page 850" % (source, number, line[e.start]), file=sys.stderr)
            return 1
    with open(target, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
