#!/usr/bin/env python3
"""A whole game by ear: Orca, Debian's screen reader, on the test's own X server and session
bus; the game played with the keyboard alone, every next step decided from what Orca said.

screen_reader.py BINARY ARTIFACT_DIR
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness import (ABOUT, DATA_FILE, DEFAULT_LINES, ERROR_BOX, HELP, HINT, MAIN,  # noqa: E402
                     RECORD_ENTRY, RECORDS, SPLASH, Failure, Skip, check, data_bytes, run)
from scenarios import record_lines  # noqa: E402

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
HERE = os.path.dirname(os.path.abspath(__file__))
# Orca writes every utterance to its debug log, also when no speech server runs.
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)' ?[{\[]", re.S)
# Under load, and several times slower under the sanitizers, Orca takes its time.
HEARING = 90
NAME = "Vasya"


def plain(text):
    """Blanks squeezed, and none before a colon: Orca 51 drops it from its log."""
    return " ".join(text.split()).replace(" :", ":")


class Orca:
    """Orca on a session bus of its own, with the accessibility bus beside it, and what it has
    said so far, one utterance a string, blanks squeezed."""

    def __init__(self, session):
        for tool in ("orca", "dbus-daemon", BUS_LAUNCHER):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed")
        self.s = session
        self.log = os.path.join(session.root, "orca.log")
        self.heard = []
        self.offset = 0
        self.unread = b""   # the end of the log after its last full line
        self.unparsed = ""  # full lines that may hold the start of an utterance
        self.roles = self._role_names()
        self.bus = {"DBUS_SESSION_BUS_ADDRESS": session.start_session_bus()}
        env = dict(session.env(), **self.bus)
        session.spawn([BUS_LAUNCHER, "--launch-immediately"], env=env)
        session.spawn([self._interpreter(), os.path.join(HERE, "orca_alone.py"), self.log],
                      env=env)
        self.wait_hear("Screen reader on", 0)
        self._wait_listening(env)

    def _wait_listening(self, env):
        """Orca says it is on before the registry has all its listeners, and an application
        sends only the events that someone listens for: a window that became active before
        Orca listened for that would never be read out."""
        def bus_call(*args):
            return subprocess.run(["dbus-send", "--print-reply=literal", *args], env=env,
                                  capture_output=True, text=True, timeout=30,
                                  check=True).stdout
        address = bus_call("--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress").strip()
        deadline = time.monotonic() + HEARING
        while "window:activate" not in bus_call(
                f"--bus={address}", "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                "org.a11y.atspi.Registry.GetRegisteredEvents").lower():
            if time.monotonic() > deadline:
                raise Failure(f"Orca listened for no window's activation within {HEARING} s")
            time.sleep(0.05)

    @staticmethod
    def _interpreter():
        """Orca's own Python (the one in PATH may lack its modules)."""
        with open(shutil.which("orca")) as launcher:
            first = launcher.readline()
        check(first.startswith("#!"), f"orca is no script: {first!r}")
        return first[2:].strip()

    ROLES = ("ALERT", "DIALOG", "PUSH_BUTTON", "TEXT")

    def _role_names(self):
        """What Orca calls the roles that the test hears."""
        names = subprocess.run(
            [self._interpreter(), os.path.join(HERE, "role_names.py"), *self.ROLES],
            env=self.s.env(), capture_output=True, text=True, check=True).stdout.splitlines()
        return dict(zip(self.ROLES, names))

    def _read(self):
        if not os.path.exists(self.log):
            return
        with open(self.log, "rb") as f:
            f.seek(self.offset)
            chunk = f.read()
        self.offset += len(chunk)
        # Whole lines only, so that no UTF-8 sequence is cut in two.
        data = self.unread + chunk
        end = data.rfind(b"\n") + 1
        self.unread = data[end:]
        text = self.unparsed + data[:end].decode("utf-8", "replace")
        parsed = 0
        for match in UTTERANCE.finditer(text):
            self.heard.append(plain(match.group(1)))
            parsed = match.end()
        # An utterance of several lines may not have ended yet.
        started = text.rfind("SPEECH OUTPUT:", parsed)
        self.unparsed = text[started:] if started >= 0 else ""

    def mark(self):
        """Where the next utterance will be: what is said from here on is new."""
        self._read()
        return len(self.heard)

    def wait_one_of(self, texts, since, timeout=HEARING):
        """The first of the texts that Orca says from `since` on, and the index of that
        utterance. {PUSH_BUTTON} and the like in a text stand for the role's name."""
        wanted = [plain(text.format_map(self.roles)) for text in texts]
        deadline = time.monotonic() + timeout
        while True:
            self._read()
            for i in range(since, len(self.heard)):
                for text in wanted:
                    if text in self.heard[i]:
                        return text, i
            if time.monotonic() > deadline:
                raise Failure(f"Orca said none of {texts} within {timeout} s; it said: "
                              f"{self.heard[since:][-15:]}")
            time.sleep(0.05)

    def wait_hear(self, text, since, timeout=HEARING):
        """Waits until an utterance from `since` on contains the text; returns its index."""
        return self.wait_one_of([text], since, timeout)[1]

    def keep(self, artifacts):
        os.makedirs(artifacts, exist_ok=True)
        path = os.path.join(artifacts, "screen_reader-speech.txt")
        with open(path, "w") as f:
            f.write("\n".join(self.heard) + "\n")
        return path


def press(s, orca, *keys, hear, in_order=True, then=None):
    """Presses keys and waits to hear each of the texts, in order unless told; returns where it
    went on. A tuple among the texts is a choice: any one of them. `then` names the window the
    keys lead to: Orca reads a window out as soon as it has the program's focus, and the window
    manager may hand it the keys only later (seconds later on a loaded machine), so the next
    keys wait for that too."""
    start = at = orca.mark()
    s.key(*keys)
    for text in hear:
        texts = text if isinstance(text, tuple) else (text,)
        at = max(at, orca.wait_one_of(texts, at if in_order else start)[1] + 1)
    if then:
        s.wait_window(then)
    return at


def enter(s, orca, text):
    """Types an entry into the focused field and presses Enter; returns where in Orca's speech
    the game's answer to it is to be found (the previous answer was heard before)."""
    s.type(text, delay=20)
    at = orca.mark()
    s.key("Return")
    return at


ANSWERS = ["Меньше!", "Больше!", "Вы угадали!"]


def answer(s, orca, entry):
    """One move by ear: the answer and where in Orca's speech the move began."""
    at = enter(s, orca, entry)
    said, _ = orca.wait_one_of(ANSWERS, at)
    return said, at


def guess_by_ear(s, orca):
    """Halves the range 0 … 99 by what Orca answers; returns the number of moves and where in
    Orca's speech the hit began."""
    low, high, moves = 0, 99, 0
    while low <= high:
        guess = (low + high) // 2
        said, at = answer(s, orca, str(guess))
        moves += 1
        if said == "Вы угадали!":
            return moves, at
        low, high = (low, guess - 1) if said == "Меньше!" else (guess + 1, high)
    raise Failure(f"no hit between 0 and 99, last range {low} … {high}")


def to_main_window(s, orca):
    at = orca.mark()
    s.start_game(env=orca.bus)
    at = orca.wait_hear("Выберите уровень сложности:", at)
    orca.wait_hear("(2) От 1 до 1000", at)
    press(s, orca, "Up", hear=["(1) От 1 до 100"])
    # Orca 51 names no role for it
    press(s, orca, "Return", hear=[("Числовик! {DIALOG} Кликните, чтобы начать.",
                                    "Числовик! Кликните, чтобы начать.")], then=SPLASH)
    press(s, orca, "space", hear=["Числовик...", "Как вы думаете, какое число я загадал? {TEXT}"],
          then=MAIN)


def record_round(s, orca):
    """No number first, a guess above and one below every secret, then the round to its
    record; returns the moves it took."""
    at = enter(s, orca, "abc")
    at = orca.wait_hear("Уровень сложости : 1", at)
    orca.wait_hear("Нет, здесь нужно ввести число!", at)
    check(answer(s, orca, "100")[0] == "Меньше!", "100 is above every secret of level 1")
    check(answer(s, orca, "-1")[0] == "Больше!", "-1 is below every secret of level 1")
    moves, at = guess_by_ear(s, orca)
    orca.wait_hear("Как тебя зовут? {DIALOG} Вы отгадали загаданное число", at)
    orca.wait_hear("Так как вас величают? {TEXT}", at)
    s.wait_window(RECORD_ENTRY)
    return moves + 2


def screen_reader(s):
    orca = Orca(s)
    try:
        to_main_window(s, orca)
        moves = record_round(s, orca)
        s.type(NAME)
        # the announcement may come before or after the main window's activation
        press(s, orca, "Return", hear=["Как вы думаете, какое число я загадал? {TEXT}",
                                       "Играем заново. Угадайте число..."], in_order=False,
              then=MAIN)
        check(s.data() == data_bytes(record_lines(NAME, moves)),
              f"data file after a record in {moves} moves: {s.data()!r}")

        # the records, a row at a time, from the last row, where the caret stands, up
        press(s, orca, "alt+Cyrillic_i", hear=["Сначала"])
        press(s, orca, "Cyrillic_er", hear=["Список рекордсменов {DIALOG}",
                                            "Рекорды: уровень, имя, количество ходов",
                                            "8 None None"], then=RECORDS)
        for level in range(7, 1, -1):
            press(s, orca, "Up", hear=[f"{level} None None"])
        press(s, orca, "Up", hear=[f"1 {NAME} {moves}"])
        press(s, orca, "Down", hear=["2 None None"])
        press(s, orca, "Tab", hear=["OK {PUSH_BUTTON}"])
        press(s, orca, "Return", hear=["Как вы думаете, какое число я загадал? {TEXT}"], then=MAIN)

        # about, help and hint
        press(s, orca, "alt+Cyrillic_pe", hear=["Об игре"])
        press(s, orca, "Cyrillic_o", hear=['Об игре "Числовик" {DIALOG} Игра "Числовик 1.1"',
                                           "OK {PUSH_BUTTON}"], then=ABOUT)
        press(s, orca, "Return", hear=["Как вы думаете, какое число я загадал? {TEXT}"], then=MAIN)
        press(s, orca, "alt+Cyrillic_pe", hear=["Об игре"])
        press(s, orca, "Cyrillic_ghe", hear=["Помощь по игре {DIALOG}",
                                             "Помощь по игре read only {TEXT}",
                                             "Числовик 1.1."], then=HELP)
        press(s, orca, "Down", hear=["Это игра, в которой Вы угадываете числа."])
        press(s, orca, "Tab", hear=["OK {PUSH_BUTTON}"])
        press(s, orca, "Return", hear=["Как вы думаете, какое число я загадал? {TEXT}"], then=MAIN)
        press(s, orca, "Menu", hear=["Ну и что сейчас нужно делать?"])
        press(s, orca, "Return", hear=["Что сейчас нужно делать? {DIALOG} Чтобы узнать больше",
                                       "Подсказка read only {TEXT}",
                                       "Вы вводите число, нажимаете <Enter> или <OK>"],
              then=HINT)
        press(s, orca, "Tab", hear=["OK {PUSH_BUTTON}"])
        press(s, orca, "Return", hear=["Как вы думаете, какое число я загадал? {TEXT}"], then=MAIN)

        # a record the data file cannot take: the error box is read out
        path = os.path.join(s.dir, DATA_FILE)
        with open(path, "wb") as f:
            f.write(data_bytes(DEFAULT_LINES))
        os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        _, at = guess_by_ear(s, orca)
        orca.wait_hear("Так как вас величают? {TEXT}", at)
        s.wait_window(RECORD_ENTRY)
        s.key("ctrl+a")
        s.type(NAME)
        press(s, orca, "Return", hear=['{ALERT} Игра "Числовик"', "File access denied."],
              then=ERROR_BOX)
        press(s, orca, "Return", hear=["Так как вас величают? {TEXT}"], then=RECORD_ENTRY)
        press(s, orca, "alt+F4", hear=["Как вы думаете, какое число я загадал? {TEXT}"], then=MAIN)
        s.key("alt+F4")
        check(s.wait_exit() == 0, "closing the main window must end with exit code 0")
    finally:
        print(f"what Orca said: {orca.keep(s.artifacts)}")
    check(s.data() == data_bytes(DEFAULT_LINES),
          f"the refused record changed the data file: {s.data()!r}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} BINARY ARTIFACT_DIR")
    run("screen_reader", screen_reader, sys.argv[1], sys.argv[2])
