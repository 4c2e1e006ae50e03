#!/usr/bin/env python3
"""The game under a desktop's Qt integration keeps its keys, its looks and its one application
on the accessibility bus: the same walk through all eight windows, the menus and the error box,
by the keyboard alone, first without any integration and then as the desktop starts it; every
window the walk looks at must come out pixel for pixel the same, the caret aside.

Run one desktop (a name of harness.DESKTOPS): desktops.py DESKTOP path/to/rrrrr ARTIFACT_DIR;
CHISLOVIK_E2E_INTEGRATION names the Debian package of the integration the desktop picks, which
must be installed.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness import (ABOUT, DATA_FILE, DEFAULT_LINES, DESKTOPS, ERROR_BOX, HELP, HINT,  # noqa: E402
                     LEVEL_CHOICE, MAIN, PATIENCE, RECORD_ENTRY, RECORDS, SPLASH, Failure,
                     check, data_bytes, run)
from scenarios import MainWindow  # noqa: E402
from screen_reader import BUS_LAUNCHER  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def is_caret(differences):
    """Whether the pixels that differ are one upright line at most: a caret that blinks."""
    if not differences:
        return True
    columns = {x for x, _ in differences}
    rows = sorted(y for _, y in differences)
    unbroken = rows[-1] - rows[0] + 1 == len(rows)
    return len(columns) == 1 and unbroken and len(rows) <= 40


def differences(one, other):
    if len(one) != len(other) or (one and len(one[0]) != len(other[0])):
        return None
    return [(x, y) for y, (a, b) in enumerate(zip(one, other)) for x, (p, q) in
            enumerate(zip(a, b)) if p != q]


def same_look(one, other):
    found = differences(one, other)
    return found is not None and is_caret(found)


class Walk:
    """What the player sees at each step of the walk, by the step's name: the active window's
    pixels, and those of any menu that is open."""

    def __init__(self, s, env):
        self.s, self.env, self.seen = s, env, {}

    def popups(self):
        managed = {w.id for w in self.s.windows()}
        out = self.s.tool(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                           str(self.s.game.pid), "--name", ""], check=False)
        return sorted(int(wid) for wid in out.split() if int(wid) not in managed)

    def grab(self, wid):
        _, _, width, height = self.s.geometry(wid)
        return self.s.grab(wid, 0, 0, width, height)

    def look(self, step, title):
        """Waits for the window to be active and drawn alike twice in a row; notes what shows."""
        window = self.s.wait_window(title)

        def settled():
            first = [self.grab(window.id)] + [self.grab(p) for p in self.popups()]
            second = [self.grab(window.id)] + [self.grab(p) for p in self.popups()]
            drawn = any(p != (0, 0, 0) for row in first[0] for p in row)
            steady = len(first) == len(second) and all(map(same_look, first, second))
            return first if drawn and steady else None
        self.seen[step] = (title, self.s.wait_for(f"{step}: {title!r} to settle", settled))
        return window

    def stays(self, step, same_as):
        """The keys of this step changed nothing: what shows is what showed at an earlier step."""
        title, before = self.seen[same_as]
        self.look(step, title)
        now = self.seen[step][1]
        check(len(now) == len(before) and all(map(same_look, now, before)),
              f"{step}: the keys changed what {title!r} shows")

    def cyrillic(self, *keys):
        """Keys pressed with the Russian layout on, as a Russian player presses Alt+И."""
        self.s.tool(["setxkbmap", "-layout", "ru,us"])
        self.s.key(*keys)
        self.s.tool(["setxkbmap", "-layout", "us,ru"])

    def answer(self, main_window, guess):
        self.s.type(guess, delay=5)
        self.s.wait_for(f"OK to be enabled after typing {guess}", main_window.ok_enabled)
        self.s.key("Return")
        self.s.wait_for(f"the move {guess} to be taken", lambda: not main_window.ok_enabled())
        return main_window._grab(35, 152, 211, 18)

    def play(self):
        """The walk; every key is one of the rules of the keyboard, every look is compared."""
        s = self.s
        s.seed(DEFAULT_LINES)
        s.start_game(env=self.env)
        level = self.look("level choice", LEVEL_CHOICE)
        s.key("Escape")
        self.stays("Escape in the level choice", "level choice")
        s.key("Down")
        self.look("Down on a radio button", LEVEL_CHOICE)
        s.key("Tab")
        self.look("Tab to the exit button", LEVEL_CHOICE)
        s.key("shift+Tab")
        self.stays("Shift+Tab back to the radio button", "Down on a radio button")
        s.key("Return")
        s.wait_window(SPLASH, other_than=level.id)
        self.look("splash after Enter on a radio button", SPLASH)
        s.key("space")
        main_window = MainWindow(s, self.look("main window", MAIN))
        s.key("Return")
        self.stays("Enter with OK disabled", "main window")
        self.answer(main_window, "99999")
        self.look("a move at level 3", MAIN)
        self.cyrillic("alt+Cyrillic_i")
        self.look("Alt+И: the game menu", MAIN)
        s.key("Escape", "Escape")
        s.key("Menu")
        self.look("the menu key: the hint menu", MAIN)
        s.key("Escape")

        self.cyrillic("alt+Cyrillic_i", "Cyrillic_er")
        self.look("records", RECORDS)
        s.key("Return")
        self.stays("Enter in the records' text box", "records")
        s.key("Tab")
        self.look("records: Tab to OK", RECORDS)
        s.key("Return")
        self.look("back from the records", MAIN)
        self.cyrillic("alt+Cyrillic_pe", "Cyrillic_o")
        self.look("about", ABOUT)
        s.key("Return")
        s.wait_window(MAIN)
        self.cyrillic("alt+Cyrillic_pe", "Cyrillic_ghe")
        self.look("help", HELP)
        s.key("Return")
        self.stays("Enter in the help's text box", "help")
        s.key("Tab", "Return")
        s.wait_window(MAIN)
        s.key("Menu", "Return")
        self.look("hint", HINT)
        s.key("Tab", "space")
        s.wait_window(MAIN)

        # back to the level choice by the menu's access key, level 1, and OK by its own
        self.cyrillic("alt+Cyrillic_i", "Cyrillic_en")
        self.look("the level choice again", LEVEL_CHOICE)
        s.key("Up", "Up")
        self.look("level 1", LEVEL_CHOICE)
        s.key("alt+o")
        main_window = MainWindow(s, s.wait_window(MAIN))
        self.play_to_record(main_window)
        self.look("record entry", RECORD_ENTRY)
        s.key("Return")
        self.stays("Enter with the name empty", "record entry")
        os.chmod(os.path.join(s.dir, DATA_FILE), 0o444)
        s.type("Vasya")
        s.key("Return")
        self.look("error box", ERROR_BOX)
        s.key("Return")
        s.wait_window(RECORD_ENTRY)
        s.key("alt+F4")
        s.wait_window(MAIN)
        s.key("alt+F4")
        check(s.wait_exit() == 0, "closing the main window must end with exit code 0")
        check(s.data() == data_bytes(DEFAULT_LINES), f"the data file changed: {s.data()!r}")
        os.remove(os.path.join(s.dir, DATA_FILE))

    def play_to_record(self, main_window):
        """Halves the range 0 … 99, telling the answers apart by their pixels."""
        smaller, larger = self.answer(main_window, "100"), self.answer(main_window, "-1")
        low, high = 0, 99
        while low <= high:
            guess = (low + high) // 2
            said = self.answer(main_window, str(guess))
            if self.s.exists(RECORD_ENTRY):
                return
            check(said in (smaller, larger), f"no answer to {guess}")
            low, high = (low, guess - 1) if said == smaller else (guess + 1, high)
        raise Failure(f"no hit between 0 and 99, last range {low} … {high}")


def save(s, rows, name):
    """A look as a PNG in the artifacts, for a failure to be seen."""
    os.makedirs(s.artifacts, exist_ok=True)
    path = os.path.join(s.artifacts, name + ".png")
    raw = bytes(v for row in rows for p in row for v in p)
    subprocess.run(["convert", "-size", f"{len(rows[0])}x{len(rows)}", "-depth", "8", "rgb:-",
                    path], input=raw, check=False, timeout=30)
    return path


def accessible_apps(s, env):
    """The game's applications on an accessibility bus of the session's own, once its first
    window is up and Qt's bridge, switched on as a screen reader switches it on, has registered."""
    for tool in ("orca", BUS_LAUNCHER):
        check(shutil.which(tool), f"{tool} is not installed")
    with open(shutil.which("orca")) as launcher:
        python = launcher.readline()[2:].strip()
    bus = {"DBUS_SESSION_BUS_ADDRESS": s.start_session_bus()}
    s.spawn([BUS_LAUNCHER, "--launch-immediately"], env=dict(s.env(), **bus))
    s.start_game(env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **bus))
    s.wait_window(LEVEL_CHOICE)

    def apps():
        out = subprocess.run([python, os.path.join(HERE, "accessible_apps.py"),
                              str(s.game.pid)], env=dict(s.env(), **bus), capture_output=True,
                             text=True, timeout=30).stdout.splitlines()
        # Qt's has the level choice among its windows
        return out if any(not line.endswith(" 0") for line in out) else None
    found = s.wait_for("the game on the accessibility bus", apps)
    s.game.send_signal(signal.SIGTERM)
    s.wait_exit()
    return found


def installed(package):
    try:
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                                capture_output=True, text=True, timeout=30).stdout
    except FileNotFoundError:
        return False
    return status == "install ok installed"


def desktop(name):
    def scenario(s):
        integration = os.environ.get("CHISLOVIK_E2E_INTEGRATION")
        check(not integration or installed(integration),
              f"{integration} is not installed: {name} would be tested without its integration")
        plain = Walk(s, {})
        plain.play()
        walk = Walk(s, DESKTOPS[name])
        walk.play()
        unlike = []
        for step, (title, looks) in plain.seen.items():
            other = walk.seen[step][1]
            for index, (one, two) in enumerate(zip(looks, other)):
                found = differences(one, two)
                if found is None or not is_caret(found):
                    label = f"{step}-{index}".replace(" ", "_").replace(":", "")
                    unlike.append(f"{step} ({title!r}, window {index}): "
                                  f"{'size' if found is None else f'{len(found)} pixels'} differ; "
                                  f"{save(s, one, label + '-plain')} {save(s, two, label)}")
            if len(looks) != len(other):
                unlike.append(f"{step}: {len(looks)} windows without the desktop, {len(other)}")
        check(not unlike, f"{name}: not as without the desktop:\n" + "\n".join(unlike))
        print(f"ok: {len(plain.seen)} looks the same")
        apps = accessible_apps(s, DESKTOPS[name])
        check(len(apps) == 1, f"{name}: {len(apps)} applications on the accessibility bus: {apps}")
        print(f"ok: one application on the accessibility bus, {apps[0]}")
    return scenario


# What a desktop publishes for every program: the double-click time and the caret's blink in
# the X settings, the screen's scale and the cursor in the X resources.
X_SETTINGS = "Net/DoubleClickTime 777\nNet/CursorBlink {blink}\nNet/CursorBlinkTime 555\n"
X_RESOURCES = "Xft.dpi: 144\nXcursor.theme: Adwaita\nXcursor.size: 32\n"


def settings(s):
    """Under every desktop's integration the game still takes what the desktop sets for every
    program. BINARY is the settings probe, which starts as the game does."""
    check(shutil.which("xsettingsd"), "xsettingsd is not installed")
    subprocess.run(["xrdb", "-nocpp", "-merge"], input=X_RESOURCES, text=True, env=s.env(),
                   check=True, timeout=30)
    for blink, flash in ((1, 555), (0, 0)):
        conf = os.path.join(s.root, f"xsettings-{blink}")
        with open(conf, "w") as f:
            f.write(X_SETTINGS.format(blink=blink))
        daemon = s.spawn(["xsettingsd", "-c", conf])
        want = {"double-click": "777", "cursor-flash": str(flash), "ratio": "1.5"}
        for name, variables in DESKTOPS.items():
            def took():
                out = subprocess.run([s.binary], env=dict(s.env(), **variables),
                                     capture_output=True, text=True, timeout=30).stdout
                got = dict(line.split(" ", 1) for line in out.splitlines())
                return got if all(got.get(k) == v for k, v in want.items()) else None
            got = s.wait_for(f"{name}: the probe to see {want}", took)
            print(f"ok: {name}, blinking {blink}: {got}")
        daemon.kill()
        daemon.wait()
    following(s)


class Printed:
    """What a running program prints, a line at a time, each waited for."""

    def __init__(self, process):
        self.process = process
        self.unread = b""
        self.lines = []

    def wait(self, line):
        deadline = time.monotonic() + PATIENCE
        while True:
            while b"\n" in self.unread:
                got, self.unread = self.unread.split(b"\n", 1)
                self.lines.append(got.decode())
                if self.lines[-1] == line:
                    return
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise Failure(f"no {line!r} within {PATIENCE} s; printed: {self.lines}")
            if select.select([self.process.stdout], [], [], left)[0]:
                self.unread += os.read(self.process.stdout.fileno(), 4096)


def following(s):
    """While the game runs, the settings daemon changes a setting, another daemon takes over,
    and a blink timeout comes: each reaches the running game."""
    conf = os.path.join(s.root, "xsettings-live")

    def publish(text):
        with open(conf, "w") as f:
            f.write(text)

    publish(X_SETTINGS.format(blink=1))
    daemon = s.spawn(["xsettingsd", "-c", conf])
    probe = subprocess.Popen([s.binary, "follow"], env=s.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    s.procs.append(probe)
    printed = Printed(probe)
    # whether the daemon was up before the probe or came after it
    printed.wait("double-click 777")
    printed.wait("cursor-flash 555")
    publish("Net/DoubleClickTime 666\nNet/CursorBlink 1\nNet/CursorBlinkTime 444\n")
    daemon.send_signal(signal.SIGHUP)  # xsettingsd reads its file again
    printed.wait("double-click 666")
    printed.wait("cursor-flash 444")
    print("ok: a changed setting reached the running probe")
    daemon.kill()
    daemon.wait()
    publish("Net/CursorBlink 1\nNet/CursorBlinkTime 333\n")
    daemon = s.spawn(["xsettingsd", "-c", conf])
    printed.wait("cursor-flash 333")
    print("ok: so did the settings of a daemon that took over")
    # GTK's way: after the timeout without a key or a click the caret stops blinking
    publish("Net/CursorBlink 1\nNet/CursorBlinkTime 333\nGtk/CursorBlinkTimeout 1\n")
    daemon.send_signal(signal.SIGHUP)
    printed.wait("cursor-flash 0")
    print("ok: the caret rested after the blink timeout")
    probe.kill()
    probe.wait()
    daemon.kill()
    daemon.wait()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "settings":
        run("desktop-settings", settings, sys.argv[2], sys.argv[3])
    if len(sys.argv) != 4 or sys.argv[1] not in DESKTOPS:
        sys.exit(f"usage: {sys.argv[0]} {{settings|{'|'.join(DESKTOPS)}}} BINARY ARTIFACT_DIR")
    run(f"desktop-{sys.argv[1]}", desktop(sys.argv[1]), sys.argv[2], sys.argv[3])
