#!/usr/bin/env python3
"""Generator of a tree whose paths run far past PATH_MAX, for the scan and
duplicate-search memory benchmark.  Python 3.9+, standard library only.

Usage:
    python3 gen_deep.py OUT_DIR [--depth 3000] [--name-bytes 250] [--foot-files 2000]

What it makes (OUT_DIR must not exist, or be empty):
    OUT_DIR/tree/   a few ordinary files near the top (one pair of identical
                    photos, a unique note, a download), then a chain of
                    --depth nested folders with --name-bytes-byte names
                    (about 750 KB of path at its foot at the defaults) and
                    --foot-files one-byte files, all alike, at its foot.
    OUT_DIR/manifest.json  the totals a scan must report and the duplicate
                    groups a search must report (paths relative to tree/):
                    only the photo pair, as every foot file's path is far
                    past PATH_MAX and so can never be named in a reply.

Every folder is made and entered relative to the last one, so no long path is
ever named.  About 25 MB on disk at the defaults.
"""
import argparse
import json
import os
import sys

PATH_MAX = 4096


def write(dir_fd, name, data):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=dir_fd)
    try:
        os.write(fd, data)
    finally:
        os.close(fd)
    return len(data)


def enter(dir_fd, name):
    os.mkdir(name, 0o755, dir_fd=dir_fd)
    return os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=dir_fd)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out")
    ap.add_argument("--depth", type=int, default=3000)
    ap.add_argument("--name-bytes", type=int, default=250)
    ap.add_argument("--foot-files", type=int, default=2000)
    a = ap.parse_args()

    tree = os.path.join(os.path.abspath(a.out), "tree")
    os.makedirs(tree)
    files = 0
    size = 0
    top = os.open(tree, os.O_RDONLY | os.O_DIRECTORY)
    photo = bytes((i * 7 + 3) % 251 for i in range(1024 * 1024))
    for name, data in (("photo.jpg", photo), ("photo-copy.jpg", photo), ("notes.txt", b"a note\n" * 100)):
        size += write(top, name, data)
        files += 1
    downloads = enter(top, "Downloads")
    size += write(downloads, "setup.deb", bytes(5 * 1024 * 1024))
    files += 1
    os.close(downloads)

    at = top
    for level in range(a.depth):
        name = ("d%05d-" % level).ljust(a.name_bytes, "x")
        nxt = enter(at, name)
        os.close(at)
        at = nxt
    for i in range(a.foot_files):
        size += write(at, "f%05d" % i, b"x")
        files += 1
    os.close(at)

    foot_path_bytes = len(tree) + a.depth * (a.name_bytes + 1)
    manifest = {
        "depth": a.depth,
        "nameBytes": a.name_bytes,
        "footFiles": a.foot_files,
        "footPathBytes": foot_path_bytes,
        "totalFiles": files,
        "totalSize": size,
        "folders": 1 + a.depth,
        "dupGroups": [["photo-copy.jpg", "photo.jpg"]],
    }
    if foot_path_bytes < PATH_MAX:
        print("the chain's foot lies within PATH_MAX: raise --depth", file=sys.stderr)
        return 1
    with open(os.path.join(a.out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
