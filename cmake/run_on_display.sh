#!/bin/sh
# Runs a command on a private X display: its own Xvfb (software OpenGL through
# Mesa), SDL's silent audio driver, and a throw-away HOME and XDG folders, so
# window tests never touch a real desktop or the user's files. The exit code is
# the command's. Usage: run_on_display.sh COMMAND [ARGS...]
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "run_on_display: Xvfb is missing (./setup.sh installs it)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/ck_display.XXXXXX") || exit 1
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it accepts clients
# (given 30 s: a busy machine may take that long to start it).
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension GLX \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
tries=0
while ! grep -q '^[0-9]' "$work/display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 1200 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "run_on_display: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.025
done
DISPLAY=:$(head -n 1 "$work/display")
mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export DISPLAY SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 HOME="$work/home" \
    XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# Under a leak checker, the system libraries' own leaks are not reported.
LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_system.supp}"
export LSAN_OPTIONS
# Mesa unloads its software driver when the display closes, before the leak
# check at exit runs; the driver's own leaks then come from an unknown module
# and no suppression can name them. Loaded up front, it stays mapped.
sanitized=
for arg in "$@"; do   # the program may come after a shell and its script
    if [ -f "$arg" ] && [ -x "$arg" ] && ldd "$arg" 2>/dev/null | grep -q libasan; then sanitized=1; break; fi
done
if [ -n "$sanitized" ]; then
    for driver in /usr/lib/*/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
        if [ -e "$driver" ]; then
            LD_PRELOAD="$driver${LD_PRELOAD:+ $LD_PRELOAD}"
            ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
            export LD_PRELOAD ASAN_OPTIONS
            break
        fi
    done
fi
"$@"
