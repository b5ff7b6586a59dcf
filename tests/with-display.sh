#!/bin/sh
# Runs a test program with an X display: the one the user has, or a private virtual one. The
# editor tests open the framework's own file chooser and the host tests embed the plug-in's
# editor in a host window; both need a desktop.
#
# The private server picks its own free display number (-displayfd), so tests running in
# parallel never race for one, as they can with xvfb-run -a.
if [ -n "$DISPLAY" ] || ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

dir=$(mktemp -d) || exit 1
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT INT TERM
read -r number <"$dir/display"
if [ -z "$number" ]; then
    echo "with-display.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
