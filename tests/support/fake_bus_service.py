"""What the fake session services of the tests share: a connection to the private bus they are
started on, and serving a well-known name there until SIGTERM."""

import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


def connect(address):
    """The private bus at `address`, with GLib's loop as the one that dispatches its calls."""
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    return dbus.bus.BusConnection(address)


def serve(bus, name, ready_fd):
    """Owns `name`, writes "ready" to `ready_fd` (when given) and answers calls until SIGTERM."""
    owned = dbus.service.BusName(name, bus, do_not_queue=True)
    if ready_fd is not None:
        os.write(ready_fd, b"ready\n")
        os.close(ready_fd)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del owned
