"""Self-update in the real window: the banner offers a signed release, installs it over the
program and restarts into it, asking for administrator rights where the program's folder needs
them; the settings row says what a check found out. Runs only against the update test build
(tests/e2e/update_build.sh), whose program trusts a test key, reads its feed from a loopback port
and asks the test's stand-in for pkexec; the program it drives is a copy in a scratch folder, so the
build's own executable is never replaced. The administrator's install step is also run as a process
of its own, fed by a caller that holds its pipe open or stops it."""
import base64
import os
import shutil
import signal
import stat
import subprocess
import threading
import unittest

from harness.admin_rights import AdminRights
from harness.app import APP, AppTestCase, wait_until
from harness.fixtures import work_dir
from harness.page import PageHelpers
from harness.update_feed import UpdateFeed, feed_settings, sign

OFFER = "Update available · version 1.2.0 is ready to install."
NOBODY = 65534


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


class UpdateCase(PageHelpers, AppTestCase):
    """A copy of the program in a folder of its own (self.program), and the build's feed."""

    load_start_page = False
    app_per_test = True

    def setUp(self):
        self.settings = feed_settings(APP) if APP else None
        if self.settings is None:
            self.skipTest("this build has no test update feed (tests/e2e/update_build.sh makes one)")
        self.folder = os.path.realpath(work_dir())
        self.program = os.path.join(self.folder, "pellora-disk")
        shutil.copy2(APP, self.program)
        self.mode = stat.S_IMODE(os.stat(self.program).st_mode)
        with open(self.program, "rb") as f:
            self.original = f.read()
        self.report = os.path.join(os.path.realpath(work_dir()), "restarted")
        self.feed = UpdateFeed(self.settings)
        self.addCleanup(lambda: self.feed.close())
        self.prepare_program()
        super().setUp()

    def prepare_program(self):
        """Before the window starts: the driver starts the copy itself."""
        self.app_binary = self.program

    def bar_text(self):
        return self.js("const t = document.querySelector('.update-bar-text'); return t ? t.textContent : null")

    def press_update_now(self):
        wait_until(lambda: self.bar_text() == OFFER, timeout=30, what="the update offer")
        self.shot("update-offer")
        self.session.click(self.by_text("Update now", ".update-bar button"))

    def expect_untouched(self):
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.assertEqual(sorted(os.listdir(self.folder)), ["pellora-disk"])
        self.assertIsNone(read_report(self.report))


class UpdateTest(UpdateCase):

    def test_an_offered_update_is_installed_and_restarted_into(self):
        release = stand_in_release(self.report)
        self.feed.offer("1.2.0", release, hold=True)
        self.open_start_page()
        pid = wait_until(lambda: pid_running(self.program), what="the application's process")
        self.press_update_now()

        # Half the download has arrived and the rest is held back: the progress reached the page
        # while the download runs.
        wait_until(lambda: self.js("const f = document.querySelector('.update-bar-fill'); return f && f.style.width")
                   == "50%", timeout=30, what="half of the download shown")
        self.assertEqual(self.bar_text(), "Updating to 1.2.0, the app will restart…")
        self.shot("update-installing")
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.feed.let_go()

        # The restart ends the WebDriver session, so the process tells what happened: the same
        # process now runs the installed file, which reports the new version.
        report = wait_until(lambda: read_report(self.report), timeout=60, what="the restarted program's report")
        self.assertEqual(report["version"], "1.2.0")
        self.assertEqual(int(report["pid"]), pid)
        self.assertEqual(report["file"], self.program)
        self.assertIn("--automation", report["args"].split())
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), release)
        self.assertEqual(stat.S_IMODE(os.stat(self.program).st_mode), self.mode)
        self.assertEqual(sorted(os.listdir(self.folder)), ["pellora-disk"])

    def test_a_release_that_does_not_match_its_signature_is_refused(self):
        release = stand_in_release(self.report)
        tampered = release.replace(b"version=1.2.0", b"version=6.6.6")
        self.feed.offer("1.2.0", tampered, signed_bytes=release)
        self.open_start_page()
        pid = wait_until(lambda: pid_running(self.program), what="the application's process")
        self.press_update_now()

        # The banner says why and offers it again; nothing was replaced and the program runs on.
        wait_until(lambda: self.js("return !!document.querySelector('.update-bar .btn')"), timeout=30,
                   what="the offer to come back")
        self.assertEqual(self.bar_text(),
                         "The update to version 1.2.0 was not installed: the update does not match its signature.")
        self.shot("update-refused")
        self.expect_untouched()
        self.assertEqual(pid_running(self.program), pid)
        self.assertEqual(self.session.bridge("plugin:app|version"), {"ok": "1.1.3"})


class CheckStatesTest(UpdateCase):
    """The settings row says "You're on the latest version." only after the feed answered."""

    def row_text(self):
        return self.js("const r = [...document.querySelectorAll('.set-row')].find("
                       "(row) => row.querySelector('.set-title').textContent === 'Updates');"
                       "return r.querySelector('.set-desc').textContent")

    def check(self, button, expected):
        self.session.click(self.by_text(button, "[role=dialog] button"))
        wait_until(lambda: expected(self.row_text()), timeout=30, what="the check's answer")

    def test_each_check_says_what_happened(self):
        self.open_start_page()
        self.wait_text("Scan a folder")
        self.session.click(self.by_text("⚙ Settings"))
        self.wait_text("Interface size")

        # The feed answers that nothing is newer.
        self.check("Check for updates", lambda text: text == "You're on the latest version.")

        # Nothing answers on the feed's port.
        self.feed.close()
        self.check("Check again", lambda text: text.startswith("The check failed: the update server could not be "
                                                              "reached"))
        self.shot("settings-check-failed")

        # A newer release built for other platforms only is nothing newer here.
        self.feed = UpdateFeed(self.settings)
        self.feed.offer("1.2.0", b"elsewhere", platform="darwin-x86_64")
        self.check("Check again", lambda text: text == "You're on the latest version.")


class AdministratorRightsTest(UpdateCase):
    """A program in a folder it cannot write: the test build's stand-in pkexec asks the test's stand-in
    for polkit, which runs the program's install step as root. The program itself runs as root without
    the capability that lets root write anywhere, in a folder that belongs to another user."""

    def setUp(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("standing in for polkit needs root and setpriv")
        super().setUp()

    def prepare_program(self):
        os.chown(self.program, NOBODY, NOBODY)
        os.chown(self.folder, NOBODY, NOBODY)
        os.chmod(self.folder, 0o755)
        self.app_binary = os.path.join(os.path.realpath(work_dir()), "pellora-disk-unprivileged")
        with open(self.app_binary, "w") as f:
            f.write(f'#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search -- "{self.program}" "$@"\n')
        os.chmod(self.app_binary, 0o755)

    def grant(self, answer):
        rights = AdminRights(answer)
        self.addCleanup(rights.close)
        return rights

    def test_the_update_is_installed_with_administrator_rights(self):
        rights = self.grant("allow")
        release = stand_in_release(self.report)
        self.feed.offer("1.2.0", release)
        self.open_start_page()
        pid = wait_until(lambda: pid_running(self.program), what="the application's process")
        self.press_update_now()

        report = wait_until(lambda: read_report(self.report), timeout=60, what="the restarted program's report")
        self.assertEqual(report["version"], "1.2.0")
        self.assertEqual(int(report["pid"]), pid)
        # One request, naming the program both as what runs the step and as what it replaces.
        signature = base64.b64encode(self.feed.signature.encode()).decode()
        self.assertEqual(rights.requests, [[self.program, "--install-update", self.program, signature]])
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), release)
        st = os.stat(self.program)
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (NOBODY, NOBODY, self.mode))
        self.assertEqual(sorted(os.listdir(self.folder)), ["pellora-disk"])

    def refused(self, answer, told):
        rights = self.grant(answer)
        self.feed.offer("1.2.0", stand_in_release(self.report))
        self.open_start_page()
        pid = wait_until(lambda: pid_running(self.program), what="the application's process")
        self.press_update_now()
        wait_until(lambda: self.bar_text() == told, timeout=60, what="the banner to say why")
        self.assertEqual(len(rights.requests), 1)
        self.expect_untouched()
        self.assertEqual(pid_running(self.program), pid)

    def test_declined_rights_are_told_and_change_nothing(self):
        self.refused("dismiss", "The update to version 1.2.0 was not installed: administrator rights were not given.")
        self.shot("update-rights-declined")

    def test_the_install_step_checks_the_download_itself(self):
        # Someone between the program and its step changes one byte: the step, run as root, refuses it.
        self.refused("tamper",
                     "The update to version 1.2.0 was not installed: the update does not match its signature.")


class InstallStepProcessTest(unittest.TestCase):
    """The administrator's install step as its own process (`pellora-disk --install-update`), run here
    directly rather than through pkexec: whatever its caller does with the download's pipe, it ends,
    and unless it installed the update it leaves nothing beside the program."""

    def setUp(self):
        self.settings = feed_settings(APP) if APP else None
        if self.settings is None:
            self.skipTest("this build has no test update key (tests/e2e/update_build.sh makes one)")
        self.folder = os.path.realpath(work_dir())
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = os.path.join(self.folder, "pellora-disk")
        shutil.copy2(APP, self.program)
        with open(self.program, "rb") as f:
            self.original = f.read()
        self.release = stand_in_release(os.path.join(self.folder, "never-run"))
        self.signature = base64.b64encode(sign(self.settings["secret_key"], self.release).encode()).decode()

    def start(self):
        step = subprocess.Popen([self.program, "--install-update", self.program, self.signature],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: step.poll() is None and step.kill())
        return step

    def send(self, step, data):
        """Writes data from a thread of its own (the pipe holds 64 KiB) and keeps the pipe open."""
        def write():
            step.stdin.write(data)
            step.stdin.flush()
        writer = threading.Thread(target=write, daemon=True)
        writer.start()
        return writer

    def ended(self, step, timeout):
        """The step's exit status and report once it ended by itself (stdin stays open meanwhile)."""
        step.wait(timeout=timeout)
        return step.returncode, step.stdout.read().decode()

    def expect_untouched(self):
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.assertEqual(os.listdir(self.folder), ["pellora-disk"])

    def test_a_pipe_held_open_ends_the_step_within_its_minute(self):
        silent, after_a_mebibyte = self.start(), self.start()
        self.send(after_a_mebibyte, b"#" * (1 << 20)).join(timeout=30)
        for step, came in ((silent, 0), (after_a_mebibyte, 1 << 20)):
            with self.subTest(came=came):
                self.assertEqual(self.ended(step, timeout=90),
                                 (1, f"the update did not arrive within 60 s ({came} bytes came)\n"))
        self.expect_untouched()

    def test_sigterm_while_reading_ends_the_step_refused(self):
        step = self.start()
        self.send(step, self.release[: len(self.release) // 2]).join(timeout=30)
        # Once the step catches the signal, it answers it itself.
        wait_until(lambda: signal_caught(step.pid, signal.SIGTERM), what="the step to catch SIGTERM")
        step.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(step, timeout=30), (1, "the install step was stopped by SIGTERM\n"))
        self.expect_untouched()

    def test_the_signed_release_sent_whole_is_installed(self):
        step = self.start()
        out, _ = step.communicate(self.release, timeout=60)
        self.assertEqual((step.returncode, out.decode()), (0, ""))
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), self.release)
        self.assertEqual(os.listdir(self.folder), ["pellora-disk"])


def signal_caught(pid, number):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return bool(int(line.split()[1], 16) >> (number - 1) & 1)
    return False
