"""Helpers for tests that use the page as a user would: find by text, wait for text, press with the
pointer, answer the native folder chooser, save screenshots."""
import os
import subprocess
import time

from .webdriver import ELEMENT_KEY, wait_until

CHOOSER_TITLE = "Choose a folder or drive to scan"


class PageHelpers:
    """Mixed into an AppTestCase; uses self.session."""

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def by_text(self, text, css="button"):
        found = self.js(
            "return [...document.querySelectorAll(arguments[1])].find(e => e.textContent.trim() === arguments[0]) || null",
            text,
            css,
        )
        if not found:
            raise AssertionError(f"no {css} reading {text!r}")
        return found[ELEMENT_KEY]

    def wait_text(self, text, timeout=20):
        wait_until(lambda: self.js("return document.body.textContent.includes(arguments[0])", text),
                   timeout=timeout, what=repr(text))

    def pointer(self, element, clicks=1, button=0):
        # At the centre of the element's box, in viewport coordinates: SVG groups are not
        # "interactable" elements for the driver, but the pointer reaches them like a user's.
        x, y = self.js("const r = arguments[0].getBoundingClientRect();"
                       "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]",
                       {ELEMENT_KEY: element})
        self.pointer_at(x, y, clicks, button)

    def pointer_at(self, x, y, clicks=1, button=0):
        """Clicks (or double clicks, ...) at a point of the viewport."""
        acts = [{"type": "pointerMove", "origin": "viewport", "x": x, "y": y}]
        for _ in range(clicks):
            acts += [{"type": "pointerDown", "button": button}, {"type": "pointerUp", "button": button}]
        self.session.cmd("POST", "/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": acts}]})
        self.session.cmd("DELETE", "/actions")

    def shot(self, name, settle=0.3):
        """With PELLORA_SHOTS=DIR, saves a screenshot of the window there."""
        shots = os.environ.get("PELLORA_SHOTS")
        if shots:
            time.sleep(settle)  # a screenshot may lag the DOM
            self.session.screenshot(os.path.join(shots, name + ".png"))

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=20).stdout

    def choose_folder(self, path):
        """Answers the native folder chooser by typing the path into its location field."""
        wid = wait_until(lambda: subprocess.run(["xdotool", "search", "--name", CHOOSER_TITLE],
                                                capture_output=True, text=True).stdout.split(),
                         timeout=15, what="the folder chooser")[0]
        self.xdo("windowfocus", "--sync", wid)
        # The chooser opens on "Recent", whose location field does not navigate: go home first.
        self.xdo("key", "--clearmodifiers", "alt+Home")
        time.sleep(0.3)
        self.xdo("key", "--clearmodifiers", "ctrl+l")
        self.xdo("type", "--delay", "15", path)
        time.sleep(0.3)
        self.xdo("key", "Return")

        def gone():
            return not subprocess.run(["xdotool", "search", "--name", CHOOSER_TITLE],
                                      capture_output=True, text=True).stdout.strip()
        try:
            wait_until(gone, timeout=3, what="the chooser to close")
        except TimeoutError:
            # The first Return took the completion; the second one opens the folder.
            self.xdo("key", "Return")
            wait_until(gone, timeout=10, what="the chooser to close")

    def scan_folder(self, path):
        """Scans a folder from the overview, through the native chooser, and waits for the storage map."""
        self.wait_text("Scan a folder")
        self.session.click(self.by_text("Scan a folder"))
        self.choose_folder(path)
        wait_until(lambda: self.js("return document.querySelector('svg.tm') !== null"), timeout=30,
                   what="the storage map")
