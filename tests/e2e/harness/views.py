"""Fixtures and helpers for tests of the storage views: folder trees the quick-win rules read as a
user's, and the map's tiles."""
import os
import tempfile
import time

from .page import PageHelpers

KIB = 1024
MIB = 1024 * KIB


def fixture_base():
    """A fresh folder for a fixture tree.

    The quick-win rules look at the whole path: a fixture under /tmp/ or a cache folder would land
    every file in the temporary-files bucket, and one in a system area such as /var in none. Same file
    system as the test HOME, so the Trash works.
    """
    base = os.environ.get("PELLORA_VIEWS_FIXTURE_BASE", "/home")
    os.makedirs(base, exist_ok=True)
    root = tempfile.mkdtemp(prefix="pellora-views-", dir=base)
    assert "/tmp/" not in root + "/" and "/cache/" not in root.lower() + "/", root
    return root


def write(path, size, age_days=3, sparse=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        if sparse:
            f.truncate(size)
        else:
            f.write(b"v" * size)
    t = time.time() - age_days * 86400
    os.utime(path, (t, t))


class ViewHelpers(PageHelpers):
    """Page helpers plus the storage map's tiles."""

    def tile(self, path):
        return self.session.find(f'[data-path="{path}"]')

    def has_tile(self, path):
        return self.js("return document.querySelector(`[data-path=\"${arguments[0]}\"]`) !== null", path)
