#!/usr/bin/env python3
"""The game on a Wayland compositor itself, headless, at a fractional scale, played as there:
on sway keys through the virtual keyboard, clicks through the seat's cursor, windows and focus
from the compositor's tree, pixels from its screen; on mutter keys and clicks through its
remote desktop interface, on KWin through its fake input protocol, windows and focus from the
accessibility bus.

Run one scenario: wayland.py NAME path/to/rrrrr ARTIFACT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (ABOUT, DATA_FILE, DEFAULT_LINES, HELP, HINT, LEVEL_CHOICE, MAIN,  # noqa: E402
                     RECORD_ENTRY, RECORDS, SKIP, SPLASH, Failure, Skip, _die_with_parent, check,
                     data_bytes)
from scenarios import NAME, is_green, record_lines  # noqa: E402
from waylandsession import (TOOLS as SWAY_TOOLS, KWinSession, MutterSession,  # noqa: E402
                            SwaySession)
from xsession import BUS_LAUNCHER, SessionError, XSession  # noqa: E402

SCALE = 1.5
SCREEN_LOGICAL = (1280, 720)  # 1920 x 1080 at 1.5
MAIN_CLIENT_HEIGHT = 19 + 349
MENU_BAR = 19
# the level list's captions, rb1 … rb8, in the level choice window's client area
LEVEL_TEXT = (28, 40, 120, 185)


class Desktop:
    """One compositor's session, one scratch folder, at most one game process at a time."""

    def __init__(self, name, binary, artifacts):
        self.name, self.artifacts = name, artifacts
        self.binary = os.path.abspath(binary)
        self.root = tempfile.mkdtemp(prefix=f"chislovik-wayland-{name}-")
        os.chmod(self.root, 0o755)
        self.dir = os.path.join(self.root, "play")
        os.mkdir(self.dir)
        self.log = open(os.path.join(self.root, "session.log"), "w")
        self.game = None

    def start(self):
        # The test step installs every one of them where these tests are built: a missing one
        # fails, so that no compositor goes untested unseen.
        for tool in self.TOOLS:
            if not shutil.which(tool):
                raise Failure(f"{tool} is not installed (scripts/install-deps.sh test brings it)")
        try:
            self.session.start()
        except SessionError as error:
            raise Failure(str(error))

    def env(self):
        return self.session.env({
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
            "HOME": self.root,
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.root}/no-session-bus"})

    def key(self, *keys):
        self.session.key(*keys)

    def type(self, text, delay=20):
        self.session.type(text, delay)

    def start_game(self, env=None):
        """The game as the session starts it: its own choice of platform unless `env` sets
        one."""
        check(self.game is None or self.game.poll() is not None, "a game is still running")
        game_env = self.env()
        game_env.update(env or {})
        self.game = subprocess.Popen([self.binary], cwd=self.dir, env=game_env,
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        return self.game

    def wait_exit(self, timeout=15):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not end within {timeout} s")

    def data(self):
        path = os.path.join(self.dir, DATA_FILE)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    # --- windows ---------------------------------------------------------------------------

    def windows(self):
        return self.session.windows(self.game.pid) if self.game else []

    def window(self, title):
        matches = [w for w in self.windows() if w["name"] == title]
        return matches[0] if len(matches) == 1 else None

    def focused(self):
        return next((w for w in self.windows() if w["focused"]), None)

    def wait_window(self, title, timeout=15):
        """Wait until a window of that title is on the screen and has the focus; returns it."""
        def ready():
            w = self.focused()
            return w if w and w["name"] == title else None
        return self.wait_for(f"the focused window {title!r}", ready, timeout)

    def wait_gone(self, title, timeout=15):
        self.wait_for(f"{title!r} to go away", lambda: self.window(title) is None, timeout)

    def wait_for_or_none(self, predicate, timeout=1):
        try:
            return self.wait_for("", predicate, timeout)
        except Failure:
            return None

    def wait_for(self, what, predicate, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"timed out after {timeout} s waiting for {what}; "
                              f"windows: {[(w['name'], w['focused']) for w in self.windows()]}")
            time.sleep(0.02)

    def finish(self, keep):
        if self.game and self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        self.session.stop()
        self.log.close()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)


class Sway(Desktop):
    """sway, with XWayland, so that DISPLAY is set as in a player's session."""

    TOOLS = SWAY_TOOLS + ["Xwayland"]
    NAME = NAME  # the virtual keyboard brings every letter it types

    def __init__(self, *args):
        super().__init__(*args)
        self.session = SwaySession(self.root, scale=SCALE, xwayland=True, log=self.log)
        # a session bus on request, as an X session gives one; no X server of its own
        self.buses = XSession(log=self.log)

    def env(self):
        return dict(super().env(), DISPLAY=self.session.display)

    def spawn(self, argv, env=None):
        """A program of the session beside the game: Orca and its buses."""
        return self.session.spawn(argv, env=env or self.env())

    def start_session_bus(self):
        try:
            return self.buses.session_bus()
        except SessionError as error:
            raise Failure(str(error))

    def native(self, window):
        return window["shell"] == "xdg_shell"

    def close(self, window):
        """What the close box does: the compositor's close request."""
        self.session.msg(f"[con_id={window['id']}]", "kill")

    def placed(self, window):
        """The window where sway has it now: as read when it took the focus, a tiled window
        may not have its title bar yet, and its rectangle is then a title bar too high."""
        return next((w for w in self.windows() if w["id"] == window["id"]), window)

    def client(self, window):
        """The client area's left and top on the output, in logical pixels."""
        window = self.placed(window)
        return (window["rect"]["x"] + window["window_rect"]["x"],
                window["rect"]["y"] + window["window_rect"]["y"])

    def click(self, window, x, y, button="button1"):
        left, top = self.client(window)
        self.session.click(left + x, top + y, button)

    def grab(self, window, x, y, w, h):
        left, top = self.client(window)
        return self.session.grab(left + x, top + y, w, h)

    def ok_enabled(self):
        """Whether the main window's OK is enabled, None before it is drawn: the OK kind's
        tick is green only while the button is enabled."""
        window = self.window(MAIN)
        pixels = window and self.grab(window, 130, MENU_BAR + 64, 75, 25)
        return any(is_green(p) for row in pixels for p in row) if pixels else None

    def screenshot(self, label):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f"{self.name}-{label}.png")
        self.session.screenshot(path)
        return path

    def finish(self, keep):
        self.buses.stop()
        super().finish(keep)


class Mutter(Desktop):
    """GNOME's compositor alone, without XWayland."""

    TOOLS = ["mutter", "gdctl", "gsettings", "dbus-daemon", BUS_LAUNCHER]
    NAME = "Vasya"  # the remote desktop types the letters of the keyboard's layout alone

    def __init__(self, *args):
        super().__init__(*args)
        self.session = MutterSession(self.root, scale=SCALE, log=self.log)

    def native(self, window):
        with open(f"/proc/{self.game.pid}/maps") as maps:
            return "libqwayland" in maps.read()

    def close(self, window):
        """The close box's request, by GNOME's key for it, to the focused window."""
        check(window["focused"], f"{window['name']!r} must have the focus to be closed")
        self.key("alt+F4")

    def ok_enabled(self):
        window = self.window(MAIN)
        ok = window and find_accessible(window["object"], lambda a: a.get_name() == "OK")
        return ok.get_state_set().contains(self.session.Atspi.StateType.SENSITIVE) if ok else None

    def screenshot(self, label):
        return "none: mutter shows its screen through PipeWire alone"

    def focused_control(self):
        """The name of the control that has the focus in the focused window."""
        window = self.focused()
        focused = window and find_accessible(
            window["object"], lambda a: a.get_state_set().contains(
                self.session.Atspi.StateType.FOCUSED))
        return focused.get_name() if focused else None


class KWin(Mutter):
    """KDE's compositor alone, without XWayland, read and closed as mutter is."""

    TOOLS = ["kwin_wayland", "dbus-daemon", BUS_LAUNCHER]
    NAME = "Vasya"  # the fake input has the keys of an US keyboard alone

    def __init__(self, *args):
        Desktop.__init__(self, *args)
        self.session = KWinSession(self.root, scale=SCALE, log=self.log)

    def screenshot(self, label):
        return "none: KWin offers no screenshot on its virtual output"


def find_accessible(node, wanted, depth=0):
    """The first accessible under a node that is wanted."""
    for i in range(node.get_child_count() if depth < 8 else 0):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if wanted(child):
            return child
        found = find_accessible(child, wanted, depth + 1)
        if found:
            return found
    return None


class MainWindow:
    """The main window's controls, in its client area below the menu bar."""

    def __init__(self, desktop):
        self.d = desktop

    def ok_enabled(self):
        return self.d.ok_enabled()

    def guess(self, number):
        """One move; True when it opened the record entry window."""
        self.d.type(str(number))
        self.d.wait_for(f"OK to be enabled after typing {number}", self.ok_enabled)
        self.d.key("Return")
        # the move empties the input field, and that repaint follows any window the move opened
        self.d.wait_for(f"the move {number} to be taken", lambda: not self.ok_enabled())
        return self.d.window(RECORD_ENTRY) is not None

    def play_level_one(self):
        """Guesses 0, 1, 2 … until the record entry window opens; the moves."""
        for number in range(100):
            if self.guess(number):
                return number + 1
        raise Failure("no record in 100 guesses at level 1 (the secret must be 0 … 99)")

    def takes_input(self):
        self.d.type("5")
        self.d.wait_for("OK to be enabled by typing into the input field", self.ok_enabled)
        self.d.key("BackSpace")
        self.d.wait_for("OK to be disabled again", lambda: not self.ok_enabled())


def to_main(d, env=None):
    d.start_game(env)
    d.wait_window(LEVEL_CHOICE)
    d.key("Up", "Return")
    d.wait_window(SPLASH)
    d.key("space")
    d.wait_window(MAIN)
    main_window = MainWindow(d)
    d.wait_for("the main window to be drawn", lambda: d.ok_enabled() is not None)
    return main_window


def menu(d, *keys):
    """A command of the main window's menu bar by the keyboard: Alt alone enters the bar."""
    d.key("Alt_L")
    d.key(*keys)


def called(d, title, leave):
    """A window called from the main window: it has the focus above its caller, and once left
    the main window has it back and takes keys."""
    d.wait_window(title)
    check(d.window(MAIN) is not None, f"the main window must stay behind {title!r}")
    leave(d.window(title))
    d.wait_gone(title)
    d.wait_window(MAIN)
    MainWindow(d).takes_input()


# --- scenarios ---------------------------------------------------------------------------------

def walk(d):
    """All eight windows by the keyboard, one round and one record, and the data file's bytes."""
    main_window = to_main(d)
    check(d.data() == data_bytes(DEFAULT_LINES),
          f"the first activation must create the default data file, got {d.data()!r}")
    check(all(d.native(w) for w in d.windows()),
          f"with DISPLAY set too, the game must run on the compositor itself: {d.windows()}")
    menu(d, "Down", "Down", "Down", "Return")
    # its text box takes Enter: the OK button is the next tab stop
    called(d, RECORDS, lambda w: d.key("Tab", "Return"))
    menu(d, "Right", "Down", "Return")
    called(d, ABOUT, lambda w: d.key("Return"))
    menu(d, "Right", "Down", "Down", "Return")
    called(d, HELP, lambda w: d.key("Tab", "Return"))
    # the first entry, wherever the pointer left the highlight
    d.key("Menu", "Home", "Return")
    called(d, HINT, lambda w: d.close(w))

    moves = main_window.play_level_one()
    d.wait_window(RECORD_ENTRY)
    d.type(d.NAME)
    d.key("Return")
    d.wait_gone(RECORD_ENTRY)
    d.wait_window(MAIN)
    main_window.takes_input()
    stored = record_lines(d.NAME, moves)
    check(d.data() == data_bytes(stored),
          f"data file after a record in {moves} moves: {d.data()!r}")
    check(sorted(os.listdir(d.dir)) == [DATA_FILE], f"files: {os.listdir(d.dir)}")

    # back to the level choice, and out through its exit button
    menu(d, "Down", "Down", "Return")
    d.wait_window(LEVEL_CHOICE)
    check(d.window(MAIN) is None, "the main window must be hidden behind the level choice")
    d.key("Tab", "Return")  # from rb2 over the others the tab order ends at the exit
    check(d.wait_exit() == 0, "the exit button must end the game with exit code 0")
    check(d.data() == data_bytes(stored), f"data file at the end: {d.data()!r}")


def disabled_caller(d):
    """A click on the caller of a called window: the called window keeps the focus, and the
    keys that follow reach it."""
    to_main(d)
    menu(d, "Down", "Down", "Down", "Return")
    records = d.wait_window(RECORDS)
    main = d.window(MAIN)
    # a point of the main window that the records window does not cover
    left, top = d.client(main)
    records = d.placed(records)
    below = records["rect"]["y"] + records["rect"]["height"] + 10
    check(below < top + main["window_rect"]["height"], "the records window covers its caller")
    # sway moves the focus to the clicked window before its command returns; the game's
    # activation request brings it back
    d.session.click(left + 20, below)
    back_from_records(d)


def back_from_records(d):
    d.wait_window(RECORDS)
    d.key("Tab", "Return")
    d.wait_gone(RECORDS)
    d.wait_window(MAIN)
    MainWindow(d).takes_input()
    d.close(d.window(MAIN))
    check(d.wait_exit() == 0, "closing the main window must end with exit code 0")


def mutter_disabled_caller(d):
    """The click on the caller on mutter."""
    click_caller(d)
    back_from_records(d)


def click_caller(d):
    """A click on the main window behind the records window where no window's place can be
    read: mutter and KWin centre the main window on the screen and the records window on it,
    which leaves the bottom of the move history uncovered. That the point is the history's is
    seen first, without the records window."""
    to_main(d)
    main = MainWindow(d)
    x, y = SCREEN_LOGICAL[0] // 2, (SCREEN_LOGICAL[1] + MAIN_CLIENT_HEIGHT) // 2 - 40
    # until the window is where mutter puts it, a click may miss it: clicked till it takes it

    def history_focused():
        d.session.click(x, y)
        return d.wait_for_or_none(lambda: d.focused_control() == "История ходов")
    d.wait_for("the move history to take the focus on a click", history_focused)
    d.key("Tab")
    main.takes_input()
    menu(d, "Down", "Down", "Down", "Return")
    d.wait_window(RECORDS)
    d.session.click(x, y)


def kwin_disabled_caller(d):
    """The same on KWin, which keeps a click on the caller from it itself: the caller is then
    also made the active window, as its task bar entry and Alt+Tab do, and the called window is
    to be made the active one again."""
    click_caller(d)
    d.session.activate(MAIN)
    d.wait_for("KWin to have the records window active again",
               lambda: d.session.active() == RECORDS)
    back_from_records(d)


def half_tones(rows):
    """The share of half-tone pixels in a piece of text: those that are neither near its
    background (the commonest colour) nor near its letters (the colour farthest from it).
    Crisp letters have them at their edges alone (about 5 %), a stretched picture of them
    about twice as many."""
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1

    def distance(a, b):
        return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5
    background = max(counts, key=counts.get)
    letters = max(counts, key=lambda pixel: distance(pixel, background))
    near = 0.3 * distance(background, letters)
    between = sum(n for pixel, n in counts.items()
                  if distance(pixel, background) > near and distance(pixel, letters) > near)
    return between / sum(counts.values())


def sharp(d):
    """The level list at 1.5 through XWayland, stretched, then natively in the same session,
    drawn at the output's scale. Natively the first frame may come before the compositor has
    told the scale, drawn at 1 and stretched too: the window is to be sharp soon after."""
    shares = {}

    def measure(how, env, sharp_enough):
        d.start_game(env)
        level = d.wait_window(LEVEL_CHOICE)
        check(d.native(level) == (how == "native"),
              f"{how}: the window's shell is {level['shell']}")
        shown = [None]

        def settled():  # drawn, and as it was at the look before
            before, shown[0] = shown[0], d.grab(level, *LEVEL_TEXT)
            shares[how] = half_tones(shown[0])
            return shown[0] == before and shares[how] > 0 and sharp_enough(shares[how])
        try:
            d.wait_for(f"{how}: the level list to be drawn", settled)
        finally:
            d.screenshot(how)
        d.close(level)
        check(d.wait_exit() == 0, f"{how}: closing the level choice must end with exit code 0")

    measure("xwayland", {"QT_QPA_PLATFORM": "xcb"}, lambda _: True)
    try:
        measure("native", {},
                lambda share: share < 0.75 * shares["xwayland"])
    finally:
        print(f"half-tone pixels in the level list: natively {shares.get('native', 0):.1%}, "
              f"through XWayland {shares['xwayland']:.1%}")


def screen_reader(d):
    """Orca on the compositor itself reads the game out as on X11: the accessibility bus works
    the same. The first window alone: away from GNOME's compositor at-spi has no keyboard for
    Orca 48 on Wayland, and here Orca crashes taking its keys for the next window."""
    from screen_reader import Orca, press
    orca = Orca(d)
    try:
        at = orca.mark()
        d.start_game(env=orca.bus)
        # Orca 51 names no role for it
        _, at = orca.wait_one_of(["Числовик! {DIALOG} Выберите уровень сложности:",
                                  "Числовик! Выберите уровень сложности:"], at)
        orca.wait_hear("(2) От 1 до 1000", at)
        d.wait_window(LEVEL_CHOICE)
        press(d, orca, "Up", hear=["(1) От 1 до 100"])
        press(d, orca, "Down", hear=["(2) От 1 до 1000"])
        d.close(d.window(LEVEL_CHOICE))
        check(d.wait_exit(60) == 0, "closing the level choice must end with exit code 0")
    finally:
        print(f"what Orca said: {orca.keep(d.artifacts)}")


# Each scenario with the desktop it runs on: mutter shows no pixels without a screen cast
# through PipeWire.
SCENARIOS = {"sway_walk": (walk, Sway), "sway_disabled_caller": (disabled_caller, Sway),
             "sway_sharp": (sharp, Sway), "sway_screen_reader": (screen_reader, Sway),
             "mutter_walk": (walk, Mutter),
             "mutter_disabled_caller": (mutter_disabled_caller, Mutter),
             "kwin_walk": (walk, KWin), "kwin_disabled_caller": (kwin_disabled_caller, KWin)}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} {{{'|'.join(SCENARIOS)}}} BINARY ARTIFACT_DIR")
    name, binary, artifacts = sys.argv[1:]
    scenario, desktop = SCENARIOS[name]
    d = desktop(name, binary, artifacts)
    status, keep = 1, True
    try:
        d.start()
        scenario(d)
        status, keep = 0, False
    except Skip as skip:
        print(f"skipped: {skip}")
        status, keep = SKIP, False
    except Exception as error:  # every failure gets its screenshot, whatever raised it
        shot = d.screenshot("failure")
        where = "".join(traceback.format_tb(error.__traceback__)[1:])
        print(f"FAIL {name}: {error}\n{where}screenshot: {shot}\nscratch folder kept: {d.root}")
        d.log.flush()
        with open(os.path.join(d.root, "session.log"), errors="replace") as f:
            print("session output:\n" + f.read()[-6000:])
        if not isinstance(error, (Failure, SessionError)):
            raise
    finally:
        d.finish(keep=keep)
    sys.exit(status)


if __name__ == "__main__":
    main()
