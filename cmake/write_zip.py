#!/usr/bin/env python3
"""Writes a zip archive that is the same bytes whenever and wherever it is made.

  write_zip.py OUT SOURCE_DIR NAME=FILE...

Each FILE goes in as NAME, in the order given, deflated, dated by
scripts/source-date-epoch of SOURCE_DIR (in UTC: a zip's dates have no time
zone), with permissions 0644 and no owner, whatever the file's own date and
owner, and the builder's time zone and umask. Directories in NAME are entered before their first file.
"""

import os
import subprocess
import sys
import time
import zipfile


def epoch(source_dir):
    script = os.path.join(source_dir, "scripts", "source-date-epoch")
    return int(subprocess.run([script, source_dir], check=True, capture_output=True, text=True).stdout)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, source_dir, entries = sys.argv[1], sys.argv[2], sys.argv[3:]
    # A zip cannot hold a date before 1980.
    stamp = time.gmtime(max(epoch(source_dir), 315532800))[:6]
    temporary = out + ".part"
    folders = set()
    with zipfile.ZipFile(temporary, "w") as archive:
        for entry in entries:
            name, _, path = entry.partition("=")
            if not path:
                sys.exit("write_zip: %r is not NAME=FILE" % entry)
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in folders:
                    folders.add(folder)
                    info = zipfile.ZipInfo(folder, stamp)
                    info.create_system = 3
                    info.external_attr = (0o40755 << 16) | 0x10
                    archive.writestr(info, b"")
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
