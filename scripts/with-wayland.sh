#!/usr/bin/env bash
# Runs a command on a Wayland desktop of its own, with XWayland:
#   with-wayland.sh sway COMMAND...    sway, headless (it offers data control),
#                                      with a pointer on its seat through
#                                      tools/virtualpointer
#   with-wayland.sh gnome COMMAND...   mutter, headless (GNOME's compositor, no
#                                      data control), with a keyboard on its
#                                      seat through tools/remotekeyboard
# The compositor refuses to run as root (sway) or is meant for a user's
# session (mutter): when this script runs as root it makes an unprivileged
# user, grabnote-test, and runs the compositor as that user. The command runs
# as the caller, with the desktop's variables set (WAYLAND_DISPLAY, DISPLAY,
# XAUTHORITY, XDG_RUNTIME_DIR, SWAYSOCK for sway) and GRABNOTE_TEST_USER naming
# the user to start the tested programs as. Everything started here is
# stopped by its process id when the command ends; its exit code is returned.
set -uo pipefail
compositor=$1
shift
build=$(cd "$(dirname "$0")/.." && pwd)/build

user=$(id -un)
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    user=grabnote-test
    id -u "$user" >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$user"
    as_user=(runuser -u "$user" --)
    # XWayland's socket folder, as X servers expect it.
    mkdir -p /tmp/.X11-unix
    chown root:root /tmp/.X11-unix
    chmod 1777 /tmp/.X11-unix
fi

runtime=$(mktemp -d /tmp/grabnote-wayland.XXXXXX)
chmod 700 "$runtime"
chown "$user" "$runtime"
pids=()
stop_all() {
    for pidfile in "$runtime"/*.pid; do
        [[ -s $pidfile ]] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$runtime"
}
trap stop_all EXIT

# The user's own environment: nothing of the caller's desktop.
user_env=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime")
wait_for() { # file, what
    for _ in $(seq 150); do
        [[ -s $1 ]] && return 0
        sleep 0.1
    done
    echo "$2 did not start:" >&2
    cat "$runtime"/*.log >&2
    exit 1
}

case $compositor in
sway)
    # A pointer on the seat (tools/virtualpointer), started by sway and gone
    # with it, copied where the user can run it.
    cp "$build/tools/virtualpointer" "$runtime/"
    chown "$user" "$runtime/virtualpointer"
    cat >"$runtime/sway.conf" <<CONF
xwayland enable
exec echo "\$DISPLAY" > $runtime/display
exec $runtime/virtualpointer > $runtime/pointer.log 2>&1
CONF
    "${as_user[@]}" "${user_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sh -c "echo \$\$ > $runtime/sway.pid; exec sway -c $runtime/sway.conf" \
        >"$runtime/sway.log" 2>&1 &
    pids+=($!)
    wait_for "$runtime/display" "sway"
    wait_for "$runtime/pointer.log" "the virtual pointer"
    for _ in $(seq 50); do
        socket=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -n1)
        [[ -n $socket ]] && break
        sleep 0.1
    done
    export WAYLAND_DISPLAY=$socket
    export DISPLAY=$(cat "$runtime/display")
    export SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock)
    unset XAUTHORITY
    ;;
gnome)
    # One D-Bus session for mutter and the keyboard helper, which is copied
    # where the user can run it.
    cp "$build/tools/remotekeyboard" "$runtime/"
    chown "$user" "$runtime/remotekeyboard"
    cat >"$runtime/session.sh" <<SESSION
mutter --wayland --headless --virtual-monitor 1280x800 --wayland-display=grabnote-mutter \
    >$runtime/mutter.log 2>&1 &
echo \$! > $runtime/mutter.pid
for _ in \$(seq 150); do
    [ -S $runtime/grabnote-mutter ] && break
    sleep 0.1
done
WAYLAND_DISPLAY=grabnote-mutter $runtime/remotekeyboard >$runtime/keyboard.log 2>&1 &
echo \$! > $runtime/keyboard.pid
wait
SESSION
    chmod 644 "$runtime/session.sh"
    "${as_user[@]}" "${user_env[@]}" dbus-run-session -- sh "$runtime/session.sh" \
        >"$runtime/session.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 300); do
        grep -q '^ready' "$runtime/keyboard.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^ready' "$runtime/keyboard.log" 2>/dev/null || wait_for /nonexistent "mutter"
    export WAYLAND_DISPLAY=grabnote-mutter
    export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$runtime/mutter.log")
    export XAUTHORITY=$(ls "$runtime"/.mutter-Xwaylandauth.*)
    unset SWAYSOCK
    ;;
*)
    echo "usage: with-wayland.sh sway|gnome COMMAND..." >&2
    exit 2
    ;;
esac
# What a Wayland session sets: the toolkit would choose its Wayland platform.
export XDG_SESSION_TYPE=wayland
export XDG_RUNTIME_DIR=$runtime GRABNOTE_TEST_USER=$user
"$@"
