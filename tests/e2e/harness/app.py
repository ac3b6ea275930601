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
    """Each test gets the start page freshly loaded (local storage emptied) in the application window.

    One application (one WebKitWebDriver session, about 2 s to start) serves all tests of a class;
    set app_per_test = True for tests that need a process of their own (quitting, start-up).
    """

    load_start_page = True
    app_per_test = False
    # The program the driver starts (a test may put a wrapper in its place).
    app_binary = None
    _shared = None

    def setUp(self):
        if not APP:
            self.skipTest("PELLORA_APP is not set (run through tests/e2e/run.sh)")
        if self.app_per_test:
            self.session = self._start_session()
            self.addCleanup(self.session.quit)
        else:
            cls = type(self)
            if cls.__dict__.get("_shared") is None:
                cls._shared = self._start_session()
            self.session = cls._shared
            self._forget_page_state()
        if self.load_start_page:
            self.open_start_page()

    @classmethod
    def tearDownClass(cls):
        shared = cls.__dict__.get("_shared")
        if shared is not None:
            cls._shared = None
            shared.quit()

    def _start_session(self):
        session = Session(driver(), self.app_binary or APP)
        session.set_script_timeout(30)
        return session

    def _forget_page_state(self):
        # What an earlier test stored in the page (theme, scale, ...) must not leak.
        if (self.session.url() or "").startswith(APP_ORIGIN):
            self.session.execute("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}")

    def open_start_page(self):
        self.session.get(START_PAGE)
        # The page is up once its module has run and defined the event hook.
        wait_until(lambda: self.session.execute("return typeof window.__PELLORA_EVENT__ === 'function'"),
                   timeout=15, what="the page to start")
