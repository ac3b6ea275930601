"""`cmake --install` lays out the Linux bundle: the executable, a valid desktop entry that starts it,
the icons in the hicolor theme and the licence, under a chosen prefix and below DESTDIR.

    python3 install_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD = SOURCE = ""

ICONS = {"32x32": 32, "128x128": 128, "128x128@2": 256}


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height = struct.unpack(">II", head[16:24])
    return width, height, head[24], head[25]  # bit depth, colour type (6: RGBA)


def desktop_entry(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    return dict(line.split("=", 1) for line in lines[1:] if line and not line.startswith("#"))


def exec_program(value):
    """The program an Exec value starts: one quoted argument, unescaped as the desktop entry rules say."""
    text = value.replace("\\\\", "\\")  # the string value's own escape
    assert text.startswith('"') and text.endswith('"'), value
    inner, out, i = text[1:-1], [], 0
    while i < len(inner):
        if inner[i] == "\\":
            i += 1
        out.append(inner[i])
        i += 1
    return "".join(out).replace("%%", "%")


def scratch_home(folder):
    """HOME and the XDG base folders inside `folder`: what the program or its libraries keep there
    (GTK makes a runtime folder) stays out of the home of whoever runs the tests."""
    home, runtime = os.path.join(folder, "home"), os.path.join(folder, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    return {"HOME": home, "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state")}


class InstallTest(unittest.TestCase):
    def install(self, prefix, destdir=None):
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        if destdir:
            env["DESTDIR"] = destdir
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, env=env,
                       stdout=subprocess.DEVNULL, timeout=120)

    def check_bundle(self, root, prefix):
        """root: where the files landed; prefix: where the installed program will live."""
        exe = os.path.join(root, "bin", "pellora-disk")
        self.assertTrue(os.access(exe, os.X_OK), exe)
        with open(exe, "rb") as a, open(os.path.join(BUILD, "bin", "pellora-disk"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the installed program is not the built one")

        entry_path = os.path.join(root, "share", "applications", "pellora-disk.desktop")
        check = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        entry = desktop_entry(entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Pellora Virorov Uvoride")
        self.assertEqual(entry["Icon"], "pellora-disk")
        self.assertEqual(entry["StartupWMClass"], "pellora-disk")
        self.assertEqual(exec_program(entry["Exec"]), os.path.join(prefix, "bin", "pellora-disk"))

        # The web process's side of the hand-over, where the program looks for it from bin/.
        extensions = [os.path.join(d, "pellora-disk", "web-extensions", "libpellora-handover.so")
                      for d in ("lib", "lib64", os.path.join("lib", "x86_64-linux-gnu"))]
        self.assertTrue(any(os.path.isfile(os.path.join(root, e)) for e in extensions), "no hand-over extension")

        for folder, size in ICONS.items():
            icon = os.path.join(root, "share", "icons", "hicolor", folder, "apps", "pellora-disk.png")
            self.assertEqual(png_size(icon), (size, size, 8, 6), icon)

        with open(os.path.join(root, "share", "doc", "pellora-disk", "EULA.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), open(os.path.join(SOURCE, "backend", "EULA.txt"), encoding="utf-8").read())

        # The installed program starts (its libraries resolve) and, with no display, ends as a
        # start-up failure says.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(scratch_home(tempfile.mkdtemp(prefix="home-", dir=self.scratch)))
        run = subprocess.run([exe], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(run.returncode, 101, run.stderr)
        self.assertIn("cannot open display", run.stderr)

    def test_prefix_and_staging(self):
        scratch = self.scratch = tempfile.mkdtemp(prefix="pellora-install-")
        self.addCleanup(shutil.rmtree, scratch, True)
        cases = [
            # A prefix outside PATH whose path needs quoting in Exec.
            ("prefix", os.path.join(scratch, "my apps", "50% off $HOME"), None),
            # A package build: files below DESTDIR, the entry naming the final place.
            ("staged", "/usr", os.path.join(scratch, "stage")),
        ]
        for name, prefix, destdir in cases:
            with self.subTest(name):
                self.install(prefix, destdir)
                root = destdir + prefix if destdir else prefix
                self.check_bundle(root, prefix)


if __name__ == "__main__":
    BUILD, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
