#!/usr/bin/python3
"""Stand-in for a desktop panel's tray on a private bus, for tests: the StatusNotifierWatcher
(org.kde.StatusNotifierWatcher) with a host registered, so that a program docks its tray icon
as a StatusNotifierItem on the bus instead of in an X11 tray.

Each item that registers is looked at as a panel does: its Title property, then the labels of
its exported menu (com.canonical.dbusmenu GetLayout). One line goes to --log per item:
    Registered <service>: <title>: <label>|<label>|...
    Registered <service>: unreadable (<error>)
"ready" goes to --ready-fd once the name is owned.
"""

import dbus
import dbus.service

import fake_bus_service

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"

# Written out by hand: dbus-python leaves properties out of its own introspection, and Qt only
# reads properties an interface's introspection declares.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="v"/>
    </method>
    <method name="GetAll">
      <arg direction="in" type="s"/><arg direction="out" type="a{sv}"/>
    </method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def labels(layout):
    """The labels of a GetLayout answer's entries, depth first."""
    _, properties, children = layout
    found = []
    if "label" in properties:
        found.append(str(properties["label"]))
    for child in children:
        found.extend(labels(child))
    return found


class Watcher(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.log = open(log_path, "a", buffering=1, encoding="utf-8")
        self.items = []

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender):
        # An item names either its own bus name or only its object path.
        if service.startswith("/"):
            destination, path = sender, service
        else:
            destination, path = service, "/StatusNotifierItem"
        self.items.append(f"{destination}{path}")
        self.StatusNotifierItemRegistered(service)
        # Asked without waiting, as a panel does: the item may be calling us at the same time.
        item = self.bus.get_object(destination, path, introspect=False)
        seen = {}

        def failed(error):
            self.log.write(f"Registered {service}: unreadable ({error.get_dbus_name()})\n")

        def layout_read(_revision, layout):
            self.log.write(f"Registered {service}: {seen['title']}: {'|'.join(labels(layout))}\n")

        def menu_read(menu_path):
            menu = self.bus.get_object(destination, menu_path, introspect=False)
            menu.GetLayout(0, -1, ["label"], dbus_interface="com.canonical.dbusmenu",
                           reply_handler=layout_read, error_handler=failed)

        def title_read(title):
            seen["title"] = str(title)
            item.Get(ITEM, "Menu", dbus_interface=PROPERTIES, reply_handler=menu_read,
                     error_handler=failed)

        item.Get(ITEM, "Title", dbus_interface=PROPERTIES, reply_handler=title_read,
                 error_handler=failed)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass


def main():
    fake_bus_service.run(WATCHER, Watcher)


if __name__ == "__main__":
    main()
