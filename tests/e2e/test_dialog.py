"""The native folder chooser behind plugin:dialog|open."""
import os
import shutil
import subprocess
import time

from harness.app import AppTestCase, wait_until
from harness.fixtures import work_dir

OPEN_DIALOG = """
const [title, done] = arguments;
window.webkit.messageHandlers.ipc
  .postMessage({cmd: "plugin:dialog|open", args: {options: {directory: true, multiple: false, title}}})
  .then((text) => { window.__dialogReply = JSON.parse(text); });
done(null);
"""


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=20).stdout


def dialog_window(title):
    return wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                             capture_output=True, text=True).stdout.split(),
                      timeout=15, what="the folder chooser")[0]


class FolderDialogTest(AppTestCase):
    def reply(self):
        return wait_until(lambda: self.session.execute("return window.__dialogReply || null"), timeout=15,
                          what="the dialog's answer")

    def test_cancel_answers_null(self):
        self.session.execute_async(OPEN_DIALOG, "Pick a test folder (cancel)")
        xdo("windowfocus", "--sync", dialog_window("Pick a test folder"))
        xdo("key", "Escape")
        self.assertEqual(self.reply(), {"ok": None})

    def test_a_chosen_folder_is_answered_once_even_after_a_double_return(self):
        root = work_dir()
        self.addCleanup(shutil.rmtree, root, True)
        folder = os.path.join(root, "chosen")
        os.makedirs(folder)
        self.session.execute_async(OPEN_DIALOG, "Pick a test folder (choose)")
        xdo("windowfocus", "--sync", dialog_window("Pick a test folder"))
        # The chooser opens on "Recent", whose location field does not navigate: go home first.
        xdo("key", "--clearmodifiers", "alt+Home")
        time.sleep(0.3)
        xdo("key", "--clearmodifiers", "ctrl+l")
        xdo("type", "--delay", "10", folder)
        time.sleep(0.3)
        # Two quick activations: the chooser may emit its response twice.
        xdo("key", "Return", "Return")
        self.assertEqual(self.reply(), {"ok": folder})
        # The application is still there and answering.
        self.assertEqual(self.session.bridge("plugin:app|version"), {"ok": "1.1.3"})
