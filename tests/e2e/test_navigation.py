"""Only the application's own pages load in the window; web links go to the user's browser."""
import time

from harness.app import START_PAGE, AppTestCase, wait_until
from harness.fixtures import opened_urls

ADD_LINK = """
const [href, target] = arguments;
const a = document.createElement('a');
a.href = href; a.id = 'test-link'; a.textContent = 'link';
if (target) a.target = target;
a.style = 'position:fixed;left:300px;top:300px;z-index:99999;font-size:30px;background:#fff';
document.body.appendChild(a);
"""


class NavigationTest(AppTestCase):
    def assert_still_on_the_page(self):
        # Give a navigation the time to start; a started one would change the address.
        time.sleep(0.5)
        self.assertEqual(self.session.url(), START_PAGE)
        self.assertTrue(self.session.execute("return typeof window.__PELLORA_EVENT__ === 'function'"))

    def click_test_link_and_expect_the_browser(self, url):
        self.session.click(self.session.find("#test-link"))
        wait_until(lambda: url in opened_urls(), what="the browser to be asked")
        self.assert_still_on_the_page()

    def test_links_that_ask_for_a_new_window_open_in_the_browser(self):
        url = "https://pellora.example/terms?from=e2e-new-window"
        self.session.execute(ADD_LINK, url, "_blank")
        self.click_test_link_and_expect_the_browser(url)

    def test_window_open_goes_to_the_browser(self):
        url = "https://pellora.example/privacy?from=e2e-open"
        # window.open from a click, as the page's own buttons do it.
        self.session.execute(ADD_LINK, "#", "")
        self.session.execute("""
            const url = arguments[0];
            document.getElementById('test-link').addEventListener('click', (e) => {
              e.preventDefault();
              window.open(url, '_blank');
            });
        """, url)
        self.click_test_link_and_expect_the_browser(url)

    def test_a_followed_link_to_another_site_does_not_load_in_the_window(self):
        url = "https://pellora.example/files?from=e2e-link"
        self.session.execute(ADD_LINK, url, "")
        self.click_test_link_and_expect_the_browser(url)

    def test_local_files_never_load(self):
        before = opened_urls()
        self.session.execute("location.href = 'file:///etc/hostname'")
        self.assert_still_on_the_page()
        self.assertEqual(opened_urls(), before)
