"""The page's zoom keys set the web view's zoom through the shell."""
from harness.app import AppTestCase, wait_until
from harness.webdriver import KEY_CONTROL


class ZoomKeysTest(AppTestCase):
    def inner_width(self):
        return self.session.execute("return window.innerWidth")

    def zoomed(self, factor):
        # The window's 1120 device pixels hold 1120 / factor CSS pixels.
        return abs(self.inner_width() - 1120 / factor) <= 1

    def test_zoom_keys_change_the_zoom(self):
        s = self.session
        body = s.find("body")
        s.click(body)
        self.assertEqual(self.inner_width(), 1120)
        s.press("=", [KEY_CONTROL])
        wait_until(lambda: self.zoomed(1.15), what="zoom 1.15")
        self.assertEqual(s.execute("return localStorage.getItem('ui-scale')"), "1.15")
        s.press("0", [KEY_CONTROL])
        wait_until(lambda: self.zoomed(1), what="zoom 1")
        s.press("-", [KEY_CONTROL])
        wait_until(lambda: self.zoomed(0.9), what="zoom 0.9")
        s.press("-", [KEY_CONTROL])  # the smallest step stays
        self.assertEqual(s.execute("return localStorage.getItem('ui-scale')"), "0.9")
        # Without Control the key is the page's, and nothing zooms.
        s.press("=")
        self.assertTrue(self.zoomed(0.9))
