"""Shared fixtures for the end-to-end tests: the driver, the application under test, the app's own origin."""
import atexit
import os
import unittest

from .webdriver import Driver, Session, wait_until  # noqa: F401  (re-exported for tests)

APP = os.environ.get("PELLORA_APP", "")
APP_ORIGIN = "pellora://localhost"
START_PAGE = APP_ORIGIN + "/index.html"

_driver = None


def driver():
    """The one WebKitWebDriver of this test run, started on first use and stopped at exit."""
    global _driver
    if _driver is None:
        _driver = Driver()
        atexit.register(_driver.close)
    return _driver


class AppTestCase(unittest.TestCase):
    """Each test gets a fresh application window showing the start page (about 0.5 s per session)."""

    load_start_page = True

    def setUp(self):
        if not APP:
            self.skipTest("PELLORA_APP is not set (run through tests/e2e/run.sh)")
        self.session = Session(driver(), APP)
        self.addCleanup(self._end_session)
        self.session.set_script_timeout(30)
        if self.load_start_page:
            self.open_start_page()

    def open_start_page(self):
        self.session.get(START_PAGE)
        # The page is up once its module has run and defined the event hook.
        wait_until(lambda: self.session.execute("return typeof window.__PELLORA_EVENT__ === 'function'"),
                   timeout=15, what="the page to start")

    def _end_session(self):
        self.session.quit()
