#!/usr/bin/python3
# A media player for tests: owns org.mpris.MediaPlayer2.<name> on the session bus and answers
# Play, Pause, PlayPause and the PlaybackStatus property like a real player would.
#
#   fake_mpris_player.py NAME STATUS [PAUSE_DELAY_SECONDS [MARKER_FILE]]
#
# A pause delay makes Pause answer late; the marker file is created when a Pause arrives.
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PLAYER = "org.mpris.MediaPlayer2.Player"

name = sys.argv[1]
initial_status = sys.argv[2]
pause_delay = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
marker = sys.argv[4] if len(sys.argv) > 4 else None


class Player(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.status = initial_status

    @dbus.service.method(PLAYER)
    def Play(self):
        self.status = "Playing"

    @dbus.service.method(PLAYER)
    def Pause(self):
        if marker:
            open(marker, "w").close()
        if pause_delay > 0:
            time.sleep(pause_delay)
        self.status = "Paused"

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        self.status = "Paused" if self.status == "Playing" else "Playing"

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == PLAYER and prop == "PlaybackStatus":
            return dbus.String(self.status)
        raise dbus.exceptions.DBusException(
            "org.freedesktop.DBus.Error.UnknownProperty", "No such property: " + prop)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == PLAYER:
            return {"PlaybackStatus": dbus.String(self.status)}
        return {}


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
player = Player(bus)
bus_name = dbus.service.BusName("org.mpris.MediaPlayer2." + name, bus)
GLib.MainLoop().run()
