"""A stand-in Secret Service whose keyring is locked and whose unlock prompt nobody ever answers, on a private
session bus of its own, and a wrapper that starts the application on that bus.

The service runs as a process of the system's Python, which has GLib's bindings (python3-gi); it logs every
method called on it, one "interface.method" a line, and prints "ready" once it owns its name."""
import os
import shutil
import subprocess
import sys
import tempfile

from .webdriver import wait_until

SERVICE = "/org/freedesktop/secrets"
COLLECTION = "/org/freedesktop/secrets/collection/login"
ITEM = COLLECTION + "/1"
SESSION = "/org/freedesktop/secrets/session/1"
PROMPT = "/org/freedesktop/secrets/prompt/1"

INTERFACES = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window_id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
  </interface>
</node>
"""

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={folder}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
"""


def system_python():
    """The system's Python, whose packages scripts/install-deps.sh installs (a pyenv shim may come first)."""
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


class StandInSecretService:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="secrets-", dir=os.environ.get("PELLORA_E2E_WORK"))
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(folder=self.folder))
        self.log = os.path.join(self.folder, "calls.log")
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        self.service = subprocess.Popen([system_python(), "-m", "harness.secret_service", self.address, self.log],
                                        cwd=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                        stdout=subprocess.PIPE, text=True)
        if self.service.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the stand-in Secret Service did not start (is python3-gi installed?)")

    def calls(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for_call(self, call, timeout=30):
        wait_until(lambda: call in self.calls(), timeout=timeout, what=f"{call} on the stand-in Secret Service")

    def wrapper(self, app):
        """A program that runs app on this service's bus."""
        path = os.path.join(self.folder, "pellora-disk")
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='{self.address}' exec '{app}' \"$@\"\n")
        os.chmod(path, 0o755)
        return path

    def close(self):
        for proc in (self.service, self.bus):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)
            proc.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def serve(address, log_path):
    from gi.repository import Gio, GLib

    conn = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None,
        None,
    )
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    log = open(log_path, "a", buffering=1)

    def on_call(connection, _sender, path, interface, method, params, invocation):
        log.write(f"{interface}.{method}\n")
        if method == "OpenSession" and params.unpack()[0] == "plain":
            invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSION)))
        elif method == "SearchItems":
            invocation.return_value(GLib.Variant("(aoao)", ([], [ITEM])))  # there is an item, locked
        elif method == "Unlock":
            invocation.return_value(GLib.Variant("(aoo)", ([], PROMPT)))
        elif method == "ReadAlias":
            invocation.return_value(GLib.Variant("(o)", (COLLECTION,)))
        elif method == "CreateItem":
            invocation.return_value(GLib.Variant("(oo)", ("/", PROMPT)))
        elif method == "Prompt":
            invocation.return_value(None)  # shown, and never answered
        elif method == "Dismiss":
            invocation.return_value(None)
            connection.emit_signal(None, path, interface, "Completed", GLib.Variant("(bv)", (True, GLib.Variant("s", ""))))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", f"{method} is not offered here")

    def get_property(_connection, _sender, _path, _interface, name):
        return GLib.Variant("ao", [COLLECTION]) if name == "Collections" else None

    service, collection, prompt = node.interfaces
    conn.register_object(SERVICE, service, on_call, get_property, None)
    conn.register_object(COLLECTION, collection, on_call, None, None)
    conn.register_object(PROMPT, prompt, on_call, None, None)

    def acquired(*_):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(conn, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, acquired, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    serve(sys.argv[1], sys.argv[2])
