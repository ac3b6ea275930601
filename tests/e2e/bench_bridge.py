"""Benchmark (not run by CI): the bridge's round trip in the real window, and whether the page keeps
drawing while a long synchronous command (a large permanent deletion) runs on the command thread.
  tests/e2e/run.sh BUILD_DIR bench_bridge.py     (PELLORA_BENCH_FILES: files to delete, default 50000)"""
import json
import os
import shutil
import time

from harness.app import AppTestCase
from harness.fixtures import make_tree, work_dir

ROUND_TRIPS = """
const [cmd, n, done] = arguments;
const ipc = window.webkit.messageHandlers.ipc;
(async () => {
  // The page's clock is coarse (1 ms), so the mean comes from the whole run.
  const t0 = performance.now();
  for (let i = 0; i < n; i++) await ipc.postMessage({cmd, args: {}});
  done({mean: (performance.now() - t0) / n});
})();
"""

FRAMES_DURING = """
const [paths, done] = arguments;
const ipc = window.webkit.messageHandlers.ipc;
const frames = [];
let running = true;
const tick = (t) => { frames.push(t); if (running) requestAnimationFrame(tick); };
requestAnimationFrame(tick);
const versions = [];
const t0 = performance.now();
const deletion = ipc.postMessage({cmd: "delete_permanent", args: {paths}});
// Shell operations run on the main thread and answer while the deletion runs.
const poll = setInterval(() => {
  const s = performance.now();
  ipc.postMessage({cmd: "plugin:app|version", args: {}}).then(() => versions.push(performance.now() - s));
}, 50);
deletion.then((text) => {
  const took = performance.now() - t0;
  clearInterval(poll);
  running = false;
  const inside = frames.filter((f) => f >= t0 && f <= t0 + took);
  let gap = 0;
  for (let i = 1; i < inside.length; i++) gap = Math.max(gap, inside[i] - inside[i - 1]);
  done({took, reply: JSON.parse(text), frames: inside.length, maxFrameGap: gap,
        versionCalls: versions.length, slowestVersion: Math.max(0, ...versions)});
});
"""


class BridgeBench(AppTestCase):
    def test_round_trips(self):
        for cmd in ["plugin:app|version", "cancel_scan", "file_access"]:
            r = self.session.execute_async(ROUND_TRIPS, cmd, 2000, timeout=120)
            print(f"\n{cmd}: {r['mean']:.3f} ms per call, mean of 2000 sequential calls")

    def test_page_draws_during_a_long_deletion(self):
        files = int(os.environ.get("PELLORA_BENCH_FILES", "50000"))
        root = work_dir()
        self.addCleanup(shutil.rmtree, root, True)
        t = time.monotonic()
        make_tree(root, files, per_folder=500, size=1)
        print(f"\nmade {files} files in {time.monotonic() - t:.1f} s")
        r = self.session.execute_async(FRAMES_DURING, [root], timeout=300)
        print(json.dumps({k: v for k, v in r.items() if k != "reply"}), r["reply"].get("ok", r["reply"]))
