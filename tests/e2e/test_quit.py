"""Quitting: Ctrl+Q ends the process at once with status 0, also while a command runs."""
import os
import stat
import subprocess
import time

from harness.app import APP, AppTestCase, wait_until
from harness.fixtures import work_dir
from harness.webdriver import app_log_path

TITLE = "^Pellora Virorov Uvoride$"


def find_window(timeout=30):
    out = subprocess.run(["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                         capture_output=True, text=True, check=True).stdout.split()
    return out[0]


def press_ctrl_q(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, capture_output=True)
    subprocess.run(["xdotool", "key", "ctrl+q"], check=True, capture_output=True)


class QuitTest(AppTestCase):
    load_start_page = False
    app_per_test = True

    def setUp(self):
        # The driver starts a wrapper that runs the application and records how it ended.
        if not APP:
            self.skipTest("PELLORA_APP is not set (run through tests/e2e/run.sh)")
        self.status_file = os.path.join(work_dir(), "status")
        wrapper = os.path.join(os.path.dirname(self.status_file), "pellora-disk-wrapper")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\n"{APP}" "$@"\necho $? > "{self.status_file}"\n')
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IEXEC)
        self.app_binary = wrapper
        super().setUp()

    def test_ctrl_q_while_a_scan_runs_exits_0_at_once(self):
        self.open_start_page()
        # A scan of the whole file system, not waited for; Ctrl+Q comes once
        # its first progress event shows it running.
        self.session.execute_async("""
            const done = arguments[0];
            const call = (cmd, args) => window.webkit.messageHandlers.ipc.postMessage({cmd, args});
            const hook = window.__PELLORA_EVENT__;
            window.__PELLORA_EVENT__ = (name, payload) => {
              if (name === 'scan-progress') done(payload);
              return hook(name, payload);
            };
            call('plugin:event|listen', {event: 'scan-progress', handler: 77}).then(() => call('scan', {path: '/'}));
        """, timeout=30)
        window = find_window()
        started = time.monotonic()
        press_ctrl_q(window)
        wait_until(lambda: os.path.exists(self.status_file) and open(self.status_file).read().strip(),
                   timeout=10, what="the application to end")
        self.assertEqual(open(self.status_file).read().strip(), "0")
        self.assertLess(time.monotonic() - started, 10)


    def test_closing_the_window_exits_0(self):
        self.open_start_page()
        try:
            self.session.cmd("DELETE", "/window", timeout=20)
        except Exception:  # noqa: BLE001 - the driver may report the ended session
            pass
        wait_until(lambda: os.path.exists(self.status_file) and open(self.status_file).read().strip(),
                   timeout=10, what="the application to end")
        self.assertEqual(open(self.status_file).read().strip(), "0")


class QuitWithoutDriverTest(AppTestCase):
    """The application as a user starts it: it loads its page itself."""

    def setUp(self):
        if not APP:
            self.skipTest("PELLORA_APP is not set (run through tests/e2e/run.sh)")

    def test_ctrl_q_exits_0(self):
        log = open(app_log_path(), "ab")
        self.addCleanup(log.close)
        proc = subprocess.Popen([APP], stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        window = find_window()
        press_ctrl_q(window)
        self.assertEqual(proc.wait(timeout=10), 0)
