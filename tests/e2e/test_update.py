"""Self-update in the real window: the banner offers a signed release, installs it over the
program and restarts into it. Runs only against the update test build (tests/e2e/update_build.sh),
whose program trusts a test key and reads its feed from a loopback port; the program it drives
is a copy in a scratch folder, so the build's own executable is never replaced."""
import os
import shutil
import stat

from harness.app import APP, AppTestCase, wait_until
from harness.fixtures import work_dir
from harness.page import PageHelpers
from harness.update_feed import UpdateFeed, feed_settings

OFFER = "Update available · version 1.2.0 is ready to install."


def stand_in_release(report):
    """A program standing in for release 1.2.0: it reports who runs it, then ends (the report is
    written whole, then renamed, so it is never read half-written)."""
    head = (
        "#!/bin/sh\n"
        f'{{ echo "version=1.2.0"; echo "pid=$$"; echo "file=$0"; echo "args=$*"; }} > "{report}.part"\n'
        f'mv "{report}.part" "{report}"\n'
        "exit 0\n"
    ).encode()
    # Large enough to arrive in many reads; an even size, so its first half is exactly 50 %.
    padding = 200_000 - len(head)
    return head + b"#" * (padding - 1) + b"\n"


def read_report(path):
    try:
        with open(path, encoding="utf-8") as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())
    except FileNotFoundError:
        return None


def pid_running(program):
    """The process whose executable is `program`."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == program:
                    return int(entry)
            except OSError:
                pass
    return None


class UpdateTest(PageHelpers, AppTestCase):
    load_start_page = False
    app_per_test = True

    def setUp(self):
        self.settings = feed_settings(APP) if APP else None
        if self.settings is None:
            self.skipTest("this build has no test update feed (tests/e2e/update_build.sh makes one)")
        self.folder = os.path.realpath(work_dir())
        self.app_binary = os.path.join(self.folder, "pellora-disk")
        shutil.copy2(APP, self.app_binary)
        self.mode = stat.S_IMODE(os.stat(self.app_binary).st_mode)
        with open(self.app_binary, "rb") as f:
            self.original = f.read()
        self.report = os.path.join(self.folder, "restarted")
        self.feed = UpdateFeed(self.settings)
        self.addCleanup(self.feed.close)
        super().setUp()

    def bar_text(self):
        return self.js("const t = document.querySelector('.update-bar-text'); return t ? t.textContent : null")

    def press_update_now(self):
        wait_until(lambda: self.bar_text() == OFFER, timeout=30, what="the update offer")
        self.shot("update-offer")
        self.session.click(self.by_text("Update now", ".update-bar button"))

    def test_an_offered_update_is_installed_and_restarted_into(self):
        release = stand_in_release(self.report)
        self.feed.offer("1.2.0", release, hold=True)
        self.open_start_page()
        pid = wait_until(lambda: pid_running(self.app_binary), what="the application's process")
        self.press_update_now()

        # Half the download has arrived and the rest is held back: the progress reached the page
        # while the download runs.
        wait_until(lambda: self.js("const f = document.querySelector('.update-bar-fill'); return f && f.style.width")
                   == "50%", timeout=30, what="half of the download shown")
        self.assertEqual(self.bar_text(), "Updating to 1.2.0, the app will restart…")
        self.shot("update-installing")
        with open(self.app_binary, "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.feed.let_go()

        # The restart ends the WebDriver session, so the process tells what happened: the same
        # process now runs the installed file, which reports the new version.
        report = wait_until(lambda: read_report(self.report), timeout=60, what="the restarted program's report")
        self.assertEqual(report["version"], "1.2.0")
        self.assertEqual(int(report["pid"]), pid)
        self.assertEqual(report["file"], self.app_binary)
        self.assertIn("--automation", report["args"].split())
        with open(self.app_binary, "rb") as f:
            self.assertEqual(f.read(), release)
        self.assertEqual(stat.S_IMODE(os.stat(self.app_binary).st_mode), self.mode)
        self.assertEqual(sorted(os.listdir(self.folder)), ["pellora-disk", "restarted"])

    def test_a_release_that_does_not_match_its_signature_is_refused(self):
        release = stand_in_release(self.report)
        tampered = release.replace(b"version=1.2.0", b"version=6.6.6")
        self.feed.offer("1.2.0", tampered, signed_bytes=release)
        self.open_start_page()
        pid = wait_until(lambda: pid_running(self.app_binary), what="the application's process")
        self.press_update_now()

        # The banner returns to its offer; nothing was replaced and the program runs on.
        wait_until(lambda: self.js("return !!document.querySelector('.update-bar .btn')"), timeout=30,
                   what="the offer to come back")
        self.assertEqual(self.bar_text(), OFFER)
        with open(self.app_binary, "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.assertEqual(sorted(os.listdir(self.folder)), ["pellora-disk"])
        self.assertEqual(pid_running(self.app_binary), pid)
        self.assertEqual(self.session.bridge("plugin:app|version"), {"ok": "1.1.3"})
        self.assertIsNone(read_report(self.report))
