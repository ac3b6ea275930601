"""The stand-in server's own checks: what it records, the faults it injects,
the process mode and TLS."""

import http.client
import json
import socket
import ssl
import subprocess
import sys
import os
import threading
import time
import unittest
import urllib.request

from . import DELAY, DROP, STALL_AFTER_HEAD, TRICKLE, Fault, VendorServer

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def post(conn: http.client.HTTPConnection, path: str, body, token: str = "t") -> tuple[int, bytes]:
    conn.request("POST", path, json.dumps(body), {"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    reply = conn.getresponse()
    return reply.status, reply.read()


class StandInServerTest(unittest.TestCase):
    def setUp(self):
        self.server = VendorServer().start()
        self.addCleanup(self.server.close)
        self.conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        self.addCleanup(self.conn.close)

    def test_single_upload_is_stored_and_every_request_recorded(self):
        answer = json.loads(post(self.conn, "/api/storage/upload-url",
                                 {"folderId": None, "mimeType": "text/plain", "name": "a.txt", "size": 3})[1])
        url = urllib.parse.urlsplit(answer["url"])
        self.conn.request("PUT", url.path + "?" + url.query, b"abc", {"Content-Length": "3"})
        self.assertEqual(self.conn.getresponse().read(), b"")
        self.assertEqual(post(self.conn, "/api/storage/confirm",
                              {"folderId": None, "key": answer["key"], "name": "a.txt"})[0], 200)
        self.assertEqual(self.server.storage.files[answer["key"]].data, b"abc")

        records = self.server.records()
        self.assertEqual([r.method for r in records], ["POST", "PUT", "POST"])
        self.assertTrue(records[0].head.startswith(b"POST /api/storage/upload-url HTTP/1.1\r\n"))
        self.assertEqual(records[0].header("authorization"), "Bearer t")
        self.assertEqual(records[1].body, b"abc")
        self.assertIsNone(records[1].header("Authorization"))

    def test_requests_without_a_bearer_token_are_refused(self):
        self.conn.request("POST", "/api/storage/upload-url", "{}")
        self.assertEqual(self.conn.getresponse().status, 401)

    def test_faults_apply_in_order_and_are_used_up(self):
        self.server.faults.add(Fault("/api/storage/multipart/*", method="POST", status=503, body=b"busy", skip=1))
        body = {"folderId": None, "mimeType": "x", "name": "big", "size": 20 << 20}
        self.assertEqual(post(self.conn, "/api/storage/multipart/create", body)[0], 200)  # skipped
        self.assertEqual(post(self.conn, "/api/storage/multipart/create", body), (503, b"busy"))
        self.assertEqual(post(self.conn, "/api/storage/multipart/create", body)[0], 200)  # used up

    def test_drop_and_stall_close_without_an_answer(self):
        self.server.faults.add(Fault("/api/public/telemetry/ping", action=DROP))
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            post(self.conn, "/api/public/telemetry/ping", {})
        self.server.faults.add(Fault("/api/public/telemetry/ping", action=STALL_AFTER_HEAD, stall_seconds=0.5))
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        with self.assertRaises(http.client.IncompleteRead):
            post(conn, "/api/public/telemetry/ping", {})
        conn.close()

    def test_a_delay_holds_the_answer_until_released(self):
        release = threading.Event()
        self.server.faults.add(Fault("/api/public/telemetry/ping", action=DELAY, stall_seconds=60, release=release))
        replies = []
        caller = threading.Thread(target=lambda: replies.append(post(self.conn, "/api/public/telemetry/ping", {})))
        caller.start()
        self.server.log.wait_for(lambda records: len(records) == 1)
        caller.join(0.3)
        self.assertTrue(caller.is_alive())
        release.set()
        caller.join(30)
        self.assertEqual(replies, [(204, b"")])  # then answered as usual

    def test_a_trickle_announces_the_whole_body_and_sends_it_slowly(self):
        self.server.faults.add(Fault("/api/public/telemetry/ping", action=TRICKLE, status=201, body=b"abcd",
                                     trickle_interval=0.2))
        started = time.monotonic()
        self.conn.request("POST", "/api/public/telemetry/ping", b"{}")
        reply = self.conn.getresponse()
        self.assertEqual((reply.status, reply.getheader("Content-Length")), (201, "4"))
        self.assertEqual(reply.read(), b"abcd")
        self.assertGreaterEqual(time.monotonic() - started, 0.8)

    def test_refused_connection_closes_before_reading(self):
        self.server.faults.refuse_connections(1)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            post(self.conn, "/api/public/telemetry/ping", {})
        self.assertEqual(self.server.records(), [])


class ProcessModeTest(unittest.TestCase):
    def run_process(self, *args):
        env = dict(os.environ, PYTHONPATH=TESTS_DIR)
        proc = subprocess.Popen([sys.executable, "-m", "vendor_server", *args], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, env=env)
        self.addCleanup(proc.wait, 30)
        self.addCleanup(proc.stdin.close)
        self.addCleanup(proc.stdout.close)
        return proc, proc.stdout.readline().decode().split()

    def control(self, opener, origin, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        with opener(urllib.request.Request(origin + "/_stand-in/" + path, data=data), timeout=30) as reply:
            return json.loads(reply.read())

    def test_control_routes_over_https(self):
        proc, (port, cert) = self.run_process("--tls")
        origin = f"https://127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=cert)
        opener = lambda req, timeout: urllib.request.urlopen(req, timeout=timeout, context=context)
        self.control(opener, origin, "faults", {"faults": [{"path": "/api/public/telemetry/ping", "status": 418}]})
        req = urllib.request.Request(origin + "/api/public/telemetry/ping", data=b'{"a":1}', method="POST")
        with self.assertRaises(urllib.error.HTTPError) as raised:
            opener(req, 30)
        self.assertEqual(raised.exception.code, 418)
        log = self.control(opener, origin, "log")
        self.assertEqual([(r["method"], r["path"], r["body"]) for r in log],
                         [("POST", "/api/public/telemetry/ping", "eyJhIjoxfQ==")])
        self.control(opener, origin, "reset", {})
        self.assertEqual(self.control(opener, origin, "log"), [])
        # A client that does not trust the certificate gets nowhere.
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(origin + "/_stand-in/log", timeout=30)

    def test_process_ends_when_its_input_closes(self):
        proc, (port,) = self.run_process()
        socket.create_connection(("127.0.0.1", int(port)), timeout=30).close()
        proc.stdin.close()
        self.assertEqual(proc.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
