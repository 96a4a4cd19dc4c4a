#!/usr/bin/env bash
# Checks Grabnote's Debian package from end to end:
#   1. builds it with cpack from the given build folder, in a temporary folder;
#   2. checks its fields (name, version, Qt 6 dependencies) and that it holds
#      the program, its help page, its two icons, its desktop entry, its
#      AppStream metainfo (validated) and its manual page (rendered), and
#      nothing else;
#   3. installs it with apt-get, asks the installed /usr/bin/grabnote for its
#      version without a display, starts it on the
#      X display ($DISPLAY) with a fresh home folder, waits for its window,
#      checks that it keeps its files in that home's data folder, and closes
#      its window;
#   4. removes the package again.
# Every process started here is ended, and the package is removed, also when
# a check fails. Exits 0 when all is well, 1 on a failure (with its reason),
# 77 when the test cannot run here (no root, or Grabnote already installed).
#   check-package.sh <build folder> <expected version>
set -uo pipefail

build=${1:?usage: check-package.sh <build folder> <expected version>}
version=${2:?usage: check-package.sh <build folder> <expected version>}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
show_log() {
    echo "---- $1" >&2
    tail -n 40 "$1" >&2
    echo "----" >&2
}

# What the package must hold, and nothing else (besides their folders).
expected_files=(
    ./usr/bin/grabnote
    ./usr/lib/grabnote/grabnote-printing.so
    ./usr/share/applications/grabnote.desktop
    ./usr/share/doc/grabnote/copyright
    ./usr/share/doc/grabnote/copyright.scintilla
    ./usr/share/grabnote/Grabnote.html
    ./usr/share/icons/hicolor/48x48/apps/grabnote.png
    ./usr/share/icons/hicolor/scalable/apps/grabnote.svg
    ./usr/share/man/man1/grabnote.1.gz
    ./usr/share/metainfo/org.example.grabnote.metainfo.xml
)
# Packages it must depend on: the libraries it links to (found by
# dpkg-shlibdeps), the Qt plugins it loads, and libgit2's library, which it
# loads when a merge first needs it (extended expressions).
expected_depends=(
    libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libwayland-client0
    qt6-qpa-plugins qt6-translations-l10n 'libgit2-[0-9.]+'
)

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null ||
        skip "installing the package needs root, or sudo without a password"
    as_root=(sudo -n)
fi
[[ -n ${DISPLAY:-} ]] || fail "no X display: run the tests through scripts/with-desktop.sh"
[[ -d $build && -f $build/CPackConfig.cmake ]] ||
    fail "$build is not a configured build folder (no CPackConfig.cmake)"
build=$(cd "$build" && pwd)

package_status() { dpkg-query -W -f='${Status}' grabnote 2>/dev/null || true; }
case $(package_status) in
"" | *not-installed | *config-files) ;;
*) skip "Grabnote is installed on this machine ($(package_status)); this test would remove it. Remove it first: apt-get remove grabnote" ;;
esac

work=$(mktemp -d)
# apt-get reads the package as its own user (_apt): the folder must be open.
chmod 755 "$work"
program=""
installed_here=0
cleanup() {
    if [[ -n $program ]] && kill -0 "$program" 2>/dev/null; then
        kill "$program" 2>/dev/null
        wait "$program" 2>/dev/null
    fi
    if ((installed_here)) && [[ -n $(package_status) && $(package_status) != *not-installed ]]; then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q grabnote \
            >"$work/remove.log" 2>&1 ||
            echo "The package could not be removed again: remove it with apt-get remove grabnote" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# 1. Build the package.
echo "Building the package with cpack"
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || {
    show_log "$work/cpack.log"
    fail "cpack could not build the package"
}
debs=("$work"/package/grabnote_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || {
    ls -l "$work/package" >&2
    fail "cpack did not write exactly one grabnote_*.deb"
}
deb=${debs[0]}
echo "Built $(basename "$deb")"

# 2. Its fields and its files.
dpkg-deb --info "$deb" >"$work/info" 2>&1 || fail "dpkg-deb cannot read $deb"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == grabnote ]] || fail "the package is named '$(field Package)', not grabnote"
[[ $(field Version) == "$version" ]] || fail "the package's version is '$(field Version)', not $version"
[[ $(field Architecture) == $(dpkg --print-architecture) ]] ||
    fail "the package is for '$(field Architecture)', not $(dpkg --print-architecture)"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "the package has no maintainer or no description"
depends=$(field Depends)
for name in "${expected_depends[@]}"; do
    grep -Eq "(^|[ ,|])${name}([ ,(|]|$)" <<<"$depends" || {
        cat "$work/info" >&2
        fail "the package does not depend on $name (Depends: $depends)"
    }
done

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
grep -v '/$' "$work/contents" | sort >"$work/files"
printf '%s\n' "${expected_files[@]}" | sort >"$work/expected"
if ! cmp -s "$work/files" "$work/expected"; then
    echo "Unexpected in the package:" >&2
    comm -23 "$work/files" "$work/expected" >&2
    echo "Missing from the package:" >&2
    comm -13 "$work/files" "$work/expected" >&2
    fail "the package does not hold exactly the program, its printing module, its help page, its icons, its desktop entry, its metainfo and its manual page"
fi
while read -r folder; do
    holds=0
    for file in "${expected_files[@]}"; do
        [[ $file == "$folder"* ]] && holds=1
    done
    ((holds)) || fail "the package holds a folder with none of the program's files: $folder"
done < <(grep '/$' "$work/contents")

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb cannot unpack $deb"
[[ -x $work/root/usr/bin/grabnote ]] || fail "usr/bin/grabnote is not executable"
desktop="$work/root/usr/share/applications/grabnote.desktop"
desktop-file-validate "$desktop" >"$work/validate.log" 2>&1 || {
    show_log "$work/validate.log"
    fail "the desktop entry is not valid"
}
grep -qx 'Exec=grabnote' "$desktop" || fail "the desktop entry does not start grabnote"
grep -qx 'Icon=grabnote' "$desktop" || fail "the desktop entry does not name the grabnote icon"
metainfo="$work/root/usr/share/metainfo/org.example.grabnote.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || {
    show_log "$work/appstream.log"
    fail "the AppStream metainfo is not valid"
}
grep -q '<launchable type="desktop-id">grabnote.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the desktop entry"
MANWIDTH=80 man -l "$work/root/usr/share/man/man1/grabnote.1.gz" >"$work/man.txt" 2>"$work/man.log" || {
    show_log "$work/man.log"
    fail "the manual page cannot be read with man"
}
[[ ! -s $work/man.log ]] || {
    show_log "$work/man.log"
    fail "man warns about the manual page"
}
grep -q '^ *grabnote - ' "$work/man.txt" || fail "the manual page has no NAME line for grabnote"
grep -q -- '--version' "$work/man.txt" || fail "the manual page does not describe --version"
size=$(identify -format '%wx%h' "$work/root/usr/share/icons/hicolor/48x48/apps/grabnote.png" 2>&1)
[[ $size == 48x48 ]] || fail "the 48 px icon is not a 48 x 48 picture: $size"
echo "Fields and files checked"

# 3. Install it, and nothing else: its dependencies are there already
# (scripts/install-deps.sh), so removing it leaves the machine as it was.
(cd "$work/package" && apt-get install -s -q "./$(basename "$deb")") >"$work/simulate.log" 2>&1 || {
    show_log "$work/simulate.log"
    fail "apt-get cannot install the package"
}
others=$(awk '$1 == "Inst" && $2 != "grabnote" {print $2}' "$work/simulate.log" | tr '\n' ' ')
[[ -z $others ]] ||
    fail "installing the package would also install: $others- add them to scripts/install-deps.sh"
installed_here=1
(cd "$work/package" && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q "./$(basename "$deb")") >"$work/install.log" 2>&1 || {
    show_log "$work/install.log"
    fail "apt-get could not install the package"
}
[[ $(package_status) == "install ok installed" ]] || fail "the package is not installed after apt-get: $(package_status)"
[[ -x /usr/bin/grabnote ]] || fail "/usr/bin/grabnote is missing after installing the package"
# The printing module, loaded at the first print from <program folder>/../lib/grabnote,
# finds every library it needs.
module=/usr/lib/grabnote/grabnote-printing.so
missing=$(ldd "$module" 2>&1 | grep -E 'not found|not a dynamic' || true)
[[ -z $missing ]] || fail "the printing module $module cannot be loaded: $missing"
echo "Installed"

# Asked for its version, it answers without a display.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/grabnote --version 2>&1) ||
    fail "grabnote --version failed without a display: $answer"
[[ $answer == "Grabnote $version" ]] || fail "grabnote --version answered '$answer', not 'Grabnote $version'"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/grabnote --help 2>&1 | grep -q -- '--version' ||
    fail "grabnote --help does not list --version"
echo "It answers --version and --help without a display"

# Start the installed program with a fresh home folder, from that folder.
home="$work/home"
mkdir -p "$home"
data="$home/.local/share/Grabnote"
for name in Grab_All.txt Grabnote.ini; do
    [[ ! -e /usr/bin/$name ]] || fail "/usr/bin/$name exists before the test: remove it"
done
(cd "$home" && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u QT_QPA_PLATFORM HOME="$home" \
    /usr/bin/grabnote) >"$work/grabnote.log" 2>&1 &
program=$!
window=""
for _ in $(seq 200); do
    kill -0 "$program" 2>/dev/null || {
        show_log "$work/grabnote.log"
        fail "the installed program ended at start"
    }
    window=$(xdotool search --all --onlyvisible --pid "$program" --name '^ Grabnote$' 2>/dev/null | head -n1)
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || {
    show_log "$work/grabnote.log"
    fail "the installed program showed no window ' Grabnote' within 20 seconds"
}
echo "The installed program shows its window"
[[ -f $data/Grab_All.txt ]] || {
    find "$home" >&2
    fail "the installed program did not create its capture file $data/Grab_All.txt"
}
[[ $(stat -c %a "$data/Grab_All.txt") == 600 ]] ||
    fail "the capture file can be read by others: mode $(stat -c %a "$data/Grab_All.txt")"

wmctrl -i -c "$window" || fail "wmctrl could not close the window $window"
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the installed program did not end within 10 seconds of its window closing"
wait "$program"
status=$?
program=""
[[ $status -eq 0 ]] || {
    show_log "$work/grabnote.log"
    fail "the installed program ended with status $status"
}
[[ -f $data/Grabnote.ini ]] || fail "the installed program did not write its settings to $data/Grabnote.ini"
for name in Grab_All.txt Grabnote.ini; do
    [[ ! -e /usr/bin/$name ]] || fail "the installed program wrote /usr/bin/$name"
done
echo "It kept its files in $data and ended cleanly"

# 4. Remove it again.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q grabnote \
    >"$work/remove.log" 2>&1 || {
    show_log "$work/remove.log"
    fail "apt-get could not remove the package"
}
installed_here=0
case $(package_status) in
"" | *not-installed | *config-files) ;;
*) fail "the package is still there after apt-get remove: $(package_status)" ;;
esac
[[ ! -e /usr/bin/grabnote ]] || fail "/usr/bin/grabnote is still there after removing the package"
echo "Removed; the package works"
