#!/usr/bin/env python3
"""One X session for the tests: Xvfb on a display number it picks itself (-displayfd, so that
parallel runs never collide), and on request a session bus, an accessibility bus, a window
manager and X resources. Every server dies with the process that started it.

As a program:
  xsession.py [--size WxH] [--dpi N] [--wm COMMAND] [--resources TEXT] [--session-bus]
              [--accessibility-bus] -- PROGRAM [ARGUMENT...]
runs PROGRAM in the session and exits with its exit code; without PROGRAM it prints the
session's variables (DISPLAY=..., one a line, then an empty line) and keeps the session until
its standard input closes."""
import argparse
import ctypes
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class SessionError(Exception):
    pass


# How long a wait for another process (a server, a window, a window manager) lasts before it
# fails: what takes a second alone takes many on a loaded two-core machine.
PATIENCE = 60


def die_with_parent():
    # A test killed by ctest's timeout must not leave its servers behind; each server is a
    # process group of its own, so that it is ended with its children.
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setpgrp()


def end_all(processes):
    """Ends the servers started with die_with_parent, the last started first, each with its
    process group, and empties the list."""
    for process in reversed(processes):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for process in processes:
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    processes.clear()


def read_line(fd, what, process, timeout=PATIENCE):
    """The first line a server writes to the pipe it was given."""
    line = b""
    deadline = time.monotonic() + timeout
    try:
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or process.poll() is not None:
                raise SessionError(f"{what} did not start")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 256)
                if not chunk:
                    raise SessionError(f"{what} did not start")
                line += chunk
    finally:
        os.close(fd)
    return line.decode().strip()


class XSession:
    """An X server of its own for as long as the object is used (a context manager, or start()
    and stop()); the rest is added by the methods, in the order the caller needs."""

    def __init__(self, size="1024x768", dpi=96, log=None):
        self.size, self.dpi, self.log = size, dpi, log
        self.processes = []
        self.display = None
        self.variables = {}

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

    def env(self, base=None):
        """The environment of a program in the session: `base` (the caller's own, unless told)
        with the session's variables."""
        return dict(os.environ if base is None else base, **self.variables)

    def spawn(self, argv, env=None, pass_fds=()):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                   stdout=self.log or subprocess.DEVNULL,
                                   stderr=subprocess.STDOUT if self.log else subprocess.DEVNULL,
                                   env=env or self.env(), pass_fds=pass_fds,
                                   preexec_fn=die_with_parent)
        self.processes.append(process)
        return process

    def _started(self, argv, what):
        """A server that writes one line to the descriptor its FD argument names; that line."""
        read_end, write_end = os.pipe()
        process = self.spawn([arg.replace("FD", str(write_end)) for arg in argv],
                             pass_fds=(write_end,))
        os.close(write_end)
        return read_line(read_end, what, process)

    def start(self):
        # Without -noreset the server forgets the X resources when its last client leaves.
        argv = ["Xvfb", "-displayfd", "FD", "-screen", "0", f"{self.size}x24", "-nolisten",
                "tcp", "-noreset"] + (["-dpi", str(self.dpi)] if self.dpi else [])
        self.display = ":" + self._started(argv, "Xvfb")
        self.variables["DISPLAY"] = self.display
        return self

    def session_bus(self):
        """A session bus of the session's own; its address, also in the session's variables."""
        address = self._started(["dbus-daemon", "--session", "--nofork", "--print-address=FD"],
                                "dbus-daemon")
        self.variables["DBUS_SESSION_BUS_ADDRESS"] = address
        return address

    def accessibility_bus(self, folder):
        """The accessibility bus, over the session bus, and Qt's accessibility switched on, as
        for a player with a screen reader. The session's programs get `folder` as their home,
        with their runtime folder in it, so that nothing of theirs reaches the user's."""
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        self.variables.update(HOME=folder, XDG_RUNTIME_DIR=runtime,
                              QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.spawn([BUS_LAUNCHER, "--launch-immediately"])

    def window_manager(self, argv, env=None, timeout=PATIENCE):
        """Starts a window manager and returns once it manages the screen."""
        self.spawn(argv, env=env)
        deadline = time.monotonic() + timeout
        while "window id #" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                capture_output=True, text=True, timeout=30).stdout:
            if time.monotonic() > deadline:
                raise SessionError(f"{argv[0]} did not manage the screen")
            time.sleep(0.02)

    def resources(self, text):
        """Merges X resources, as a desktop does (Xft.dpi: 192 at 200 %)."""
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=text, text=True, env=self.env(),
                       check=True, timeout=30)

    def stop(self):
        end_all(self.processes)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", default="1024x768")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--wm", help="a window manager's command line")
    parser.add_argument("--resources", help="X resources to merge")
    parser.add_argument("--session-bus", action="store_true")
    parser.add_argument("--accessibility-bus", action="store_true")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    options = parser.parse_args(argv)
    program = options.program[1:] if options.program[:1] == ["--"] else options.program
    buses = options.session_bus or options.accessibility_bus
    needed = ["Xvfb"] + (["dbus-daemon"] if buses else []) + \
        ([BUS_LAUNCHER] if options.accessibility_bus else []) + \
        (["xprop", shlex.split(options.wm)[0]] if options.wm else []) + \
        (["xrdb"] if options.resources else [])
    for tool in needed:
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh test)")
    root = tempfile.mkdtemp(prefix="chislovik-x-")
    try:
        with XSession(options.size, options.dpi) as session:
            if buses:
                session.session_bus()
            if options.accessibility_bus:
                session.accessibility_bus(root)
            if options.wm:
                session.window_manager(shlex.split(options.wm))
            if options.resources:
                session.resources(options.resources)
            if program:
                return subprocess.run(program, env=session.env()).returncode
            for name, value in session.variables.items():
                print(f"{name}={value}")
            print(flush=True)
            sys.stdin.read()
            return 0
    except SessionError as error:
        sys.exit(str(error))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
