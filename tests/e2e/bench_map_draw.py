"""Benchmark (not run by CI): scan a large tree in the real window and time how long the page takes
from the scan's reply to the storage map drawn, and how long the page's frames stall while the scan
runs and when its result arrives.
  tests/e2e/run.sh BUILD_DIR bench_map_draw.py   (tree: PELLORA_BENCH_TREE, default the 1M-file tree)"""
import json
import os

from harness.app import wait_until
import test_views

TREE = os.environ.get("PELLORA_BENCH_TREE", "/work/bench-data/t1m/home")

PROBE = """
const ipc = window.webkit.messageHandlers.ipc;
const post = ipc.postMessage.bind(ipc);
window.__bench = { frames: [], reply: null, drawn: null, replyChars: 0 };
ipc.postMessage = (m) => {
  const p = post(m);
  if (m && m.cmd === 'scan') p.then((text) => { window.__bench.reply = performance.now(); window.__bench.replyChars = text.length; window.__benchText = text; });
  return p;
};
const tick = (t) => { window.__bench.frames.push(t); requestAnimationFrame(tick); };
requestAnimationFrame(tick);
new MutationObserver((_, obs) => {
  if (document.querySelector('svg.tm')) {
    obs.disconnect();
    // Drawn: the frame after the map entered the document has been painted.
    requestAnimationFrame(() => setTimeout(() => { window.__bench.drawn = performance.now(); }));
  }
}).observe(document.body, { childList: true, subtree: true });
return ipc.postMessage !== post;
"""


class MapDrawBench(test_views.ViewsTest):
    def test_scan_explore_trash_and_clear(self):
        self.skipTest("benchmark only")

    def test_time_to_map(self):
        if not os.path.isdir(TREE):
            self.skipTest(f"no tree at {TREE}")
        s = self.session
        self.wait_text("Scan a folder")
        self.assertTrue(self.js(PROBE), "could not wrap the bridge")
        s.click(self.by_text("Scan a folder"))
        self.choose_folder(TREE)
        wait_until(lambda: self.js("return document.querySelector('.scanning-path') !== null"), timeout=60,
                   what="the first progress")
        self.shot("scanning", settle=0.5)
        wait_until(lambda: self.js("return window.__bench.drawn !== null"), timeout=600, what="the map")
        b = self.js("return window.__bench")
        # The share of the page's own work that is only reading the reply's JSON text.
        parse_ms = self.js("const t = performance.now(); JSON.parse(window.__benchText);"
                           "const d = performance.now() - t; delete window.__benchText; return d")
        frames = b["frames"]
        gaps = [(frames[i] - frames[i - 1], frames[i]) for i in range(1, len(frames))]
        during = [g for g, t in gaps if t <= b["reply"]]
        after = [g for g, t in gaps if t > b["reply"]]
        report = {
            "reply_chars": b["replyChars"],
            "reply_to_map_ms": round(b["drawn"] - b["reply"], 1),
            "json_parse_alone_ms": round(parse_ms, 1),
            "longest_frame_gap_while_scanning_ms": round(max(during or [0]), 1),
            "longest_frame_gap_after_reply_ms": round(max(after or [0]), 1),
            "frames_while_scanning": len(during),
            # The five longest stalls: (end of the gap relative to the reply, its length), in ms.
            "top_gaps": [(round(t - b["reply"]), round(g)) for g, t in sorted(gaps, reverse=True)[:5]],
            "files": self.js("return document.querySelectorAll('.ex-figure-value')[1].textContent"),
        }
        print("\nBENCH " + json.dumps(report))
