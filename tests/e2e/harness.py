"""What the end-to-end scenarios share: an X server and a window manager of their own, the game
started from outside in a fresh folder, and waits that poll with a deadline.

CHISLOVIK_E2E_WM picks the window manager (openbox unless told; see WINDOW_MANAGERS),
CHISLOVIK_E2E_DESKTOP the desktop whose session starts the game (see DESKTOPS),
CHISLOVIK_E2E_DPI the game's QT_FONT_DPI (none unless told) and CHISLOVIK_E2E_XFT_DPI the
screen's Xft.dpi, set in the X resources before the game starts, as desktops set their scale.
QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS reach the game as they are. The screen is
1024 x 768 logical pixels at every scale.

Everything runs against the real binary; the only ways in are the ones a player has (keys and
clicks through XTEST, window-manager close requests, signals) and the only ways out are what
the X server and the file system show.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import PATIENCE, SessionError, XSession  # noqa: E402

SKIP = 77

DATA_FILE = "Chidata.vll"
TRAILER = ["DATA fail of 'Числовик'  //// . ,", "   ....", "END."]
DEFAULT_LINES = ["9999"] * 16 + ["2"] + TRAILER

LEVEL_CHOICE = "Числовик!"
SPLASH = "Числовик!"
MAIN = "Числовик..."
RECORD_ENTRY = "Как тебя зовут?"
RECORDS = "Список рекордсменов"
ABOUT = 'Об игре "Числовик"'
HELP = "Помощь по игре"
HINT = "Что сейчас нужно делать?"
ERROR_BOX = 'Игра "Числовик"'

SCREEN_W, SCREEN_H = 1024, 768
PASSED_ON = ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS")

TOOLS = ["Xvfb", "xdotool", "wmctrl", "xwininfo", "xprop", "setxkbmap", "import", "xclip"]


def device_pixel_ratio(xft_dpi, scale_factor, screen_factor):
    """The ratio the game's windows get: the screen's scale once, whichever way it is told."""
    screen = screen_factor or (1.0 if scale_factor else xft_dpi / 96)
    return screen * (scale_factor or 1.0)


# How each window manager takes over a bare X server without a desktop session around it. The
# GTK ones get a session bus of their own (xfwm4 reads its settings from xfconfd over it) and no
# accessibility bus; the compositors stay off, so that a pixel read is what the game painted.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "metacity": ["metacity", "--replace", "--sm-disable", "--no-composite"],
    "icewm": ["icewm"],
}
NEEDS_BUS = {"xfwm4", "metacity"}


# What each desktop's session sets for the programs it starts, which picks its Qt integration
# (the packages of the integrations come with the tests' dependencies); CHISLOVIK_E2E_DESKTOP
# names one for the game.
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome",
         "DESKTOP_SESSION": "gnome"}
DESKTOPS = {
    "none": {},
    "gnome": GNOME,
    "gnome-dark": dict(GNOME, GTK_THEME="Adwaita:dark"),
    "gnome-qt": dict(GNOME, QT_QPA_PLATFORMTHEME="gnome"),  # Qt's GNOME theme, not GTK's
    "ubuntu": {"XDG_CURRENT_DESKTOP": "ubuntu:GNOME", "XDG_SESSION_DESKTOP": "ubuntu",
               "DESKTOP_SESSION": "ubuntu", "GNOME_SHELL_SESSION_MODE": "ubuntu"},
    "xfce": {"XDG_CURRENT_DESKTOP": "XFCE", "XDG_SESSION_DESKTOP": "xfce",
             "DESKTOP_SESSION": "xfce"},
    "cinnamon": {"XDG_CURRENT_DESKTOP": "X-Cinnamon", "XDG_SESSION_DESKTOP": "cinnamon",
                 "DESKTOP_SESSION": "cinnamon"},
    "mate": {"XDG_CURRENT_DESKTOP": "MATE", "XDG_SESSION_DESKTOP": "mate",
             "DESKTOP_SESSION": "mate"},
    "kde": {"XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE",
            "DESKTOP_SESSION": "plasma", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "6"},
    "lxqt": {"XDG_CURRENT_DESKTOP": "LXQt", "XDG_SESSION_DESKTOP": "lxqt",
             "DESKTOP_SESSION": "lxqt"},
    "gtk3": {"QT_QPA_PLATFORMTHEME": "gtk3"},
    "qt6ct": {"QT_QPA_PLATFORMTHEME": "qt6ct"},
    "portal": {"QT_QPA_PLATFORMTHEME": "xdgdesktopportal"},
    "fusion": {"QT_STYLE_OVERRIDE": "Fusion"},
}


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def data_bytes(lines):
    return b"".join(line.encode("cp1251") + b"\r\n" for line in lines)


def check(condition, message):
    if not condition:
        raise Failure(message)


def _ere(text):
    return re.sub(r"([.\[\]{}()*+?^$|\\])", r"\\\1", text)


def _die_with_parent():
    # A test killed by ctest's timeout must not leave its X server behind.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setpgrp()


class _XImage(ctypes.Structure):
    pass


_XImage._fields_ = [
    ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ("obdata", ctypes.c_void_p),
    ("create_image", ctypes.c_void_p),
    ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))),
]


class Xlib:
    """Screen reads and selection clearing over one connection of our own; a fork of `import`
    per poll costs ~35 ms, a read here ~1 ms."""

    def __init__(self, display, width, height):
        self.width, self.height = width, height
        name = ctypes.util.find_library("X11")
        if not name:
            raise Skip("libX11 not found")
        self.x = ctypes.CDLL(name)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                              ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open display {display}")
        self.root = self.x.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        """The RGB pixels of a screen rectangle, clipped to the screen, as a list of rows."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        if x1 <= x0 or y1 <= y0:
            return []
        image = self.x.XGetImage(self.display, self.root, x0, y0, x1 - x0, y1 - y0,
                                 0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
        if not image:
            raise Failure("XGetImage failed")
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise Failure(f"unexpected {img.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            rows = []
            for r in range(img.height):
                line = raw[r * img.bytes_per_line:r * img.bytes_per_line + 4 * img.width]
                rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
            return rows
        finally:
            image.contents.destroy_image(image)

    def clear_clipboard(self):
        """No owner for CLIPBOARD, so that what is read next must have been copied after this."""
        atom = self.x.XInternAtom(self.display, b"CLIPBOARD", 0)
        self.x.XSetSelectionOwner(self.display, atom, 0, 0)
        self.x.XSync(self.display, 0)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


class Window:
    def __init__(self, wid, pid, title):
        self.id, self.pid, self.title = wid, pid, title

    def __repr__(self):
        return f"<{self.id:#x} pid {self.pid} {self.title!r}>"


class Session:
    """One X server with its window manager, one scratch folder, at most one game process at a
    time."""

    def __init__(self, name, binary, artifacts):
        self.name = name
        self.binary = os.path.abspath(binary) if binary else None
        self.artifacts = artifacts
        self.procs = []
        self.game = None
        self.game_log = None
        self.xlib = None
        self.root = tempfile.mkdtemp(prefix=f"chislovik-e2e-{name}-")
        os.chmod(self.root, 0o755)
        self.dir = os.path.join(self.root, "play")
        os.mkdir(self.dir)
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.display = None
        self.x = None
        self.wm = os.environ.get("CHISLOVIK_E2E_WM", "openbox")
        self.dpi = int(os.environ.get("CHISLOVIK_E2E_DPI", "0"))
        self.xft_dpi = int(os.environ.get("CHISLOVIK_E2E_XFT_DPI", "96"))
        self.passed_on = {name: os.environ[name] for name in PASSED_ON if os.environ.get(name)}
        self.desktop = DESKTOPS[os.environ.get("CHISLOVIK_E2E_DESKTOP", "none")]
        # device pixels per logical pixel, and the screen in device pixels
        self.ratio = device_pixel_ratio(
            self.xft_dpi, float(self.passed_on.get("QT_SCALE_FACTOR", 0)),
            float(self.passed_on.get("QT_SCREEN_SCALE_FACTORS", 0)))
        self.screen_w, self.screen_h = round(SCREEN_W * self.ratio), round(SCREEN_H * self.ratio)
        # the game's own factor for the positions, sizes and fonts of its controls: a font dpi
        # that is not the screen's
        self.scale = round(13 * self.dpi / (96 * self.ratio)) / 13 if self.dpi else 1

    # --- the X server ---------------------------------------------------------------------

    def start_x(self):
        check(self.wm in WINDOW_MANAGERS, f"unknown window manager {self.wm!r}")
        wm = WINDOW_MANAGERS[self.wm]
        for tool in (TOOLS + wm[:1] + (["dbus-daemon"] if self.wm in NEEDS_BUS else [])
                     + (["xrdb"] if self.xft_dpi != 96 else [])):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed")
        self.xlog = open(os.path.join(self.root, "x.log"), "w")
        self.x = XSession(f"{self.screen_w}x{self.screen_h}", log=self.xlog)
        try:
            self.display = self.x.start().display
            self.x.window_manager(wm, env=self._wm_env())
            self.tool(["setxkbmap", "-layout", "us,ru"])
            if self.xft_dpi != 96:
                self.x.resources(f"Xft.dpi: {self.xft_dpi}\n")
        except SessionError as error:
            raise Failure(str(error))
        self.xlib = Xlib(self.display, self.screen_w, self.screen_h)
        self.tool(["xdotool", "mousemove", "0", "0"])

    def _wm_env(self):
        env = self.env()
        if self.wm in NEEDS_BUS:
            env.update(DBUS_SESSION_BUS_ADDRESS=self.start_session_bus(), NO_AT_BRIDGE="1")
        return env

    def start_session_bus(self):
        """A session bus of this session's own; its address."""
        try:
            return self.x.session_bus()
        except SessionError as error:
            raise Failure(str(error))

    def env(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
               "LC_ALL": "C.UTF-8", "HOME": self.root, "XDG_RUNTIME_DIR": self.runtime,
               # A bus that is not there: otherwise a program that asks for the session bus
               # has dbus-launch start one, which outlives the session when the game is killed.
               "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.root}/no-session-bus"}
        if self.dpi:
            env["QT_FONT_DPI"] = str(self.dpi)
        env.update(self.passed_on)
        return env

    def spawn(self, argv, env=None, **kw):
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.xlog,
                                stderr=subprocess.STDOUT,
                                env=env or (self.env() if self.display else dict(os.environ)),
                                preexec_fn=_die_with_parent, **kw)
        self.procs.append(proc)
        return proc

    def tool(self, argv, check=True, text=True):
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=text,
                                timeout=30)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {result.stderr}")
        return result.stdout

    # --- the game ---------------------------------------------------------------------------

    def start_game(self, argv=None, env=None, cwd=None):
        check(self.game is None or self.game.poll() is not None, "a game is still running")
        if self.game_log is None:
            self.game_log = open(os.path.join(self.root, "game.log"), "a")
        game_env = self.env()
        game_env.update(self.desktop)
        game_env.update(env or {})
        self.game = subprocess.Popen(argv or [self.binary], cwd=cwd or self.dir, env=game_env,
                                     stdin=subprocess.DEVNULL, stdout=self.game_log,
                                     stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        self.procs.append(self.game)
        return self.game

    def wait_exit(self, timeout=PATIENCE):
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

    def seed(self, lines):
        with open(os.path.join(self.dir, DATA_FILE), "wb") as f:
            f.write(data_bytes(lines))

    # --- windows ------------------------------------------------------------------------------

    def windows(self):
        """The game's windows that the window manager manages (i.e. mapped ones), in stacking order."""
        out = self.tool(["wmctrl", "-lp"], check=False)
        found = []
        for line in out.splitlines():
            m = re.match(r"(0x[0-9a-f]+)\s+(-?\d+)\s+(\d+)\s+\S+ ?(.*)$", line)
            if m and self.game and int(m.group(3)) == self.game.pid:
                found.append(Window(int(m.group(1), 16), int(m.group(3)), m.group(4)))
        return found

    def window(self, title):
        matches = [w for w in self.windows() if w.title == title]
        return matches[0] if len(matches) == 1 else None

    def exists(self, title):
        """Whether the game has an X window of that title, mapped or not yet."""
        out = self.tool(["xdotool", "search", "--all", "--pid", str(self.game.pid), "--name",
                         f"^{_ere(title)}$"], check=False)
        return bool(out.split())

    def visible_count(self):
        """How many viewable X windows the game has, pop-up menus included."""
        out = self.tool(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                         str(self.game.pid), "--name", ""], check=False)
        return len(out.split())

    def active(self):
        out = self.tool(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out.isdigit() else None

    def wait_window(self, title, timeout=PATIENCE, other_than=None):
        """Wait until a window of that title is mapped and active; returns it."""
        def ready():
            w = self.window(title)
            if w and w.id != other_than and self.active() == w.id:
                return w
            return None
        return self.wait_for(f"the active window {title!r}", ready, timeout)

    def wait_gone(self, title, timeout=PATIENCE):
        self.wait_for(f"{title!r} to go away", lambda: self.window(title) is None, timeout)

    def geometry(self, wid):
        out = self.tool(["xwininfo", "-id", str(wid)])
        values = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            values[key] = int(re.search(re.escape(key) + r":\s+(-?\d+)", out).group(1))
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def frame_extents(self, wid):
        out = self.tool(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"])
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        check(m, f"no frame extents: {out}")
        return tuple(int(v) for v in m.groups())

    # --- input --------------------------------------------------------------------------------

    def key(self, *keys):
        self.tool(["xdotool", "key", "--delay", "20", *keys])

    def type(self, text, delay=30):
        self.tool(["xdotool", "type", "--delay", str(delay), "--", text])

    def click(self, wid, x, y, button=1):
        """Click at a point of a window's client area."""
        left, top, _, _ = self.geometry(wid)
        self.tool(["xdotool", "mousemove", str(left + x), str(top + y), "click", str(button)])
        self.tool(["xdotool", "mousemove", "0", "0"])

    def close(self, wid):
        """What the close box does: the window manager's close request."""
        self.tool(["wmctrl", "-i", "-c", hex(wid)])

    # --- looking ------------------------------------------------------------------------------

    def grab(self, wid, x, y, w, h):
        left, top, _, _ = self.geometry(wid)
        return self.xlib.grab(left + x, top + y, w, h)

    def screenshot(self, label):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f"{self.name}-{label}.png")
        if self.display:
            subprocess.run(["import", "-window", "root", path], env=self.env(),
                           capture_output=True, timeout=30)
        return path

    def wait_for(self, what, predicate, timeout=PATIENCE):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"timed out after {timeout} s waiting for {what}; "
                              f"windows: {self.windows() if self.game else []}")
            time.sleep(0.02)

    # --- cleanup ------------------------------------------------------------------------------

    def finish(self, keep):
        if self.xlib:
            self.xlib.close()
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    proc.kill()
                proc.wait()
        if self.x:
            self.x.stop()
        if self.game_log:
            self.game_log.close()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)


def run(name, scenario, binary, artifacts):
    """Runs one scenario in a session of its own and exits with its outcome (77: skipped)."""
    session = Session(name, binary, artifacts)
    status, keep = 1, True
    try:
        session.start_x()
        scenario(session)
        status, keep = 0, False
    except Skip as skip:
        print(f"skipped: {skip}")
        status, keep = SKIP, False
    except Exception as error:  # every failure gets its screenshot, whatever raised it
        shot = session.screenshot("failure")
        where = "".join(traceback.format_tb(error.__traceback__)[1:])
        print(f"FAIL {name}: {error}\n{where}screenshot: {shot}\n"
              f"scratch folder kept: {session.root}")
        if session.game is not None:
            print(f"game process: {session.game.args}, exit status {session.game.poll()}")
        log = os.path.join(session.root, "game.log")
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                print("game output:\n" + f.read())
        if not isinstance(error, Failure):
            raise
    finally:
        session.finish(keep=keep)
    sys.exit(status)


def main(scenarios):
    """`scenarios.py NAME BINARY ARTIFACT_DIR` runs the scenario NAME against BINARY."""
    if len(sys.argv) != 4 or sys.argv[1] not in scenarios:
        sys.exit(f"usage: {sys.argv[0]} {{{'|'.join(scenarios)}}} BINARY ARTIFACT_DIR")
    name, binary, artifacts = sys.argv[1:]
    run(name, scenarios[name], binary, artifacts)
