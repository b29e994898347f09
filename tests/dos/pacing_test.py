#!/usr/bin/env python3
"""LAGOON /P in DOSBox: the frames paced at 14 a second by the PC's timer.

Plays part of the scene (/K:n ends it after pass n) with and without /P, at
two DOSBox settings, and reads the program's own count of BIOS timer ticks
from the first to the last frame (/T):
  - where the machine is faster than the pace (cycles=max, 3000), the paced
    run takes the ticks of its schedule (the n - 1 frame slots of 65536 * 14
    / 1193182 s each), never fewer, while the unpaced one takes fewer;
  - where the machine cannot keep up (cycles=1000), /P costs nothing: the
    paced run takes no more ticks than the unpaced one (within a tick).
The settings must include a machine far faster than the pace and one too
slow for it.
The ticks are the emulated PC's own, not the host's clock.

  pacing_test.py --com LAGOON.COM --scene DIR
Exit status 0 all passed, 1 a check failed, 77 dosbox, Xvfb or xdotool missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import dosbox_test

PIT_HZ = 1193182
FPS = 14
# (cycles, passes): few enough passes that a slow setting stays quick. At
# cycles=max the program is far faster than the pace; at 3000 about twice as
# fast; at 1000 it cannot keep up.
SETTINGS = (("max", 60), ("3000", 25), ("1000", 20))


def schedule(frames):
    """Ticks from the first key test to the last of a run paced from its first frame."""
    slots = frames - 1
    return slots * (PIT_HZ // (65536 * FPS)) + slots * (PIT_HZ % (65536 * FPS)) // (65536 * FPS)


def timing(text):
    """(frames, ticks) of the /T line, or None."""
    for line in text.decode("ascii", "replace").splitlines():
        words = line.split()
        if len(words) >= 5 and words[1:3] == ["frames", "in"] and words[4] == "timer":
            return int(words[0]), int(words[3])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com", required=True)
    parser.add_argument("--scene", required=True)
    args = parser.parse_args()
    missing = [tool for tool in ("dosbox", "Xvfb", "xdotool", "timeout") if not shutil.which(tool)]
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return dosbox_test.SKIPPED

    checks = dosbox_test.Checks()
    work = tempfile.mkdtemp(prefix="lagoon-pacing-")
    display = None
    outcomes = []
    try:
        display = dosbox_test.Display()
        for number, (cycles, passes) in enumerate(SETTINGS):
            run = os.path.join(work, str(number))
            drive = os.path.join(run, "c")
            captures = os.path.join(run, "captures")
            os.makedirs(captures)
            dosbox_test.copy_scene(args.scene, os.path.join(drive, "SCENE"), args.com)
            box = dosbox_test.DosBox(display, drive, captures, cycles)
            box.start(["cd \\SCENE",
                       "LAGOON.COM /P /T /K:%d > PACED.TXT" % passes,
                       "LAGOON.COM /T /K:%d > FREE.TXT" % passes])
            box.wait()
            got = {}
            for name in ("PACED", "FREE"):
                out = dosbox_test.read(os.path.join(drive, "SCENE", name + ".TXT")) or b""
                got[name] = timing(out)
                checks.check(got[name] is not None and got[name][0] == passes,
                             "cycles=%s %s: /K:%d ends the run after %d frames" % (cycles, name.lower(), passes, passes),
                             repr(out[-200:]))
            if got["PACED"] is None or got["FREE"] is None:
                continue
            paced, free, due = got["PACED"][1], got["FREE"][1], schedule(passes)
            print("cycles=%s: %d frames in %d ticks paced, %d unpaced; the pace's schedule %d"
                  % (cycles, passes, paced, free, due), flush=True)
            outcomes.append((cycles, free, due))
            # Frames never come early; they keep to the schedule where the
            # machine is fast enough, and come as fast as they can where not.
            lowest = due if free < due else free - 1
            checks.check(paced >= lowest, "cycles=%s: /P never shows a frame before its slot" % cycles,
                         "%d ticks paced, %d unpaced, the schedule %d" % (paced, free, due))
            checks.check(paced <= max(due + due // 10 + 1, free + 1),
                         "cycles=%s: /P takes the longer of the schedule and the unpaced run" % cycles,
                         "%d ticks paced, %d unpaced, the schedule %d" % (paced, free, due))
        fast = [c for c, free, due in outcomes if free * 2 < due]
        slow = [c for c, free, due in outcomes if free > due]
        checks.check(bool(fast) and bool(slow),
                     "the settings take in a machine far faster than the pace and one too slow for it",
                     "faster: %s, slower: %s" % (fast or "none", slow or "none"))
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as e:
        checks.check(False, "the checks ran", str(e))
    finally:
        if display:
            display.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % checks.failed if checks.failed else "all checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
