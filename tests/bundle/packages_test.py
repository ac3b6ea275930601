"""Every library the program links comes from a Debian package that the licence notices cover
(backend/third-party-packages.txt).

    python3 packages_test.py PROGRAM PACKAGE_LIST
"""
import os
import re
import subprocess
import sys
import unittest

PROGRAM = LIST = ""


def listed_packages(path):
    with open(path, encoding="utf-8") as f:
        return {line.split("#", 1)[0].strip() for line in f} - {""}


def linked_libraries(program):
    """NEEDED name -> the file the loader picks for it."""
    dynamic = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
    resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", subprocess.run(
        ["ldd", program], check=True, capture_output=True, text=True).stdout, re.M))
    return {name: resolved.get(name) for name in needed}


def owning_package(path):
    """The package that installed a file; with merged /usr it may be registered under either path."""
    candidates = [path]
    if path.startswith("/usr/"):
        candidates.append(path[len("/usr"):])
    else:
        candidates.append("/usr" + path)
    for candidate in candidates:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":", 1)[0].strip()
    return None


class LinkedPackagesTest(unittest.TestCase):
    def test_every_linked_library_is_in_the_notices_list(self):
        listed = listed_packages(LIST)
        libraries = linked_libraries(PROGRAM)
        self.assertIn("libwebkit2gtk-4.1.so.0", libraries)
        for name, path in libraries.items():
            with self.subTest(name):
                self.assertIsNotNone(path, f"{name} is not found by the loader")
                package = owning_package(os.path.realpath(path)) or owning_package(path)
                self.assertIsNotNone(package, f"no Debian package installed {path}")
                self.assertIn(package, listed, f"{name} comes from {package}: add it to {LIST}")


if __name__ == "__main__":
    PROGRAM, LIST = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
