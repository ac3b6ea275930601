"""Commands that wait on the network or the browser, in the real window against the stand-in vendor server:
an upload or a ping held by the server holds up no other command, two uploads run side by side without mixing,
a part plan that does not fit the file is refused before anything is sent, and only the newest sign-in
attempt keeps a listener, which serves its connections side by side."""
import hashlib
import os
import shutil
import socket
import threading
import time
import urllib.parse

from harness.account import ADA, BOB, AccountTestCase
from harness.app import wait_until
from harness.fixtures import opened_urls, work_dir
from harness.processes import app_processes, listening_ports
from harness.webdriver import KEY_ESCAPE
from vendor_server import DELAY, Fault

# Longer than any command takes here, far shorter than the server holds a request: a call answered within
# it was not queued behind the held one (a bound, not a speed check).
AT_ONCE = 5.0
HELD = 120


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class WaitsTestCase(AccountTestCase):
    def file_of(self, name, size):
        root = work_dir()
        self.addCleanup(shutil.rmtree, root, True)
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        return path

    def hold(self, path, times=1):
        """Holds the requests to path (a prefix ending in "*") unanswered until the test ends or releases them."""
        release = threading.Event()
        self.addCleanup(release.set)
        self.vendor.faults.add(Fault(path, action=DELAY, stall_seconds=HELD, times=times, release=release))
        return release

    def answered_at_once(self, cmd, args=None, within=AT_ONCE):
        started = time.monotonic()
        reply = self.session.bridge(cmd, args if args is not None else {}, timeout=HELD)
        self.assertLess(time.monotonic() - started, within, f"{cmd} waited behind a held command")
        return reply

    def archive_args(self, token, path):
        return {"token": token, "path": path, "name": os.path.basename(path), "folderId": None}


class HeldRequestTest(WaitsTestCase):
    def test_a_held_part_upload_and_a_held_ping_hold_up_no_other_command(self):
        token = self.signed_in_by_token(ADA)
        big = self.file_of("big.bin", 17 << 20)  # in three parts
        small = self.file_of("small.txt", 3000)
        one_file_folder = os.path.dirname(small)
        release = self.hold("/presigned/part/*")
        self.session.bridge_start("big", "archive_to_drive", self.archive_args(token, big))
        self.vendor.log.wait_for(lambda records: any(r.path.startswith("/presigned/part/") for r in records))

        self.assertIsInstance(self.answered_at_once("list_drives")["ok"], list)
        self.assertIn("free", self.answered_at_once("disk_usage", {"path": one_file_folder})["ok"])
        self.assertEqual(self.answered_at_once("scan", {"path": one_file_folder})["ok"]["totalFiles"], 1)
        self.assertEqual(self.answered_at_once("cancel_scan"), {"ok": None})
        # The page's choice of a second upload meanwhile: it runs beside the first, with its own answer.
        self.assertEqual(self.answered_at_once("archive_to_drive", self.archive_args(token, small)),
                         {"ok": {"ok": True, "error": None, "bytes": 3000}})
        self.hold("/api/public/telemetry/ping", times=-1)
        self.assertEqual(self.answered_at_once("send_telemetry_ping"), {"ok": None})

        self.assertIsNone(self.session.bridge_result("big"))
        release.set()
        reply = wait_until(lambda: self.session.bridge_result("big"), timeout=60, what="the held upload's answer")
        self.assertEqual(reply, {"ok": {"ok": True, "error": None, "bytes": 17 << 20}})
        self.assertEqual(self.stored(), {"big.bin": (None, sha256_of(big)), "small.txt": (None, sha256_of(small))})

    def test_the_ping_is_answered_and_sent_while_every_upload_slot_is_held(self):
        token = self.signed_in_by_token(ADA)
        release = self.hold("/presigned/single/*", times=-1)
        files = [self.file_of(f"held-{i}.bin", 1000 + i) for i in range(9)]
        for i, path in enumerate(files):
            self.session.bridge_start(f"held-{i}", "archive_to_drive", self.archive_args(token, path))

        def puts(records):
            return sum(r.path.startswith("/presigned/single/") for r in records)

        # Eight uploads hold every thread of the network lane; the ninth waits for one.
        self.vendor.log.wait_for(lambda records: puts(records) == 8)
        pings_before = len(self.requests_to("/public/telemetry/ping"))
        self.assertEqual(self.answered_at_once("send_telemetry_ping", within=2.0), {"ok": None})
        self.assertIsInstance(self.answered_at_once("list_drives", within=2.0)["ok"], list)
        # The ping itself goes out beside the held uploads, not after them.
        wait_until(lambda: len(self.requests_to("/public/telemetry/ping")) > pings_before, what="the ping sent")
        self.assertEqual(puts(self.vendor.records()), 8)

        release.set()
        for i, path in enumerate(files):
            reply = wait_until(lambda: self.session.bridge_result(f"held-{i}"), timeout=60, what=f"upload {i}'s answer")
            self.assertEqual(reply, {"ok": {"ok": True, "error": None, "bytes": os.path.getsize(path)}})

    def test_a_part_plan_that_does_not_fit_the_file_is_refused_before_anything_is_sent(self):
        token = self.signed_in_by_token(ADA)
        path = self.file_of("plan.bin", 20_000_000)
        plans = [
            (20_000_000, 1, None),  # exactly the file
            (9_999_999, 2, "server"),  # one byte short
            (20_000_000, 4_294_967_295, "server"),  # the first part covers it all; the rest would be empty
        ]
        for part_size, count, error in plans:
            with self.subTest(part_size=part_size, count=count):
                with self.vendor.storage.lock:
                    self.vendor.storage.part_size, self.vendor.storage.part_count = part_size, count
                before = len(self.vendor.records())
                reply = self.session.bridge("archive_to_drive", self.archive_args(token, path), timeout=HELD)
                sent = [r.path for r in self.vendor.records()[before:]
                        if r.path.startswith(("/api/storage/multipart/", "/presigned/"))]
                if error is None:
                    self.assertEqual(reply, {"ok": {"ok": True, "error": None, "bytes": 20_000_000}})
                    self.assertEqual(len([p for p in sent if p.startswith("/presigned/part/")]), count)
                else:
                    self.assertEqual(reply, {"ok": {"ok": False, "error": error, "bytes": 0}})
                    self.assertEqual(sent, ["/api/storage/multipart/create"])


class SignInListenerTest(WaitsTestCase):
    def listener_threads(self):
        pid, _ = app_processes()
        count = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/comm") as f:
                    count += f.read().strip() == "sign-in"
            except OSError:
                pass  # a thread that just ended
        return count

    def listening_ports(self, among):
        """Which of these ports the application listens on (it has other sockets besides)."""
        return listening_ports(app_processes()[0]) & set(among)

    def start_browser_sign_in(self):
        """Starts a browser sign-in from the dialog; returns the address the vendor's page sends the browser on to."""
        self.open_sign_in()
        before = len(opened_urls())
        self.click_text("Sign in with Google or Microsoft")
        return self.browse_to_loopback(self.desktop_auth_opened(before))

    def test_ten_attempts_leave_one_listener(self):
        ports = [self.session.bridge("start_auth_loopback")["ok"] for _ in range(10)]
        wait_until(lambda: self.listener_threads() == 1, what="one sign-in listener thread")
        self.assertEqual(self.listening_ports(ports), {ports[-1]})
        # The newest listener answers, and ends with its callback.
        newest = f"http://127.0.0.1:{ports[-1]}/?state=s&code=c"
        self.deliver_callback(newest, newest)
        wait_until(lambda: not self.listening_ports(ports) and self.listener_threads() == 0, what="the listener gone")

    def test_an_earlier_attempts_late_callback_is_turned_away(self):
        self.vendor.web.browser_account = BOB.email
        abandoned = self.start_browser_sign_in()
        self.session.press(KEY_ESCAPE)  # the dialog closes; its attempt is left to run
        wait_until(lambda: self.dialog_text() is None, what="the dialog closed")
        current = self.start_browser_sign_in()
        # The browser of the first attempt comes back late: nobody listens there any more.
        ports = [urllib.parse.urlsplit(url).port for url in (abandoned, current)]
        self.assertEqual(self.listening_ports(ports), {ports[1]})
        self.deliver_callback(current, current)
        self.wait_signed_in("bob")
        self.assertEqual(len(self.requests_to("/auth/desktop/exchange")), 1)

    def test_idle_connections_beside_a_browser_that_completes_after_cancel(self):
        self.vendor.web.browser_account = BOB.email
        loopback = self.start_browser_sign_in()
        self.session.press(KEY_ESCAPE)  # closing the dialog does not stop the running sign-in
        wait_until(lambda: self.dialog_text() is None, what="the dialog closed")
        port = urllib.parse.urlsplit(loopback).port
        idle = []
        for i in range(40):
            conn = socket.create_connection(("127.0.0.1", port), timeout=30)
            if i % 2:
                conn.sendall(b"GET / HTTP/1.1\r\nHost: 127")
            idle.append(conn)
        self.addCleanup(lambda: [c.close() for c in idle])
        # Served one at a time, each would hold the callback for its read time; side by side none does.
        started = time.monotonic()
        self.deliver_callback(loopback, loopback)
        self.wait_signed_in("bob")
        self.assertLess(time.monotonic() - started, 15)
        wait_until(lambda: self.listener_threads() == 0, what="the listener gone")
