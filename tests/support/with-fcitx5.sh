#!/bin/sh
# with-fcitx5.sh COMMAND...: runs COMMAND with an fcitx5 of its own on the
# session bus it is started in (dbus-run-session) and the X server of DISPLAY,
# its Hangul input method active from the start, and Qt's fcitx5 input
# context. Its settings live in a throwaway folder.
home=$(mktemp -d)
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/fcitx5"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=hangul

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=hangul
Layout=

[GroupOrder]
0=Default
PROFILE
printf '%s\n' '[Behavior]' 'ActiveByDefault=True' >"$XDG_CONFIG_HOME/fcitx5/config"
fcitx5 --disable=wayland,waylandim,notificationitem,kimpanel,clipboard --keep &
daemon_pid=$!
# Bounded wait for it to answer on the bus (about 10 s at most).
tries=0
# Asked without starting one: the bus would start a second fcitx5 for a call.
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 50 ]; then
        echo "with-fcitx5.sh: fcitx5 did not come up" >&2
        kill "$daemon_pid" 2>/dev/null
        rm -rf "$home"
        exit 1
    fi
    sleep 0.2
done
QT_IM_MODULE=fcitx "$@"
status=$?
kill "$daemon_pid" 2>/dev/null
wait "$daemon_pid" 2>/dev/null
rm -rf "$home"
exit "$status"
