#!/bin/sh
# Runs a test program with an X display: the one the user has, or a private virtual one. The
# editor tests open the framework's own file chooser and the host tests embed the plug-in's
# editor in a host window; both need a desktop.
if [ -n "$DISPLAY" ] || ! command -v xvfb-run >/dev/null 2>&1; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$@"
