#!/bin/sh
# with-ibus.sh COMMAND...: runs COMMAND with an IBus daemon of its own on the
# session bus it is started in (dbus-run-session), the Hangul engine selected
# and starting in Hangul mode, and Qt's IBus input context. The daemon's and
# the engine's settings live in a throwaway folder.
home=$(mktemp -d)
export XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf '%s\n' '[org/freedesktop/ibus/engine/hangul]' "initial-input-mode='hangul'" \
    >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
export IBUS_ADDRESS="unix:path=$home/ibus-socket"
ibus-daemon --address="$IBUS_ADDRESS" --panel=disable --emoji-extension=disable --config=/usr/libexec/ibus-memconf &
daemon_pid=$!
# Bounded wait for the daemon to answer and take the engine (about 20 s at most).
tries=0
until timeout 2 ibus engine hangul >/dev/null 2>&1 || [ "$(timeout 2 ibus engine 2>/dev/null)" = hangul ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 10 ]; then
        echo "with-ibus.sh: ibus-daemon did not take the Hangul engine" >&2
        kill "$daemon_pid" 2>/dev/null
        rm -rf "$home"
        exit 1
    fi
    sleep 0.1
done
# Qt finds the daemon through the file it writes, named after the display.
for file in "$XDG_CONFIG_HOME"/ibus/bus/*; do
    export IBUS_ADDRESS_FILE="$file"
done
QT_IM_MODULE=ibus "$@"
status=$?
kill "$daemon_pid" 2>/dev/null
wait "$daemon_pid" 2>/dev/null
rm -rf "$home"
exit "$status"
