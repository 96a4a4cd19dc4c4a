#!/usr/bin/env bash
# Fetches Scintilla 5.3.3 with its Qt layer (ScintillaEditBase) from
# Debian 12's source package of SciTE, which carries it, checks the upstream
# archive's SHA-256, and applies the program's own patch to it:
#   third_party/fetch-scintilla.sh
# The sources land in third_party/scintilla-5.3.3/ (not kept in git); a
# second run finds them there and does nothing. Only Debian's archive is
# reached, through a source list of this script's own: the machine's own
# package lists are left as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=$here/scintilla-5.3.3
archive=scite_5.3.3.orig.tar.gz
sha256=79275a4a7e01bf429ff05e0fd699b79dc016d705335b393905b4f2cc43799a64
patch_file=$here/scintilla-bidi.patch

stamp=$target/.patched-$(sha256sum "$patch_file" | cut -c1-16)
[[ -e $stamp ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$work/sources.list"
apt_options=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=-
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
    -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
apt-get "${apt_options[@]}" -qq update
(cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only scite=5.3.3-1 \
    >/dev/null)
echo "$sha256  $work/$archive" | sha256sum --check --quiet ||
    { echo "$archive: not the archive this program was made with" >&2; exit 1; }

rm -rf "$target"
mkdir -p "$target"
tar -xzf "$work/$archive" -C "$target" --strip-components=1 \
    scintilla/src scintilla/include scintilla/qt/ScintillaEditBase scintilla/License.txt
patch -d "$target" -p1 --quiet <"$patch_file"
touch "$stamp"
