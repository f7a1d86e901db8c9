#!/bin/bash
# Process CPU of the real studio over 10 s under Xvfb, beside ffplay showing the same test
# pattern in a window of the same size: the start screen at rest, the capture screen at rest
# (no camera), the capture screen with the test-pattern camera at 30 fps, then ffplay.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" bench/shell/studio_cpu.sh BUILD [LABEL]
# (DAX_APP and DAX_RES pick another program and resource folder, e.g. an older build; with
# DAX_CPU_OLD_DIALOG set, the new-project question is taken to have no frame-size choice.)
BUILD="$1"; LABEL="${2:-studio}"
source "$(dirname "$0")/../../tests/e2e/shell_lib.sh" "$BUILD" cpu-bench
SECONDS_MEASURED=${DAX_CPU_SECONDS:-10}
TICKS=$(getconf CLK_TCK)

# cpu_of <pid>: percent of one core used by the process over the measured span.
cpu_of() {
  local pid=$1 a b
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$SECONDS_MEASURED"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v a="$a" -v b="$b" -v t="$TICKS" -v s="$SECONDS_MEASURED" 'BEGIN{printf "%.1f", (b - a) * 100 / t / s}'
}
park_pointer() { xdotool mousemove 1270 1010; sleep 2; }
WS="$HOME/Documents/DAX Animation"
SIZE_KEYS=("${SMALLEST_SIZE_KEYS[@]}")
[ -z "${DAX_CPU_OLD_DIALOG:-}" ] || SIZE_KEYS=()

unset DAX_CAMERA
start_app
choose_workspace
wait_main
wait_screen cpu-splash splash
park_pointer
echo "$LABEL start screen at rest: $(cpu_of "$APP_PID") %"
create_project rest "${SIZE_KEYS[@]}"
park_pointer
echo "$LABEL capture screen at rest: $(cpu_of "$APP_PID") %"
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true

export DAX_CAMERA=testsrc
start_app
wait_main
wait_screen cpu-splash2 splash
create_project live "${SIZE_KEYS[@]}"
park_pointer
size=$(grep -o 'width="[0-9]*" height="[0-9]*"' "$DAX" | head -1 || true)
echo "$LABEL capture screen with the camera (${size:-640 x 480}): $(cpu_of "$APP_PID") %"
shot cpu-live-measured
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true
APP_PID=""

if [ -z "${DAX_CPU_NO_FFPLAY:-}" ]; then
  ffplay -hide_banner -loglevel quiet -x 800 -y 600 -f lavfi -i testsrc2=size=640x480:rate=30 &
  FF=$!
  sleep 3
  echo "ffplay testsrc2 640x480@30 in 800x600: $(cpu_of "$FF") %"
  kill "$FF"; wait "$FF" 2>/dev/null || true
fi
