#!/usr/bin/env bash
# Runs a command on a Wayland desktop of its own, with XWayland:
#   with-wayland.sh sway COMMAND...    sway, headless (it offers data control),
#                                      with a pointer on its seat through
#                                      tools/virtualpointer
#   with-wayland.sh gnome COMMAND...   mutter, headless (GNOME's compositor, no
#                                      data control), with a keyboard on its
#                                      seat through tools/remotekeyboard
#   with-wayland.sh gnome-shell COMMAND...
#                                      GNOME Shell, headless, with the tray of
#                                      its AppIndicator extension (a
#                                      StatusNotifierWatcher) on a D-Bus
#                                      session of its own, and a system bus
#                                      of its own
#   with-wayland.sh weston COMMAND...  Weston 10 (the reference compositor, no
#                                      data control), in a window of a hidden
#                                      X server (Xvfb) of its own, whose
#                                      keyboard and pointer make its seat
# The compositor refuses to run as root (sway) or is meant for a user's
# session (mutter, GNOME Shell, Weston): when this script runs as root it
# makes an unprivileged user, grabnote-test, and runs the compositor as that
# user. The command runs as the caller, with the desktop's variables set
# (WAYLAND_DISPLAY, DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, SWAYSOCK for sway,
# WESTON_PID, the compositor's process id, for Weston, DBUS_SESSION_BUS_ADDRESS
# and DBUS_SYSTEM_BUS_ADDRESS for GNOME Shell) and GRABNOTE_TEST_USER
# naming the user to start the tested programs as. Everything started here is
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
# What the desktop started that is not this script's child (the services that
# a D-Bus session of its own starts) is named by the mode's list_others when
# everything stops, and stopped and awaited as well.
list_others=:
stop_all() {
    local others pid state
    mapfile -t others < <($list_others)
    for pidfile in "$runtime"/*.pid; do
        [[ -s $pidfile ]] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    for pid in "${others[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null
    done
    # Gone, or only waiting for init to collect it.
    for pid in "${others[@]}"; do
        for _ in $(seq 50); do
            state=$(ps -o stat= -p "$pid")
            [[ -z $state || $state == Z* ]] && break
            sleep 0.1
        done
    done
    rm -rf "$runtime"
}
trap stop_all EXIT

# How long (in tenths of a second) a part of the desktop may take to start
# before it counts as failed: long enough for a machine that other work
# keeps busy.
patience=1200

# The user's own environment: nothing of the caller's desktop.
user_env=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime")
wait_for() { # file, what
    for _ in $(seq $patience); do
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
    for _ in $(seq $patience); do
        socket=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -n1)
        [[ -n $socket ]] && break
        sleep 0.1
    done
    export WAYLAND_DISPLAY=$socket
    export DISPLAY=$(cat "$runtime/display")
    export SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock)
    unset XAUTHORITY WESTON_PID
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
for _ in \$(seq $patience); do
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
    for _ in $(seq $patience); do
        grep -q '^ready' "$runtime/keyboard.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^ready' "$runtime/keyboard.log" 2>/dev/null || wait_for /nonexistent "mutter"
    export WAYLAND_DISPLAY=grabnote-mutter
    export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$runtime/mutter.log")
    export XAUTHORITY=$(ls "$runtime"/.mutter-Xwaylandauth.*)
    unset SWAYSOCK WESTON_PID
    ;;
gnome-shell)
    # GNOME Shell, headless, with the tray of the AppIndicator extension (a
    # StatusNotifierWatcher and its host) on a D-Bus session of its own, which
    # the command gets too, so that the tested programs' icons register there.
    # The shell also asks a system bus (logind, AccountsService, UPower...):
    # one of its own, without services, so that nothing reaches the machine's.
    # The caller may use both buses as well as the user.
    cat >"$runtime/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$runtime/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
    cat >"$runtime/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default">
    <allow user="root"/>
  </policy>
</busconfig>
CONF
    chmod 644 "$runtime"/*-bus.conf
    session_bus=unix:path=$runtime/session-bus
    system_bus=unix:path=$runtime/system-bus
    # The user's settings (dconf) are kept in the run's folder, and the
    # services that the session bus starts (dconf's among them) get them too.
    shell_env=("${user_env[@]}" XDG_CONFIG_HOME="$runtime/config"
        DBUS_SESSION_BUS_ADDRESS="$session_bus" DBUS_SYSTEM_BUS_ADDRESS="$system_bus")
    for bus in system session; do
        "${as_user[@]}" "${shell_env[@]}" sh -c "echo \$\$ > $runtime/$bus-bus.pid; exec \
            dbus-daemon --nofork --nosyslog --config-file=$runtime/$bus-bus.conf \
            --address=unix:path=$runtime/$bus-bus" >"$runtime/$bus-bus.log" 2>&1 &
        pids+=($!)
    done
    for _ in $(seq $patience); do
        [[ -S $runtime/system-bus && -S $runtime/session-bus ]] && break
        sleep 0.1
    done
    [[ -S $runtime/system-bus && -S $runtime/session-bus ]] || wait_for /nonexistent "D-Bus"
    # Not started here but with the desktop: the services that the session
    # bus started (the user's processes among its connections) and the
    # shell's children (XWayland).
    bus() { # method, arguments...
        gdbus call --address "$session_bus" --dest org.freedesktop.DBus \
            --object-path /org/freedesktop/DBus --method "org.freedesktop.DBus.$1" "${@:2}" \
            2>/dev/null
    }
    shell_others() {
        local name pid
        for name in $(bus ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
            pid=$(bus GetConnectionUnixProcessID "$name" | grep -o '[0-9]*,' | tr -d ,)
            [[ -n $pid && $(stat -c %U "/proc/$pid" 2>/dev/null) == "$user" ]] && echo "$pid"
        done
        [[ -s $runtime/gnome-shell.pid ]] &&
            ps -o pid= --ppid "$(cat "$runtime/gnome-shell.pid")" | tr -d ' '
    }
    list_others=shell_others
    # The extension enabled, and no welcome tour over the desktop: written to
    # dconf before the shell reads them.
    "${as_user[@]}" "${shell_env[@]}" sh -c "
        gsettings set org.gnome.shell enabled-extensions \"['ubuntu-appindicators@ubuntu.com']\" &&
        gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'" \
        >"$runtime/gsettings.log" 2>&1 || wait_for /nonexistent "dconf"
    # No accessibility bridge: it would start the accessibility bus, which
    # outlives the shell.
    "${as_user[@]}" "${shell_env[@]}" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
        NO_AT_BRIDGE=1 sh -c "echo \$\$ > $runtime/gnome-shell.pid; exec gnome-shell --wayland \
            --headless --virtual-monitor 1280x800 --wayland-display=grabnote-shell" \
        >"$runtime/gnome-shell.log" 2>&1 &
    pids+=($!)
    # Ready once the shell has started (its startup animation over) and the
    # extension's watcher is on the bus; the shell starts XWayland first.
    ready() {
        grep -q 'GNOME Shell started' "$runtime/gnome-shell.log" 2>/dev/null &&
            bus NameHasOwner org.kde.StatusNotifierWatcher | grep -q true
    }
    deadline=$((SECONDS + patience / 10))
    until ready; do
        failure=
        [[ -s $runtime/gnome-shell.pid ]] &&
            ! kill -0 "$(cat "$runtime/gnome-shell.pid")" 2>/dev/null &&
            failure="GNOME Shell stopped"
        ((SECONDS >= deadline)) && failure="GNOME Shell did not start within $((patience / 10)) s"
        if [[ -n $failure ]]; then
            echo "$failure: no StatusNotifierWatcher (extension" \
                "ubuntu-appindicators@ubuntu.com) on its bus; its log ends with:" >&2
            tail -n 40 "$runtime/gnome-shell.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    # The shell starts on its overview, over the windows: left for the desktop.
    gdbus call --address "$session_bus" --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' \
        >/dev/null
    for _ in $(seq $patience); do
        gdbus call --address "$session_bus" --dest org.gnome.Shell --object-path /org/gnome/Shell \
            --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive |
            grep -q false && break
        sleep 0.1
    done
    export DBUS_SESSION_BUS_ADDRESS=$session_bus DBUS_SYSTEM_BUS_ADDRESS=$system_bus
    export WAYLAND_DISPLAY=grabnote-shell
    export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' \
        "$runtime/gnome-shell.log")
    export XAUTHORITY=$(ls "$runtime"/.mutter-Xwaylandauth.*)
    unset SWAYSOCK WESTON_PID
    ;;
weston)
    # Weston's headless back end has no seat, and without one XWayland's
    # clipboard goes nowhere: Weston runs in a window of an X server of its
    # own instead (Xvfb, hidden), which picks a free display and writes its
    # number on the given descriptor.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$runtime/xvfb.display" \
        2>"$runtime/xvfb.log" &
    pids+=($!)
    echo $! >"$runtime/xvfb.pid"
    wait_for "$runtime/xvfb.display" "the X server (Xvfb)"
    # No GPU: the pixman renderer. No configuration, and no idle time (its
    # shell would lock the screen). XWayland starts when its first client
    # connects; Weston says at once which display it listens on.
    "${as_user[@]}" "${user_env[@]}" DISPLAY=":$(head -n1 "$runtime/xvfb.display")" \
        sh -c "echo \$\$ > $runtime/weston.pid; exec weston --backend=x11-backend.so \
            --use-pixman --width=1280 --height=800 --socket=grabnote-weston --idle-time=0 \
            --no-config --xwayland" >"$runtime/weston.log" 2>&1 &
    pids+=($!)
    for _ in $(seq $patience); do
        grep -q 'xserver listening on display' "$runtime/weston.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'xserver listening on display' "$runtime/weston.log" 2>/dev/null ||
        wait_for /nonexistent "weston"
    export WAYLAND_DISPLAY=grabnote-weston
    export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
    # A test checks that Weston still runs after what it did.
    export WESTON_PID=$(cat "$runtime/weston.pid")
    # XWayland lets only the desktop's user in, without a cookie.
    unset XAUTHORITY SWAYSOCK
    ;;
*)
    echo "usage: with-wayland.sh sway|gnome|gnome-shell|weston COMMAND..." >&2
    exit 2
    ;;
esac
# What a Wayland session sets: the toolkit would choose its Wayland platform.
export XDG_SESSION_TYPE=wayland
export XDG_RUNTIME_DIR=$runtime GRABNOTE_TEST_USER=$user
"$@"
