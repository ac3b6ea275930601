"""Every control of the pages reads in both themes, in the real window: the text colour of each select,
option, field and button against the background it sits on (computed colours, layers composited), and
for each select also against what the window really draws, since a natively drawn select ignores the
page's background."""
import shutil

from harness.app import AppTestCase, wait_until
from harness.colours import contrast, dominant, over, parse_css, png_pixels
from harness.views import MIB, ViewHelpers, fixture_base, write
from harness.webdriver import ELEMENT_KEY, KEY_ESCAPE

MINIMUM = 4.5  # for text of normal size

# For each rendered, enabled control with text (and each option of a select): its label, the element,
# its text colour, and the background colours from the element out to the first opaque one.
CONTROLS = """
const rendered = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible';
const layers = (e) => {
  const out = [];
  for (; e; e = e.parentElement) {
    const bg = getComputedStyle(e).backgroundColor;
    out.push(bg);
    if (!bg.startsWith('rgba')) break;
  }
  return out;
};
const label = (e) => e.tagName.toLowerCase() + ' ' + JSON.stringify(
  (e.getAttribute('aria-label') || e.textContent || e.value || e.placeholder || '').trim().slice(0, 30));
const found = [];
const controls = 'select, button, textarea, a[href], input:not([type=checkbox]):not([type=radio])';
for (const e of document.querySelector(arguments[0]).querySelectorAll(controls)) {
  if (!rendered(e) || e.disabled || !(e.textContent.trim() || e.value || e.placeholder)) continue;
  found.push({label: label(e), element: e, color: getComputedStyle(e).color, layers: layers(e)});
  if (e.tagName === 'SELECT') {
    for (const o of e.options) {
      found.push({label: 'option of ' + label(e) + ': ' + o.text, element: o, color: getComputedStyle(o).color,
                  layers: [getComputedStyle(o).backgroundColor, ...layers(e)]});
    }
  }
}
return found;
"""


class ThemeContrastTest(ViewHelpers, AppTestCase):
    def setUp(self):
        super().setUp()
        self.base = fixture_base()
        self.addCleanup(shutil.rmtree, self.base, True)
        write(f"{self.base}/Project/Pictures/beach.jpg", 2 * MIB)
        write(f"{self.base}/Project/Backup/beach.jpg", 2 * MIB)
        write(f"{self.base}/Project/notes.txt", 40 * 1024)

    def theme(self):
        return self.js("return document.documentElement.dataset.theme")

    def check_controls(self, page, theme, selects, scope="body"):
        """Checks every control inside scope, and that it holds as many selects as expected."""
        found = self.js(CONTROLS, scope)
        self.assertTrue(found, f"no controls on {page}")
        for control in found:
            colour = parse_css(control["color"])
            background = (255, 255, 255)  # the canvas under the page
            for layer in reversed(control["layers"]):
                background = over(parse_css(layer), background)
            text = over(colour, background)
            with self.subTest(theme=theme, page=page, control=control["label"]):
                self.assertGreaterEqual(round(contrast(text, background), 2), MINIMUM,
                                        f"{control['color']} on {background}")
        drawn = [c for c in found if c["label"].startswith("select ")]
        self.assertEqual(len(drawn), selects, [c["label"] for c in drawn])
        for control in drawn:
            # What the window draws: the colour most of the select's pixels have is its box.
            box = dominant(png_pixels(self.session.element_png(control["element"][ELEMENT_KEY])))
            text = parse_css(control["color"])[:3]
            with self.subTest(theme=theme, page=page, drawn=control["label"]):
                self.assertGreaterEqual(round(contrast(text, box), 2), MINIMUM, f"{control['color']} drawn on {box}")
        self.shot(f"controls-{page}-{theme}")

    def test_controls_read_in_both_themes(self):
        s = self.session
        # The dark theme as the user stores it, from the start.
        self.js("localStorage.setItem('pl:theme', 'dark')")
        self.open_start_page()
        self.assertEqual(self.theme(), "dark")
        self.scan_folder(f"{self.base}/Project")
        s.click(self.by_text("File list"))
        wait_until(lambda: self.js("return document.querySelectorAll('.ex-filters select').length") == 3,
                   what="the list's filters")
        s.click(self.by_text("Duplicates", "nav button"))
        wait_until(lambda: self.js("return document.querySelector('.dupe-head') !== null"), timeout=30,
                   what="the duplicate group")
        for theme in ("dark", "light"):
            # The page switches themes by this attribute alone (the settings dialog sets it too).
            self.js("document.documentElement.dataset.theme = arguments[0]", theme)
            self.check_controls("duplicates", theme, selects=1)
            s.click(self.by_text("File list"))
            wait_until(lambda: self.js("return document.querySelector('.ex-filters select') !== null"),
                       what="the list's filters")
            self.check_controls("file-list", theme, selects=3)
            s.click(self.by_text("Sign in"))
            self.wait_text("Email")
            self.check_controls("sign-in", theme, selects=0, scope="[role=dialog]")
            s.click(self.by_text("Cancel", "[role=dialog] button"))
            s.click(self.by_text("⚙ Settings"))
            self.wait_text("Interface size")
            self.check_controls("settings", theme, selects=0, scope="[role=dialog]")
            s.press(KEY_ESCAPE)
            s.click(self.by_text("Duplicates", "nav button"))
            # The page searches again when it opens: its controls are read once the group is back, not
            # while the search's end redraws them.
            wait_until(lambda: self.js("return document.querySelector('.dupe-head') !== null"), timeout=30,
                       what="the duplicate group")
