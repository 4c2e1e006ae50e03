#!/usr/bin/env python3
"""Runs the benchmarks and writes bench/RESULTS.md; bench/run.sh builds them first.

Every figure compares two sides measured in one run: the runs of the sides take turns (the
order rotating from one round to the next), and each ratio is the median of the ratios of the
runs of one round, with their interquartile range as the spread.
"""

import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE.parent / "tests" / "support"))
from xsession import SessionError, XSession  # noqa: E402

MEGABYTE = 1 << 20


class Side:
    """One command to measure: the wall time of the whole process, its peak resident size and,
    with `printed`, the nanoseconds it prints for the part it times itself."""

    def __init__(self, name, command, env=None, cwd=None, printed=False):
        self.name, self.command, self.cwd, self.printed = name, command, cwd, printed
        self.env = dict(os.environ, **(env or {}))
        self.times, self.peaks, self.inside = [], [], []

    def run(self, scratch):
        output = scratch / "output"
        with open(output, "wb") as out:
            start = time.perf_counter_ns()
            # A preexec_fn makes it a fork rather than a vfork: a vfork child's peak resident
            # size starts from this script's own peak (the 100 MB files it wrote), a fork's
            # from what the script holds now.
            process = subprocess.Popen(self.command, env=self.env, cwd=self.cwd, stdout=out,
                                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                       preexec_fn=lambda: None)
            _, status, usage = os.wait4(process.pid, 0)
            elapsed = time.perf_counter_ns() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            sys.exit(f"{self.name}: {' '.join(map(str, self.command))} exited with "
                     f"{process.returncode}")
        return elapsed, usage.ru_maxrss, int(output.read_text()) if self.printed else None


def interleaved(sides, runs, warmup=2):
    """Measures the sides taking turns; each keeps its times and peak resident sizes."""
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        for side in sides:
            for _ in range(warmup):
                side.run(scratch)
        for round_number in range(runs):
            shift = round_number % len(sides)
            for side in sides[shift:] + sides[:shift]:
                elapsed, peak, inside = side.run(scratch)
                side.times.append(elapsed)
                side.peaks.append(peak)
                side.inside.append(inside)
    return sides


def quartiles(values):
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, median, q3


def wall(side):
    return side.times


def inside(side):
    return side.inside


def peaks(side):
    return side.peaks


def ratio(a, b, values=wall):
    return quartiles([x / y for x, y in zip(values(a), values(b))])


def milliseconds(side, values=wall):
    q1, median, q3 = quartiles(values(side))
    return f"{median / 1e6:.1f} ms ({q1 / 1e6:.1f}–{q3 / 1e6:.1f})"


def ratio_text(a, b, values=wall):
    q1, median, q3 = ratio(a, b, values)
    return f"**{median:.2f}** ({q1:.2f}–{q3:.2f})"


class Display(XSession):
    """Xvfb with openbox on a display of its own, for as long as the object is used; with
    `xft_dpi`, the X resources say so, as a desktop at 150 or 200 % sets them."""

    def __init__(self, size="1280x1024", xft_dpi=None):
        super().__init__(size, dpi=None)
        self.xft_dpi = xft_dpi

    def __enter__(self):
        self.start()
        try:
            self.window_manager(["openbox"], timeout=10)
            if self.xft_dpi:
                self.resources(f"Xft.dpi: {self.xft_dpi}\n")
        except SessionError as error:
            self.stop()
            sys.exit(str(error))
        return self


def callgrind(command, env, dump=None):
    """Instructions executed by the command, all threads, or by its main thread in its callgrind
    dump `dump` (1 for the first): a dump counts only the thread that zeroed the counts."""
    with tempfile.TemporaryDirectory() as scratch:
        out = Path(scratch) / "callgrind.out"
        threads = ["--separate-threads=yes"] if dump else []
        subprocess.run(["valgrind", "--tool=callgrind", *threads, f"--callgrind-out-file={out}",
                        *command], env=dict(os.environ, **env), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        path = Path(f"{out}.{dump}-01") if dump else out
        summary = re.search(r"^summary: (\d+)", path.read_text(), re.M)
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                    str(path)], capture_output=True, text=True).stdout
        return int(summary.group(1)), annotated


def inclusive_costs(annotated, patterns):
    """The inclusive instruction count of the first function matching each pattern."""
    costs = {}
    for label, pattern in patterns:
        for line in annotated.splitlines():
            match = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:(.*) \[", line)
            if match and re.search(pattern, match.group(2)):
                costs[label] = int(match.group(1).replace(",", ""))
                break
    return costs


def startup(bench, runs, report):
    programs = [("game", "startup_game"), ("floor", "startup_floor"), ("empty", "startup_empty")]
    report.append("## Start-up: exec to the level choice window's first painted frame\n")
    report.append("Whole processes that end when the window has painted its first frame: "
                  "`startup_game` runs the game's own start-up (the application, the eight "
                  "windows, the loop); `startup_floor` builds only a window with the level "
                  "choice window's controls, texts, colours, fonts and glyphs; "
                  "`startup_empty` shows an empty window. Goal: game ≤ 1.10 × floor.\n")
    for label, env in (("Xvfb with openbox", None), ("offscreen", {"QT_QPA_PLATFORM": "offscreen"})):
        if env is None:
            with Display() as display:
                sides = [Side(name, [bench / exe], {"DISPLAY": display.display}) for name, exe in programs]
                interleaved(sides, runs)
        else:
            sides = interleaved([Side(name, [bench / exe], env) for name, exe in programs], runs)
        game, floor, empty = sides
        report.append(f"### {label}, {runs} runs each\n")
        report.append("| side | wall time, median (IQR) | peak RSS, median |")
        report.append("|---|---|---|")
        for side in sides:
            report.append(f"| {side.name} | {milliseconds(side)} | "
                          f"{statistics.median(side.peaks) / 1024:.1f} MiB |")
        report.append("")
        report.append(f"- game / floor: {ratio_text(game, floor)} (goal ≤ 1.10)")
        report.append(f"- game / empty: {ratio_text(game, empty)}")
        report.append(f"- floor / empty: {ratio_text(floor, empty)}")
        report.append(f"- peak RSS game / floor: {ratio_text(game, floor, peaks)}, "
                      f"game / empty: {ratio_text(game, empty, peaks)}\n")

    env = {"QT_QPA_PLATFORM": "offscreen"}
    counts = {name: callgrind([bench / exe], env) for name, exe in programs}
    report.append("### Instructions (callgrind, offscreen)\n")
    report.append("| side | instructions |")
    report.append("|---|---|")
    for name, (total, _) in counts.items():
        report.append(f"| {name} | {total:,} |")
    game_total, floor_total = counts["game"][0], counts["floor"][0]
    report.append(f"\ngame / floor: **{game_total / floor_total:.2f}**, game / empty: "
                  f"**{game_total / counts['empty'][0]:.2f}**\n")
    costs = inclusive_costs(counts["game"][1], [
        ("level choice window (TForm2), the font database's first use included", r"^TForm2::TForm2\(\)$"),
        ("main window (TForm1), hidden", r"^TForm1::TForm1\(\)$"),
        ("records window (TForm3), hidden", r"^TForm3::TForm3\(\)$"),
        ("record entry window (TForm4), hidden", r"^TForm4::TForm4\(\)$"),
        ("about window (TForm5), hidden", r"^TForm5::TForm5\(\)$"),
        ("help window (TForm6), hidden", r"^TForm6::TForm6\(\)$"),
        ("splash window (TForm7), hidden", r"^TForm7::TForm7\(\)$"),
        ("hint window (TForm8), hidden", r"^TForm8::TForm8\(\)$"),
        ("JPEG pictures decoded (shell::Image)", r"^shell::Image::Image"),
        ("fonts loaded (QFontDatabasePrivate::load)", r"^QFontDatabasePrivate::load\("),
        ("font database filled (fontconfig)", r"^QFontconfigDatabase::populateFontDatabase"),
        ("window icons (QIcon from a file)", r"^QIcon::QIcon\(QString const&\)"),
        ("button glyphs (shell::Button::setGlyph)", r"^shell::Button::setGlyph"),
    ])
    report.append("Where the game's start-up goes (inclusive instructions; the parts overlap: "
                  "pictures and fonts are counted inside the windows that load them):\n")
    report.append("| part | instructions | share of the game's start-up |")
    report.append("|---|---|---|")
    for label, cost in costs.items():
        report.append(f"| {label} | {cost:,} | {100 * cost / game_total:.0f} % |")
    hidden = sum(cost for label, cost in costs.items() if label.endswith("hidden"))
    report.append(f"\nThe seven hidden windows together: {hidden:,} instructions "
                  f"({100 * hidden / game_total:.0f} %); without them the start-up would come to "
                  f"{(game_total - hidden) / floor_total:.2f} × the floor.\n")


def scaled_startup(bench, runs, report):
    report.append("## Start-up at 200 %: exec to the level choice window's first painted frame\n")
    report.append("`startup_game` on Xvfb with openbox, once on a 1280 × 1024 screen at 96 dpi "
                  "and once on a 2560 × 2048 screen whose X resources say `Xft.dpi: 192`, as "
                  "GNOME and Xfce set 200 %: every window then has four times the device "
                  "pixels to paint.\n")
    with Display() as plain, Display("2560x2048", 192) as doubled:
        sides = interleaved([Side("96 dpi", [bench / "startup_game"], {"DISPLAY": plain.display}),
                             Side("200 %", [bench / "startup_game"], {"DISPLAY": doubled.display})],
                            runs)
    normal, scaled = sides
    report.append(f"### {runs} runs each\n")
    report.append("| screen | wall time, median (IQR) | peak RSS, median |")
    report.append("|---|---|---|")
    for side in sides:
        report.append(f"| {side.name} | {milliseconds(side)} | "
                      f"{statistics.median(side.peaks) / 1024:.1f} MiB |")
    report.append("")
    report.append(f"- 200 % / 96 dpi: {ratio_text(scaled, normal)}")
    report.append(f"- peak RSS 200 % / 96 dpi: {ratio_text(scaled, normal, peaks)}\n")


def moves(bench, runs, report):
    env = {"QT_QPA_PLATFORM": "offscreen"}
    report.append("## A move (offscreen, in process)\n")
    report.append("`moves_game` drives the main window (`BitBtn1Click` through the OK button); "
                  "`moves_floor` does the least a Qt program does for the same move: an input "
                  "field with an OK button that follows it, two labels, a history box, the "
                  "number read from the text, the stored best read from the data file at a hit "
                  "and a second window shown for a record. One move is counted after warm-up.\n")
    report.append("| move | game | floor | game / floor |")
    report.append("|---|---|---|---|")
    for label, kind in (("a move answering \"Меньше!\"", "miss"),
                        ("a hit with the best-result check, the record entry window opening", "hit")):
        game = callgrind([bench / "moves_game", "count", kind], env, dump=1)[0]
        floor = callgrind([bench / "moves_floor", "count", kind], env, dump=1)[0]
        report.append(f"| {label} | {game:,} instructions | {floor:,} | **{game / floor:.2f}** |")
    count = 100_000
    sides = interleaved([Side("game", [bench / "moves_game", "time", str(count)], env, printed=True),
                         Side("floor", [bench / "moves_floor", "time", str(count)], env, printed=True)],
                        runs, warmup=1)
    game, floor = sides
    report.append(f"| {count:,} moves in rounds of 100, each ended by a hit that is no record "
                  f"({runs} runs each, time inside the process) | {milliseconds(game, inside)} | "
                  f"{milliseconds(floor, inside)} | {ratio_text(game, floor, inside)} |\n")


def write_data_files(folder, size):
    """A data file of `size` bytes in many short lines, and one whose first line is all of it."""
    many, single = folder / "many", folder / "single"
    many.mkdir()
    single.mkdir()
    line = b"Player with a long name 1234567890\r\n"
    (many / "Chidata.vll").write_bytes(line * (size // len(line)))
    tail = b"9999\r\n" * 15 + b"2\r\nDATA\r\n   ....\r\nEND.\r\n"
    (single / "Chidata.vll").write_bytes(b"7" * (size - 2) + b"\r\n" + tail)
    return many, single


def data_file(bench, runs, report):
    report.append("## The data file at scale\n")
    report.append("Whole processes on a disk folder. The record update (`records::storeRecord`, a "
                  "new best of level 1) rewrites a file of many 36-byte lines, against `cp "
                  "--reflink=never` of the same file, and against `cp` followed by `sync -d` of "
                  "the copy, since the update also waits until its new file is on disk; the "
                  "update is also run with that wait taken out (its `fsync` made a no-op through "
                  "the system-call seam, in the benchmark only). The "
                  "records window's read (lines 1 to 16, line 1 holding all but a few bytes of "
                  "the file) is set against `head -c` of the file's size. In-process times show "
                  "the growth with size. Goal: the record update within 1.5 × cp.\n")
    report.append("| size | record update | cp | update / cp | cp + sync | update / (cp + sync) "
                  "| update, no wait for the disk | that / cp | update in process "
                  "| read | head -c | read / head -c | read in process |")
    report.append("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    scratch_parent = HERE.parent / "build-bench"
    for megabytes in (1, 10, 100):
        size = megabytes * MEGABYTE
        with tempfile.TemporaryDirectory(dir=scratch_parent) as scratch:
            many, single = write_data_files(Path(scratch), size)
            copy = str(Path(scratch) / "copy")
            sides = interleaved([
                Side("update", [bench / "datafile", "store"], cwd=many, printed=True),
                Side("cp", ["cp", "--reflink=never", str(many / "Chidata.vll"), copy]),
                Side("cp+sync", ["sh", "-c", f"cp --reflink=never '{many}/Chidata.vll' '{copy}' "
                                 f"&& sync -d '{copy}'"]),
                Side("update, no wait", [bench / "datafile", "store-nowait"], cwd=many),
                Side("read", [bench / "datafile", "read"], cwd=single, printed=True),
                Side("head", ["sh", "-c", f"exec head -c {size} '{single}/Chidata.vll' >/dev/null"]),
            ], runs)
            update, cp, cp_sync, no_wait, read, head = sides
            report.append(
                f"| {megabytes} MB | {milliseconds(update)} | {milliseconds(cp)} | "
                f"{ratio_text(update, cp)} | {milliseconds(cp_sync)} | {ratio_text(update, cp_sync)} "
                f"| {milliseconds(no_wait)} | {ratio_text(no_wait, cp)} "
                f"| {milliseconds(update, inside)} | {milliseconds(read)} | {milliseconds(head)} | "
                f"{ratio_text(read, head)} | {milliseconds(read, inside)} |")
    report.append("\n`head` runs inside `sh -c … >/dev/null`; the `sh` costs about a millisecond, "
                  "which shows at 1 MB only.\n")


def write_huge_name(folder, size):
    """The default data file in `folder`, and the same with a name in line 3 that makes it
    `size` bytes in `folder / "huge"`."""
    lines = [b"9999"] * 16 + [b"2", "DATA fail of 'Числовик'  //// . ,".encode("cp1251"),
                              b"   ....", b"END."]
    content = b"".join(line + b"\r\n" for line in lines)
    (folder / "Chidata.vll").write_bytes(content)
    (folder / "huge").mkdir()
    with open(folder / "huge" / "Chidata.vll", "wb") as out:
        out.write(b"".join(line + b"\r\n" for line in lines[:2]))
        out.write(b"N" * (size - len(content) + len(lines[2])) + b"\r\n")
        out.write(b"".join(line + b"\r\n" for line in lines[3:]))


def activation_memory(bench, runs, report):
    report.append("## The main window's activation on a data file with a huge name\n")
    report.append("Whole processes on a disk folder running the activation's read (the "
                  "open-or-create rule, lines 1 to 16 passed over, line 17 read as the sound "
                  "setting): on a data file of 100 MB, nearly all of it a name in line 3, against "
                  "the default data file. The growth of the peak resident size "
                  "over the default file is set against the file's size; a process is measured "
                  "from a fork of this script, so a peak below the script's own (about 11 MiB) "
                  "shows as that. Goal: no growth with the file's size.\n")
    report.append("| size | activation, wall time | peak RSS | default file, wall time | "
                  "peak RSS | growth / file size |")
    report.append("|---|---|---|---|---|---|")
    size = 100 * MEGABYTE
    with tempfile.TemporaryDirectory(dir=HERE.parent / "build-bench") as scratch:
        folder = Path(scratch)
        write_huge_name(folder, size)
        activation, default = interleaved([
            Side("activation", [bench / "datafile", "activation"], cwd=folder / "huge"),
            Side("default", [bench / "datafile", "activation"], cwd=folder),
        ], runs)
    peak, baseline = (statistics.median(side.peaks) * 1024 for side in (activation, default))
    report.append(f"| 100 MB | {milliseconds(activation)} | {peak / MEGABYTE:.1f} MiB | "
                  f"{milliseconds(default)} | {baseline / MEGABYTE:.1f} MiB | "
                  f"**{(peak - baseline) / size:.3f}** |")
    report.append("")


READER_LINES = {"activation": 17, "best": 2, "records": 1}
READER_NAMES = {"activation": "the activation's sound read (line 17)",
                "best": "the best-result check (line 2)",
                "records": "the records window (line 1, shown)"}


def write_run(out, byte, count):
    while count > 0:
        out.write(byte * min(MEGABYTE, count))
        count -= MEGABYTE


def write_huge_line(path, number, size, zeros=False):
    """The default data file with line `number` made `size` bytes: a name of that many letters
    in line 1, else a number with blanks around it (the integer rule trims them), or with
    `zeros` led by zeros."""
    lines = [b"9999"] * 16 + [b"2", "DATA fail of 'Числовик'  //// . ,".encode("cp1251"),
                              b"   ....", b"END."]
    with open(path, "wb") as out:
        for n, line in enumerate(lines, start=1):
            if n == number == 1:
                write_run(out, b"N", size)
            elif n == number and zeros:
                write_run(out, b"0", size - 1)
                out.write(line[-1:])
            elif n == number:
                blanks = size - len(line)
                write_run(out, b" ", blanks // 2)
                out.write(line)
                write_run(out, b" ", blanks - blanks // 2)
            else:
                out.write(line)
            out.write(b"\r\n")


def readers_memory(bench, runs, report):
    runs = min(runs, 5)
    report.append("## The readers' memory against the data file's size\n")
    report.append("Whole processes (`bench/readers.cpp`) on a disk folder: the main window's "
                  "activation (the open-or-create rule, then the sound setting of line 17), the "
                  "best-result check after a win at level 1 (line 2 as a number) and the records "
                  "window shown offscreen, from its show to its first frame. Each reads a data "
                  "file whose own line is made huge: a name of letters in line 1, or a number "
                  "with as many blanks around it in lines 2 and 17; the last row is a sparse "
                  "file of 2 GiB, all zero bytes and no line end. Peak resident sizes are the "
                  "process's, as `getrusage` gives them to this script; time is what the "
                  "program measures itself. Goal: peak no more than a few MB above the default "
                  f"file's, whatever the size; the records window shown within 1 s. {runs} runs "
                  "each.\n")
    report.append("| data file | " + " | ".join(
        f"{READER_NAMES[r]}: time | peak RSS | growth" for r in READER_LINES) + " |")
    report.append("|---|" + "---|---|---|" * len(READER_LINES))
    env = {"QT_QPA_PLATFORM": "offscreen"}
    cases = [("default, 149 bytes", None), ("1 MiB line", MEGABYTE), ("64 MiB line", 64 * MEGABYTE),
             ("1 GiB line", 1024 * MEGABYTE), ("2 GiB sparse", "sparse")]
    baseline = {}
    with tempfile.TemporaryDirectory(dir=HERE.parent / "build-bench") as scratch:
        scratch = Path(scratch)
        for label, size in cases:
            cells = []
            for reader, number in READER_LINES.items():
                folder = scratch / reader
                shutil.rmtree(folder, ignore_errors=True)
                folder.mkdir()
                data = folder / "Chidata.vll"
                if size == "sparse":
                    with open(data, "wb") as out:
                        out.truncate(2048 * MEGABYTE)
                else:
                    write_huge_line(data, number if size else 0, size or 0)
                side, = interleaved([Side(reader, [bench / "readers", reader], env, cwd=folder,
                                          printed=True)], runs, warmup=1)
                peak = statistics.median(side.peaks) * 1024
                baseline.setdefault(reader, peak)
                cells.append(f"{milliseconds(side, inside)} | {peak / MEGABYTE:.1f} MiB | "
                             f"{(peak - baseline[reader]) / MEGABYTE:+.1f} MiB")
                shutil.rmtree(folder)
            report.append(f"| {label} | " + " | ".join(cells) + " |")
    report.append("")
    report.append(BEFORE_BOUNDED + "\n")
    readers_against_scan(bench, runs, report)


# Measured by hand on the code before a change, so that the report keeps them.
BEFORE_BOUNDED = ('Before the readers were bounded (the same program built from the commit before, one run each, by hand): a line of 64 MiB peaked at 208 MiB in the activation and the best-result check and at 219 MiB in the records window; a 1 GiB line 17 or line 2 at 3,088 MiB, taking 4.0 s; a 150 MiB name at 477 MiB in the records window; the 2 GiB sparse file kept the records window from showing for more than 10 minutes, at 12 GiB resident when it was stopped.')
BEFORE_BLOCKS = (
    "Before the readers passed bytes in blocks (the same programs built from the commit before, "
    "2 runs each, by hand): the best-result check took 2.0–2.2 s and the activation's sound "
    "read 2.2 s on their lines of 1 GiB, against 57–64 ms for the scan (about 35×); the "
    "records window 77–78 ms (1.45×) and the record update 68–76 ms (1.35×) on the name of "
    "1 GiB.")


def readers_against_scan(bench, runs, report):
    runs = 15
    report.append("### The readers against a scan of the same file\n")
    report.append("Each reader side by side with `readers scan`, a plain `memchr` pass over the "
                  "same data file read in the same 64 KiB blocks, on a disk folder (the file in "
                  "the page cache): the best-result check on a line 2 of 1 GiB (\"0…05\"), the "
                  "activation's sound read on a line 17 of 1 GiB (\"0…02\"), the records window "
                  "shown and the record update (at level 1, with more moves than any best, so "
                  "that it passes line 1 and the move count that decides, and stores nothing) on "
                  "a name of 1 GiB in line 1. Times as the programs measure them. Goal: each "
                  f"reader within 2 × the scan. {runs} runs each.\n")
    report.append("| data file | reader | reader's time | scan's time | reader / scan |")
    report.append("|---|---|---|---|---|")
    env = {"QT_QPA_PLATFORM": "offscreen"}
    cases = [("line 2 of 1 GiB", 2, True, ["best"]),
             ("line 17 of 1 GiB", 17, True, ["activation"]),
             ("name of 1 GiB", 1, False, ["records", "update"])]
    with tempfile.TemporaryDirectory(dir=HERE.parent / "build-bench") as folder:
        for label, number, zeros, readers in cases:
            write_huge_line(Path(folder) / "Chidata.vll", number, 1024 * MEGABYTE, zeros)
            for reader in readers:
                read, scan = interleaved(
                    [Side(reader, [bench / "readers", reader], env, cwd=folder, printed=True),
                     Side("scan", [bench / "readers", "scan"], cwd=folder, printed=True)],
                    runs, warmup=1)
                report.append(f"| {label} | {reader} | {milliseconds(read, inside)} | "
                              f"{milliseconds(scan, inside)} | "
                              f"{ratio_text(read, scan, inside)} (goal ≤ 2) |")
    report.append("")
    report.append(BEFORE_BLOCKS + "\n")


def lock_cost(bench, runs, report):
    report.append("## The rewrite lock\n")
    report.append("The record update (`records::storeRecord`, whole processes on a disk folder) "
                  "with the lock on the folder that every rewrite holds, against the same update "
                  "without it, as it was before the lock: there the lock's open of the folder is "
                  "refused through the system-call seam (in the benchmark only) and the update "
                  "goes on without, making exactly the calls it made before. The 20-line file is "
                  "the default content; the 100 MB one has many 36-byte lines. The lock alone "
                  "(`records::RewriteLock` taken and released, the mean of 10,000 times in one "
                  "process) is set beside the difference of the in-process medians.\n")
    report.append("| data file | update | update without the lock | ratio | update in process "
                  "| without the lock, in process | ratio in process | difference of the medians "
                  "| the lock alone |")
    report.append("|---|---|---|---|---|---|---|---|---|")
    scratch_parent = HERE.parent / "build-bench"
    default = (b"9999\r\n" * 16 + b"2\r\nDATA fail of '\xd7\xe8\xf1\xeb\xee\xe2\xe8\xea'  "
               b"//// . ,\r\n   ....\r\nEND.\r\n")
    for label, megabytes in (("20 lines", 0), ("100 MB", 100)):
        with tempfile.TemporaryDirectory(dir=scratch_parent) as scratch:
            if megabytes:
                folder, _ = write_data_files(Path(scratch), megabytes * MEGABYTE)
            else:
                folder = Path(scratch)
                (folder / "Chidata.vll").write_bytes(default)
            locked, unlocked, alone = interleaved([
                Side("update", [bench / "datafile", "store"], cwd=folder, printed=True),
                Side("update, unlocked", [bench / "datafile", "store-unlocked"], cwd=folder,
                     printed=True),
                Side("lock", [bench / "datafile", "lock"], cwd=folder, printed=True),
            ], runs)
            difference = (statistics.median(inside(locked)) -
                          statistics.median(inside(unlocked))) / 1e3
            report.append(
                f"| {label} | {milliseconds(locked)} | {milliseconds(unlocked)} | "
                f"{ratio_text(locked, unlocked)} | {milliseconds(locked, inside)} | "
                f"{milliseconds(unlocked, inside)} | {ratio_text(locked, unlocked, inside)} | "
                f"{difference:.1f} µs | {statistics.median(inside(alone)) / 1e3:.1f} µs |")
    report.append("")


HANDOVER_GOAL_MS = 16


def handover_runs(command, env, runs):
    """Runs `command` (the whole round of hand-overs, one process each time) `runs` times; for
    every hand-over the nanoseconds to its frame and those before Qt had the event, by run."""
    totals, before = {}, {}
    for _ in range(runs):
        result = subprocess.run(command, env=dict(os.environ, **env), capture_output=True,
                                text=True)
        if result.returncode != 0:
            sys.exit(f"{' '.join(map(str, command))} exited with {result.returncode}: "
                     f"{result.stderr.strip()}")
        for line in result.stdout.splitlines():
            name, total, qt_late = line.split("\t")
            totals.setdefault(name, []).append(int(total))
            before.setdefault(name, []).append(int(qt_late))
    return totals, before


def handover_instructions(command, env):
    """Instructions of the main thread from each hand-over's input event to its frame."""
    with tempfile.TemporaryDirectory() as scratch:
        out = Path(scratch) / "callgrind.out"
        result = subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=yes",
                                 f"--callgrind-out-file={out}", *command],
                                env=dict(os.environ, **env), check=True, capture_output=True,
                                text=True)
        names = [line.split("\t")[0] for line in result.stdout.splitlines()]
        counts = {}
        for number, name in enumerate(names, start=1):
            text = Path(f"{out}.{number}-01").read_text()
            counts[name] = int(re.search(r"^summary: (\d+)", text, re.M).group(1))
        return counts


def handovers(bench, runs, report):
    report.append("## Hand-overs: the input event to the first frame of the window that takes "
                  "over\n")
    report.append(
        "`handover` runs the whole game in a scratch folder and plays one round of every "
        "hand-over between its windows, each started by a real input event: offscreen, QTest's "
        "mouse and key events sent to the window's `QWindow` (the way the window system's events "
        "come in); on Xvfb with openbox, `xdotool` (XTEST) through the X server, one xdotool at a "
        "time, each step waiting until its outcome shows (a menu open, a button down, a text "
        "typed) and the window manager has activated the window. The clock starts at the input "
        "event that starts the hand-over (the button or menu item released, the key pressed): on X "
        "at the X server's time stamp of the event (the server's millisecond clock is the "
        "monotonic clock, so figures include up to a millisecond of rounding), offscreen when it "
        "reaches the window. It stops when the window that takes over has put a frame on the "
        "screen: a repaint of that window (its update request, or the window system's expose) in "
        "which it painted, or an expose that put its last frame back, once that event has been "
        "handled, that is painted and handed to the window system (`bench/FirstPaint.h`; a "
        "`QWidget::render()` into an image is no frame). Every run is a new process, so each first "
        f"show is a first show. `full` uses a data file of 16 lines whose eight names are longer "
        f"than a row of the records window; `big` a data file of 1 MB (eight names of 140,000 "
        f"characters). Goal: every hand-over under {HANDOVER_GOAL_MS} ms (median).\n")
    env_off = {"QT_QPA_PLATFORM": "offscreen"}
    results = {}
    for kind in ("full", "big"):
        command = [bench / "handover", kind]
        results[("off", kind)] = handover_runs(command, env_off, runs)
        with Display() as display:
            results[("x", kind)] = handover_runs(command, {"DISPLAY": display.display}, runs)
        results[("count", kind)] = handover_instructions(command, env_off)
    report.append(f"{runs} runs of each side.\n")
    report.append("| hand-over | offscreen, median (IQR) | Xvfb with openbox, median (IQR) | of "
                  "which before Qt had the event (X) | instructions (callgrind, offscreen) | "
                  f"under {HANDOVER_GOAL_MS} ms |")
    report.append("|---|---|---|---|---|---|")
    over = []
    for kind in ("full", "big"):
        off, _ = results[("off", kind)]
        x_totals, x_before = results[("x", kind)]
        counts = results[("count", kind)]
        for name in off:
            med_off = quartiles(off[name])[1]
            med_x = quartiles(x_totals[name])[1]
            ok = max(med_off, med_x) < HANDOVER_GOAL_MS * 1e6
            if not ok:
                over.append(name)
            report.append(f"| {name} | {ms(off[name])} | {ms(x_totals[name])} | "
                          f"{statistics.median(x_before[name]) / 1e6:.1f} ms | "
                          f"{counts.get(name, 0):,} | {'yes' if ok else '**no**'} |")
    report.append("")
    report.append("Over the goal: " + (", ".join(over) if over else "none") + ".\n")


def ms(values):
    q1, median, q3 = quartiles(values)
    return f"{median / 1e6:.1f} ms ({q1 / 1e6:.1f}–{q3 / 1e6:.1f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("bench", type=Path, help="folder of the built benchmarks")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--command", default="bench/run.sh")
    parser.add_argument("--only", nargs="+", choices=list(SECTIONS),
                        help="run only these sections and keep the others of RESULTS.md")
    arguments = parser.parse_args()
    if arguments.runs < 15:
        sys.exit("at least 15 runs each")
    for tool in ("valgrind", "callgrind_annotate", "Xvfb", "openbox", "xprop", "xdotool", "xrdb"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing")

    report = ["# Benchmark results\n",
              f"Written by `{arguments.command}` on {datetime.date.today()}: "
              f"{os.cpu_count()} cores ({platform_cpu()}), Qt {qt_version()}, Release build. "
              "Medians with the interquartile range in brackets; ratios are medians of the "
              "ratios of runs made side by side.\n"]
    sections = {}
    for name in arguments.only or SECTIONS:
        section = []
        SECTIONS[name](arguments.bench, arguments.runs, section)
        sections[section[0]] = section
    results = HERE / "RESULTS.md"
    if arguments.only and results.exists():
        # The sections not run again stay as they were, in their place.
        kept = split_sections(results.read_text())
        kept.pop(None)
        report.append(f"Only the sections {', '.join(arguments.only)} come from this run; the "
                      "others are kept from an earlier one.\n")
        for heading, section in kept.items():
            report += sections.pop(heading, section)
    for section in sections.values():
        report += section
    results.write_text("\n".join(report))


SECTIONS = {"startup": startup, "scaled": scaled_startup, "moves": moves, "datafile": data_file,
            "activation": activation_memory, "readers": readers_memory, "lock": lock_cost,
            "handovers": handovers}


def split_sections(text):
    """The report's lines by section: None for the lines before the first, then each section
    under its heading line."""
    sections, heading = {None: []}, None
    for line in text.split("\n"):
        if line.startswith("## "):
            heading = line + "\n"
            sections[heading] = []
        sections[heading].append(line)
    return sections


def platform_cpu():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown processor"


def qt_version():
    result = subprocess.run(["qtpaths6", "--qt-version"], capture_output=True, text=True)
    return result.stdout.strip() or "6"


if __name__ == "__main__":
    main()
