#!/usr/bin/env bash
# Installs the Debian packages the game needs; with "test", also what the tests need, and with
# "package" what building the Debian package needs, and with "cleanroom" what building and
# testing it in fresh root file systems needs.
# Quick and silent when everything is there already. The names are Debian's unversioned ones, so
# that they hold on Debian 12 and 13 alike.
set -euo pipefail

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
    # the game on Wayland compositors themselves, headless, where Qt is 6.8 or later
    qt=$(apt-cache policy qt6-base-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [[ -n $qt ]] && dpkg --compare-versions "$qt" ge 6.8; then
        packages+=(sway grim wtype xwayland mutter libglib2.0-bin python3-gi gir1.2-atspi-2.0)
    fi
    # Plasma's and LXQt's, where the release has them for Qt 6 (Debian 12's are for Qt 5)
    for package in plasma-integration lxqt-qtplugin; do
        if apt-cache show "$package" 2>/dev/null | grep -q '^Depends:.*libqt6gui6'; then
            packages+=("$package")
        fi
    done
elif [[ "${1:-}" == package ]]; then
    packages+=(build-essential dpkg-dev debhelper git file qt6-base-private-dev)
elif [[ "${1:-}" == cleanroom ]]; then
    packages+=(dpkg-dev mmdebstrap autopkgtest piuparts git)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install on the machine holds the dpkg lock for a while: wait for it instead of failing.
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
