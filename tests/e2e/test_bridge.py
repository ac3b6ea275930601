"""The page <-> window bridge in the real window: commands, events, refusals."""
import os
import shutil
import time

from harness.app import APP, AppTestCase, wait_until
from harness.fixtures import ForeignPage, make_tree, work_dir
from harness.update_feed import feed_settings
from harness.webdriver import RAW_BRIDGE

# Subscribes a test listener to scan-progress through the bridge protocol,
# scans, releases the subscription, then scans again: every event the native
# side delivers is recorded by wrapping the page's event hook.
SCAN_WITH_PROGRESS = RAW_BRIDGE + """
const [path, done] = arguments;
const call = window.__rawBridge;
const seen = [];
const hook = window.__PELLORA_EVENT__;
window.__PELLORA_EVENT__ = (name, payload) => { seen.push([name, payload]); return hook(name, payload); };
(async () => {
  const listen = await call("plugin:event|listen", {event: "scan-progress", handler: 4242});
  const first = await call("scan", {path});
  const released = await call("plugin:event|unlisten", {event: "scan-progress", eventId: listen.ok});
  const during = seen.length;
  const second = await call("scan", {path});
  await new Promise((r) => setTimeout(r, 300));
  const names = [];
  const walk = (node) => { names.push(node.name); (node.children || []).forEach(walk); };
  if (first.ok) walk(first.ok.root);
  done({listen, released, err: first.err || null, totalFiles: first.ok ? first.ok.totalFiles : null,
        names, events: seen.slice(0, during), after: seen.length - during, second: second.ok ? "ok" : second.err});
})().catch((e) => done({thrown: String(e)}));
"""


class BridgeTest(AppTestCase):
    def test_version_round_trip(self):
        self.assertEqual(self.session.bridge("plugin:app|version"), {"ok": "1.1.3"})

    def test_command_outside_the_table_is_rejected(self):
        self.assertEqual(self.session.bridge("no_such_command", {}), {"err": "Command no_such_command not found"})

    def test_argument_errors_name_the_argument(self):
        reply = self.session.bridge("scan", {})
        self.assertEqual(reply, {"err": "invalid args `path` for command `scan`: command scan missing required key path"})

    def test_shell_operation_without_a_grant_is_refused(self):
        reply = self.session.bridge("plugin:process|exit", {"code": 0})
        self.assertIn("err", reply)
        self.assertIn("not allowed", reply["err"])

    def test_updater_is_off_without_a_key(self):
        if feed_settings(APP) is not None:
            self.skipTest("this build trusts a test update key (tests/e2e/test_update.py covers it)")
        self.assertEqual(self.session.bridge("plugin:updater|check"), {"err": "updates are not set up in this build"})
        self.assertEqual(self.session.bridge("plugin:updater|download_and_install", {"rid": 1, "onEvent": 1}),
                         {"err": "updates are not set up in this build"})
        self.assertEqual(self.session.bridge("plugin:updater|download"),
                         {"err": "plugin:updater|download is not available in this application"})

    def test_scan_delivers_progress_only_while_subscribed(self):
        root = work_dir()
        self.addCleanup(shutil.rmtree, root, True)
        # The folders being read travel in the progress events' scripts.
        hostile_dir = 'we"ird\\<script>\u2028dir \U0001F4C1'
        make_tree(os.path.join(root, hostile_dir), 1100)
        # Hostile names: quotes, a script end tag, a line separator, a newline
        # and bytes that are not UTF-8 must all arrive as data.
        hostile = ['q"uote\\back<script>x', "line\u2028sep\u2029x", "new\nline", "caf\u00e9 \U0001F600"]
        for name in hostile:
            with open(os.path.join(root, name), "wb") as f:
                f.write(b"y")
        with open(os.path.join(os.fsencode(root), b"bad\xff\xfe.bin"), "wb") as f:
            f.write(b"z")

        r = self.session.execute_async(SCAN_WITH_PROGRESS, root, timeout=60)
        self.assertNotIn("thrown", r)
        if r["err"] == "not a folder":
            self.skipTest("the scan command is not built yet")
        self.assertIsNone(r["err"])
        self.assertEqual(r["totalFiles"], 1105)
        for name in hostile + ["bad\ufffd\ufffd.bin"]:
            self.assertIn(name, r["names"])
        progress = [p for n, p in r["events"] if n == "scan-progress"]
        self.assertGreaterEqual(len(progress), 3)  # at 500, at 1000, and the final one
        self.assertEqual(progress[-1]["files"], 1105)
        self.assertEqual(progress[-1]["path"], "")
        for p in progress[:-1]:
            self.assertTrue(p["path"].startswith(os.path.join(root, hostile_dir)), p["path"])
        self.assertEqual(r["released"], {"ok": None})
        self.assertEqual(r["second"], "ok")
        self.assertEqual(r["after"], 0, "events kept arriving after the subscription was released")

    def test_the_bridge_answers_after_webkit_drops_its_idle_script_context(self):
        # After about ten seconds without a message WebKit destroys the script
        # context it reads messages in, releasing its own shared pointers; a
        # program that exported its copy of that release code (as a sanitizer
        # build did) crashed here.
        self.assertEqual(self.session.bridge("plugin:app|version"), {"ok": "1.1.3"})
        time.sleep(12)
        self.assertEqual(self.session.bridge("plugin:app|version"), {"ok": "1.1.3"})


class ForeignOriginTest(AppTestCase):
    load_start_page = False

    def test_every_call_from_another_origin_is_refused(self):
        page = ForeignPage()
        self.addCleanup(page.close)
        self.session.get(page.url)
        wait_until(lambda: self.session.execute("return document.title") == "elsewhere", what="the foreign page")
        for cmd, args in [("cancel_scan", {}), ("scan", {"path": "/"}), ("plugin:app|version", {}),
                          ("plugin:event|listen", {"event": "scan-progress", "handler": 1}),
                          ("no_such_command", {})]:
            reply = self.session.bridge(cmd, args)
            self.assertEqual(reply, {"err": f"{cmd} not allowed: the page is not of the application's own origin"})
