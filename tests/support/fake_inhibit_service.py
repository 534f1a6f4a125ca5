#!/usr/bin/python3
"""Stand-in for a desktop's display-sleep inhibition services on a private bus, for tests.

--kind screensaver: org.freedesktop.ScreenSaver, Inhibit hands out cookies 1, 2, 3, ...
--kind logind:      org.freedesktop.login1, Manager.Inhibit hands out the write end of a pipe
                    and notes when the holder closes it.

Every call is appended to --log as one line:
    Inhibit(Dictova, Dictova Voice Recording) = 1
    Inhibit(Dictova, Dictova Voice Recording) refused
    UnInhibit(1)
    Inhibit(idle, Dictova, Dictova Voice Recording, block) = lock 1
    Released(lock 1)
With --refuse every Inhibit answers an error. "ready" goes to --ready-fd once the name is owned.
"""

import argparse
import os

import dbus
import dbus.service
from gi.repository import GLib

import fake_bus_service


class CallLog:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1, encoding="utf-8")

    def write(self, line):
        self.file.write(line + "\n")
        self.file.flush()


def refusal():
    return dbus.exceptions.DBusException(
        "inhibition refused by the test", name="org.freedesktop.DBus.Error.AccessDenied")


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, log, refuse):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.log = log
        self.refuse = refuse
        self.next_cookie = 1

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u")
    def Inhibit(self, application, reason):
        if self.refuse:
            self.log.write(f"Inhibit({application}, {reason}) refused")
            raise refusal()
        cookie = self.next_cookie
        self.next_cookie += 1
        self.log.write(f"Inhibit({application}, {reason}) = {cookie}")
        return dbus.UInt32(cookie)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.log.write(f"UnInhibit({cookie})")


class Logind(dbus.service.Object):
    def __init__(self, bus, log, refuse):
        super().__init__(bus, "/org/freedesktop/login1")
        self.log = log
        self.refuse = refuse
        self.next_lock = 1

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss",
                         out_signature="h")
    def Inhibit(self, what, who, why, mode):
        if self.refuse:
            self.log.write(f"Inhibit({what}, {who}, {why}, {mode}) refused")
            raise refusal()
        number = self.next_lock
        self.next_lock += 1
        read_end, write_end = os.pipe()

        def released(fd, _condition):
            self.log.write(f"Released(lock {number})")
            os.close(fd)
            return False

        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP, released)
        self.log.write(f"Inhibit({what}, {who}, {why}, {mode}) = lock {number}")
        handed_out = dbus.types.UnixFd(write_end)  # takes a copy of the descriptor
        os.close(write_end)
        return handed_out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--kind", choices=["screensaver", "logind"], required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-fd", type=int)
    parser.add_argument("--refuse", action="store_true")
    options = parser.parse_args()

    bus = fake_bus_service.connect(options.address)
    log = CallLog(options.log)
    if options.kind == "screensaver":
        name = "org.freedesktop.ScreenSaver"
        service = ScreenSaver(bus, log, options.refuse)
    else:
        name = "org.freedesktop.login1"
        service = Logind(bus, log, options.refuse)
    fake_bus_service.serve(bus, name, options.ready_fd)
    del service


if __name__ == "__main__":
    main()
