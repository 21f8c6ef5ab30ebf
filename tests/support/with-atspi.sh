#!/bin/sh
# with-atspi.sh LAUNCHER COMMAND...: runs COMMAND with an accessibility bus
# of its own beside the session bus it is started in (dbus-run-session), so
# Qt's screen-reader bridge comes up as it does when a screen reader runs.
launcher=$1
shift
"$launcher" --launch-immediately &
launcher_pid=$!
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
status=$?
kill "$launcher_pid" 2>/dev/null
wait "$launcher_pid" 2>/dev/null
exit "$status"
