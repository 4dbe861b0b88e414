#!/bin/sh
# Screenshots of the home shell for review: the launcher and a page window in each of the four
# appearances, and both in Arabic. Builds nothing; it runs the given build's bin/vexa_ai under
# a private Xvfb with openbox, each window in a fresh HOME that already holds a project.
#
#   tools/screenshots/make_screenshots.sh <build dir> [output dir] [seconds to wait per window]
#
# Needs Xvfb, openbox, xwd and ImageMagick's convert.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <build dir> [output dir] [seconds]" >&2
    exit 64
fi
BUILD=$(cd "$1" && pwd)
OUT=${2:-$PWD/screenshots}
WAIT=${3:-8}
BIN=$BUILD/bin/vexa_ai
if [ ! -x "$BIN" ]; then
    echo "$BIN does not exist; build the vexa_ai and app targets first" >&2
    exit 1
fi
for tool in Xvfb openbox xwd convert; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
cleanup() {
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
i=0
while [ ! -s "$WORK/display" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$WORK/display")
export DISPLAY
# A page window is placed below the launcher that opens it; started on its own, as here, it
# stays off-screen where the runner creates it. The window manager puts every new window at
# the top left instead (the launcher then places itself).
cat >"$WORK/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*">
      <position force="yes"><x>10</x><y>10</y></position>
    </application>
  </applications>
</openbox_config>
XML
openbox --config-file "$WORK/rc.xml" >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
sleep 1

# A HOME whose preferences name the appearance, the language and an existing project.
prepare_home() {
    home=$1 appearance=$2 language=$3
    mkdir -p "$home/.config/VexaAI" "$home/.local/share" "$home/Documents" "$home/Projects/Alpha"
    cat >"$home/.config/VexaAI/preferences.json" <<JSON
{
    "version": 1,
    "values": {
        "appearance": {"type": "string", "value": "$appearance"},
        "language": {"type": "string", "value": "$language"},
        "fontScale": {"type": "double", "value": 1},
        "assistantName": {"type": "string", "value": "Vexa"},
        "vexaHomePath": {"type": "string", "value": "$home/Projects/Alpha"},
        "currentProjectName": {"type": "string", "value": "Alpha"}
    }
}
JSON
}

# shoot <file name> <appearance> <language> [switches...]
shoot() {
    name=$1 appearance=$2 language=$3
    shift 3
    home=$WORK/home-$name
    prepare_home "$home" "$appearance" "$language"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        "$BIN" "$@" >"$WORK/$name.log" 2>&1 &
    pid=$!
    sleep "$WAIT"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$name: vexa_ai ended early; see its log:" >&2
        tail -n 20 "$WORK/$name.log" >&2
        return 1
    fi
    xwd -root -silent | convert xwd:- png:"$OUT/$name.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$OUT/$name.png"
}

for appearance in White Black "Deep Green" "Deep Blue"; do
    slug=$(echo "$appearance" | tr 'A-Z ' 'a-z-')
    shoot "launcher-$slug" "$appearance" English
    shoot "page-window-$slug" "$appearance" English --vexa-content-page=0
done
shoot launcher-arabic Black "العربية"
shoot page-window-arabic Black "العربية" --vexa-content-page=0
