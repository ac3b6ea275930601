"""The processes of the application under test, found through /proc."""
import os

from .app import APP


def app_processes(program=None):
    """(application pid, its web process pid) of the window this run started from `program` (default
    the build's): its environment names this run's scratch folder. Either is None when not found."""
    app = os.path.realpath(program or APP)
    mark = b"PELLORA_E2E_WORK=" + os.environ["PELLORA_E2E_WORK"].encode() + b"\0"
    app_pid = web_pid = None
    pids = [int(p) for p in os.listdir("/proc") if p.isdigit()]
    for pid in pids:
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if os.path.realpath(f"/proc/{pid}/exe") == app and mark in f.read():
                    app_pid = pid
        except OSError:
            pass
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                name, rest = f.read().rsplit(")", 1)
            if int(rest.split()[1]) == app_pid and "WebKitWebProces" in name:
                web_pid = pid
        except (OSError, ValueError):
            pass
    return app_pid, web_pid


def status_kb(pid, field):
    """A figure of /proc/PID/status in kB (VmRSS, VmHWM, ...)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def memory_files(pid, name):
    """The memory files called `name` (memfd_create) that the process holds open or maps."""
    found = []
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith(f"/memfd:{name}"):
                found.append(("fd", target))
        with open(f"/proc/{pid}/maps") as f:
            found += [("map", line.split(None, 5)[-1].strip()) for line in f if f"/memfd:{name}" in line]
    except OSError:
        pass
    return found


def listening_ports(pid):
    """The IPv4 ports a socket of the process listens on. A port it freed may be taken at once by anyone
    (its own next listener included), so whether a listener of the application has gone is asked of the
    application's own sockets."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue  # a descriptor that just closed
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    listen = "0A"
    ports = set()
    with open(f"/proc/{pid}/net/tcp") as f:
        next(f)  # the heading
        for line in f:
            fields = line.split()
            if fields[3] == listen and fields[9] in inodes:
                ports.add(int(fields[1].split(":")[1], 16))
    return ports
