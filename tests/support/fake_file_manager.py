#!/usr/bin/python3
"""Stand-in for a desktop's file manager (org.freedesktop.FileManager1) on a private bus, for
tests. Every call is appended to --log as one line:
    ShowFolders(file:///a/b, )
    ShowItems(file:///a/b, )
"ready" goes to --ready-fd once the name is owned.
"""

import dbus.service

import fake_bus_service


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
    fake_bus_service.run("org.freedesktop.FileManager1", FileManager)


if __name__ == "__main__":
    main()
