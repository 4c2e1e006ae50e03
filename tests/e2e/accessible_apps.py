"""Prints the applications of one process on the accessibility bus, one a line: its name and
how many windows it has.

Run with the interpreter of /usr/bin/orca: accessible_apps.py PID
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

pid = int(sys.argv[1])
desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(index)
    try:
        if app is not None and app.get_process_id() == pid:
            print(f"{app.get_name()!r} {app.get_child_count()}")
    except GLib.Error:  # gone meanwhile
        pass
