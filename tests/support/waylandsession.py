"""One Wayland session for the tests: sway, headless, in a runtime folder of the caller's own
(so that parallel runs never meet), with XWayland on request, and the ways in and out that a
player and a screen have there: keys through the virtual keyboard (wtype), clicks through the
seat's cursor, windows and focus from sway's tree, pixels through grim. Every process dies with
the one that started it."""
import ctypes
import ctypes.util
import json
import os
import re
import struct
import subprocess
import time

from xsession import SessionError, XSession, die_with_parent, end_all

TOOLS = ["sway", "swaymsg", "grim", "wtype"]
MODIFIERS = {"shift", "ctrl", "alt", "logo"}


class SwaySession:
    """sway with one output of `size` device pixels at `scale`, for as long as the object is
    used (start() and stop())."""

    def __init__(self, folder, scale=1.5, size="1920x1080", xwayland=False, log=None):
        self.folder, self.scale, self.size, self.xwayland = folder, scale, size, xwayland
        self.log = log
        self.runtime = os.path.join(folder, "wayland-runtime")
        self.processes = []
        self.variables = {}
        self.display = None

    def env(self, base=None):
        return dict(os.environ if base is None else base, **self.variables)

    def spawn(self, argv, env=None):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                   stdout=self.log or subprocess.DEVNULL,
                                   stderr=subprocess.STDOUT if self.log else subprocess.DEVNULL,
                                   env=env or self.env(), preexec_fn=die_with_parent)
        self.processes.append(process)
        return process

    def _wait(self, what, predicate, timeout=15):
        deadline = time.monotonic() + timeout
        while not (value := predicate()):
            if time.monotonic() > deadline:
                raise SessionError(f"{what} did not start")
            time.sleep(0.02)
        return value

    def start(self):
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(self.folder, "sway.conf")
        with open(config, "w") as f:
            # A click on a window that cannot take it asks for the activation of the one that
            # can; sway's default for that is the urgent hint alone.
            f.write(f"output HEADLESS-1 resolution {self.size} scale {self.scale}\n"
                    f"xwayland {'enable' if self.xwayland else 'disable'}\n"
                    "focus_on_window_activation focus\n"
                    # as players who come from other desktops bind it
                    "bindsym Mod1+F4 kill\n"
                    "default_border normal\n")
        sway = self.spawn(["sway", "-c", config], env=dict(
            os.environ, XDG_RUNTIME_DIR=self.runtime, WLR_BACKENDS="headless",
            WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"))

        def sockets():
            if sway.poll() is not None:
                raise SessionError(f"sway ended with exit code {sway.returncode}")
            names = os.listdir(self.runtime)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (wayland[0], ipc[0]) if wayland and ipc else None
        wayland, ipc = self._wait("sway", sockets)
        self.variables.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=wayland,
                              SWAYSOCK=os.path.join(self.runtime, ipc))
        self._wait("sway's outputs", lambda: self.msg("-t", "get_outputs", check=False))
        # The virtual keyboard exists only while a client holds it: without one that stays,
        # every wtype's keys arrive before the compositor has given the game the keyboard.
        self.spawn(["wtype", "-s", "3600000"])
        if self.xwayland:
            self.display = self._x_display()
        return self

    def _x_display(self):
        """XWayland's display, as sway gives it to the programs it starts."""
        path = os.path.join(self.folder, "x-display")
        self.msg("exec", f"echo $DISPLAY > {path}.new && mv {path}.new {path}")

        def written():
            if os.path.exists(path):
                with open(path) as f:
                    return f.read().strip()
            return None
        return self._wait("XWayland", written)

    def stop(self):
        end_all(self.processes)

    def msg(self, *args, check=True):
        result = subprocess.run(["swaymsg", *args], env=self.env(), capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0:
            raise SessionError(f"swaymsg {' '.join(args)} failed: {result.stdout}{result.stderr}")
        return result.stdout if result.returncode == 0 else ""

    def windows(self, pid=None):
        """Every window on the output, as sway's tree has it (name, focused, urgent, shell, rect,
        window_rect, pid), of one process if told; tiled first, then floating, each in stacking
        order."""
        found = []

        def walk(node):
            if node.get("pid") and (pid is None or node["pid"] == pid):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.msg("-t", "get_tree")))
        return found

    # --- input -----------------------------------------------------------------------------

    def key(self, *keys):
        """Keys by their XKB names; "ctrl+a" holds the modifier around the key, "alt" alone
        presses and releases it."""
        argv = ["wtype"]
        for key in keys:
            *modifiers, name = key.split("+")
            for modifier in modifiers:
                argv += ["-M", modifier]
            argv += ["-M", name, "-m", name] if name in MODIFIERS else ["-k", name]
            for modifier in reversed(modifiers):
                argv += ["-m", modifier]
            argv += ["-s", "20"]
        self._run(argv)

    def type(self, text, delay=20):
        self._run(["wtype", "-d", str(delay), "--", text])

    def click(self, x, y, button="button1"):
        """A click at a point of the output's logical pixels."""
        self.msg("seat", "-", "cursor", "set", str(x), str(y))
        self.msg("seat", "-", "cursor", "press", button)
        self.msg("seat", "-", "cursor", "release", button)

    def _run(self, argv):
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise SessionError(f"{' '.join(argv)} failed: {result.stderr}")

    # --- looking ---------------------------------------------------------------------------

    def grab(self, x, y, w, h):
        """The RGB pixels of a rectangle given in the output's logical pixels, as the output's
        buffer has them (device pixels), as a list of rows. The whole output is taken: grim
        resamples a region whose edges fall between device pixels."""
        ppm = subprocess.run(["grim", "-t", "ppm", "-"], env=self.env(), capture_output=True,
                             timeout=30, check=True).stdout
        # P6, width, height, maxval, one blank, then the samples
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", ppm)
        if not header:
            raise SessionError("grim wrote no picture")
        width, height = int(header.group(1)), int(header.group(2))
        left, top = max(0, round(x * self.scale)), max(0, round(y * self.scale))
        right = min(width, round((x + w) * self.scale))
        bottom = min(height, round((y + h) * self.scale))
        rows = []
        for r in range(top, bottom):
            start = header.end() + (r * width + left) * 3
            line = ppm[start:start + (right - left) * 3]
            rows.append([tuple(line[i:i + 3]) for i in range(0, len(line), 3)])
        return rows

    def screenshot(self, path):
        subprocess.run(["grim", path], env=self.env(), capture_output=True, timeout=30)


class MutterSession:
    """GNOME's compositor alone, headless, on a session bus and accessibility bus of its own, at
    `scale` by GNOME's fractional scaling; keys through its remote desktop interface, windows
    and focus as the accessibility bus tells them (no pixels: those need a screen cast through
    PipeWire)."""

    SOCKET = "wayland-chislovik"

    def __init__(self, folder, scale=1.5, size="1920x1080", log=None):
        self.folder, self.scale, self.size, self.log = folder, scale, size, log
        self.buses = XSession(log=log)
        self.variables = {}
        self.remote = None

    def env(self, base=None):
        return dict(os.environ if base is None else base, **self.variables)

    def start(self):
        self.buses.session_bus()
        self.buses.accessibility_bus(self.folder)
        # GNOME's settings in a file of the session's own, which gsettings and mutter share
        self.variables.update(self.buses.variables, WAYLAND_DISPLAY=self.SOCKET,
                              GSETTINGS_BACKEND="keyfile",
                              XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        runtime = self.variables["XDG_RUNTIME_DIR"]
        env = self.env()
        # fractional scales, experimental up to mutter 48 and standard after (where the key
        # is gone, and gdctl below tells whether the scale is taken)
        subprocess.run(["gsettings", "set", "org.gnome.mutter", "experimental-features",
                        "['scale-monitor-framebuffer']"], env=env, capture_output=True,
                       timeout=30)
        mutter = self.buses.spawn(["mutter", "--headless", "--wayland", "--no-x11",
                                   "--virtual-monitor", self.size,
                                   f"--wayland-display={self.SOCKET}"], env=env)

        said = [""]

        def answers():
            if mutter.poll() is not None:
                raise SessionError(f"mutter ended with exit code {mutter.returncode}")
            if not os.path.exists(os.path.join(runtime, self.SOCKET)):
                return False
            scaled = subprocess.run(
                ["gdctl", "set", "--logical-monitor", "--primary", "--monitor", "Meta-0",
                 "--scale", str(self.scale)], env=env, capture_output=True, text=True,
                timeout=30)
            said[0] = scaled.stdout + scaled.stderr
            return scaled.returncode == 0
        deadline = time.monotonic() + 15
        while not answers():
            if time.monotonic() > deadline:
                raise SessionError(f"mutter did not take the scale: {said[0]}")
            time.sleep(0.05)
        self._start_remote_desktop()
        return self

    def _start_remote_desktop(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib
        self.GLib, self.Atspi = GLib, Atspi
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.variables["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.remote = self._call("/org/gnome/Mutter/RemoteDesktop",
                                 "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        self._call(self.remote, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
        # the accessibility bus of this session, for this process's own reading of it
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.variables["DBUS_SESSION_BUS_ADDRESS"]
        self.xkb = ctypes.CDLL(ctypes.util.find_library("xkbcommon"))
        self.xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
        # the first key and the first click after the start are lost: a key that types
        # nothing, and a click on the empty screen
        self._keysym(self._sym("Shift_L"))
        self.click(0, 0)

    def _call(self, path, interface, method, args=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method,
                                  args, None, 0, 30000, None).unpack()

    def _keysym(self, keysym, pressed=None):
        for state in (True, False) if pressed is None else (pressed,):
            self._call(self.remote, "org.gnome.Mutter.RemoteDesktop.Session",
                       "NotifyKeyboardKeysym", self.GLib.Variant("(ub)", (keysym, state)))

    def _sym(self, name):
        keysym = self.xkb.xkb_keysym_from_name(name.encode(), 0)
        if not keysym:
            raise SessionError(f"no key {name!r}")
        return keysym

    def key(self, *keys):
        """Keys by their XKB names; "alt+F4" holds the modifier around the key."""
        for key in keys:
            *modifiers, name = key.split("+")
            held = [self._sym(MODIFIER_KEYS.get(m, m)) for m in modifiers]
            for keysym in held:
                self._keysym(keysym, True)
            self._keysym(self._sym(MODIFIER_KEYS.get(name, name)))
            for keysym in reversed(held):
                self._keysym(keysym, False)
            time.sleep(0.02)

    def type(self, text, delay=20):
        for ch in text:
            # Unicode characters' keysyms are 0x1000000 + their code, Latin-1's their code
            self._keysym(ord(ch) if ord(ch) < 0x100 else 0x1000000 + ord(ch))
            time.sleep(delay / 1000)

    def click(self, x, y):
        """A click at a point of the screen's logical pixels. Without a screen cast the pointer
        moves only by steps: to the top left corner first, where the screen's edge stops it."""
        session = "org.gnome.Mutter.RemoteDesktop.Session"
        for step in ((-100000.0, -100000.0), (float(x), float(y))):
            self._call(self.remote, session, "NotifyPointerMotionRelative",
                       self.GLib.Variant("(dd)", step))
        for pressed in (True, False):
            self._call(self.remote, session, "NotifyPointerButton",
                       self.GLib.Variant("(ib)", (0x110, pressed)))  # BTN_LEFT

    def windows(self, pid):
        """The shown windows of a process as the accessibility bus has them: name, focused,
        and the accessible object."""
        return accessible_windows(self.Atspi, pid)

    def stop(self):
        if self.remote:
            try:
                self._call(self.remote, "org.gnome.Mutter.RemoteDesktop.Session", "Stop")
            except Exception:  # mutter may be gone already
                pass
        self.buses.stop()


def accessible_windows(Atspi, pid):
    """The shown windows of a process as the accessibility bus has them: name, focused, and the
    accessible object."""
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            states = window.get_state_set()
            if states.contains(Atspi.StateType.SHOWING):
                found.append({"name": window.get_name(), "object": window,
                              "focused": states.contains(Atspi.StateType.ACTIVE)})
    return found


MODIFIER_KEYS = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}


class FakeInput:
    """KWin's fake input protocol, spoken over the compositor's socket: keys by their evdev
    codes, the pointer at a point of the screen's logical pixels, buttons. Every request waits
    for the compositor to have read it."""

    def __init__(self, path):
        import socket
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.buffer = b""
        self.next_id = 2
        registry = self._new_id()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        self._roundtrip(lambda obj, opcode, body: obj == registry and opcode == 0 and
                        globals_.update([self._global(body)]))
        if "org_kde_kwin_fake_input" not in globals_:
            raise SessionError(f"KWin offers no fake input: {sorted(globals_)}")
        name, version = globals_["org_kde_kwin_fake_input"]
        if version < 4:
            raise SessionError(f"KWin's fake input is version {version}: no keys before 4")
        self.fake = self._new_id()
        # wl_registry.bind(name, interface, version, id)
        self._send(registry, 0, struct.pack("<I", name) +
                   self._string("org_kde_kwin_fake_input") + struct.pack("<II", 4, self.fake))
        self.request(0, self._string("Числовик tests") + self._string("to play the game"))

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def _string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    @staticmethod
    def _global(body):
        name, length = struct.unpack_from("<II", body)
        interface = body[8:8 + length - 1].decode()
        version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
        return interface, (name, version)

    def _send(self, obj, opcode, body=b""):
        self.socket.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def _roundtrip(self, on_event=lambda obj, opcode, body: None):
        """wl_display.sync, and every event up to its callback's done."""
        callback = self._new_id()
        self._send(1, 0, struct.pack("<I", callback))
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < self._size():
                data = self.socket.recv(65536)
                if not data:
                    raise SessionError("KWin closed the fake input's connection")
                self.buffer += data
            size = self._size()
            obj, word = struct.unpack_from("<II", self.buffer)
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and word & 0xffff == 0:  # wl_display.error
                raise SessionError(f"KWin refused a fake input request: {body[12:-1]!r}")
            if obj == callback:
                return
            on_event(obj, word & 0xffff, body)

    def _size(self):
        return struct.unpack_from("<I", self.buffer, 4)[0] >> 16

    def request(self, opcode, body=b""):
        self._send(self.fake, opcode, body)
        self._roundtrip()

    def key(self, code, pressed):
        self.request(10, struct.pack("<II", code, int(pressed)))  # keyboard_key

    def move(self, x, y):
        self.request(9, struct.pack("<ii", round(x * 256), round(y * 256)))  # absolute

    def button(self, pressed):
        self.request(2, struct.pack("<II", 0x110, int(pressed)))  # BTN_LEFT

    def close(self):
        self.socket.close()


# evdev codes of the keys the tests press, as an US keyboard has them
EVDEV = dict(
    {c: 2 + i for i, c in enumerate("1234567890")},
    **{c: 16 + i for i, c in enumerate("qwertyuiop")},
    **{c: 30 + i for i, c in enumerate("asdfghjkl")},
    **{c: 44 + i for i, c in enumerate("zxcvbnm")},
    **{f"F{n}": 58 + n for n in range(1, 11)},
    Escape=1, minus=12, BackSpace=14, Tab=15, Return=28, Control_L=29, Shift_L=42, Alt_L=56,
    space=57, Home=102, Up=103, Left=105, Right=106, End=107, Down=108, Delete=111, Menu=127,
    shift=42, ctrl=29, alt=56)


class KWinSession:
    """KDE's compositor, headless on a virtual output at `scale`, on a session bus and
    accessibility bus of its own; keys and clicks through its fake input protocol, windows and
    focus as the accessibility bus tells them (no pixels: on its virtual output KWin offers no
    screenshot interface)."""

    SOCKET = "wayland-chislovik"

    def __init__(self, folder, scale=1.5, size="1920x1080", log=None):
        self.folder, self.scale, self.size, self.log = folder, scale, size, log
        self.buses = XSession(log=log)
        self.variables = {}
        self.input = None
        self.scripts = 0

    def env(self, base=None):
        return dict(os.environ if base is None else base, **self.variables)

    def start(self):
        self.buses.session_bus()
        self.buses.accessibility_bus(self.folder)
        config = os.path.join(self.folder, "config")
        self.variables.update(self.buses.variables, WAYLAND_DISPLAY=self.SOCKET,
                              XDG_CONFIG_HOME=config)
        self._configure(config)
        width, height = self.size.split("x")
        kwin = self.buses.spawn(
            ["kwin_wayland", "--virtual", "--no-lockscreen", "--no-kactivities",
             "--socket", self.SOCKET, "--width", width, "--height", height],
            env=self.env({**os.environ, "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"}))

        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib
        self.Atspi, self.GLib = Atspi, GLib
        self.bus = bus = Gio.DBusConnection.new_for_address_sync(
            self.variables["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        said = [""]

        def scaled():
            if kwin.poll() is not None:
                raise SessionError(f"kwin_wayland ended with exit code {kwin.returncode}")
            try:
                said[0] = bus.call_sync("org.kde.KWin", "/KWin", "org.kde.KWin",
                                        "supportInformation", None, None, 0, 5000,
                                        None).unpack()[0]
            except Exception as error:  # not on the bus yet
                said[0] = str(error)
                return False
            return f"Scale: {self.scale:g}\n" in said[0]
        deadline = time.monotonic() + 15
        while not scaled():
            if time.monotonic() > deadline:
                raise SessionError(f"KWin did not take the scale: {said[0][-2000:]}")
            time.sleep(0.05)
        self.input = FakeInput(os.path.join(self.variables["XDG_RUNTIME_DIR"], self.SOCKET))
        # the accessibility bus of this session, for this process's own reading of it
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.variables["DBUS_SESSION_BUS_ADDRESS"]
        return self

    def _configure(self, config):
        """The output at the scale, as KDE's display settings keep it, and windows placed in
        the middle of the screen, KWin's default, whatever the host's defaults."""
        os.makedirs(config)
        width, height = (int(n) for n in self.size.split("x"))
        outputs = [
            {"name": "outputs", "data": [{
                "connectorName": "Virtual-0", "scale": self.scale,
                "mode": {"width": width, "height": height, "refreshRate": 60000}}]},
            {"name": "setups", "data": [{"lidClosed": False, "outputs": [{
                "enabled": True, "outputIndex": 0, "position": {"x": 0, "y": 0},
                "priority": 0}]}]}]
        with open(os.path.join(config, "kwinoutputconfig.json"), "w") as f:
            json.dump(outputs, f)
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write("[Windows]\nPlacement=Centered\n")

    def _code(self, name):
        if name not in EVDEV:
            raise SessionError(f"no key {name!r}")
        return EVDEV[name]

    def key(self, *keys):
        """Keys by their XKB names; "alt+F4" holds the modifier around the key."""
        for key in keys:
            *modifiers, name = key.split("+")
            held = [self._code(m) for m in modifiers]
            for code in held:
                self.input.key(code, True)
            for pressed in (True, False):
                self.input.key(self._code(name), pressed)
            for code in reversed(held):
                self.input.key(code, False)
            time.sleep(0.02)

    def type(self, text, delay=20):
        for ch in text:
            self.key(f"shift+{ch.lower()}" if ch.isupper() else ch)
            time.sleep(delay / 1000)

    def click(self, x, y):
        """A click at a point of the screen's logical pixels."""
        self.input.move(x, y)
        self.input.button(True)
        self.input.button(False)

    def windows(self, pid):
        return accessible_windows(self.Atspi, pid)

    def activate(self, title):
        """What the task bar and Alt+Tab do: the window of that title is made the active one."""
        self.script(f"for (const w of workspace.windowList()) "
                    f"if (w.caption === {json.dumps(title)}) workspace.activeWindow = w;")

    def active(self):
        """The title of the window that KWin has active, "" for none."""
        return self.script("say(workspace.activeWindow ? workspace.activeWindow.caption : '');")[0]

    def script(self, body):
        """Runs JavaScript in KWin; the lines it said, once it has run. What a script prints
        goes to KWin's output: the session's log."""
        self.scripts += 1
        token = f"chislovik-script-{self.scripts}"
        path = os.path.join(self.folder, f"{token}.js")
        with open(path, "w") as f:
            f.write(f"function say(text) {{ print({json.dumps(token)}, text); }}\n"
                    f"{body}\nsay('done');\n")
        scripting = "org.kde.kwin.Scripting"
        number = self._kwin("/Scripting", scripting, "loadScript",
                            self.GLib.Variant("(ss)", (path, token)))[0]
        if number < 0:
            raise SessionError(f"KWin did not load the script {path}")
        self._kwin(f"/Scripting/Script{number}", "org.kde.kwin.Script", "run")
        said = []

        def done():
            with open(self.log.name, errors="replace") as f:
                said[:] = [line.split(token + " ", 1)[1].rstrip("\n") for line in f
                           if token + " " in line]
            return said and said[-1] == "done"
        deadline = time.monotonic() + 15
        while not done():
            if time.monotonic() > deadline:
                raise SessionError(f"KWin did not run the script {path}")
            time.sleep(0.02)
        self._kwin("/Scripting", scripting, "unloadScript", self.GLib.Variant("(s)", (token,)))
        return said[:-1]

    def _kwin(self, path, interface, method, args=None):
        return self.bus.call_sync("org.kde.KWin", path, interface, method, args, None, 0, 30000,
                                  None).unpack()

    def stop(self):
        if self.input:
            self.input.close()
        self.buses.stop()
