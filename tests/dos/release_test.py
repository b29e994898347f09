#!/usr/bin/env python3
"""LAGOON.ZIP, the DOS release, played in DOSBox as it comes.

Unpacks the archive and checks its contents: LAGOON.COM and the five scene
files as built, LAGOON.TXT the UTF-8 text of the tree in code page 850 with CR
LF and lines that fit an 80-column screen. Then, in the unpacked folder, runs
`dosbox -conf DOSBOX.CONF` under a virtual X server, adding only commands
after the configuration's own, and checks that
  - the configuration's LAGOON run shows the picture at 4:3 and ends with
    the closing banner on a screen
    in code page 850: DOSBox's capture shows the o with a tilde of "doações",
    the body of an o with a mark above it, where code page 437 has a sigma;
  - DOSBox reports code page 850 loaded;
  - at the configuration's cycles the scene plays at a watchable pace.

  release_test.py --zip LAGOON.ZIP --com LAGOON.COM --scene DIR --text LAGOON.TXT [--keep DIR]

Exit status 0: all checks passed; 1: a check failed; 77: dosbox, Xvfb or
xdotool is missing (skipped).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from dosbox_test import SCENE_FILES, SKIPPED, Checks, Display, dos_text, new_capture, read, read_png, wait_for

RELEASE_FILES = {"LAGOON.COM", "LAGOON.TXT", "DOSBOX.CONF"} | {name.upper() for name in SCENE_FILES}
BANNER_LINE = 4  # the banner starts at the top of a cleared text screen
BANNER_TEXT = "Mande suas dúvidas, comentários ou doações para:"
PACE_SECONDS = 4
PACE_RANGE = (8, 25)  # frames per second that are neither a slide show nor a blur
DOSBOX_TIMEOUT = 90


def check_contents(checks, args, folder):
    with zipfile.ZipFile(args.zip) as archive:
        names = set(archive.namelist())
        checks.check(names == RELEASE_FILES, "LAGOON.ZIP holds exactly the release's files",
                     "extra %s, missing %s" % (sorted(names - RELEASE_FILES), sorted(RELEASE_FILES - names)))
        archive.extractall(folder)
    checks.check(read(os.path.join(folder, "LAGOON.COM")) == read(args.com), "LAGOON.COM is the one built")
    for name in SCENE_FILES:
        checks.check(read(os.path.join(folder, name.upper())) == read(os.path.join(args.scene, name)),
                     "%s is data/%s" % (name.upper(), name))
    text = read(os.path.join(folder, "LAGOON.TXT")) or b""
    checks.check(text == dos_text(read(args.text)), "LAGOON.TXT: the tree's text in code page 850 with CR LF")
    long_lines = [n for n, line in enumerate(text.split(b"\r\n"), 1) if len(line) > 79]
    checks.check(not long_lines, "LAGOON.TXT: every line fits an 80-column screen", "lines %s" % long_lines)


def glyph(pixels, width, cell_width, cell_height, row, column):
    """The cell of a text-mode capture as rows of set pixels."""
    return [tuple(pixels[(row * cell_height + y) * width + column * cell_width + x] != 0 for x in range(cell_width))
            for y in range(cell_height)]


def check_banner_glyphs(checks, png):
    try:
        width, height, pixels, _ = read_png(png)
    except (ValueError, OSError) as e:
        return checks.check(False, "the banner's capture", str(e))
    cell_width, cell_height = width // 80, height // 25
    o_tilde = glyph(pixels, width, cell_width, cell_height, BANNER_LINE, BANNER_TEXT.index("õ"))
    o = glyph(pixels, width, cell_width, cell_height, BANNER_LINE, BANNER_TEXT.index("doa") + 1)
    body = [y for y, line in enumerate(o) if any(line)]
    checks.check(body and all(o_tilde[y] == o[y] for y in range(body[0], cell_height)),
                 "the banner's õ has the body of its o", "\n" + "\n".join(
                     "".join("#" if v else "." for v in a) + "  " + "".join("#" if v else "." for v in b)
                     for a, b in zip(o_tilde, o)))
    checks.check(body and any(any(line) for line in o_tilde[:body[0]]), "the banner's õ has its mark above")


def play(checks, folder, captures):
    """DOSBox on DOSBOX.CONF as it is, then a few commands of the test's own."""
    extra_conf = os.path.join(os.path.dirname(folder), "captures.conf")
    with open(extra_conf, "w") as f:
        f.write("[dosbox]\ncaptures=%s\n" % captures)
    commands = [
        "pause > NUL",  # takes the key that ended the configuration's run
        "echo > SHOWN.FLG",
        # DOSBox passes the capture key on to DOS as well; the first pause
        # may take it, the second holds the banner on the screen until the
        # capture is written.
        "pause > NUL",
        "pause > NUL",
        "LAGOON /T > PACE.TXT",
        "keyb > KEYB.TXT",
        "exit",
    ]
    display = Display()
    try:
        env = dict(os.environ, DISPLAY=display.name, SDL_AUDIODRIVER="dummy")
        env.pop("XAUTHORITY", None)

        def xdotool(*args):
            return subprocess.run(["timeout", "10", "xdotool"] + list(args), env=env, capture_output=True, text=True)

        def window_size():
            # DOSBox makes its window again on a change of mode: look it up each time.
            for window in reversed(xdotool("search", "--name", "DOSBox").stdout.split()):
                fields = dict(f.split("=") for f in xdotool("getwindowgeometry", "--shell", window).stdout.split())
                if "WIDTH" in fields:
                    return window, int(fields["WIDTH"]), int(fields["HEIGHT"])
            return None, 0, 0

        def key(name):
            window = window_size()[0]
            if window:
                xdotool("windowfocus", "--sync", window)
                xdotool("key", "--delay", "30", name)
            return window is not None

        def exists(name):
            return os.path.exists(os.path.join(folder, name))

        argv = ["timeout", "-k", "5", str(DOSBOX_TIMEOUT), "dosbox", "-conf", "DOSBOX.CONF", "-conf", extra_conf]
        for command in commands:
            argv += ["-c", command]
        with open(os.path.join(os.path.dirname(folder), "dosbox.log"), "wb") as log:
            process = subprocess.Popen(argv, cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)
            # In mode 13h the window of a 320 x 200 picture at 4:3 is 4:3.
            shape = []
            graphics = wait_for(lambda: shape.append(window_size()[1:]) or (shape[-1][0] * 3 == shape[-1][1] * 4
                                                                           and shape[-1][0] >= 320), 30)
            checks.check(graphics, "the configuration's run shows the picture at 4:3", "window %s" % shape[-1:])
            key("space")
            if checks.check(wait_for(lambda: exists("SHOWN.FLG"), 30), "the configuration's run ended with a key"):
                # Back in text mode, in a window of its own.
                wait_for(lambda: window_size()[2] * 4 != window_size()[1] * 3, 10)
                time.sleep(0.5)
                before = set(os.listdir(captures))
                key("ctrl+F5")
                png = new_capture(captures, before, 20)
                if checks.check(png is not None, "DOSBox captured the banner"):
                    check_banner_glyphs(checks, png)
                for _ in range(3):
                    key("space")
                    if wait_for(lambda: exists("PACE.TXT"), 3):
                        break
                time.sleep(PACE_SECONDS)
                checks.check(key("space"), "the run at the configured pace still going after %d s" % PACE_SECONDS)
            code = process.wait(DOSBOX_TIMEOUT + 10)
            checks.check(code == 0, "DOSBox ran to its end", "status %s" % code)
    finally:
        display.close()

    keyb = (read(os.path.join(folder, "KEYB.TXT")) or b"").decode("ascii", "replace").strip()
    checks.check(keyb.startswith("Codepage 850 has been loaded"), "DOSBox has code page 850 loaded", keyb)
    pace = read(os.path.join(folder, "PACE.TXT")) or b""
    checks.check(pace.startswith(dos_text("Lagoon Project\n".encode())), "a run at the configured pace: the banner",
                 repr(pace))
    fps = None
    for line in pace.decode("ascii", "replace").splitlines():
        if line.endswith(" frames per second"):
            fps = float(line.split()[-4])
    checks.check(fps is not None and PACE_RANGE[0] <= fps <= PACE_RANGE[1],
                 "at the configured cycles the scene plays at %s to %s frames a second" % PACE_RANGE,
                 "%s frames a second" % fps)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zip", required=True, help="LAGOON.ZIP")
    parser.add_argument("--com", required=True, help="the LAGOON.COM it was made from")
    parser.add_argument("--scene", required=True, help="the scene directory it was made from")
    parser.add_argument("--text", required=True, help="the UTF-8 LAGOON.TXT it was made from")
    parser.add_argument("--keep", help="keep the work files in this new directory")
    args = parser.parse_args()

    checks = Checks()
    work = args.keep or tempfile.mkdtemp(prefix="lagoon-release-")
    if args.keep:
        os.makedirs(work)
    try:
        folder = os.path.join(work, "lagoon")
        captures = os.path.join(work, "captures")
        os.makedirs(folder)
        os.makedirs(captures)
        check_contents(checks, args, folder)
        missing = [tool for tool in ("dosbox", "Xvfb", "xdotool", "timeout") if not shutil.which(tool)]
        if missing:
            print("DOSBox part skipped: not installed: " + ", ".join(missing))
            return 1 if checks.failed else SKIPPED
        play(checks, folder, captures)
    except (RuntimeError, OSError, subprocess.TimeoutExpired, zipfile.BadZipFile) as e:
        checks.check(False, "the checks ran", str(e))
    finally:
        if args.keep:
            print("work files kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)

    print("%d check(s) failed" % checks.failed if checks.failed else "all checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
