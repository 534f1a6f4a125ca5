"""What the fake session services of the tests share: a connection to the private bus they are
started on, and serving a well-known name there until SIGTERM."""

import argparse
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


def run(name, make_service):
    """The whole life of a plain fake: reads --address, --log and --ready-fd, builds the service
    with make_service(bus, log_path) and serves it under `name` until SIGTERM."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-fd", type=int)
    options = parser.parse_args()

    bus = connect(options.address)
    service = make_service(bus, options.log)
    serve(bus, name, options.ready_fd)
    del service
