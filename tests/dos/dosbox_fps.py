#!/usr/bin/env python3
"""Frames per second of LAGOON.COM in DOSBox at fixed cycles= settings.

  dosbox_fps.py --com LAGOON.COM --scene DIR [CYCLES...]   (default: 3000 10000 30000 max)

Runs `LAGOON.COM /T` once per setting, unpaced and with no key, and prints the
program's own count of BIOS timer ticks and frames per second. A figure of the
emulator on this host, not of any real PC, and not a test.
"""

import argparse
import os
import shutil
import sys
import tempfile

import dosbox_test


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("cycles", nargs="*", default=["3000", "10000", "30000", "max"])
    args = parser.parse_args()
    dosbox_test.DOSBOX_TIMEOUT = 1800
    work = tempfile.mkdtemp(prefix="lagoon-fps-")
    display = dosbox_test.Display()
    try:
        for number, cycles in enumerate(args.cycles):
            run = os.path.join(work, str(number))
            drive = os.path.join(run, "c")
            captures = os.path.join(run, "captures")
            os.makedirs(captures)
            dosbox_test.copy_scene(args.scene, os.path.join(drive, "SCENE"), args.com)
            # A slow setting plays for minutes: say which one is running.
            print("cycles=%-6s playing..." % cycles, file=sys.stderr, flush=True)
            box = dosbox_test.DosBox(display, drive, captures, cycles)
            box.start(["cd \\SCENE", "LAGOON.COM /T > T.TXT"])
            box.wait()
            out = dosbox_test.read(os.path.join(drive, "SCENE", "T.TXT")) or b""
            lines = out.decode("ascii", "replace").splitlines()
            print("cycles=%-6s %s" % (cycles, lines[-1] if lines else "(no output)"), flush=True)
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
