#!/usr/bin/env python3
"""Runs one test program with Qt's accessibility switched on, as it is for a player with a
screen reader: on an X server of its own, with a session bus and an accessibility bus of its
own. Offscreen Qt has no accessibility at all and drops every event before a test can see it.

accessibility_session.py PROGRAM [ARGUMENT...]"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
from xsession import BUS_LAUNCHER, SessionError, XSession  # noqa: E402


def main(argv):
    for tool in ("Xvfb", "dbus-daemon", BUS_LAUNCHER):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh test)")
    root = tempfile.mkdtemp(prefix="chislovik-a11y-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    try:
        with XSession() as session:
            session.session_bus()
            session.variables.update(HOME=root, QT_QPA_PLATFORM="xcb",
                                     QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            session.accessibility_bus(runtime)
            return subprocess.run(argv, env=session.env()).returncode
    except SessionError as error:
        sys.exit(str(error))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
