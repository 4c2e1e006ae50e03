#!/usr/bin/env python3
"""The Debian package as a user gets it: built from the source package by packaging/deb.sh,
checked by lintian with the source package, listed, unpacked, and its launcher started on an
X server.

package.py DEB_SH OUTPUT_DIR ARTIFACT_DIR
"""

import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
from harness import Skip, check, run  # noqa: E402
from scenarios import launcher  # noqa: E402

APP_ID = "ru.chislovik.Chislovik"
EXPECTED_FILES = {
    "./usr/games/chislovik": 0o755,
    "./usr/games/rrrrr": 0o755,
    f"./usr/share/applications/{APP_ID}.desktop": 0o644,
    f"./usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
    **{f"./usr/share/icons/hicolor/{size}x{size}/apps/chislovik.png": 0o644
       for size in (16, 32, 48, 128)},
    "./usr/share/doc/chislovik/changelog.gz": 0o644,
    "./usr/share/doc/chislovik/copyright": 0o644,
    **{f"./usr/share/man/{lang}man6/{page}.6.gz": 0o644
       for lang in ("", "ru/") for page in ("chislovik", "rrrrr")},
}
MODES = {"r": 4, "w": 2, "x": 1}


def mode_of(text):
    value = 0
    for part in (text[1:4], text[4:7], text[7:10]):
        value = value * 8 + sum(MODES.get(c, 0) for c in part)
    return value


def deb_tool(*argv):
    result = subprocess.run(["dpkg-deb", *argv], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"dpkg-deb {' '.join(argv)}: {result.stderr}")
    return result.stdout


def build(deb_sh, output):
    shutil.rmtree(output, ignore_errors=True)
    # The build's own tests are the suite's, run beside this one; the clean room runs them in the
    # package build.
    env = dict(os.environ, DEB_BUILD_OPTIONS="nocheck")
    result = subprocess.run([deb_sh, output], capture_output=True, text=True, timeout=600, env=env)
    check(result.returncode == 0, f"deb.sh failed:\n{result.stdout}\n{result.stderr}")
    changes = [f for f in os.listdir(output) if f.endswith(".changes")]
    check(len(changes) == 1, f"expected one .changes in {output}, got {changes}")
    debs = [f for f in os.listdir(output) if re.fullmatch(r"chislovik_.*\.deb", f)]
    check(len(debs) == 1, f"expected one package in {output}, got {debs}")
    return os.path.join(output, changes[0]), os.path.join(output, debs[0])


def lintian(deb_sh, changes):
    # the source package and every binary package, as this release's lintian sees them
    result = subprocess.run([os.path.join(os.path.dirname(deb_sh), "lintian.sh"), changes],
                            capture_output=True, text=True, timeout=300)
    check(result.returncode == 0, f"lintian rejects the package:\n{result.stdout}{result.stderr}")


def package(s):
    deb_sh, output = sys.argv[1:3]
    for tool in ("dpkg-buildpackage", "dh", "lintian"):
        if not shutil.which(tool):
            raise Skip(f"{tool} is not installed")
    changes, deb = build(deb_sh, output)
    lintian(deb_sh, changes)

    listed = {}
    for line in deb_tool("-c", deb).splitlines():
        fields = line.split(None, 5)
        if not fields[0].startswith("d"):
            listed[fields[5]] = mode_of(fields[0])
    check(listed == EXPECTED_FILES, f"package holds {sorted(listed.items())}")

    depends = deb_tool("-f", deb, "Depends")
    names = {re.split(r"[\s(]", d.strip())[0] for d in depends.split(",")}
    for needed in ("fonts-liberation", "libqt6gui6", "libqt6widgets6", "libc6"):
        check(needed in names, f"Depends lacks {needed}: {depends}")

    root = os.path.join(s.root, "unpacked")
    deb_tool("-x", deb, root)
    desktop = open(os.path.join(root, f"usr/share/applications/{APP_ID}.desktop"),
                   encoding="utf-8").read()
    check('\nName=Игра "Числовик"\n' in desktop, "desktop entry's Name")
    check("\nExec=/usr/games/chislovik\n" in desktop and "\nIcon=chislovik\n" in desktop,
          "desktop entry's Exec and Icon must name the launcher and the icons")

    # the launcher runs the unpacked binary in a data folder of its own, whatever the cwd
    s.binary = os.path.join(root, "usr/games/chislovik")
    launcher(s)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    run("package", package, None, sys.argv[3])
