#!/usr/bin/env bash
# Fetches Scintilla 5.3.3 with its Qt layer (ScintillaEditBase) from
# Debian 12's source package of SciTE, which carries it, checks the upstream
# archive's SHA-256, and applies the program's own patch to it:
#   third_party/fetch-scintilla.sh
# The sources land in third_party/scintilla-5.3.3/ (not kept in git); a
# second run finds them there and does nothing.
#
# The source package comes from where the machine's own packages come from:
# every bookworm entry of apt's sources (one-line or deb822) is copied, with
# its URIs, options and keyring, as a deb-src entry into a source list of
# this script's own, and apt's own settings (proxies...) apply. The machine's
# package lists are left as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=$here/scintilla-5.3.3
suite=bookworm
package=scite=5.3.3-1
archive=scite_5.3.3.orig.tar.gz
sha256=79275a4a7e01bf429ff05e0fd699b79dc016d705335b393905b4f2cc43799a64
patch_file=$here/scintilla-bidi.patch

stamp=$target/.patched-$(sha256sum "$patch_file" | cut -c1-16)
[[ -e $stamp ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources"

# Where apt keeps the machine's sources.
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"

# One-line entries: "deb [options] URI suite components...".
shopt -s nullglob
for file in "$list" "$parts"/*.list; do
    [[ -r $file ]] || continue
    awk -v suite="$suite" '
        { sub(/#.*/, "") }
        $1 == "deb" || $1 == "deb-src" {
            options = ""
            rest = substr($0, index($0, $1) + length($1))
            if (match(rest, /^[ \t]*\[[^]]*\]/)) {
                options = substr(rest, RSTART, RLENGTH)
                rest = substr(rest, RSTART + RLENGTH)
            }
            n = split(rest, words, /[ \t]+/)
            first = words[1] == "" ? 2 : 1
            if (words[first + 1] != suite) next
            line = "deb-src" options
            for (i = first; i <= n; i++) if (words[i] != "") line = line " " words[i]
            print line
        }' "$file"
done >"$work/sources/machine.list"

# deb822 stanzas: the fields are kept as they are (a keyring written inline
# too), but for the types and the suites.
for file in "$parts"/*.sources; do
    [[ -r $file ]] || continue
    awk -v suite="$suite" '
        function flush(   i, has_suite) {
            if (n && enabled && binary) {
                has_suite = 0
                for (i = 1; i <= n; i++)
                    if (field[i] ~ /^[Ss]uites:/ && (" " substr(field[i], 8) " ") ~ \
                        ("[ \t]" suite "[ \t]")) has_suite = 1
                if (has_suite) {
                    print "Types: deb-src"
                    print "Suites: " suite
                    for (i = 1; i <= n; i++)
                        if (field[i] !~ /^([Tt]ypes|[Ss]uites|[Ee]nabled):/) print field[i]
                    print ""
                }
            }
            n = 0; enabled = 1; binary = 0
        }
        BEGIN { n = 0; enabled = 1; binary = 0 }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { if (n) field[n] = field[n] "\n" $0; next }
        {
            field[++n] = $0
            if ($0 ~ /^[Ee]nabled:[ \t]*no/) enabled = 0
            if ($0 ~ /^[Tt]ypes:/ && (" " substr($0, 7) " ") ~ /[ \t]deb(-src)?[ \t]/) binary = 1
        }
        END { flush() }' "$file"
done >"$work/sources/machine.sources"

if [[ ! -s $work/sources/machine.list && ! -s $work/sources/machine.sources ]]; then
    cat >&2 <<MESSAGE
The text pane's component is built from Debian 12's source package of SciTE
($package), but apt's sources on this machine name no "$suite" suite to
fetch it from. Add Debian 12's archive (or your mirror of it) to apt's sources,
for instance as a file /etc/apt/sources.list.d/debian.sources holding:
    Types: deb deb-src
    URIs: <your Debian mirror>
    Suites: $suite
    Components: main
    Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
then run this again.
MESSAGE
    exit 1
fi

apt_options=(-o Dir::Etc::sourcelist="$work/sources/none" -o Dir::Etc::sourceparts="$work/sources"
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
    -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
# A source that has no source packages (a third party's repository) only
# warns here; what counts is whether the package can be had.
apt-get "${apt_options[@]}" -qq update 2>"$work/update.log" || true
if ! (cd "$work" && apt-get "${apt_options[@]}" -qq source --download-only "$package" \
    >/dev/null 2>"$work/source.log"); then
    cat "$work/update.log" "$work/source.log" >&2
    cat >&2 <<MESSAGE
The source package $package, which carries the text pane's component, could
not be fetched through the deb-src entries made from this machine's apt
sources:
$(sed 's/^/    /' "$work/sources/machine.list" "$work/sources/machine.sources")
It is in Debian 12's archive ("$suite", component main): check that the
machine reaches its archive or mirror, and that the mirror carries source
packages, then run this again.
MESSAGE
    exit 1
fi
echo "$sha256  $work/$archive" | sha256sum --check --quiet ||
    { echo "$archive: not the archive this program was made with" >&2; exit 1; }

rm -rf "$target"
mkdir -p "$target"
tar -xzf "$work/$archive" -C "$target" --strip-components=1 \
    scintilla/src scintilla/include scintilla/qt/ScintillaEditBase scintilla/License.txt
patch -d "$target" -p1 --quiet <"$patch_file"
touch "$stamp"
