"""The storage views in the real window at its default size, as a new user meets them: one drill per
double click, dialogs and tabs that fit, paths cut cleanly, the page's signs drawn in colour.

Layout is checked by measuring boxes, lines and overflow, not pixels; with PELLORA_SHOTS=DIR the
screens are saved for a look."""
import os
import shutil
import time

from harness.app import AppTestCase, wait_until
from harness.views import KIB, MIB, ViewHelpers, fixture_base, write
from harness.webdriver import ELEMENT_KEY

# Long folder names above the scanned folder: its path and every path below it overflow one line.
LONG_PARENT = "Storage-review/Quarterly-reports-and-drafts/Customer-correspondence-archive"
DOWNLOADS = 301  # one more than a bucket lists, so the review dialog offers the whole category


def make_tree(base):
    root = os.path.join(base, LONG_PARENT, "DD")
    write(f"{root}/Alpha/Beta/Gamma/deep.bin", 3 * MIB, sparse=True)
    write(f"{root}/Alpha/Beta/Delta/x.bin", 512 * KIB, sparse=True)
    write(f"{root}/Alpha/Beta/b1.txt", 1 * MIB, sparse=True)
    write(f"{root}/Alpha/a1.txt", 100 * KIB)
    for i in range(30):  # enough biggest folders for the insights list to scroll
        write(f"{root}/Shelf/F{i:02d}/item.bin", (40 + i) * KIB, sparse=True)
    for i in range(DOWNLOADS):
        write(f"{root}/Downloads/Installers-kept-from-last-year/package-{i:03d}.zip", KIB + i)
    return root


# The boxes of the delete dialog's card and of everything in it.
CARD_BOXES = """
    const card = document.querySelector('.modal-card'), style = getComputedStyle(card), r = card.getBoundingClientRect();
    const inner = {left: r.left + parseFloat(style.paddingLeft), right: r.right - parseFloat(style.paddingRight)};
    return {inner, overflow: card.scrollWidth - card.clientWidth,
            buttons: [...card.querySelectorAll('button')].map(b => {
              const br = b.getBoundingClientRect();
              return {text: b.textContent, left: br.left, right: br.right};
            })};"""

# For a text box cut at its start, two frames on: the text shown, the full text, whether the box
# overflows, where the first glyph starts and how much of the box the text leaves empty.
CUT_BOX = """
    const [box, done] = arguments;
    requestAnimationFrame(() => requestAnimationFrame(() => {
    const r = box.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(box);
    const text = range.getBoundingClientRect();
    done({shown: box.textContent, full: box.title, overflow: box.scrollWidth - box.clientWidth,
          startGap: text.left - r.left, emptyWidth: r.width - text.width});
    }));"""

# Where the lines of a wrapped text break: the character before each break.
LINE_BREAKS = """
    const el = arguments[0], walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const before = [];
    let lastTop = null, lastChar = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getClientRects()[0];
        if (!rect) continue;
        if (lastTop !== null && rect.top > lastTop + 2) before.push(lastChar);
        lastTop = rect.top;
        lastChar = node.data[i];
      }
    }
    return before;"""


class ViewLayoutTest(ViewHelpers, AppTestCase):
    def setUp(self):
        super().setUp()
        self.base = fixture_base()
        self.addCleanup(shutil.rmtree, self.base, True)
        self.root = make_tree(self.base)
        # Every check below is about the window as it opens.
        self.assertEqual(self.js("return [innerWidth, innerHeight]"), [1120, 780])

    def crumbs_text(self):
        # The crumbs without the "up" button.
        return self.js("return [...document.querySelectorAll('.ex-crumb')].map(c => c.lastChild.textContent).join(' / ')")

    def test_a_double_click_on_a_folder_name_drills_one_level(self):
        self.scan_folder(self.root)
        self.session.click(self.by_text("File list"))
        wait_until(lambda: self.js("return document.querySelector('[role=listbox]') !== null"), what="the list")
        self.session.click(self.by_text("📁 Alpha›", ".fl-open"))
        wait_until(lambda: self.crumbs_text() == "DD / Alpha", what="Alpha")

        self.pointer(self.by_text("📁 Beta›", ".fl-open"), clicks=2)
        time.sleep(0.5)  # let any late drill land
        self.assertEqual(self.crumbs_text(), "DD / Alpha / Beta")
        self.session.click(self.js("return document.querySelector('.ex-up')")[ELEMENT_KEY])
        wait_until(lambda: self.crumbs_text() == "DD / Alpha", what="one level up")

        # A double click on the rest of a folder's row drills too, once.
        row = self.js("return [...document.querySelectorAll('[role=option]')]"
                      ".find(r => r.textContent.includes('Beta'))")[ELEMENT_KEY]
        x, y = self.js("const r = arguments[0].getBoundingClientRect(); return [Math.round(r.right - 30),"
                       " Math.round(r.top + r.height / 2)]", {ELEMENT_KEY: row})
        self.pointer_at(x, y, clicks=2)
        time.sleep(0.5)
        self.assertEqual(self.crumbs_text(), "DD / Alpha / Beta")

    def test_the_delete_dialog_keeps_its_buttons_inside_its_card(self):
        self.scan_folder(self.root)
        self.pointer(self.tile(f"{self.root}/Alpha"), button=2)
        self.session.click(self.by_text("Move to Trash", "[role=menuitem]"))
        self.wait_text("Delete these items?")
        self.shot("delete-dialog")
        boxes = self.js(CARD_BOXES)
        self.assertEqual([b["text"] for b in boxes["buttons"]], ["Cancel", "Delete permanently", "Move to Trash"])
        for b in boxes["buttons"]:
            self.assertGreaterEqual(b["left"], boxes["inner"]["left"] - 0.5, b)
            self.assertLessEqual(b["right"], boxes["inner"]["right"] + 0.5, b)
        self.assertLessEqual(boxes["overflow"], 0)
        self.session.click(self.by_text("Cancel", "[role=dialog] button"))

    def assert_cut_at_start(self, box, what):
        m = self.session.execute_async(CUT_BOX, {ELEMENT_KEY: box})
        self.assertTrue(m["shown"].startswith("…"), (what, m))
        self.assertTrue(m["full"].endswith(m["shown"][1:]), (what, m))
        self.assertGreater(len(m["shown"]), 20, (what, m))  # the end of the path stays readable
        self.assertLessEqual(m["overflow"], 0, (what, m))  # nothing is clipped, no half glyph
        self.assertGreaterEqual(m["startGap"], -0.5, (what, m))  # the ellipsis is whole, at the start
        self.assertLess(m["emptyWidth"], 16, (what, m))  # no gap: one more character would not fit

    def test_paths_cut_at_their_start_show_a_whole_leading_ellipsis(self):
        self.scan_folder(self.root)
        # The review dialog's rows.
        self.session.click(self.by_text("Reclaim space"))
        self.session.click(self.js("return [...document.querySelectorAll('.qw-row')]"
                                   ".find(r => r.textContent.includes('Old downloads')).querySelector('button')")
                           [ELEMENT_KEY])
        wait_until(lambda: self.js("return document.querySelectorAll('.qw-d-path').length"), what="the review rows")
        time.sleep(0.2)
        self.shot("review-dialog")
        for box in self.session.find_all(".qw-d-path")[:5]:
            self.assert_cut_at_start(box, "review row")
        self.session.press("\ue00c")  # Escape

        # The scanning card: a rescan waits behind a long deletion on the command thread, so the card
        # stays up showing the scanned folder's path.
        ballast = os.path.join(self.base, "ballast")
        os.makedirs(ballast)
        for i in range(40_000):
            os.close(os.open(os.path.join(ballast, str(i)), os.O_CREAT | os.O_WRONLY, 0o644))
        self.session.click(self.by_text("Storage map"))
        self.js("window.webkit.messageHandlers.ipc.postMessage({cmd: 'delete_permanent', args: {paths: [arguments[0]]}})",
                ballast)
        self.session.click(self.by_text("Refresh"))
        line = wait_until(lambda: self.js("return document.querySelector('.scanning-path')"), what="the scanning card")
        self.shot("scanning-card", settle=0.05)
        self.assert_cut_at_start(line[ELEMENT_KEY], "scanning card")
        wait_until(lambda: self.js("return document.querySelector('svg.tm') !== null"), timeout=60, what="the rescan")

    def test_insights_and_inspector_fit_the_default_window(self):
        self.scan_folder(self.root)
        # The insights tabs stay on one row inside their card.
        tabs = self.js("""
            const card = document.querySelector('.ins').getBoundingClientRect();
            return [...document.querySelectorAll('.ins-tab')].map(t => {
              const r = t.getBoundingClientRect(); return [t.textContent, r.top, r.right <= card.right];});""")
        self.assertEqual(len(tabs), 5)
        self.assertEqual({t[1] for t in tabs}, {tabs[0][1]}, tabs)
        self.assertTrue(all(t[2] for t in tabs), tabs)

        # The biggest-folders list scrolls; its rows leave the scrollbar its own strip.
        self.session.click(self.by_text("Biggest folders", ".ins-tab"))
        self.js("document.querySelector('.ins-body').scrollIntoView()")
        time.sleep(0.2)
        self.shot("insights-folders")
        fit = self.js("""
            const body = document.querySelector('.ins-body'), r = body.getBoundingClientRect();
            const rows = [...body.querySelectorAll('.btn-danger')].map(b => r.right - b.getBoundingClientRect().right);
            return {scrolls: body.scrollHeight > body.clientHeight, room: Math.min(...rows),
                    classic: body.offsetWidth - body.clientWidth};""")
        self.assertTrue(fit["scrolls"], fit)
        # An overlay scrollbar is at most 12 px wide; a classic one takes its own room.
        self.assertGreaterEqual(fit["room"] + fit["classic"], 12, fit)

        # The inspector's path breaks only after a separator.
        self.js("document.querySelector('.ex-inspector').scrollIntoView()")
        path = self.js("return document.querySelector('.ex-i-path')")[ELEMENT_KEY]
        self.shot("inspector")
        self.assertEqual(self.js("return arguments[0].textContent", {ELEMENT_KEY: path}), self.root)
        breaks = self.js(LINE_BREAKS, {ELEMENT_KEY: path})
        self.assertGreater(len(breaks), 0)  # the long path does wrap
        self.assertEqual(set(breaks), {"/"}, breaks)

    def test_the_page_draws_its_signs_in_colour(self):
        self.wait_text("Scan a folder")
        # Drawn with the page's own font: a colour emoji font gives coloured pixels, a missing glyph
        # box or a monochrome fallback gives none.
        coloured = self.js("""
            const canvas = document.createElement('canvas');
            canvas.width = canvas.height = 64;
            const ctx = canvas.getContext('2d');
            ctx.font = '40px ' + getComputedStyle(document.body).fontFamily;
            ctx.fillStyle = '#000';
            const out = {};
            for (const sign of ['🔍', '📁', '📄']) {
              ctx.clearRect(0, 0, 64, 64);
              ctx.fillText(sign, 4, 48);
              const px = ctx.getImageData(0, 0, 64, 64).data;
              let n = 0;
              for (let i = 0; i < px.length; i += 4) {
                const [r, g, b, a] = [px[i], px[i + 1], px[i + 2], px[i + 3]];
                if (a > 128 && Math.max(r, g, b) - Math.min(r, g, b) > 40) n++;
              }
              out[sign] = n;
            }
            return out;""")
        for sign, n in coloured.items():
            self.assertGreater(n, 50, (sign, coloured))
