#!/usr/bin/env bash
# Measures the real program on desktops of its own: copy-to-disk latency,
# bursts of copies, memory, and start-up with a 50 MB capture file, on X11
# (Xvfb); then latency and bursts on a Wayland session (sway, with another
# window holding the focus). Each burst is read side by side by a reader
# that does nothing else (clipbench plain on X11, clipbench watch on
# Wayland): with the machine idle, with a
# 50 MB pane, and with both processors kept busy by two other processes.
# On X11, also start-up (to a shown window, and to the whole file in the
# pane), memory and a capture with capture files of 500 MB and 2.2 GB, and
# the same for 50 MB and 500 MB with a screen reader listening (the
# accessibility bus started, the program's bridge on), and a screen reader
# starting once a 500 MB file is in (the window's longest unanswered ping,
# the memory before and after). On both, a copy of
# 15 MB: the time until it is in the file, and how long the window was left
# unanswered meanwhile.
# Prints one line per figure.
# Run: bash scripts/measure.sh (or bash scripts/measure.sh big: only the X11
# figures with big capture files)
set -euo pipefail
cd "$(dirname "$0")/.."
case ${GRABNOTE_MEASURING:-} in
"")
    bash scripts/install-deps.sh --tests
    bash scripts/build.sh >/dev/null
    if [[ ${1:-} == big ]]; then
        GRABNOTE_MEASURING=big exec bash scripts/with-desktop.sh bash "$0"
    fi
    GRABNOTE_MEASURING=x11 bash scripts/with-desktop.sh bash "$0"
    GRABNOTE_MEASURING=wayland exec bash scripts/with-wayland.sh sway bash "$0"
    ;;
esac

build=$(pwd)/build
work=$(mktemp -d)
chmod 755 "$work"
app=
focus=
busy=()
app_env=()
bus=
launcher=
trap 'kill $app $focus "${busy[@]}" $bus 2>/dev/null || true; [[ -z $launcher ]] || kill -- -$launcher 2>/dev/null || true; rm -rf "$work"' EXIT

# On the Wayland desktop the programs run as its user.
as_user=()
if [[ -n ${GRABNOTE_TEST_USER:-} && $(id -u) -eq 0 ]]; then
    as_user=(setpriv --reuid="$GRABNOTE_TEST_USER" --regid="$GRABNOTE_TEST_USER" --clear-groups
        env HOME="$XDG_RUNTIME_DIR")
fi
cp "$build/tools/clipbench" "$work/"
clipbench() { "${as_user[@]}" "$work/clipbench" "$@" 2>/dev/null; }

start() { # folder
    cp "$build/app/grabnote" "$1/"
    [[ ${#as_user[@]} -eq 0 ]] || chown -R "$GRABNOTE_TEST_USER" "$work"
    local t0
    t0=$(date +%s%N)
    (cd "$1" && exec env "${app_env[@]}" "${as_user[@]}" ./grabnote 2>/dev/null) &
    app=$!
    until "${as_user[@]}" xdotool search --all --pid "$app" --onlyvisible --name '^ Grabnote$' \
        >/dev/null 2>&1; do
        sleep 0.02
    done
    echo "start-up to a shown window: $((($(date +%s%N) - t0) / 1000000)) ms"
    # A copy made as the window shows lands once the whole file is in the
    # pane.
    local marker="tout est chargé $t0"
    "${as_user[@]}" "$work/clipbench" offer 600000 "$marker" >/dev/null 2>&1 &
    local offer=$!
    until tail -c 200 "$1/Grab_All.txt" | grep -qF "$marker"; do
        sleep 0.02
    done
    echo "start-up to the text all in: $((($(date +%s%N) - t0) / 1000000)) ms"
    kill $offer
    wait $offer 2>/dev/null || true
    sleep 1
}
memory() { # what
    echo "memory $1: $(awk '/VmRSS/ {print $2 / 1024 " MB"}' /proc/$app/status) (peak $(awk '/VmHWM/ {print $2 / 1024 " MB"}' /proc/$app/status))"
}
# A copy of 15 MB, with the window pinged meanwhile.
large_copy() { # capture file
    local window
    window=$("${as_user[@]}" xdotool search --all --pid "$app" --onlyvisible --name '^ Grabnote$' | head -n1)
    clipbench large "$1" 15 "$window"
}
stop() {
    kill "$app"
    wait "$app" || true
}
# A screen reader listening: a session bus and the accessibility bus on it
# (the launcher leads a process group of its own), the program's bridge on.
screen_reader_start() {
    local started
    started=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=${started%%$'\n'*}
    bus=${started##*$'\n'}
    setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    sleep 1
    app_env=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
}
screen_reader_stop() {
    kill -- -"$launcher"
    kill "$bus"
    launcher=
    bus=
    unset DBUS_SESSION_BUS_ADDRESS
    app_env=()
}
# Two processes that keep both processors busy, and their end.
busy_start() {
    for _ in 1 2; do
        sh -c 'while :; do :; done' &
        busy+=($!)
    done
}
busy_stop() {
    kill "${busy[@]}"
    wait "${busy[@]}" 2>/dev/null || true
    busy=()
}
# A burst of 200 copies 5 ms apart, read by the program and, side by side,
# by a reader that does nothing else: on X11 the simplest one, which asks
# for each copy's text at once (clipbench plain); on Wayland one on data
# control, which asks at once too.
bursts() { # what, capture file
    local kind=plain
    [[ $GRABNOTE_MEASURING == wayland ]] && kind=watch
    clipbench $kind 4500 >"$work/watch.txt" &
    local reader=$!
    sleep 0.5
    echo "burst $1: program $(clipbench burst "$2" 200 5 | sed 's/^burst: //')"
    wait $reader
    echo "burst $1: reader $(sed -n 's/^watch: //p' "$work/watch.txt")"
}
fill() { # folder, MB
    { yes "Une ligne de texte copiée, comme tant d'autres : 0123456789" || true; } |
        head -c $(($2 * 1048576)) | sed -e '$d' -e 's/$/\r/' >"$1/Grab_All.txt"
    chmod 600 "$1/Grab_All.txt"
}

if [[ $GRABNOTE_MEASURING == wayland ]]; then
    echo "== Wayland session (sway), another window holding the focus"
    # A native Wayland window of the tests takes the focus from Grabnote.
    focus_window() {
        swaymsg '[title="^grabnote-focus$"] focus' >/dev/null
    }
    QT_QPA_PLATFORM=wayland "${as_user[@]}" "$work/clipbench" window grabnote-focus &
    focus=$!
    for size in empty 50; do
        echo "== ${size/50/50 MB} capture file"
        mkdir "$work/$size"
        [[ $size == empty ]] || fill "$work/$size" 50
        start "$work/$size"
        focus_window
        clipbench latency "$work/$size/Grab_All.txt" 100
        label=idle
        [[ $size == empty ]] || label="50 MB pane"
        bursts "$label" "$work/$size/Grab_All.txt"
        if [[ $size == empty ]]; then
            busy_start
            bursts "busy" "$work/$size/Grab_All.txt"
            busy_stop
            large_copy "$work/$size/Grab_All.txt"
        fi
        stop
    done
    exit 0
fi

if [[ $GRABNOTE_MEASURING == x11 ]]; then
    echo "== X11 (Xvfb), empty capture file"
    mkdir "$work/empty"
    start "$work/empty"
    memory "idle"
    clipbench latency "$work/empty/Grab_All.txt" 100
    bursts "idle" "$work/empty/Grab_All.txt"
    busy_start
    bursts "busy" "$work/empty/Grab_All.txt"
    busy_stop
    memory "before a 15 MB copy"
    large_copy "$work/empty/Grab_All.txt"
    memory "after a 15 MB copy"
    stop

    echo "== X11 (Xvfb), 50 MB capture file"
    mkdir "$work/big"
    fill "$work/big" 50
    start "$work/big"
    memory "with a 50 MB pane"
    clipbench latency "$work/big/Grab_All.txt" 100
    bursts "50 MB pane" "$work/big/Grab_All.txt"
    memory "after the captures"
    stop
fi

# Big capture files: to a shown window and to the text all in, memory; then
# the same with a screen reader listening.
big_files() { # what
    for size in 50 500; do
        mkdir "$work/load$size"
        fill "$work/load$size" $size
        start "$work/load$size"
        memory "with a $size MB pane$1"
        stop
        rm -rf "$work/load$size"
    done
}
echo "== X11 (Xvfb), 50 MB and 500 MB capture files"
big_files ""
echo "== X11 (Xvfb), 50 MB and 500 MB capture files, a screen reader listening"
screen_reader_start
big_files ", a screen reader listening"
# A screen reader that starts once a 500 MB file is in: the bus is there
# but nobody listens until the screen reader says so, then it reads the
# pane's end; the window is pinged meanwhile.
app_env=()
mkdir "$work/late"
fill "$work/late" 500
start "$work/late"
memory "with a 500 MB pane, before a screen reader starts"
window=$(xdotool search --all --pid "$app" --onlyvisible --name '^ Grabnote$' | head -n1)
clipbench ping "$window" 5000 >"$work/ping.txt" &
pinger=$!
sleep 1
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status \
    string:ScreenReaderEnabled variant:boolean:true >/dev/null
until /usr/bin/python3 tests/e2e/atspi_reader.py tail 20 2>/dev/null | grep -q .; do
    sleep 0.1
done
wait $pinger
echo "a screen reader starting after a 500 MB load: window $(tail -n1 "$work/ping.txt" | sed 's/^ping: //')"
memory "with a 500 MB pane, a screen reader started and reading"
stop
rm -rf "$work/late"
screen_reader_stop

echo "== X11 (Xvfb), 2.2 GB capture file (past 2 GiB)"
mkdir "$work/past2g"
fill "$work/past2g" 2200
start "$work/past2g"
memory "with a 2.2 GB pane"
clipbench latency "$work/past2g/Grab_All.txt" 3
stop
