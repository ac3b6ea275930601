"""Benchmark (not run by CI): the window against its own back end on one large tree.

Each round runs `pellora-cmd scan` on the tree (wall time, peak memory), then scans the same tree in a
fresh window as a user would (the folder chooser, the page's scan call, the storage map drawn) and
measures the time from the page's scan call to the map drawn, the peak memory of the application and
of its web process, and the page's longest frame gap after the reply arrived (an upper bound for its
longest task), with how much of that gap the page's thread actually ran. Ratios are taken within a
round, so a machine loaded by others weighs on both sides.
  bash bench/window_bench.sh [DATA_DIR] [BUILD_DIR]       (RUNS rounds, default 3)
"""
import json
import os
import statistics
import subprocess
import threading
import time

from harness.app import APP, AppTestCase
from harness.page import PageHelpers
from harness.processes import app_processes, status_kb
from harness.webdriver import wait_until

TREE = os.environ.get("PELLORA_BENCH_TREE", "")  # bench/window_bench.sh sets it
RUNS = int(os.environ.get("PELLORA_BENCH_RUNS", "3"))
CMD = os.environ.get("PELLORA_CMD") or os.path.join(os.path.dirname(APP), "pellora-cmd")
MB = 1e6

# Times the page's scan call, its reply, the map entering the page and drawn, and every frame (on
# the wall clock: performance.timeOrigin + now); the reply's size comes from the memory file it
# arrives in, or from its text when it comes as text.
PROBE = """
const ipc = window.webkit.messageHandlers.ipc;
const post = ipc.postMessage.bind(ipc);
const now = () => performance.timeOrigin + performance.now();
const b = window.__bench = { frames: [], call: null, reply: null, inserted: null, drawn: null, replyBytes: 0 };
ipc.postMessage = (m) => {
  if (!(m && m.cmd === 'scan')) return post(m);
  b.call = now();
  return post(m).then((text) => {
    b.reply = now();
    // Text replies are pure ASCII: one character per byte.
    if (!text.startsWith('{"handover"')) b.replyBytes = text.length - 7;
    return text;
  });
};
const receive = window.__PELLORA_HANDOVER__;
window.__PELLORA_HANDOVER__ = (token, size, spans, read) => { b.replyBytes = size; return receive(token, size, spans, read); };
const tick = () => { b.frames.push(now()); requestAnimationFrame(tick); };
requestAnimationFrame(tick);
new MutationObserver((_, observer) => {
  if (!document.querySelector('svg.tm')) return;
  observer.disconnect();
  b.inserted = now();
  // Drawn: the frame after the map entered the document has been painted.
  requestAnimationFrame(() => setTimeout(() => { b.drawn = now(); }));
}).observe(document.body, { childList: true, subtree: true });
"""


class CpuClock:
    """Samples a CPU time against the wall clock every few milliseconds, so that the CPU time spent in
    any wall-clock span can be read off afterwards."""

    def __init__(self, read):
        self.read = read
        self.samples = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    @classmethod
    def of_thread(cls, pid, tid):
        """One thread's run time (schedstat, in nanoseconds)."""
        def read():
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                return int(f.read().split()[0]) / 1e6
        return cls(read)

    @classmethod
    def of_process(cls, pid):
        """A whole process's user and system time (in clock ticks)."""
        tick_ms = 1000 / os.sysconf("SC_CLK_TCK")

        def read():
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * tick_ms
        return cls(read)

    def run(self):
        while not self.stop.is_set():
            try:
                self.samples.append((time.time() * 1000, self.read()))
            except OSError:
                return
            time.sleep(0.005)

    def close(self):
        self.stop.set()
        self.thread.join()

    def ms(self, start, end):
        def at(t):
            before = [cpu for wall, cpu in self.samples if wall <= t]
            return before[-1] if before else self.samples[0][1]
        return at(end) - at(start)


def headless_scan():
    start = time.monotonic()
    proc = subprocess.Popen([CMD, "scan", json.dumps({"path": TREE})], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, f"{CMD} scan failed"
    return {"wall_s": time.monotonic() - start, "peak_mb": usage.ru_maxrss * 1024 / MB}


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class WindowBench(PageHelpers, AppTestCase):
    def setUp(self):
        if not APP:
            self.skipTest("PELLORA_APP is not set (run through bench/window_bench.sh)")
        if not TREE or not os.path.isdir(TREE):
            self.skipTest(f"no tree at {TREE!r} (run through bench/window_bench.sh)")

    def window_scan(self):
        self.session = self._start_session()
        try:
            self.open_start_page()
            self.wait_text("Scan a folder")
            app, web = app_processes()
            idle_web_mb = status_kb(web, "VmRSS") * 1000 / MB
            # The page's thread is the web process's main thread.
            clocks = {"page": CpuClock.of_thread(web, web), "web": CpuClock.of_process(web),
                      "window": CpuClock.of_thread(app, app)}
            self.js(PROBE)
            self.session.click(self.by_text("Scan a folder"))
            self.choose_folder(TREE)
            wait_until(lambda: self.js("return window.__bench.drawn !== null"), timeout=600, what="the storage map")
            time.sleep(1)  # what follows the first frame (collecting the reply's garbage) counts too
            for clock in clocks.values():
                clock.close()
            b = self.js("return window.__bench")
            frames = b["frames"]
            after = [(frames[i] - frames[i - 1], frames[i]) for i in range(1, len(frames)) if frames[i] > b["reply"]]
            during = [frames[i] - frames[i - 1] for i in range(1, len(frames)) if b["call"] < frames[i] <= b["reply"]]
            gap, gap_end = max(after, default=(0, b["reply"]))
            return {
                "call_to_map_s": (b["drawn"] - b["call"]) / 1000,
                "call_to_reply_s": (b["reply"] - b["call"]) / 1000,
                "reply_to_dom_ms": b["inserted"] - b["reply"],
                "reply_to_map_ms": b["drawn"] - b["reply"],
                "gap_after_reply_ms": gap,
                "gap_cpu_ms": clocks["page"].ms(gap_end - gap, gap_end),
                "gap_while_scanning_ms": max(during, default=0),
                "web_cpu_scanning_s": clocks["web"].ms(b["call"], b["reply"]) / 1000,
                "window_cpu_scanning_s": clocks["window"].ms(b["call"], b["reply"]) / 1000,
                "app_peak_mb": status_kb(app, "VmHWM") * 1000 / MB,
                "web_peak_mb": status_kb(web, "VmHWM") * 1000 / MB,
                "web_idle_mb": idle_web_mb,
                "reply_bytes": b["replyBytes"],
                "files": self.js("return document.querySelectorAll('.ex-figure-value')[1].textContent"),
            }
        finally:
            self.session.quit()

    def test_window_against_headless(self):
        print(f"\nload average at start: {load()}")
        headless_scan()  # warms the page cache for both sides
        rounds = []
        for i in range(RUNS):
            h = headless_scan()
            w = self.window_scan()
            rounds.append((h, w))
            print(f"round {i + 1}: headless {h['wall_s']:.2f} s, {h['peak_mb']:.0f} MB | window: the scan's reply "
                  f"{w['call_to_reply_s']:.2f} s after the call (meanwhile the web process used {w['web_cpu_scanning_s']:.2f} s "
                  f"of CPU, the window's main thread {w['window_cpu_scanning_s']:.2f} s), the map in the page "
                  f"{w['reply_to_dom_ms']:.0f} ms and drawn {w['reply_to_map_ms']:.0f} ms later: {w['call_to_map_s']:.2f} s; "
                  f"peak app {w['app_peak_mb']:.0f} MB, web {w['web_peak_mb']:.0f} MB (idle {w['web_idle_mb']:.0f}); "
                  f"longest frame gap after the reply {w['gap_after_reply_ms']:.0f} ms (the page's thread ran "
                  f"{w['gap_cpu_ms']:.0f} ms of it), while scanning {w['gap_while_scanning_ms']:.0f} ms; "
                  f"{w['files']} files  [load {load()}]")
        reply = statistics.median(w["reply_bytes"] for _, w in rounds)

        def median(f):
            return statistics.median(f(h, w) for h, w in rounds)

        print(f"\nmedians of {RUNS} rounds; reply {reply:,.0f} bytes; headless {median(lambda h, w: h['wall_s']):.2f} s, "
              f"{median(lambda h, w: h['peak_mb']):.0f} MB; window: call to map {median(lambda h, w: w['call_to_map_s']):.2f} s, "
              f"app {median(lambda h, w: w['app_peak_mb']):.0f} MB, web {median(lambda h, w: w['web_peak_mb']):.0f} MB")
        figures = [
            ("time from the page's scan call to the map drawn / headless wall time",
             median(lambda h, w: w["call_to_map_s"] / h["wall_s"]), 1.5, ""),
            ("peak memory of the application / of the headless scan",
             median(lambda h, w: w["app_peak_mb"] / h["peak_mb"]), 2.0, ""),
            ("peak memory of the web process / reply size", median(lambda h, w: w["web_peak_mb"] * MB / reply), 3.0,
             f"  (its growth over the idle page: {median(lambda h, w: (w['web_peak_mb'] - w['web_idle_mb']) * MB / reply):.2f})"),
            ("longest frame gap after the reply arrived, ms", median(lambda h, w: w["gap_after_reply_ms"]), 200,
             f"  (the page's thread ran {median(lambda h, w: w['gap_cpu_ms']):.0f} ms of it)"),
        ]
        for name, value, goal, note in figures:
            print(f"  {name:70s} {value:8.2f}  (goal <= {goal:g}){note}")
        print(f"load average at end: {load()}")
