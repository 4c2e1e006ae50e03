#!/usr/bin/env python3
"""What a player does with the real binary, and what the process leaves behind.

Run one scenario: scenarios.py NAME path/to/rrrrr ARTIFACT_DIR
"""

import fcntl
import glob
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys

sys.dont_write_bytecode = True
from harness import (ABOUT, DATA_FILE, DEFAULT_LINES, ERROR_BOX, HELP, HINT, LEVEL_CHOICE, MAIN, RECORDS,
                     RECORD_ENTRY, SCREEN_H, SCREEN_W, SPLASH, Failure, Session, Skip, check,
                     data_bytes, main)  # noqa: E402

# The client areas the windows are laid out in; the main window adds its menu bar on top.
LEVEL_CLIENT = (230, 308)
LEVEL_OUTER = (238, 335)
MAIN_BODY_HEIGHT = 349
MENU_BAR = 19
SCROLL_BAR = 16


def is_green(pixel):
    r, g, b = pixel
    return g > r + 60 and g > b + 60


def is_teal(pixel):
    r, g, b = pixel
    return r < 60 and 90 < g < 170 and 90 < b < 170 and abs(g - b) < 25


def is_yellow(pixel):
    r, g, b = pixel
    return r > 200 and g > 200 and b < 60


class MainWindow:
    """The main window as the player sees it; positions are its control table's. Where the
    controls are scaled up they no longer fit, and the player scrolls to the right, to OK."""

    def __init__(self, session, window):
        self.s, self.w = session, window
        self.left, self.top, width, height = session.geometry(window.id)
        r = session.ratio
        self.k = session.scale * r  # device pixels per pixel of the control table
        # the menu bar grows with the window font, the window does not
        self.menu = round(round(MENU_BAR * session.scale) * r)
        check(abs(width - round(246 * r)) <= 1 and
              abs(height - round((MENU_BAR + MAIN_BODY_HEIGHT) * r)) <= 1,
              f"main window client is {width}x{height}, expected {round(246 * r)}x"
              f"{round((MENU_BAR + MAIN_BODY_HEIGHT) * r)}")
        self.view_width, self.scrolled = width, 0
        if session.scale != 1:
            self._scroll_right(width, height)

    def _scroll_right(self, width, height):
        # the free row above the question ends where the vertical scroll bar begins
        def view_width():
            row = self.s.xlib.grab(self.left, self.top + self.menu + 2, width, 1)[0]
            return next((x for x, p in enumerate(row) if p != (255, 0, 255)), None)
        self.view_width = self.s.wait_for("the main window to be drawn", view_width)
        # it opens with the left of its layout on view: the window's colour before the question
        check(self.s.xlib.grab(self.left + 2, self.top + self.at(0, 15)[1], 1, 1)[0][0] ==
              (255, 0, 255), "the main window opened scrolled to the side")
        # a click on the bar's trough right of its slider scrolls by a page, which is all there is
        self.s.tool(["xdotool", "mousemove", str(self.left + self.view_width - 24),
                     str(self.top + height - SCROLL_BAR // 2), "click", "1",
                     "mousemove", "0", "0"])
        self.scrolled = round(width * self.s.scale) - self.view_width
        # the question's yellow now begins at the left edge, between its letters
        self.s.wait_for("the main window to scroll to the right", lambda: any(
            is_yellow(p) for p in self.s.xlib.grab(self.left, self.top + self.at(0, 15)[1],
                                                   10, 1)[0]))

    def at(self, x, y):
        """Where a point of the control table is in the window's client area."""
        return round(x * self.k) - self.scrolled, self.menu + round(y * self.k)

    def _grab(self, x, y, w, h):
        left, top = self.at(x, y)
        right = min(self.view_width, left + round(w * self.k))
        left = max(0, left)
        return self.s.xlib.grab(self.left + left, self.top + top, right - left,
                                round(h * self.k))

    def ok_enabled(self):
        # the OK kind's tick is green only while the button is enabled
        return any(is_green(p) for row in self._grab(130, 64, 75, 25) for p in row)

    def painted(self):
        return any(min(p) > 200 for row in self._grab(130, 64, 75, 25) for p in row)

    def answer_shown(self):
        return any(is_teal(p) for row in self._grab(35, 152, 211, 18) for p in row)

    def takes_input(self):
        """Types a digit and waits for OK to come alive, then takes the digit back."""
        self.s.type("5")
        self.s.wait_for("OK to be enabled by typing into the input field", self.ok_enabled)
        self.s.key("BackSpace")
        self.s.wait_for("OK to be disabled again", lambda: not self.ok_enabled())

    def guess(self, number):
        """One move; 'record' (record entry window), 'miss' (an answer shown) or 'hit' (no record)."""
        self.s.type(str(number), delay=5)
        self.s.wait_for(f"OK to be enabled after typing {number}", self.ok_enabled)
        self.s.key("Return")
        # the move empties the input field, and that repaint follows any window the move opened
        self.s.wait_for(f"the move {number} to be taken", lambda: not self.ok_enabled())
        if self.s.exists(RECORD_ENTRY):
            return "record"
        return "miss" if self.answer_shown() else "hit"

    def play_level_one(self):
        """Guesses 0, 1, 2 … until the round ends; returns (outcome, moves)."""
        for number in range(100):
            outcome = self.guess(number)
            if outcome != "miss":
                return outcome, number + 1
        raise Failure("no hit in 100 guesses at level 1 (the secret must be 0 … 99)")

    def open_menu(self, x):
        """Clicks a menu bar entry and waits for its drop-down."""
        before = self.s.visible_count()
        x = round(x * self.s.ratio)
        self.s.tool(["xdotool", "mousemove", str(self.left + x), str(self.top + self.menu // 2),
                     "click", "1", "mousemove", "0", "0"])
        self.s.wait_for("the menu to drop down", lambda: self.s.visible_count() > before)

    def game_menu(self, *keys):
        self.open_menu(20)
        self.s.key(*keys)

    def help_menu(self, *keys):
        self.open_menu(70)
        self.s.key(*keys)

    def context_menu(self, *keys):
        before = self.s.visible_count()
        x, y = self.at(120, 140)
        self.s.tool(["xdotool", "mousemove", str(self.left + x), str(self.top + y), "click", "3",
                     "mousemove", "0", "0"])
        self.s.wait_for("the context menu", lambda: self.s.visible_count() > before)
        self.s.key(*keys)


def start_level_choice(s, **kw):
    s.start_game(**kw)
    return s.wait_window(LEVEL_CHOICE)


def to_main(s, level_keys=("Up",), **kw):
    """Starts the game and plays through level choice and splash; level 1 unless told."""
    level = start_level_choice(s, **kw)
    s.key(*level_keys, "Return")
    s.wait_window(SPLASH, other_than=level.id)
    s.key("space")
    main_window = MainWindow(s, s.wait_window(MAIN))
    s.wait_for("the main window to be drawn", main_window.painted)
    return main_window


def scrolled_to_end(s, window):
    """Scrolls a window whose scaled controls no longer fit to its far right and bottom, as a
    player does to reach its buttons; returns where a point of its control table then is."""
    if s.scale == 1:
        return lambda x, y: (x, y)
    _, _, width, height = s.geometry(window.id)
    view_w, view_h = width - SCROLL_BAR, height - SCROLL_BAR
    # a click on a bar's trough past its slider scrolls by a page, which is all there is
    for x, y in ((view_w - 24, height - SCROLL_BAR // 2), (width - SCROLL_BAR // 2, view_h - 24)):
        before = s.grab(window.id, 0, 0, view_w, view_h)
        s.click(window.id, x, y)
        s.wait_for("the window to scroll",
                   lambda: s.grab(window.id, 0, 0, view_w, view_h) != before)
    dx, dy = round(width * s.scale) - view_w, round(height * s.scale) - view_h
    return lambda x, y: (round(x * s.scale) - dx, round(y * s.scale) - dy)


def record_lines(name, moves, level=1):
    lines = list(DEFAULT_LINES)
    lines[2 * level - 2], lines[2 * level - 1] = name, str(moves)
    return lines


def clipboard(s):
    return s.tool(["xclip", "-o", "-selection", "clipboard"], check=False)


# --- scenarios ---------------------------------------------------------------------------------

def first_start(s):
    level = start_level_choice(s)
    check([w.title for w in s.windows()] == [LEVEL_CHOICE],
          f"expected only the level choice window, got {s.windows()}")
    check(s.visible_count() == 1, f"{s.visible_count()} viewable windows, expected 1")
    left, top, width, height = s.geometry(level.id)
    check((width, height) == LEVEL_CLIENT, f"client area {width}x{height}, expected 230x308")
    frame_left, _, frame_top, _ = s.frame_extents(level.id)
    outer_left, outer_top = left - frame_left, top - frame_top
    want_left, want_top = (SCREEN_W - LEVEL_OUTER[0]) // 2, (SCREEN_H - LEVEL_OUTER[1]) // 2
    check(abs(outer_left - want_left) <= 1 and abs(outer_top - want_top) <= 1,
          f"window at {outer_left},{outer_top}, expected centred at {want_left},{want_top}")
    s.close(level.id)
    check(s.wait_exit() == 0, "closing the level choice window must end with exit code 0")
    check(os.listdir(s.dir) == [], f"files left behind: {os.listdir(s.dir)}")

    # without a display to reach there is nothing to show: one line of explanation, exit code 1
    # (Qt itself would abort, with a core dump)
    unanswered = f":{unanswered_display()}"
    refusing = refusing_display(s)
    wrong_cookie = os.path.join(s.root, "wrong-cookie")
    write_xauthority(wrong_cookie, bytes(16))
    for what, display, wayland, said_also, more in (
            ("without DISPLAY", None, None, "DISPLAY is not set", {}),
            (f"with DISPLAY={unanswered}, which no X server answers", unanswered, None,
             f'"{unanswered}"', {}),
            ("with the player's QT_QPA_PLATFORM=xcb and no X server", unanswered, None,
             'QT_QPA_PLATFORM is "xcb"', {"QT_QPA_PLATFORM": "xcb"}),
            ("with no compositor at WAYLAND_DISPLAY either", unanswered, "wayland-unanswered",
             f'"{unanswered}"', {}),
            ("without DISPLAY, and no compositor at WAYLAND_DISPLAY", None,
             "wayland-unanswered", '"wayland-unanswered" (WAYLAND_DISPLAY)', {}),
            ("with an X server that wants a cookie", refusing, None,
             "Authorization required",
             {"XAUTHORITY": os.path.join(s.root, "no-cookies")}),
            ("with a wrong cookie", refusing, None, "Invalid MIT-MAGIC-COOKIE-1 key",
             {"XAUTHORITY": wrong_cookie})):
        env = {k: v for k, v in s.env().items() if k != "DISPLAY"}
        env.update({k: v for k, v in (("DISPLAY", display), ("WAYLAND_DISPLAY", wayland)) if v})
        env.update(more)
        alone = subprocess.run([s.binary], cwd=s.dir, env=env, capture_output=True, text=True,
                               timeout=30)
        said = (alone.stdout + alone.stderr).strip().splitlines()
        check(alone.returncode == 1 and len(said) == 1 and said_also in said[0] and
              (display or "XWayland" not in said[0]),
              f"{what}: exit code {alone.returncode}, output {said}")
        check(os.listdir(s.dir) == [], f"{what}: files left behind: {os.listdir(s.dir)}")


def write_xauthority(path, cookie):
    """An authority file with one cookie for every display."""
    def counted(data):
        return struct.pack(">H", len(data)) + data
    with open(path, "wb") as f:
        f.write(struct.pack(">H", 0xFFFF) + counted(b"") + counted(b"") +
                counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie))


def refusing_display(s):
    """An X server of the session's own that lets in only those with its cookie."""
    cookies = os.path.join(s.root, "server-cookie")
    write_xauthority(cookies, os.urandom(16))
    read_end, write_end = os.pipe()
    s.spawn(["Xvfb", "-displayfd", str(write_end), "-auth", cookies, "-nolisten", "tcp"],
            pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as out:
        number = out.readline().strip()
    check(number, "the second Xvfb did not start")
    return f":{number}"


def unanswered_display():
    """A display number that no X server on this machine has taken."""
    for number in range(9900, 10000):
        if not any(os.path.exists(path) for path in
                   (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return number
    raise Failure("every display number from :9900 to :9999 is taken")


NAME = "Ёжик Вася"


def records_table(lines):
    rows = []
    for level in range(1, 9):
        name, moves = lines[2 * level - 2], lines[2 * level - 1]
        if "9999" in (name, moves):
            rows.append(" " * 11 + str(level) + " " * 39 + "None" + " " * 38 + "None")
        else:
            rows.append(" " * 11 + str(level) + " " * 39 + name + " " * 37 + moves)
    return "\n".join(rows)


def copied_text(s, what):
    """Selects everything in the focused window and reads it back from the clipboard."""
    s.xlib.clear_clipboard()
    s.key("ctrl+a", "ctrl+c")
    return s.wait_for(f"the {what} on the clipboard", lambda: clipboard(s))


def check_records_window(s, lines):
    s.wait_window(RECORDS)
    check(s.window(MAIN) is not None, "the main window must stay on the screen behind")
    table = copied_text(s, "records table")
    check(table == records_table(lines), f"records table:\n{table}\nexpected:\n"
          f"{records_table(lines)}")


def record_game(s):
    main_window = to_main(s)
    check(s.data() == data_bytes(DEFAULT_LINES),
          f"the first activation must create the default data file, got {s.data()!r}")
    outcome, moves = main_window.play_level_one()
    check(outcome == "record", f"the first win at level 1 must be a record, got {outcome}")
    s.wait_window(RECORD_ENTRY)
    check(s.window(MAIN) is not None, "the main window must stay on the screen behind")
    s.type(NAME)
    s.key("Return")
    s.wait_gone(RECORD_ENTRY)
    s.wait_window(MAIN)
    main_window.takes_input()
    stored = record_lines(NAME, moves)
    check(s.data() == data_bytes(stored), f"data file after a record in {moves} moves: {s.data()!r}")
    check(sorted(os.listdir(s.dir)) == ["Chidata.vll"], f"files: {os.listdir(s.dir)}")
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")

    # a second start in the same folder lists the record and leaves the file alone
    main_window = to_main(s)
    main_window.game_menu("Down", "Down", "Down", "Return")
    check_records_window(s, stored)
    s.close(s.window(RECORDS).id)
    s.wait_gone(RECORDS)
    s.wait_window(MAIN)
    main_window.takes_input()
    main_window.game_menu("Down", "Down", "Down", "Down", "Return")
    check(s.wait_exit() == 0, "the menu's exit must end with exit code 0")
    check(s.data() == data_bytes(stored), f"data file after the second start: {s.data()!r}")


def history(s):
    """The main window's move history, copied from it; the focus goes back to the input field,
    before which the history comes in the tab order."""
    s.key("shift+Tab")
    text = copied_text(s, "move history")
    s.key("Tab")
    return text.splitlines()


def launcher(s):
    """The game as a desktop starts it, BINARY being the launcher: it keeps the data file in
    $XDG_DATA_HOME/chislovik, whatever folder it starts in, and runs the binary installed next
    to it. One round of level 1 won by halving 0 … 99, in seven moves at most, each answered in
    the history; the first win is a record, stored with the moves the history counted; closing
    the main window ends it with exit code 0."""
    data_home = os.path.join(s.root, "data-home")
    main_window = to_main(s, env={"XDG_DATA_HOME": data_home})
    check(os.readlink(f"/proc/{s.game.pid}/exe") ==
          os.path.join(os.path.dirname(s.binary), "rrrrr"),
          "the launcher must run the binary installed next to it")
    moves = [" " * 22 + "Угадайте число..."]
    low, high = 0, 99
    while True:
        check(low <= high and len(moves) <= 7,
              f"no hit in {len(moves) - 1} moves by halving 0 … 99: {moves}")
        guess = (low + high) // 2
        outcome = main_window.guess(guess)
        check(s.game.poll() is None, f"the game ended on the move {guess}")
        if outcome == "record":
            break
        check(outcome == "miss", f"the move {guess} shows no answer and no record entry")
        shown = history(s)
        word = shown[-1].rsplit(" ", 1)[-1] if shown else ""
        moves.append(f"    {len(moves)}{' ' * 20}{guess}{' ' * 14}{word}")
        check(word in ("Меньше!", "Больше!") and shown == moves,
              f"after the move {guess} the history is {shown}, not {moves}")
        low, high = (low, guess - 1) if word == "Меньше!" else (guess + 1, high)
    s.wait_window(RECORD_ENTRY)
    s.type(NAME)
    s.key("Return")
    s.wait_gone(RECORD_ENTRY)
    counted = len(moves)  # the misses in the history, and the hit
    with open(os.path.join(data_home, "chislovik", DATA_FILE), "rb") as f:
        stored = f.read()
    check(stored == data_bytes(record_lines(NAME, counted)),
          f"a win in {counted} moves by the history is stored in the launcher's folder as "
          f"{stored.decode('cp1251', 'replace').splitlines()}")
    check(os.listdir(s.dir) == [], f"files in the folder the launcher was started from: "
                                   f"{os.listdir(s.dir)}")
    s.wait_window(MAIN)
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def records_window(s):
    lines = record_lines(NAME, 53)
    lines[6], lines[7] = "9999", "12"           # a sentinel name hides the level's count
    lines[10], lines[11] = " Пётр I ", "7"      # blanks are kept
    s.seed(lines)
    main_window = to_main(s)
    main_window.game_menu("Down", "Down", "Down", "Return")
    check_records_window(s, lines)
    s.close(s.window(RECORDS).id)
    s.wait_gone(RECORDS)
    s.wait_window(MAIN)
    main_window.takes_input()
    # again, now leaving by its OK button: the same eight rows, not sixteen
    main_window.game_menu("Down", "Down", "Down", "Return")
    check_records_window(s, lines)
    records = s.window(RECORDS)
    s.click(records.id, *scrolled_to_end(s, records)(144 + 37, 184 + 12))
    s.wait_gone(RECORDS)
    s.wait_window(MAIN)
    main_window.takes_input()
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")
    check(s.data() == data_bytes(lines), f"reading must not change the data file: {s.data()!r}")


def no_record_when_not_better(s):
    lines = record_lines("Пётр", 1)
    s.seed(lines)
    main_window = to_main(s)
    outcome, moves = main_window.play_level_one()
    check(outcome == "hit", f"a win in {moves} moves against a best of 1 gave {outcome}")
    check(not s.exists(RECORD_ENTRY), "no record entry window may open")
    check(s.active() == main_window.w.id, "the main window must keep the focus")
    main_window.takes_input()
    check(main_window.guess(100) == "miss", "the next move must be answered")
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")
    check(s.data() == data_bytes(lines), f"the data file must stay as it was: {s.data()!r}")


def info_windows(s):
    level = start_level_choice(s)
    level_pos = s.geometry(level.id)
    s.tool(["xdotool", "mousemove", str(level_pos[0] + 150), str(level_pos[1] + 150)])
    before = s.visible_count()
    s.tool(["xdotool", "click", "3", "mousemove", "0", "0"])
    s.wait_for("the level choice window's context menu", lambda: s.visible_count() > before)
    s.key("Down", "Return")
    s.wait_window(ABOUT)
    check(s.window(LEVEL_CHOICE) is not None, "the level choice window must stay behind")
    check(s.window(MAIN) is None, "the main window must not show up")
    s.key("Return")
    s.wait_gone(ABOUT)
    s.wait_window(LEVEL_CHOICE)
    # control is back: the level choice window's keys work again
    s.key("Up", "Return")
    s.wait_window(SPLASH, other_than=level.id)
    s.key("space")
    main_window = MainWindow(s, s.wait_window(MAIN))
    s.wait_for("the main window to be drawn", main_window.painted)

    def back_to_main(title, leave):
        s.wait_window(title)
        check(s.window(MAIN) is not None, f"the main window must stay behind {title!r}")
        leave(s.window(title))
        s.wait_gone(title)
        s.wait_window(MAIN)
        main_window.takes_input()

    main_window.help_menu("Down", "Return")
    back_to_main(ABOUT, lambda w: s.close(w.id))
    main_window.context_menu("Down", "Down", "Return")
    back_to_main(ABOUT, lambda w: s.key("Return"))
    main_window.help_menu("Down", "Down", "Return")
    back_to_main(HELP, lambda w: s.close(w.id))
    main_window.context_menu("Down", "Return")
    back_to_main(HINT, lambda w: s.close(w.id))
    check(s.window(LEVEL_CHOICE) is None, "the level choice window must stay hidden")
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def attempt_record(s, main_window):
    outcome, moves = main_window.play_level_one()
    check(outcome == "record", f"the first win at level 1 must be a record, got {outcome}")
    s.wait_window(RECORD_ENTRY)
    s.type(NAME)
    s.key("Return")
    s.wait_window(ERROR_BOX)
    s.screenshot("error-box")
    said = copied_text(s, "error box's message")
    check(said == "File access denied.", f"the error box says {said!r}")
    check(s.window(RECORD_ENTRY) is not None, "the record entry window must stay open")
    s.key("Return")
    s.wait_gone(ERROR_BOX)
    # the failed store leaves the record entry window open; its close box stores nothing
    entry = s.wait_window(RECORD_ENTRY)
    s.close(entry.id)
    s.wait_gone(RECORD_ENTRY)
    s.wait_window(MAIN)
    main_window.takes_input()
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def readonly_file(s):
    s.seed(DEFAULT_LINES)
    path = os.path.join(s.dir, "Chidata.vll")
    os.chmod(path, 0o444)
    main_window = to_main(s)
    attempt_record(s, main_window)
    check(s.data() == data_bytes(DEFAULT_LINES), f"the data file changed: {s.data()!r}")
    check(stat.S_IMODE(os.stat(path).st_mode) == 0o444, "the data file's mode changed")


def readonly_folder(s):
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise Skip("needs root and setpriv to play as an unprivileged user")
    s.seed(DEFAULT_LINES)
    # the player may read the folder and the file but write neither
    os.chmod(s.dir, 0o755)
    binary = os.path.join(s.root, "rrrrr")
    shutil.copy(s.binary, binary)
    home = os.path.join(s.root, "nobody")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    for path in (home, runtime):
        os.chown(path, 65534, 65534)
    main_window = to_main(
        s, argv=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", binary],
        env={"HOME": home, "XDG_RUNTIME_DIR": runtime})
    attempt_record(s, main_window)
    check(s.data() == data_bytes(DEFAULT_LINES), f"the data file changed: {s.data()!r}")
    check(os.listdir(s.dir) == ["Chidata.vll"], f"files: {os.listdir(s.dir)}")


def shared_group(s):
    """Two players of the group games share a folder and its data file, as a score file is
    shared: each stores a record in turn and reads the other's, and the file stays the group's."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise Skip("needs root and setpriv to play as two unprivileged users")
    games = 60
    s.seed(DEFAULT_LINES)
    path = os.path.join(s.dir, "Chidata.vll")
    for shared in (s.dir, path):
        os.chown(shared, 0, games)
    os.chmod(s.dir, 0o770)
    os.chmod(path, 0o660)
    binary = os.path.join(s.root, "rrrrr")
    shutil.copy(s.binary, binary)

    def play_as(uid):
        home = os.path.join(s.root, str(uid))
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        for folder in (home, runtime):
            os.chown(folder, uid, uid)
        main_window = to_main(
            s, argv=["setpriv", f"--reuid={uid}", f"--regid={uid}", f"--groups={games}", binary],
            env={"HOME": home, "XDG_RUNTIME_DIR": runtime})
        check(s.window(ERROR_BOX) is None, f"user {uid}: the main window's activation failed")
        return main_window

    def check_file(lines, owner):
        check(s.data() == data_bytes(lines), f"data file: {s.data()!r}")
        status = os.stat(path)
        check((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)) == (owner, games, 0o660),
              f"the data file is {status.st_uid}:{status.st_gid} {stat.S_IMODE(status.st_mode):o}")
        check(os.listdir(s.dir) == ["Chidata.vll"], f"files: {os.listdir(s.dir)}")

    def store(main_window, name, padding=0):
        # moves that miss, counted all the same: the other player's record will beat these
        for _ in range(padding):
            check(main_window.guess(100) == "miss", "100 is above every secret of level 1")
        moves = padding + to_record_entry(s, main_window, name)
        s.key("Return")
        s.wait_gone(RECORD_ENTRY)
        s.wait_window(MAIN)
        check(s.window(ERROR_BOX) is None, f"{name}'s record was not stored")
        return moves

    def show_records(main_window, lines):
        main_window.game_menu("Down", "Down", "Down", "Return")
        check_records_window(s, lines)
        s.close(s.window(RECORDS).id)
        s.wait_gone(RECORDS)
        s.wait_window(MAIN)

    def leave(main_window):
        s.close(main_window.w.id)
        check(s.wait_exit() == 0, "closing the main window must end with exit code 0")

    ann, bob = 65534, 4242
    main_window = play_as(ann)
    ann_lines = record_lines("Ann", store(main_window, "Ann", padding=100))
    leave(main_window)
    check_file(ann_lines, ann)

    main_window = play_as(bob)
    show_records(main_window, ann_lines)
    bob_lines = record_lines("Bob", store(main_window, "Bob"))
    leave(main_window)
    check_file(bob_lines, bob)

    main_window = play_as(ann)
    show_records(main_window, bob_lines)
    leave(main_window)


def folder_default_acl(s):
    """The folder's default ACL would let Eve in, the data file shuts her out: after the player's
    record she still cannot open it."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise Skip("needs root and setpriv to play as unprivileged users")
    player, eve = 65534, 4243
    s.seed(DEFAULT_LINES)
    path = os.path.join(s.dir, "Chidata.vll")
    # user::rwx user:eve:rw- group::--- mask::rw- other::--- as the kernel keeps it
    no_id = 0xffffffff
    entries = [(0x01, 7, no_id), (0x02, 6, eve), (0x04, 0, no_id), (0x10, 6, no_id),
               (0x20, 0, no_id)]
    default_acl = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)
    try:
        os.setxattr(s.dir, "system.posix_acl_default", default_acl)
    except OSError as error:
        raise Skip(f"no default ACL here: {error}")
    for owned in (s.dir, path):
        os.chown(owned, player, player)
    os.chmod(s.dir, 0o755)
    os.chmod(path, 0o660)
    binary = os.path.join(s.root, "rrrrr")
    shutil.copy(s.binary, binary)
    home = os.path.join(s.root, "player")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    for folder in (home, runtime):
        os.chown(folder, player, player)

    def eve_opens():
        return subprocess.run(["setpriv", f"--reuid={eve}", f"--regid={eve}", "--clear-groups",
                               "cat", path], capture_output=True).returncode == 0

    check(not eve_opens(), "Eve opens the data file before any record")
    main_window = to_main(
        s, argv=["setpriv", f"--reuid={player}", f"--regid={player}", "--clear-groups", binary],
        env={"HOME": home, "XDG_RUNTIME_DIR": runtime})
    lines = record_lines("Ann", to_record_entry(s, main_window, "Ann"))
    s.key("Return")
    s.wait_gone(RECORD_ENTRY)
    s.wait_window(MAIN)
    check(s.window(ERROR_BOX) is None, "the record was not stored")
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")
    check(s.data() == data_bytes(lines), f"data file: {s.data()!r}")
    check(not eve_opens(), "Eve opens the data file after the record")
    check("system.posix_acl_access" not in os.listxattr(path),
          f"the data file's attributes: {os.listxattr(path)}")
    check(os.listdir(s.dir) == ["Chidata.vll"], f"files: {os.listdir(s.dir)}")


def exit_paths(s):
    def at_level():
        return start_level_choice(s)

    def at_main():
        return to_main(s)

    def level_button(w):
        s.click(w.id, *scrolled_to_end(s, w)(112 + 52, 272 + 12))

    def main_button(m):
        x, y = m.at(67 + 52, 104 + 12)
        s.tool(["xdotool", "mousemove", str(m.left + x), str(m.top + y), "click", "1",
                "mousemove", "0", "0"])

    def level_again(m):
        m.game_menu("Down", "Down", "Return")
        level = s.wait_window(LEVEL_CHOICE)
        s.close(level.id)

    def records_then_signal(m):
        m.game_menu("Down", "Down", "Down", "Return")
        s.wait_window(RECORDS)
        s.game.send_signal(signal.SIGTERM)

    paths = [
        ("level choice: close box", at_level, lambda w: s.close(w.id)),
        ("level choice: Выход из игры", at_level, level_button),
        ("level choice: SIGHUP", at_level, lambda w: s.game.send_signal(signal.SIGHUP)),
        ("level choice: SIGTERM", at_level, lambda w: s.game.send_signal(signal.SIGTERM)),
        ("main: Выход из игры by keyboard", at_main, lambda m: s.key("Tab", "space")),
        ("main: Выход из игры by mouse", at_main, main_button),
        ("main: game menu entry", at_main, lambda m: m.game_menu(*["Down"] * 4, "Return")),
        ("main: close box", at_main, lambda m: s.close(m.w.id)),
        ("main: Alt+F4", at_main, lambda m: s.key("alt+F4")),
        ("main: SIGTERM", at_main, lambda m: s.game.send_signal(signal.SIGTERM)),
        ("main: SIGHUP", at_main, lambda m: s.game.send_signal(signal.SIGHUP)),
        ("level choice again: close box", at_main, level_again),
        ("records window open: SIGTERM", at_main, records_then_signal),
    ]
    for name, reach, leave in paths:
        where = reach()
        leave(where)
        code = s.wait_exit()
        check(code == 0, f"{name}: exit code {code}")
        check(s.windows() == [], f"{name}: windows left: {s.windows()}")
        if reach is at_main:
            check(s.data() == data_bytes(DEFAULT_LINES), f"{name}: data file {s.data()!r}")
        else:
            check(s.data() is None, f"{name}: a data file was created")
        print(f"ok: {name}")


# Each window at its first showing: outer size, where that frame must stand (None: centred on
# the screen), its background colour and a point of its client that is free area at any scale.
LOOKS = {
    LEVEL_CHOICE: ((238, 335), None, (0, 128, 0), (2, 2)),
    MAIN: ((254, 395), None, (255, 0, 255), (2, 140)),  # below the menu bar
    RECORDS: ((379, 254), (204, 151), (0, 255, 0), (5, 5)),
    RECORD_ENTRY: ((429, 217), (205, 132), (0, 0, 255), (5, 5)),
    ABOUT: ((359, 430), None, (0, 255, 255), (3, 300)),
    HELP: ((487, 345), None, (255, 255, 0), (5, 5)),
    HINT: ((574, 268), None, (128, 0, 0), (5, 5)),
}
SPLASH_LOOKS = ((353, 324), None, (0, 128, 128), (2, 2))
# Sunken borders in the classic 3-D greys whatever the window's colour: the outer and inner line
# at the left, then at the right, of the main window's input field and the hint window's text box,
# on one row of each (the control table's rectangle, the row, and a text box's font size: a
# text box grows across as much as its font does, in whole pixels).
GREY, BLACK, WHITE, LIGHT = (128, 128, 128), (0, 0, 0), (255, 255, 255), (223, 223, 223)
EDGES = {
    MAIN: ((60, 32, 121, 21), 42, None),
    HINT: ((10, 19, 544, 126), 80, 16),
}


def check_edges(s, window, at, view_width):
    """The sunken border's lines that are in view, at the scaled control's edges."""
    (x, y, w, _), row, font = EDGES[window.title]
    across = round(font * s.scale) / font if font else s.scale
    _, top = at(x, row)
    left = at(x * across / s.scale, row)[0]
    right = left + round(w * across) - 1
    for ex, edge in ((left, GREY), (left + 1, BLACK), (right, WHITE), (right - 1, LIGHT)):
        if 0 <= ex < view_width:
            pixel = s.grab(window.id, ex, top, 1, 1)[0][0]
            check(pixel == edge, f"{window.title}: 3-D edge {pixel} at {ex},{top}, "
                  f"expected {edge}")


def drawn_pixel(s, window, x, y, label):
    """A pixel of the window once it has been drawn: mapped and active, a window is still black
    until its first paint, which under load (the sanitizers) can come later."""
    def drawn():
        pixel = s.grab(window.id, x, y, 1, 1)[0][0]
        return pixel if pixel != BLACK else None
    return s.wait_for(f"{label} to be drawn", drawn)


def check_looks(s, window, looks, label, main_window=None):
    """Client size, first placement and background of a window the player has just opened."""
    (outer_w, outer_h), place, colour, (x, y) = looks
    left, top, width, height = s.geometry(window.id)
    check((width, height) == (outer_w - 8, outer_h - 27),
          f"{label}: client {width}x{height}, expected {outer_w - 8}x{outer_h - 27}")
    frame_left, _, frame_top, _ = s.frame_extents(window.id)
    want = place or ((SCREEN_W - outer_w) // 2, (SCREEN_H - outer_h) // 2)
    got = (left - frame_left, top - frame_top)
    check(abs(got[0] - want[0]) <= 1 and abs(got[1] - want[1]) <= 1,
          f"{label}: frame at {got}, expected {want}")
    if main_window:
        y += main_window.menu
    pixel = drawn_pixel(s, window, x, y, label)
    check(pixel == colour, f"{label}: background {pixel} at {x},{y}, expected {colour}")
    if main_window:
        check_edges(s, window, main_window.at, main_window.view_width)
    elif window.title in EDGES:
        check_edges(s, window, lambda x, y: (round(x * s.scale), round(y * s.scale)),
                    width - (SCROLL_BAR if s.scale != 1 else 0))
    s.tool(["import", "-window", str(window.id), os.path.join(s.artifacts, f"looks-{label}.png")],
           check=False)


def looks(s):
    os.makedirs(s.artifacts, exist_ok=True)
    level = start_level_choice(s)
    check_looks(s, level, LOOKS[LEVEL_CHOICE], "level-choice")
    s.key("Up", "Return")
    check_looks(s, s.wait_window(SPLASH, other_than=level.id), SPLASH_LOOKS, "splash")
    s.key("space")
    main_window = MainWindow(s, s.wait_window(MAIN))
    s.wait_for("the main window to be drawn", main_window.painted)
    check_looks(s, main_window.w, LOOKS[MAIN], "main", main_window)

    def visit(title, label, open_it):
        open_it()
        window = s.wait_window(title)
        check_looks(s, window, LOOKS[title], label)
        s.close(window.id)
        s.wait_gone(title)
        s.wait_window(MAIN)

    visit(RECORDS, "records", lambda: main_window.game_menu("Down", "Down", "Down", "Return"))
    visit(ABOUT, "about", lambda: main_window.help_menu("Down", "Return"))
    visit(HELP, "help", lambda: main_window.help_menu("Down", "Down", "Return"))
    visit(HINT, "hint", lambda: main_window.context_menu("Down", "Return"))
    # a round under way, for the README: above every secret, then below every one
    main_window.guess(1000)
    main_window.guess(-5)
    s.tool(["import", "-window", str(main_window.w.id),
            os.path.join(s.artifacts, "looks-main-in-play.png")], check=False)
    visit(RECORD_ENTRY, "record-entry", main_window.play_level_one)
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def popup_size(s, before):
    """The size of the one viewable window of the game that was not there before."""
    new = [wid for wid in s.tool(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                  str(s.game.pid), "--name", ""], check=False).split()
           if wid not in before]
    check(len(new) == 1, f"{len(new)} new windows, expected one pop-up")
    return s.geometry(int(new[0]))[2:]


def font_sizes(s, env):
    """The sizes of the error box, the menu bar, a drop-down and the pop-up menu; checks that
    the records window opens with its headings on view."""
    os.mkdir(os.path.join(s.dir, DATA_FILE))  # which the main window's activation cannot read
    level = start_level_choice(s, env=env)
    s.key("Return")
    s.wait_window(SPLASH, other_than=level.id)
    s.key("space")
    box = s.geometry(s.wait_window(ERROR_BOX).id)[2:]
    s.key("Return")
    os.rmdir(os.path.join(s.dir, DATA_FILE))
    main_window = MainWindow(s, s.wait_window(MAIN))
    s.wait_for("the main window to be drawn", main_window.painted)
    bar = main_window.menu
    shown = s.tool(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(s.game.pid),
                    "--name", ""], check=False).split()
    main_window.open_menu(20)
    menu = popup_size(s, shown)
    s.key("Escape", "Escape")
    main_window.context_menu("Down")
    popup = popup_size(s, shown)
    s.key("Escape")
    main_window.game_menu("Down", "Down", "Down", "Return")
    records = s.wait_window(RECORDS)
    k = s.scale * s.ratio
    # the headings' red below the window's lime: the layout's top on view
    x = round(30 * k)
    drawn_pixel(s, records, x, round(24 * k), "the records window")
    top, heading = (s.grab(records.id, x, round(y * k), 1, 1)[0][0] for y in (10, 24))
    check(top == (0, 255, 0) and heading[0] > 150 and max(heading[1:]) < 60,
          f"the records window opened without its headings on view: {top}, {heading}")
    s.close(records.id)
    s.wait_gone(RECORDS)
    s.close(s.wait_window(MAIN).id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")
    os.remove(os.path.join(s.dir, DATA_FILE))
    return {"error box": box, "menu bar": (bar, bar), "drop-down": menu, "pop-up menu": popup}


def font_dpi(s):
    """A font dpi of its own (QT_FONT_DPI) scales the menus and the error box as it scales the
    windows' contents."""
    check(s.scale != 1, "needs a font dpi that is not the screen's (CHISLOVIK_E2E_DPI)")
    scale, s.scale = s.scale, 1
    plain = font_sizes(s, {"QT_FONT_DPI": ""})
    s.scale = scale
    scaled = font_sizes(s, {})
    for what, (width, height) in scaled.items():
        across, down = width / plain[what][0], height / plain[what][1]
        # (the error box is as wide as its caption in the window manager's font)
        check(min(across, down) > 1 + (s.scale - 1) * 0.6 or
              (what == "error box" and down > 1 + (s.scale - 1) * 0.6 and across > 1),
              f"{what}: {width}x{height}, {plain[what][0]}x{plain[what][1]} without the font "
              f"dpi; expected about {s.scale:.2f} times")
        print(f"ok: {what} {width}x{height}, {across:.2f} x {down:.2f}")


def next_guess_after_a_click(s):
    """After a move made with the mouse, or with Tab and Space, the next guess typed at once goes
    into the field and its Enter is a move; it must not reach the exit button."""
    main_window = to_main(s)
    x, y = main_window.at(167, 12 + 64)
    on_ok = [str(main_window.left + x), str(main_window.top + y)]
    makes_move = {
        "a click on OK": lambda: s.tool(["xdotool", "mousemove", *on_ok, "click", "1",
                                         "mousemove", "0", "0"]),
        "Tab, then Space": lambda: s.key("Tab", "space"),
    }
    for name, make_move in makes_move.items():
        s.type("1000", delay=5)
        s.wait_for(f"{name}: OK to be enabled", main_window.ok_enabled)
        make_move()
        s.wait_for(f"{name}: the move to be taken", lambda: not main_window.ok_enabled())
        s.type("-5", delay=5)
        s.wait_for(f"{name}: the next guess to go into the field", main_window.ok_enabled)
        s.key("Return")
        s.wait_for(f"{name}: the next move to be taken", lambda: not main_window.ok_enabled())
        check(s.game.poll() is None, f"{name}: the game ended")
        print(f"ok: {name}")
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def moved_window_stays(s):
    """Only the first showing places a window; later ones put it back where the player left it."""
    main_window = to_main(s)

    def open_help():
        main_window.help_menu("Down", "Down", "Return")
        return s.wait_window(HELP)

    def frame_at(window):
        left, top, _, _ = s.geometry(window.id)
        frame_left, _, frame_top, _ = s.frame_extents(window.id)
        return left - frame_left, top - frame_top

    help_window = open_help()
    s.tool(["wmctrl", "-i", "-r", hex(help_window.id), "-e", "0,40,30,-1,-1"])
    s.wait_for("the help window to move", lambda: frame_at(help_window) == (40, 30))
    s.close(help_window.id)
    s.wait_gone(HELP)
    s.wait_window(MAIN)
    again = open_help()
    check(frame_at(again) == (40, 30), f"the help window came back at {frame_at(again)}")
    s.close(again.id)
    s.wait_gone(HELP)
    s.close(s.wait_window(MAIN).id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def to_record_entry(s, main_window, name):
    outcome, moves = main_window.play_level_one()
    check(outcome == "record", f"the first win at level 1 must be a record, got {outcome}")
    s.wait_window(RECORD_ENTRY)
    s.type(name)
    return moves


def two_copies(s):
    """Two copies of the game on two displays, playing in one folder, store their records one
    after the other; one that finds the data file busy says so and stores at the next OK."""
    other = Session(s.name + "-second", s.binary, s.artifacts)
    try:
        other.start_x()
        lines = list(DEFAULT_LINES)
        lines[14] = "x" * (30 << 20)  # level 8's name, so that a rewrite takes a while
        s.seed(lines)
        first = to_main(s)
        second = to_main(other, cwd=s.dir)
        first_moves = to_record_entry(s, first, "Alpha")
        second_moves = to_record_entry(other, second, "Beta")

        # another program keeps the folder locked, as a copy does while it rewrites
        folder = os.open(s.dir, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(folder, fcntl.LOCK_EX)
            s.key("Return")
            s.wait_window(ERROR_BOX)
            s.screenshot("busy")
            said = copied_text(s, "error box's message")
            check(said == "I/O error 32.", f"the error box says {said!r}")
            s.key("Return")
            s.wait_gone(ERROR_BOX)
            s.wait_window(RECORD_ENTRY)
            check(s.data() == data_bytes(lines), "the data file changed while it was busy")
        finally:
            os.close(folder)

        # both press Enter at nearly the same moment
        s.key("Return")
        other.key("Return")
        for copy in (s, other):
            copy.wait_gone(RECORD_ENTRY)
            copy.wait_window(MAIN)
            check(copy.window(ERROR_BOX) is None, "no copy may report an error")
        # the same level: the record with fewer moves stands, whichever copy stored last, and
        # the file is whole
        alpha = list(lines)
        alpha[0], alpha[1] = "Alpha", str(first_moves)
        beta = list(lines)
        beta[0], beta[1] = "Beta", str(second_moves)
        best = [data_bytes(record) for record, moves, other_moves in
                ((alpha, first_moves, second_moves), (beta, second_moves, first_moves))
                if moves <= other_moves]
        check(s.data() in best, "the data file must hold the better record and be whole")
        check(sorted(os.listdir(s.dir)) == ["Chidata.vll"], f"files: {os.listdir(s.dir)}")
        for copy, main_window in ((s, first), (other, second)):
            copy.close(main_window.w.id)
            check(copy.wait_exit() == 0, "closing the main window must end with exit code 0")
    finally:
        other.finish(keep=False)


# --- a screen that scales --------------------------------------------------------------------

# Each window's client area at 96 dpi and where its OK button is in it, by the name of its
# screenshot.
WHOLE = {
    "level-choice": ((230, 308), (8, 272)),
    "main-window": ((246, 368), (130, 64)),
    "records-window": ((371, 227), (144, 184)),
    "record-entry": ((421, 190), (168, 112)),
    "about": ((351, 403), (136, 366)),
    "help": ((479, 318), (192, 280)),
    "splash": ((345, 297), None),
    "hint": ((566, 241), (240, 203)),
}
FACE = (192, 192, 192)


def has_scroll_bars(s, window, width, height, top=0):
    """Whether a scroll bar's arrow button stands at the top right or the bottom left, where no
    window of the game has a grey of its own (but for the main window's history, at the bottom,
    whose own scroll bars are always there)."""
    r = s.ratio
    corners = [(width - round(4 * r), top + round(3 * r))]
    if window.title != MAIN:
        corners.append((round(3 * r), height - round(4 * r)))
    return any(s.grab(window.id, x, y, 1, 1)[0][0] == FACE for x, y in corners)


def check_whole(s, window, name):
    """The window at its design size times the screen's ratio, no scroll bars, its OK button on
    view with its green tick; saves a screenshot of it by its name."""
    (design_w, design_h), ok = WHOLE[name]
    _, _, width, height = s.geometry(window.id)
    want = (round(design_w * s.ratio), round(design_h * s.ratio))
    check(abs(width - want[0]) <= 1 and abs(height - want[1]) <= 1,
          f"{name}: client {width}x{height}, expected {want[0]}x{want[1]}")
    menu = height - round(MAIN_BODY_HEIGHT * s.ratio) if window.title == MAIN else 0
    # Mapped is not yet drawn: the looks are read once the window has painted.
    if ok:
        x, y = (round(v * s.ratio) for v in ok)
        w, h = round(75 * s.ratio), round(25 * s.ratio)
        check(x + w <= width and menu + y + h <= height, f"{name}: OK is cut off")
        s.wait_for(f"{name}: a green tick on OK",
                   lambda: any(is_green(p) for row in s.grab(window.id, x, menu + y, w, h)
                               for p in row))
    else:
        drawn_pixel(s, window, width // 2, height // 2, name)
    check(not has_scroll_bars(s, window, width, height, menu), f"{name}: scroll bars")
    s.tool(["import", "-window", str(window.id), os.path.join(s.artifacts, f"{name}.png")],
           check=False)
    print(f"ok: {name} {width}x{height}")


def whole_windows(s):
    """On a screen that scales (Xft.dpi, QT_SCREEN_SCALE_FACTORS, QT_SCALE_FACTOR) every window
    shows its whole layout, scaled once: what a player on a 150 or 200 % desktop sees."""
    os.makedirs(s.artifacts, exist_ok=True)
    level = start_level_choice(s)
    check_whole(s, level, "level-choice")
    # the view follows the selection: level 8 and back
    s.key(*["Down"] * 6, *["Up"] * 7, "Return")
    splash = s.wait_window(SPLASH, other_than=level.id)
    check_whole(s, splash, "splash")
    s.key("space")
    main_window = MainWindow(s, s.wait_window(MAIN))
    s.wait_for("the main window to be drawn", main_window.painted)
    main_window.takes_input()
    main_window.guess(1000)
    # the whole answer word, "Меньше!", in the window
    _, _, width, _ = s.geometry(main_window.w.id)
    left, top = main_window.at(0, 152)
    rows = s.grab(main_window.w.id, 0, top, width, round(18 * main_window.k))
    teal = [x for row in rows for x, p in enumerate(row) if is_teal(p)]
    check(teal and max(teal) < width - round(4 * s.ratio),
          f"the answer word is cut off: teal up to {max(teal) if teal else None} of {width}")
    s.type("5")
    s.wait_for("OK to be enabled", main_window.ok_enabled)
    check_whole(s, main_window.w, "main-window")
    s.key("BackSpace")

    def visit(title, name, open_it):
        open_it()
        window = s.wait_window(title)
        check_whole(s, window, name)
        s.close(window.id)
        s.wait_gone(title)
        s.wait_window(MAIN)

    visit(RECORDS, "records-window",
          lambda: main_window.game_menu("Down", "Down", "Down", "Return"))
    visit(ABOUT, "about", lambda: main_window.help_menu("Down", "Return"))
    visit(HELP, "help", lambda: main_window.help_menu("Down", "Down", "Return"))
    visit(HINT, "hint", lambda: main_window.context_menu("Down", "Return"))
    outcome, _ = main_window.play_level_one()
    check(outcome == "record", f"the first win at level 1 must be a record, got {outcome}")
    entry = s.wait_window(RECORD_ENTRY)
    s.type("Vasya")
    # the name field on view: its right end, inside the window, is the field's white
    x, y = round((144 + 121 - 6) * s.ratio), round((80 + 10) * s.ratio)
    check(s.grab(entry.id, x, y, 1, 1)[0][0] == (255, 255, 255),
          f"the name field's right end at {x},{y} is not on view")
    check_whole(s, entry, "record-entry")
    s.key("Return")
    s.wait_window(MAIN)
    s.close(main_window.w.id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def sunken_borders(s):
    """The hint window's text box and the main window's input field at the screen's ratio: each
    side of a sunken border is the 3-D greys, outer then inner line, with no window colour
    between them or inside them."""
    main_window = to_main(s)
    _, _, width, _ = s.geometry(main_window.w.id)

    def side(window, x, y, inward, colours, background):
        pixels = [s.grab(window.id, x + inward * i, y, 1, 1)[0][0]
                  for i in range(round(2 * s.ratio))]
        check(all(p in colours for p in pixels) and background not in pixels,
              f"{window.title}: border at {x},{y} going {inward}: {pixels}")

    def borders(window, rect, row, menu, background):
        x, y, w, _ = (round(v * s.ratio) for v in rect)
        y = menu + round(row * s.ratio)
        side(window, x, y, 1, (GREY, BLACK), background)
        side(window, x + w - 1, y, -1, (WHITE, LIGHT), background)

    borders(main_window.w, EDGES[MAIN][0], EDGES[MAIN][1], main_window.menu, (255, 0, 255))
    main_window.context_menu("Down", "Return")
    hint = s.wait_window(HINT)
    borders(hint, EDGES[HINT][0], EDGES[HINT][1], 0, (128, 0, 0))
    s.close(hint.id)
    s.wait_gone(HINT)
    s.close(s.wait_window(MAIN).id)
    check(s.wait_exit() == 0, "closing the main window must end with exit code 0")


def loaded(pid, library):
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return library in maps.read()
    except FileNotFoundError:
        return False


def catches(pid, signal_number):
    """Whether the process has a handler of its own for the signal."""
    try:
        with open(f"/proc/{pid}/status") as status:
            caught = next(line for line in status if line.startswith("SigCgt:"))
    except FileNotFoundError:
        return False
    return bool(int(caught.split()[1], 16) & (1 << (signal_number - 1)))


def wayland_without_x(s):
    """DISPLAY names an X server that is not there, but a compositor answers: the game runs on
    the compositor itself."""
    if not shutil.which("weston"):
        raise Skip("weston is not installed")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*.so"):
        raise Skip("Qt's Wayland support (qt6-wayland) is not installed")
    socket = "wayland-chislovik"
    s.spawn(["weston", "--backend=headless-backend.so", f"--socket={socket}", "--idle-time=0"])
    s.wait_for("weston's socket", lambda: os.path.exists(os.path.join(s.runtime, socket)))
    game = s.start_game(env={"DISPLAY": f":{unanswered_display()}", "WAYLAND_DISPLAY": socket})
    # Qt's Wayland support loaded, and the game's own start-up done, which answers SIGTERM
    s.wait_for("the game on Qt's Wayland support", lambda: game.poll() is not None or (
        loaded(game.pid, "libqwayland") and catches(game.pid, signal.SIGTERM)))
    check(game.poll() is None, f"the game ended with exit code {game.returncode}")
    game.send_signal(signal.SIGTERM)
    check(s.wait_exit() == 0, "the game must end with exit code 0 at the end of the session")


SCENARIOS = {
    "looks": looks,
    "font_dpi": font_dpi,
    "whole_windows": whole_windows,
    "sunken_borders": sunken_borders,
    "moved_window_stays": moved_window_stays,
    "next_guess_after_a_click": next_guess_after_a_click,
    "first_start": first_start,
    "record_game": record_game,
    "records_window": records_window,
    "no_record_when_not_better": no_record_when_not_better,
    "info_windows": info_windows,
    "readonly_file": readonly_file,
    "readonly_folder": readonly_folder,
    "shared_group": shared_group,
    "folder_default_acl": folder_default_acl,
    "exit_paths": exit_paths,
    "two_copies": two_copies,
    "wayland_without_x": wayland_without_x,
    "launcher": launcher,
}

if __name__ == "__main__":
    main(SCENARIOS)
