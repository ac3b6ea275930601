"""The storage views in the real window: pick a folder in the native chooser, scan it, explore the
map and the list, move a file to the Trash and clear a quick win."""
import os
import shutil
import time

from harness.app import AppTestCase, wait_until
from harness.views import KIB, MIB, ViewHelpers, fixture_base, write
from harness.webdriver import ELEMENT_KEY


def make_project(root):
    """A small tree with folders, several categories and two safe quick-win buckets that share a file."""
    p = os.path.join(root, "Project")
    write(f"{p}/Movies/holiday.mp4", 80 * MIB, age_days=400, sparse=True)
    write(f"{p}/Movies/clip.mov", 20 * MIB, age_days=40, sparse=True)
    write(f"{p}/Docs/report.pdf", 3 * MIB, age_days=10)
    write(f"{p}/Docs/notes.txt", 40 * KIB, age_days=1)
    write(f"{p}/Docs/old/letter.docx", 200 * KIB, age_days=900)
    write(f"{p}/Downloads/setup.zip", 6 * MIB, age_days=200)
    write(f"{p}/temp/session.log", 2 * MIB, age_days=5)
    write(f"{p}/temp/render.bin", 1 * MIB, age_days=5)
    write(f"{p}/.cache/thumbs/a.png", 512 * KIB, age_days=2)
    write(f"{p}/.cache/tmp/blob.bin", 1 * MIB, age_days=2)  # both safe buckets
    write(f"{p}/photo.jpg", 4 * MIB, age_days=20)
    write(f"{p}/big.iso", 12 * MIB, age_days=60, sparse=True)
    return p


class ViewsTest(ViewHelpers, AppTestCase):
    def setUp(self):
        super().setUp()
        self.base = fixture_base()
        self.addCleanup(shutil.rmtree, self.base, True)
        self.project = make_project(self.base)

    def test_scan_explore_trash_and_clear(self):
        s = self.session
        p = self.project
        self.wait_text("Scan a folder")
        # The volumes and their usage arrive after the page starts.
        wait_until(lambda: self.js("return document.querySelector('.ov-drive') !== null"), what="the volumes")
        self.assertTrue(self.js("return document.querySelector('.ov-drive').title.startsWith('Scan ')"))
        self.shot("overview-invite-light", settle=1.0)
        # The layout itself: a 236 px sidebar on the surface colour beside an unpadded overview.
        layout = self.js("""
            const side = document.querySelector('.sidebar'), main = document.querySelector('main');
            return [side.getBoundingClientRect().width, getComputedStyle(side).backgroundColor,
                    getComputedStyle(main).paddingTop, main.getBoundingClientRect().left]""")
        self.assertEqual(layout, [236, "rgb(252, 252, 253)", "0px", 236])

        s.click(self.by_text("Scan a folder"))
        self.choose_folder(p)
        wait_until(lambda: self.js("return document.querySelector('svg.tm') !== null"), timeout=30,
                   what="the storage map")
        self.assertEqual(self.js("return document.querySelector('.ex-crumbs').innerText.trim()"), "Project")
        scanned = self.js("return document.querySelector('.ex-figure-value').textContent")
        self.shot("map-light")

        # Drill into Movies by double click, then back to the root by its crumb.
        self.pointer(self.tile(f"{p}/Movies"), clicks=2)
        wait_until(lambda: self.has_tile(f"{p}/Movies/holiday.mp4"), what="the Movies folder")
        self.assertIn("Movies", self.js("return document.querySelector('.ex-crumbs').innerText"))
        s.click(self.by_text("Project", ".ex-crumbs button"))
        wait_until(lambda: self.has_tile(f"{p}/Docs"), what="the root again")

        # The file list, sorted by name.
        s.click(self.by_text("File list"))
        wait_until(lambda: self.js("return document.querySelector('[role=listbox]') !== null"), what="the list")
        s.click(self.by_text("Name"))
        names = self.js("return [...document.querySelectorAll('[role=option] .fl-name')]"
                        ".map(e => e.textContent.replace('📁 ', '').replace('›', ''))")
        # Sorted with the web view's own locale collation.
        expected = self.js("return [...arguments[0]].sort(new Intl.Collator().compare)", names)
        self.assertEqual(names, expected)
        self.assertEqual(sorted(names), sorted([".cache", "Docs", "Downloads", "Movies", "big.iso", "photo.jpg", "temp"]))
        self.shot("list-light")

        # Move one file to the Trash through the delete dialog.
        row = self.js("return [...document.querySelectorAll('[role=option]')]"
                      ".find(r => r.textContent.includes('photo.jpg'))")[ELEMENT_KEY]
        self.pointer(row, button=2)
        s.click(self.by_text("Move to Trash", "[role=menuitem]"))
        self.wait_text("Delete these items?")
        self.assertIn("1 item (4.00 MB) selected.", self.js("return document.querySelector('[role=dialog]').innerText"))
        s.click(self.by_text("Move to Trash", "[role=dialog] button"))
        self.wait_text("Moved 1 item to the Trash. Refresh to update the totals.")
        self.assertFalse(os.path.exists(f"{p}/photo.jpg"))
        trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files", "photo.jpg")
        self.assertTrue(os.path.exists(trash), trash)
        self.assertFalse(self.js("return document.body.innerText.includes('photo.jpg')"))
        self.assertEqual(self.js("return document.querySelector('.ex-figure-value').textContent"), scanned)

        # Both themes of the three pages.
        for theme in ("dark", "light"):
            self.js("document.documentElement.dataset.theme = arguments[0]", theme)
            if theme == "dark":
                # Cards and page follow the theme's colours.
                self.assertEqual(self.js("return [getComputedStyle(document.body).backgroundColor,"
                                         "getComputedStyle(document.querySelector('.card')).backgroundColor]"),
                                 ["rgb(17, 26, 36)", "rgb(26, 37, 51)"])
                self.shot("list-dark")
                s.click(self.by_text("Storage map"))
                self.shot("map-dark")
                s.click(self.by_text("Overview"))
                self.wait_text("can be freed")
                self.shot("overview-dark")
        self.shot("overview-light")
        # Totals over several buckets count the shared file once: safe 4.5 MiB, not 5.5; with the
        # 6 MiB download and the 80 MiB video 90.5 MiB, not 91.5.
        self.assertEqual(self.js("return document.querySelector('.ov-freeable').textContent"), "90.5 MB")
        self.by_text("Free up 4.50 MB safely")

        # Clear the safe quick wins from the reclaim page: confirm, clear, rescan onto the map.
        s.click(self.by_text("Reclaim space"))
        self.wait_text("Safe to remove")
        self.shot("reclaim-light")
        self.assertEqual(self.js("return document.querySelector('.qw-group-total').textContent"), "4.50 MB")
        # A double click only arms it: nothing moves until a later, deliberate press.
        self.pointer(self.by_text("Clear all"), clicks=2)
        time.sleep(0.3)
        self.assertTrue(self.js("return document.querySelector('.qw-clear-all').textContent.startsWith('Clear ')"
                                " && document.querySelector('.qw-clear-all').textContent.endsWith('?')"))
        self.assertTrue(os.path.exists(f"{p}/temp/session.log"))
        time.sleep(0.6)
        s.click(self.js("return document.querySelector('.qw-clear-all')")[ELEMENT_KEY])
        wait_until(lambda: self.js("return document.querySelector('svg.tm') !== null"), timeout=30,
                   what="the rescan's map")
        self.assertFalse(os.path.exists(f"{p}/temp/session.log"))
        self.assertFalse(os.path.exists(f"{p}/.cache/thumbs/a.png"))
        self.assertFalse(os.path.exists(f"{p}/.cache/tmp/blob.bin"))
        self.assertTrue(os.path.exists(f"{p}/Downloads/setup.zip"))
        self.assertFalse(self.has_tile(f"{p}/temp"))
