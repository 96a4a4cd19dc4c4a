#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running Grabnote need,
# when any is missing:
#   install-deps.sh              building and running
#   install-deps.sh --headless   and a hidden X server with a desktop to show
#                                the window on, and what takes a screenshot
#   install-deps.sh --tests      and what its tests and measurements need (the
#                                desktops they run on, the tools that drive
#                                them, a print queue)
# Runs apt-get as root (through sudo when started by another user).
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config
    # (Qt Svg renders the pictures at build time)
    qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
    # the text pane's component, Scintilla 5, fetched from Debian's sources
    # and patched by third_party/fetch-scintilla.sh
    patch
    libxcb1-dev libxcb-xfixes0-dev libgl-dev
    # the clipboard of Wayland sessions (data control) and the window there
    libwayland-dev libwayland-bin qt6-wayland
    # the merge of the capture file with what another program wrote in it
    libgit2-dev
)
if [[ ${1:-} == --headless || ${1:-} == --tests ]]; then
    packages+=(
        # a hidden X server, a window manager and a notification area (see
        # with-desktop.sh), what waits for the window and takes the screenshot
        xvfb openbox wmctrl trayer x11-utils xdotool imagemagick fonts-dejavu-core
    )
fi
if [[ ${1:-} == --tests ]]; then
    packages+=(
        # the benchmarks
        libbenchmark-dev
        # the Debian package (cpack: dpkg-shlibdeps) and the checks of its desktop
        # entry, its AppStream metainfo and its manual page
        dpkg-dev desktop-file-utils appstream man-db
        # the second build, with sanitizers, and its fuzzers (libFuzzer)
        clang libclang-rt-14-dev
        # the desktop the tests run on, and the tools that drive it
        xclip xsel x11-xserver-utils
        # Wayland desktops: sway with its XWayland, GNOME's compositor, Weston
        # (the reference compositor, with its XWayland), and the program that
        # copies there
        sway xwayland wl-clipboard mutter weston dbus-daemon
        # a StatusNotifierItem host for the tray icon: waybar's tray, on sway
        waybar
        # and GNOME Shell's (headless), from its AppIndicator extension
        gnome-shell gnome-shell-extension-appindicator
        # what a screen reader sees: the AT-SPI buses and a client library;
        # a real screen reader, Orca, in French (the French locale)
        at-spi2-core python3-pyatspi orca locales
        # a real print queue: CUPS with the PDF printer, and a PDF reader
        cups cups-client printer-driver-cups-pdf poppler-utils
        # a sync tool keeping one record on two computers: two instances
        syncthing
    )
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The screen reader's tests hear Orca in French, the program's language:
# the French locale, generated once.
if [[ ${1:-} == --tests ]] && ! locale -a | grep -qx 'fr_FR.utf8'; then
    "${as_root[@]}" sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    "${as_root[@]}" locale-gen >/dev/null
fi
