#!/usr/bin/python3
"""A stand-in for the desktop's settings portal on the session bus: answers
org.freedesktop.portal.Settings Read and ReadOne for org.freedesktop.appearance color-scheme
with the value given as argv[1], prints "ready" once it owns its name, and on each line
"<n>" read from standard input takes n as the new value and sends SettingChanged."""
import sys
import threading

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.Settings"
scheme = int(sys.argv[1])
loop = GLib.MainLoop()
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def on_call(_conn, _sender, _path, _iface, method, params, invocation):
    ns, key = params.unpack()
    if (ns, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        return
    value = GLib.Variant("u", scheme)
    # Read answers the value wrapped once more, as the portal does.
    invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value) if method == "Read" else value,)))


def on_property(*_args):
    return GLib.Variant("u", 2)


node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object(PATH, node.interfaces[0], on_call, on_property, None)


def change(value):
    global scheme
    scheme = value
    bus.emit_signal(None, PATH, IFACE, "SettingChanged",
                    GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", value))))
    print("changed", flush=True)
    return False


def read_commands():
    for line in sys.stdin:
        if line.strip():
            GLib.idle_add(change, int(line))
    GLib.idle_add(loop.quit)


Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), lambda *_: loop.quit())
threading.Thread(target=read_commands, daemon=True).start()
loop.run()
