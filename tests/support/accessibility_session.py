#!/usr/bin/env python3
"""Runs one test program with Qt's accessibility switched on, as it is for a player with a
screen reader: on an X server of its own, with a session bus and an accessibility bus of its
own. Offscreen Qt has no accessibility at all and drops every event before a test can see it.

accessibility_session.py PROGRAM [ARGUMENT...]"""
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def die_with_parent():
    # A test killed by ctest's timeout must not leave its servers behind.
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def read_line(fd, what, timeout=30):
    """The first line a server writes to the pipe it was given."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        chunk = os.read(fd, 256) if ready else b""
        if not chunk:
            sys.exit(f"{what} did not start")
        line += chunk
    os.close(fd)
    return line.decode().strip()


def main(argv):
    for tool in ("Xvfb", "dbus-daemon", BUS_LAUNCHER):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh test)")
    servers = []
    root = tempfile.mkdtemp(prefix="chislovik-a11y-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)

    def start(command, env=None):
        read_end, write_end = os.pipe()
        servers.append(subprocess.Popen(
            [arg.replace("FD", str(write_end)) for arg in command], pass_fds=(write_end,),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env, preexec_fn=die_with_parent))
        os.close(write_end)
        return read_end

    try:
        display = ":" + read_line(start(["Xvfb", "-displayfd", "FD", "-screen", "0",
                                         "1024x768x24", "-dpi", "96", "-nolisten", "tcp"]),
                                  "Xvfb")
        bus = read_line(start(["dbus-daemon", "--session", "--nofork", "--print-address=FD"]),
                        "dbus-daemon")
        env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus,
                   XDG_RUNTIME_DIR=runtime, HOME=root, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        servers.append(subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=die_with_parent))
        return subprocess.run(argv, env=env).returncode
    finally:
        for server in reversed(servers):
            server.terminate()
        for server in servers:
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
