"""The test's stand-in for polkit: it answers the stand-in pkexec (tests/e2e/pkexec-standin) of the
self-update test build. It runs as root with every capability, like polkit's helper, so the program
under test can be kept from writing its folder while its install step can."""
import json
import os
import socket
import subprocess
import tempfile
import threading

SOCKET_NAME = "polkit-standin.sock"


class AdminRights:
    """Answers each request as `answer` says: "allow" runs the program as root with pkexec's clean
    environment, "dismiss" is the user closing the password dialog, and "tamper" runs the program with
    one byte of its standard input changed (someone between the program and its step)."""

    def __init__(self, answer="allow"):
        self.answer = answer
        self.requests = []
        self.path = os.path.join(os.environ["PELLORA_E2E_WORK"], SOCKET_NAME)
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            with conn:
                message, fds, _, _ = socket.recv_fds(conn, 65536, 3)
                try:
                    code = self._run(json.loads(message), fds)
                finally:
                    for fd in fds:
                        os.close(fd)
                conn.sendall(str(code).encode())

    def _run(self, argv, fds):
        self.requests.append(argv)
        stdin, stdout, stderr = fds
        if self.answer == "dismiss":
            os.write(stderr, b"Error executing command as another user: Request dismissed\n")
            return 126
        if not argv or not os.path.isabs(argv[0]):
            os.write(stderr, b"pkexec: the program must be given by its absolute path\n")
            return 127
        with tempfile.TemporaryFile() as given:
            if self.answer == "tamper":
                data = bytearray(_read_all(stdin))
                data[len(data) // 2] ^= 1
                given.write(data)
                given.seek(0)
                stdin = given.fileno()
            run = subprocess.run(argv, stdin=stdin, stdout=stdout, stderr=stderr, cwd="/",
                                 env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}, timeout=120, check=False)
        return run.returncode

    def close(self):
        try:
            self.server.shutdown(socket.SHUT_RDWR)  # wakes the waiting accept
        except OSError:
            pass
        self.server.close()
        os.unlink(self.path)


def _read_all(fd):
    chunks = []
    while True:
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)
