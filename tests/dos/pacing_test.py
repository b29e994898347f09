#!/usr/bin/env python3
"""LAGOON /P in DOSBox: the frames paced at 14 a second by the PC's timer.

Plays part of the scene (/K:n ends it after pass n) with and without /P, at
two DOSBox settings, and reads the program's own count of BIOS timer ticks
from the first to the last frame (/T):
  - at cycles=max, where the machine is far faster than the pace, the paced
    run takes the ticks of its schedule (the n - 1 frame slots of 65536 * 14
    / 1193182 s each), never fewer, while the unpaced one takes far fewer;
  - at cycles=3000, where the machine cannot keep up, /P costs nothing: the
    paced run takes no more ticks than the unpaced one (within a tick), which
    itself is slower than the pace.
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
# (cycles, passes): few enough passes that a slow setting stays quick.
SETTINGS = (("max", 60), ("3000", 25))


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
            if cycles == "max":
                checks.check(paced >= due, "cycles=max: /P never shows a frame before its slot",
                             "%d ticks, the schedule %d" % (paced, due))
                checks.check(paced <= due + due // 10 + 1, "cycles=max: /P keeps to the schedule",
                             "%d ticks, the schedule %d" % (paced, due))
                checks.check(free * 2 < due, "cycles=max: unpaced, the same frames come far faster",
                             "%d ticks, the schedule %d" % (free, due))
            else:
                checks.check(free > due, "cycles=%s cannot keep up with the pace (else this case shows nothing)" % cycles,
                             "%d ticks unpaced, the schedule %d" % (free, due))
                checks.check(paced <= free + 1, "cycles=%s: /P, behind the pace, runs as fast as it can" % cycles,
                             "%d ticks paced, %d unpaced" % (paced, free))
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
