#!/bin/sh
# Runs a test program with an X display: the one the user has, or a private virtual one. The
# editor tests open the framework's own file chooser and the host tests embed the plug-in's
# editor in a host window; both need a desktop.
#
# Private servers use display numbers from 100 up. Xvfb takes its number's lock atomically and
# exits when the number is taken, so tests starting in parallel never share a server; and :0
# stays free, because programs without DISPLAY (the framework falls back to ":0") must never
# meet a test's server that is about to go away.
if [ -n "$DISPLAY" ] || ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

dir=$(mktemp -d) || exit 1
server=
trap 'if [ -n "$server" ]; then kill $server 2>/dev/null; wait $server 2>/dev/null; fi; rm -rf "$dir"' EXIT INT TERM

number=100
while [ $number -lt 400 ]; do
    rm -f "$dir/ready"
    mkfifo "$dir/ready"
    Xvfb ":$number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/ready" 2>"$dir/log" &
    server=$!
    read -r started <"$dir/ready"
    if [ -n "$started" ]; then
        DISPLAY=":$number" "$@"
        exit $?
    fi
    wait $server 2>/dev/null
    server=
    number=$((number + 1))
done

echo "with-display.sh: no virtual display could be started:" >&2
cat "$dir/log" >&2
exit 1
