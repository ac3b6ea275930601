"""The real window: its size, the page under the content security policy, the theme."""
from harness.app import AppTestCase, wait_until


class WindowTest(AppTestCase):
    def test_opens_at_its_size_with_the_page_and_theme(self):
        s = self.session
        self.assertEqual(s.title(), "Pellora Virorov Uvoride")
        size = s.execute("return [window.innerWidth, window.innerHeight]")
        self.assertEqual(size, [1120, 780])
        self.assertEqual(s.execute("return document.documentElement.dataset.theme"), "light")
        # The stylesheet is applied: the light theme's page background.
        self.assertEqual(s.execute("return getComputedStyle(document.body).backgroundColor"),
                         "rgb(238, 240, 243)")
        self.assertTrue(s.execute("return document.getElementById('root') !== null"))

    def test_inline_script_is_blocked_by_the_policy(self):
        s = self.session
        s.execute("""
            const el = document.createElement('script');
            el.textContent = 'window.__inlineRan = true';
            document.head.appendChild(el);
        """)
        self.assertIsNone(s.execute("return window.__inlineRan === undefined ? null : window.__inlineRan"))


class WindowResizeTest(AppTestCase):
    def set_size(self, width, height):
        self.session.cmd("POST", "/window/rect", {"width": width, "height": height})

    def test_resizable_down_to_its_minimum_only(self):
        s = self.session
        self.set_size(400, 300)
        wait_until(lambda: s.execute("return [innerWidth, innerHeight]") == [820, 560], what="the minimum size")
        self.set_size(1200, 700)
        wait_until(lambda: s.execute("return [innerWidth, innerHeight]") == [1200, 700], what="a larger size")
