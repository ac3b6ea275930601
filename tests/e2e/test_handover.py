"""Large replies reach the page as memory files: intact, to the document that asked only, with nothing
left behind in the application; failed and cancelled scans still answer as before."""
import glob
import json
import os
import shutil
import subprocess
import tempfile
import time

from harness.app import APP, AppTestCase, wait_until
from harness.fixtures import ForeignPage, make_tree, work_dir
from harness.processes import app_processes, memory_files
from harness.views import ViewHelpers, fixture_base
from harness.webdriver import ELEMENT_KEY, RAW_BRIDGE

MEMORY_FILE = "pellora-reply"
# Names a reader must not take for structure, and bytes that are not UTF-8.
HOSTILE = ['q"uote\\back', "br[a]ce{s}:,", "line\u2028sep\u2029", "new\nline", "caf\u00e9 \U0001F600", "<script>x"]

# Scans through the raw bridge and captures what the web process hands to the page, without passing
# it on: the reply text read whole, and its spans.
RAW_SCAN = """
const [path, done] = arguments;
const handed = [];
const receive = window.__PELLORA_HANDOVER__;
window.__PELLORA_HANDOVER__ = (token, size, spans, read) => {
  handed.push({token, size, spans: Array.from(spans), text: read(0, size)});
};
window.webkit.messageHandlers.ipc.postMessage({cmd: "scan", args: {path}}).then(async (reply) => {
  for (let i = 0; i < 500 && handed.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
  window.__PELLORA_HANDOVER__ = receive;
  done({reply, handed});
}, (e) => done({thrown: String(e)}));
"""

# Stops a scan as soon as it reports its first progress (so the walk is under way).
SCAN_AND_STOP = RAW_BRIDGE + """
const [path, done] = arguments;
const call = window.__rawBridge;
const hook = window.__PELLORA_EVENT__;
let stop = null;
window.__PELLORA_EVENT__ = (name, payload) => {
  if (name === "scan-progress" && stop === null) stop = call("cancel_scan", {});
  return hook(name, payload);
};
(async () => {
  const listen = await call("plugin:event|listen", {event: "scan-progress", handler: 4243});
  const scan = await call("scan", {path});
  await call("plugin:event|unlisten", {event: "scan-progress", eventId: listen.ok});
  window.__PELLORA_EVENT__ = hook;
  done({scan, stop: stop && await stop});
})().catch((e) => done({thrown: String(e)}));
"""

# Posts the calls at once; they run one after another on the command thread.
CALL_ALL = RAW_BRIDGE + """
const [calls, done] = arguments;
const call = ([cmd, args]) => window.__rawBridge(cmd, args);
Promise.all(calls.map(call)).then(done, (e) => done({thrown: String(e)}));
"""

# A page of another origin that records anything handed to it.
RECORDER = (b"<!doctype html><title>elsewhere</title><script>window.handed = [];"
            b"window.__PELLORA_HANDOVER__ = (token, size) => window.handed.push([token, size]);</script>")


def make_hostile_tree(root, files=20000):
    """files small files in 200 folders, a folder of hostile names large enough to be read on
    first use, and a file whose name is not UTF-8."""
    for i in range(files):
        folder = os.path.join(root, f"d{i % 200:03d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
            f.write(b"x" * (1 + i % 7))
    hostile = os.path.join(root, 'big "hostile" [folder]')
    os.makedirs(hostile)
    for i in range(60):
        with open(os.path.join(hostile, f"{HOSTILE[i % len(HOSTILE)]} {i:02d}"), "wb") as f:
            f.write(b"h" * (100_000 + i))
    with open(os.path.join(os.fsencode(hostile), b"bad\xff\xfe.bin"), "wb") as f:
        f.write(b"b" * 200_000)
    return hostile


class HandoverTest(ViewHelpers, AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tree_base = fixture_base()
        cls.tree = os.path.join(cls.tree_base, "large")
        cls.hostile = make_hostile_tree(cls.tree)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree_base, True)
        super().tearDownClass()

    def headless_reply(self):
        cmd = os.path.join(os.path.dirname(APP), "pellora-cmd")
        out = subprocess.run([cmd, "scan", json.dumps({"path": self.tree})], capture_output=True, check=True,
                             timeout=120).stdout
        return out.rsplit(b"\nok ", 1)[1].rstrip(b"\n")

    def test_a_large_reply_reaches_the_page_intact(self):
        r = self.session.execute_async(RAW_SCAN, self.tree, timeout=120)
        self.assertNotIn("thrown", r)
        envelope = json.loads(r["reply"])
        self.assertEqual(list(envelope), ["handover"], "a reply of megabytes goes as a memory file")
        self.assertEqual([h["token"] for h in r["handed"]], [envelope["handover"]], "handed over exactly once")
        handed = r["handed"][0]

        expected = self.headless_reply()
        self.assertEqual(handed["text"].encode(), expected, "the same bytes as the headless reply")
        self.assertEqual(handed["size"], len(expected))
        # The spans are the large member values, in document order, each with its nested count.
        spans = [handed["spans"][i:i + 3] for i in range(0, len(handed["spans"]), 3)]
        self.assertGreater(len(spans), 10)
        for i, (begin, end, nested) in enumerate(spans):
            self.assertEqual(expected[begin - 1:begin], b":")
            self.assertGreaterEqual(end - begin, 4096)
            json.loads(expected[begin:end])
            inside = [s for s in spans[i + 1:] if s[0] < end]
            self.assertEqual(len(inside), nested)
        for name in HOSTILE + ["bad\ufffd\ufffd.bin"]:
            self.assertIn(json.dumps(name, ensure_ascii=False)[1:-1].encode(), expected)

        # The application kept nothing of it.
        app, _ = app_processes()
        self.assertEqual(memory_files(app, MEMORY_FILE), [])

    def test_the_page_reads_hostile_names_from_a_level_it_opens(self):
        self.wait_text("Scan a folder")
        self.session.click(self.by_text("Scan a folder"))
        self.choose_folder(self.tree)
        wait_until(lambda: self.js("return document.querySelector('svg.tm') !== null"), timeout=60,
                   what="the storage map")
        files = self.js("return document.querySelectorAll('.ex-figure-value')[1].textContent.replace(/\\D/g, '')")
        self.assertEqual(files, "20061")
        find = "return [...document.querySelectorAll('[data-path]')].find((e) => e.dataset.path === arguments[0]) || null"
        tile = self.js(find, self.hostile)
        self.assertIsNotNone(tile)
        # Its children are left unread until the folder is opened.
        self.pointer(tile[ELEMENT_KEY], clicks=2)
        wanted = [os.path.join(self.hostile, f"{HOSTILE[i % len(HOSTILE)]} {i:02d}") for i in (59, 58, 57)]
        for path in wanted:
            wait_until(lambda p=path: self.js(find, p) is not None, what=repr(path))
        self.assertIn('big "hostile" [folder]', self.js("return document.querySelector('.ex-crumbs').innerText"))
        app, _ = app_processes()
        self.assertEqual(memory_files(app, MEMORY_FILE), [])

    def files_to_trash(self, count):
        """count empty files; moving them to the Trash keeps the command thread busy meanwhile."""
        folder = tempfile.mkdtemp(prefix="to-trash-", dir=self.tree_base)
        paths = [os.path.join(folder, f"t{i}") for i in range(count)]
        for path in paths:
            open(path, "wb").close()
        return folder, paths

    def test_failed_and_cancelled_scans_answer_as_before(self):
        a_file = os.path.join(self.tree, "d000", "f00000.txt")
        r = self.session.execute_async(CALL_ALL, [["scan", {"path": a_file}], ["scan", {"path": self.tree + "/none"}]])
        self.assertEqual(r, [{"err": "not a folder"}, {"err": "not a folder"}])
        # A tree every Debian machine has, large enough that the walk is still under way when the stop
        # request sent at its first progress arrives.
        r = self.session.execute_async(SCAN_AND_STOP, "/usr", timeout=120)
        self.assertEqual(r, {"scan": {"err": "cancelled"}, "stop": {"ok": None}})
        app, _ = app_processes()
        self.assertEqual(memory_files(app, MEMORY_FILE), [])

    def test_another_origin_gets_nothing(self):
        page = ForeignPage(RECORDER)
        self.addCleanup(page.close)
        # A reply still on its way when the document that asked is replaced by another origin's: the
        # command thread first moves 4,000 files to the Trash, then starts the scan.
        busy, paths = self.files_to_trash(4000)
        self.js("const [paths, tree] = arguments; const ipc = window.webkit.messageHandlers.ipc;"
                "ipc.postMessage({cmd: 'delete_to_trash', args: {paths}});"
                "ipc.postMessage({cmd: 'scan', args: {path: tree}});", paths, self.tree)
        self.session.get(page.url)
        wait_until(lambda: self.js("return document.title") == "elsewhere", what="the foreign page")
        self.assertTrue(os.path.exists(paths[-1]), "the scan was not still waiting behind the Trash")
        # The foreign page itself is refused, so nothing is handed over to it either.
        self.assertIn("not allowed", self.session.bridge("scan", {"path": self.tree})["err"])
        wait_until(lambda: not os.listdir(busy), timeout=60, what="the Trash to take the files")
        time.sleep(3)  # the scan behind it
        self.assertEqual(self.js("return window.handed"), [])
        app, _ = app_processes()
        self.assertEqual(memory_files(app, MEMORY_FILE), [])


class ExtensionOfAnotherVersionTest(AppTestCase):
    """A program updated on its own beside the hand-over extension of another version (a self-update
    replaces the program only): the window hands that extension nothing, and replies arrive whole as
    text."""

    app_per_test = True

    def setUp(self):
        build = os.path.dirname(os.path.dirname(os.path.realpath(APP))) if APP else ""
        other = os.path.join(build, "tests", "handover-other-version", "libpellora-handover.so")
        own = [os.path.dirname(p) for p in glob.glob(os.path.join(build, "lib*", "**", "libpellora-handover.so"),
                                                    recursive=True)]
        if not os.path.exists(other) or len(own) != 1:
            self.skipTest("this build has no extension of another version (tests/shell builds one)")
        # The installation's layout: the program, and the extension where it looks from its folder.
        install = work_dir()
        self.addCleanup(shutil.rmtree, install, True)
        self.app_binary = os.path.join(install, "bin", "pellora-disk")
        os.makedirs(os.path.dirname(self.app_binary))
        shutil.copy2(APP, self.app_binary)
        self.extension = os.path.join(install, os.path.relpath(own[0], build), "libpellora-handover.so")
        os.makedirs(os.path.dirname(self.extension))
        shutil.copy2(other, self.extension)
        self.tree = make_tree(os.path.join(install, "tree"), 3000)
        super().setUp()

    def test_replies_go_as_text(self):
        r = self.session.execute_async(RAW_SCAN, self.tree, timeout=120)
        self.assertNotIn("thrown", r)
        self.assertEqual(r["handed"], [])
        reply = json.loads(r["reply"])
        self.assertEqual(list(reply), ["ok"])
        self.assertEqual(reply["ok"]["totalFiles"], 3000)
        self.assertGreater(len(r["reply"]), 64 * 1024, "large enough to be handed over to its own extension")
        # The extension is loaded: what keeps the files from it is its version.
        _, web = app_processes(self.app_binary)
        with open(f"/proc/{web}/maps") as f:
            self.assertIn(self.extension, f.read())
