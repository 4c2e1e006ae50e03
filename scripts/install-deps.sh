#!/usr/bin/env bash
# Installs the Debian packages the game needs; with "test", also what the tests need, and with
# "package" what building the Debian package needs, and with "cleanroom" what building and
# testing it in fresh root file systems needs.
# Quick and silent when everything is there already. The names are Debian's unversioned ones, so
# that they hold on Debian 12 and 13 alike.
# --list prints the packages instead of installing what is missing of them.
# Each package is decided from what the machine holds alone, the same way every time: the
# answers of dpkg and apt are read whole, never through a pipe that a reader ending early can
# turn into a failure.
set -euo pipefail
list=false
[[ "${2:-}" == --list ]] && list=true

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another install on the machine holds the dpkg lock for a while: wait for it instead of failing.
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900)
updated=false
update() {
    $updated || "${apt[@]}" update -qq
    updated=true
}

installed() {  # PACKAGE
    local status
    status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
    [[ $status == 'install ok installed' ]]
}

# The version of Qt 6 installed, or else the one apt would install, asked of fresh package
# lists when apt knows none.
qt_6_8_or_later() {
    local version= show line
    if installed libqt6gui6; then
        version=$(dpkg-query -W -f='${Version}' libqt6gui6)
    else
        show=$(apt-cache show --no-all-versions libqt6gui6 2>/dev/null) ||
            { update && show=$(apt-cache show --no-all-versions libqt6gui6); }
        while IFS= read -r line; do
            [[ $line == 'Version: '* ]] && version=${line#Version: } && break
        done <<<"$show"
    fi
    dpkg --compare-versions "$version" ge 6.8~
}

# libxcb1-dev (found through pkgconf): the game tries the X display itself before Qt would
# abort on it; qt6-wayland runs it on Wayland when no X display answers.
packages=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev libxcb1-dev qt6-wayland
          fonts-liberation fonts-dejavu-core)
if [[ "${1:-}" == test ]]; then
    packages+=(xvfb openbox xdotool wmctrl x11-utils x11-xkb-utils x11-xserver-utils imagemagick
               xclip libx11-6
               util-linux python3 desktop-file-utils appstream build-essential dpkg-dev debhelper git
               file clang
               # Qt's platform interface: a test queues keys as the window system does
               qt6-base-private-dev
               libclang-rt-dev lintian man-db
               # the benchmarks count instructions with callgrind and are built with the tests
               valgrind
               # the screen reader test: Orca, its accessibility bus and a session bus
               orca at-spi2-core dbus-daemon
               # players' window managers; the GTK ones get a session bus too
               xfwm4 metacity
               # a Wayland compositor without an X display, headless
               weston
               # two mounts of one folder for the records race
               bindfs
               # desktops' Qt integrations, which the game must not let change its keys or looks,
               # and the X settings that desktops publish for every program
               qt6-gtk-platformtheme qt6ct qt6-xdgdesktopportal-platformtheme xsettingsd)
    # Plasma's and LXQt's, which come for Qt 6 with the releases of Qt 6.8 (Debian 12's are for
    # Qt 5), and the Wayland compositors the game plays on itself there, headless; the tests of
    # those desktops and compositors ask for them by the same rule
    since_qt_6_8=(plasma-integration lxqt-qtplugin
                  sway grim wtype xwayland mutter libglib2.0-bin python3-gi gir1.2-atspi-2.0
                  kwin-wayland)
    if qt_6_8_or_later; then
        packages+=("${since_qt_6_8[@]}")
    fi
elif [[ "${1:-}" == package ]]; then
    packages+=(build-essential dpkg-dev debhelper git file qt6-base-private-dev)
elif [[ "${1:-}" == cleanroom ]]; then
    packages+=(dpkg-dev mmdebstrap autopkgtest piuparts git)
fi

if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi
missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
update
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
