#!/bin/sh
# Runs a test program with an X display: the one the user has, or a private virtual one. The
# editor tests open real dialogs, which the framework puts on the desktop.
if [ -n "$DISPLAY" ] || ! command -v xvfb-run >/dev/null 2>&1; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$@"
