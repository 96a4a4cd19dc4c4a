#!/usr/bin/env bash
# Runs a command on a desktop of its own: an X server (Xvfb), a window
# manager (openbox), a notification-area host (trayer) and a print service
# (CUPS, unless one is running already) whose default printer writes PDF
# files, all started here and stopped by their process ids when the command
# ends. The command's exit code is returned.
#   with-desktop.sh [--no-printer] COMMAND...
# --no-printer: no print service (for showing the program alone).
set -uo pipefail
printer=yes
if [[ ${1:-} == --no-printer ]]; then
    printer=no
    shift
fi

# How long (in tenths of a second) a part of the desktop may take to start
# before it counts as failed: long enough for a machine that other work
# keeps busy.
patience=1200
work=$(mktemp -d)
pids=()
stop_all() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap stop_all EXIT

# Xvfb picks a free display and writes its number on the given descriptor.
# Keys do not repeat before ten seconds: a key press sent by a test must not
# turn into several because the test machine is busy.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ardelay 10000 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq $patience); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "The X server (Xvfb) did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq $patience); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
# A test that replaces the host ends this one, by its process id.
export GRABNOTE_TRAY_PID=$!
# Its panel shows once it holds the notification area.
for _ in $(seq $patience); do
    xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && break
    sleep 0.1
done

# The print service, with the PDF printer as the default printer. Root's
# print-outs land in ~root/PDF.
if [[ $printer == yes ]] && ! lpstat -r 2>/dev/null | grep -q 'is running'; then
    mkdir -p /run/cups
    /usr/sbin/cupsd -f >"$work/cupsd.log" 2>&1 &
    pids+=($!)
    for _ in $(seq $patience); do
        lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
fi
if [[ $printer == yes ]] && ! lpstat -d 2>/dev/null | grep -q ': PDF$'; then
    lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
        -o pdftops-renderer-default=pdftocairo 2>/dev/null &&
        lpadmin -d PDF ||
        echo "The PDF printer could not be set up; printing tests will fail." >&2
fi

"$@"
