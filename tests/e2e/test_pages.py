"""The last pages of the window, used as a user would: duplicates found and one copy moved to the
Trash, settings applied (theme, interface size, usage data, updates), the licence notices."""
import os
import shutil

from harness.app import START_PAGE, AppTestCase, wait_until
from harness.fixtures import work_dir
from harness.page import PageHelpers
from harness.webdriver import ELEMENT_KEY, KEY_CONTROL, KEY_ESCAPE

KIB = 1024
MIB = 1024 * KIB


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class DuplicatesTest(PageHelpers, AppTestCase):
    def setUp(self):
        super().setUp()
        # Below the test HOME's file system, so the Trash takes the files.
        self.root = work_dir()
        self.addCleanup(shutil.rmtree, self.root, True)
        photo = os.urandom(2 * MIB)
        write(f"{self.root}/Pictures/beach.jpg", photo)
        write(f"{self.root}/Backup/beach.jpg", photo)
        write(f"{self.root}/Backup/old/beach copy.jpg", photo)
        write(f"{self.root}/unique.bin", os.urandom(2 * MIB))
        # Identical, but below the default minimum size of 1 MB.
        notes = os.urandom(200 * KIB)
        write(f"{self.root}/notes.txt", notes)
        write(f"{self.root}/Backup/notes.txt", notes)

    def rows(self):
        """(path, ticked) of every file row, in page order."""
        return [tuple(r) for r in self.js(
            "return [...document.querySelectorAll('.files input[type=checkbox]')]"
            ".map(b => [b.getAttribute('aria-label'), b.checked])")]

    def head(self):
        return self.js("const h = document.querySelector('.dupe-head span'); return h ? h.textContent : null")

    def choose_min_size(self, label):
        self.js("const s = document.querySelector('.dupe-minsize select');"
                "s.value = [...s.options].find(o => o.text === arguments[0]).value;"
                "s.dispatchEvent(new Event('change', {bubbles: true}))", label)

    def test_find_duplicates_and_move_one_copy_to_the_trash(self):
        s = self.session
        self.scan_folder(self.root)
        s.click(self.by_text("Duplicates", "nav button"))
        wait_until(lambda: self.head() == "1 group · reclaim up to 4.00 MB", timeout=30, what="the duplicate group")
        self.assertEqual(self.js("return document.querySelector('.stat .v').textContent"), self.root)
        copies = {f"{self.root}/Pictures/beach.jpg", f"{self.root}/Backup/beach.jpg", f"{self.root}/Backup/old/beach copy.jpg"}
        rows = self.rows()
        self.assertEqual({p for p, _ in rows}, copies)
        # Every copy but the first is selected; the first is the suggested keep.
        self.assertEqual([t for _, t in rows], [False, True, True])
        self.assertEqual(self.js("return document.querySelectorAll('.keep-tag').length"), 1)
        self.shot("duplicates-light")

        # Keep one of the two selected copies: untick the last, delete the other.
        (keep, _), (victim, _), (spare, _) = rows
        s.click(self.js("return document.querySelector(`input[aria-label=\"${arguments[0]}\"]`)", spare)[ELEMENT_KEY])
        s.click(self.by_text("Delete selected (1 · 2.00 MB)"))
        self.wait_text("Delete these items?")
        self.assertIn("1 item (2.00 MB) selected.", self.js("return document.querySelector('[role=dialog]').innerText"))
        s.click(self.by_text("Move to Trash", "[role=dialog] button"))
        self.wait_text("Moved 1 item to the Trash. Refresh to update the totals.")
        wait_until(lambda: self.head() == "1 group · reclaim up to 2.00 MB", what="the group without the copy")
        self.assertEqual(self.rows(), [(keep, False), (spare, False)])
        self.assertEqual(self.js("return document.querySelector('.dupe-group-top').textContent"),
                         "2 copies · 2.00 MB eachwasting 2.00 MB")
        self.assertFalse(os.path.exists(victim))
        self.assertTrue(os.path.exists(keep) and os.path.exists(spare))
        trashed = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files", os.path.basename(victim))
        with open(trashed, "rb") as a, open(keep, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the Trash holds the copy")

        # The minimum size goes to the back end: at 100 KB the notes count too, at 100 MB nothing does.
        self.choose_min_size("100 KB+")
        wait_until(lambda: self.head() == "2 groups · reclaim up to 2.20 MB", timeout=30, what="two groups")
        self.choose_min_size("100 MB+")
        self.wait_text("No duplicates found", timeout=30)
        self.assertIsNone(self.head())
        s.click(self.by_text("Back to overview"))
        wait_until(lambda: self.js("return document.querySelector('svg.tm') !== null"), what="the storage map")


class SettingsTest(PageHelpers, AppTestCase):
    def zoom(self):
        return 1120 / self.js("return window.innerWidth")

    def marked(self, group):
        return self.js("return [...document.querySelectorAll(`[role=group][aria-label=\"${arguments[0]}\"] button.on`)]"
                       ".map(b => b.textContent)", group)

    def test_theme_size_usage_data_and_updates(self):
        s = self.session
        self.wait_text("Scan a folder")
        s.click(self.by_text("⚙ Settings"))
        self.wait_text("Interface size")
        self.assertEqual(self.marked("Theme"), ["Light"])
        self.assertEqual(self.marked("Interface size"), ["100%"])

        s.click(self.by_text("Dark", "[role=dialog] button"))
        wait_until(lambda: self.js("return document.documentElement.dataset.theme") == "dark", what="the dark theme")
        self.assertEqual(self.js("return getComputedStyle(document.body).backgroundColor"), "rgb(17, 26, 36)")
        self.assertEqual(self.marked("Theme"), ["Dark"])

        # The whole usage-data row is the switch's label.
        s.click(self.by_text("Share anonymous usage data", ".set-title"))
        wait_until(lambda: self.js("return localStorage.getItem('pl:telemetry')") == "off", what="usage data off")
        self.assertFalse(self.js("return document.querySelector('.set-switch').checked"))

        # This build trusts no update key: nothing was checked, and the row does not claim otherwise.
        s.click(self.by_text("Check for updates", "[role=dialog] button"))
        self.wait_text("Updates are not set up in this build.")
        self.assertNotIn("You're on the latest version.", self.js("return document.body.textContent"))
        self.shot("settings-dark")

        # Sizes last: the driver places its pointer clicks for zoom 1 only.
        s.click(self.by_text("150%", "[role=dialog] button"))
        wait_until(lambda: abs(self.zoom() - 1.5) < 0.01, what="zoom 1.5")
        # A zoom key while the dialog is open: the dialog marks the size in use.
        s.press("-", [KEY_CONTROL])
        wait_until(lambda: abs(self.zoom() - 1.3) < 0.01, what="zoom 1.3")
        wait_until(lambda: self.marked("Interface size") == ["130%"], what="130% marked")
        s.press(KEY_ESCAPE)
        wait_until(lambda: not self.js("return document.querySelector('[role=dialog]') !== null"), what="closed")

        # The choices stay: a reload starts dark at 130 %, and the dialog shows them.
        s.get(START_PAGE)
        wait_until(lambda: self.js("return typeof window.__PELLORA_EVENT__ === 'function'"), timeout=15,
                   what="the page to start again")
        self.assertEqual(self.js("return document.documentElement.dataset.theme"), "dark")
        wait_until(lambda: abs(self.zoom() - 1.3) < 0.01, what="zoom 1.3 after the reload")
        self.js("arguments[0].click()", {ELEMENT_KEY: self.by_text("⚙ Settings")})
        self.wait_text("Interface size")
        self.assertEqual(self.marked("Theme"), ["Dark"])
        self.assertEqual(self.marked("Interface size"), ["130%"])
        self.assertFalse(self.js("return document.querySelector('.set-switch').checked"))

    def test_licence_notices(self):
        s = self.session
        self.wait_text("Scan a folder")
        s.click(self.by_text("Licenses", "nav button"))
        wait_until(lambda: self.js("return document.querySelector('[role=dialog] pre') !== null"), timeout=15,
                   what="the notices")
        text = self.js("return document.querySelector('[role=dialog] pre').textContent")
        self.assertTrue(text.startswith("Pellora Virorov Uvoride - Third-Party Software Notices\n"), text[:200])
        # The head ends with the date it was made: nothing there for the program's own release work.
        self.assertRegex(text.split("=" * 80, 1)[0], r"authors\.\n\nGenerated on \d{4}-\d{2}-\d{2}\.\n\n$")
        for package in ("preact ", "@sentry/browser ", "libwebkit2gtk-4.1-0 ", "librust-blake3-dev "):
            self.assertIn("\n" + package, text)
        self.assertEqual(self.js("return document.querySelector('[role=dialog]').getAttribute('aria-label')"),
                         "Third-party licenses")
        self.shot("licenses-light")
        s.click(self.js("return document.querySelector('[role=dialog] button[aria-label=Close]')")[ELEMENT_KEY])
        wait_until(lambda: not self.js("return document.querySelector('[role=dialog]') !== null"), what="closed")
