#!/usr/bin/python3
"""Stand-in for a desktop's file manager (org.freedesktop.FileManager1) on a private bus, for
tests. Every call is appended to --log as one line:
    ShowFolders(file:///a/b, )
    ShowItems(file:///a/b, )
"ready" goes to --ready-fd once the name is owned.
"""

import argparse
import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


class FileManager(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.log = open(log, "a", buffering=1, encoding="utf-8")

    def write(self, line):
        self.log.write(line + "\n")
        self.log.flush()

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self.write(f"ShowFolders({', '.join(uris)}, {startup_id})")

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self.write(f"ShowItems({', '.join(uris)}, {startup_id})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-fd", type=int)
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(options.address)
    service = FileManager(bus, options.log)
    owned = dbus.service.BusName("org.freedesktop.FileManager1", bus, do_not_queue=True)
    if options.ready_fd is not None:
        os.write(options.ready_fd, b"ready\n")
        os.close(options.ready_fd)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del service, owned


if __name__ == "__main__":
    main()
