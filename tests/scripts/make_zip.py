#!/usr/bin/env python3
"""Writes a zip with Python's zipfile, for the ROM-set loader's tests.

make_zip.py OUT.zip [--stored] [--comment N] NAME=PATH ...
Each member NAME holds the bytes of the file PATH; --comment gives the archive
a comment of N bytes.
"""
import sys
import zipfile


def main(argv):
    out = argv[1]
    method = zipfile.ZIP_DEFLATED
    comment = 0
    members = []
    i = 2
    while i < len(argv):
        if argv[i] == "--stored":
            method = zipfile.ZIP_STORED
        elif argv[i] == "--comment":
            i += 1
            comment = int(argv[i])
        else:
            name, path = argv[i].split("=", 1)
            members.append((name, path))
        i += 1
    with zipfile.ZipFile(out, "w", compression=method) as archive:
        for name, path in members:
            with open(path, "rb") as f:
                archive.writestr(name, f.read())
        archive.comment = b"c" * comment
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
