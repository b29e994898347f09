#!/usr/bin/env python3
"""The shipped ELF files carry the distribution's hardening, as lintian and
hardening-check look for it.

  hardening_test.py FILE...

Each file must be position independent (a PIE for a program; a shared object
is one by nature), have a read-only GOT after start-up (a GNU_RELRO segment
and BIND_NOW), call the stack protector's failure routine, and, when it
imports a C library function that glibc can check, import the checked form of
at least one. Read with readelf from binutils. Exit status 0 all well, 1 a
check failed, 77 readelf is missing (skipped).
"""

import re
import shutil
import subprocess
import sys

# Functions glibc's _FORTIFY_SOURCE replaces by a __NAME_chk where it knows the
# destination's size: importing some of these and none of the checked forms
# means the code was built without fortification.
FORTIFIABLE = {
    "memcpy", "memmove", "mempcpy", "memset", "stpcpy", "stpncpy", "strcat", "strcpy", "strncat",
    "strncpy", "sprintf", "snprintf", "vsprintf", "vsnprintf", "printf", "fprintf", "vprintf",
    "vfprintf", "dprintf", "read", "pread", "pread64", "fread", "fgets", "getcwd", "readlink",
    "realpath", "recv", "recvfrom", "wcscpy", "wmemcpy", "wmemset", "poll", "ppoll",
}


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True, text=True).stdout


def imported(path):
    names = set()
    for line in readelf("--dyn-syms", path).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name; an import has Ndx UND.
        if len(fields) >= 8 and fields[6] == "UND":
            names.add(fields[7].split("@")[0])
    return names


def properties(path):
    """(what, ok, detail) for each property of one file."""
    header = readelf("-h", path)
    dynamic = readelf("-d", path)
    segments = readelf("-l", path)
    symbols = imported(path)
    kind = re.search(r"Type:\s+(\w+)", header).group(1)
    program = "INTERP" in segments
    checked = sorted(s for s in symbols if re.fullmatch(r"__\w+_chk", s))
    plain = sorted(symbols & FORTIFIABLE)
    pie = kind == "DYN" and (not program or re.search(r"FLAGS_1\).*\bPIE\b", dynamic) is not None)
    return [
        ("position independent", pie, "ELF type %s" % kind),
        ("RELRO segment", re.search(r"^\s*GNU_RELRO\b", segments, re.M) is not None, "no GNU_RELRO"),
        ("bound at load (BIND_NOW)",
         re.search(r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b|\(BIND_NOW\)", dynamic) is not None,
         "no BIND_NOW or NOW flag"),
        ("stack protector", "__stack_chk_fail" in symbols, "no __stack_chk_fail import"),
        ("fortified functions", not plain or bool(checked),
         "imports %s and no __*_chk" % ", ".join(plain[:6])),
    ]


def main():
    if shutil.which("readelf") is None:
        print("skipped: readelf is not installed")
        return 77
    failed = 0
    for path in sys.argv[1:]:
        for what, ok, detail in properties(path):
            print(("ok    " if ok else "FAIL  ") + "%s: %s" % (path, what) + ("" if ok else ": " + detail))
            failed |= not ok
    if len(sys.argv) < 2:
        print("FAIL  no file given")
        failed = 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
