#!/bin/sh
# Screenshots of the home shell for review: the launcher and a page window in each of the four
# appearances; the Files and AI selection pages and the AI selection and My AI dialogs in White
# and Black; both windows in Arabic, a page window in Chinese and at font scale 1.2; the Settings
# page in White and Black, and the DOS page. Builds nothing; it runs the given build's bin/vexa_ai under a private Xvfb with
# openbox, each window in a fresh HOME that already holds a project.
#
#   tools/screenshots/make_screenshots.sh <build dir> [output dir] [seconds to wait per window]
#
# Needs Xvfb, openbox, xwd and netpbm's xwdtopnm and pnmtopng (or ImageMagick's convert). With xdotool it also takes what only
# input shows: the launcher after Ctrl+Shift+R, the vertical form, and the notices of Native
# DOS and Explore AI on a desktop without a terminal or a working opener.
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
for tool in Xvfb openbox xwd; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
# The screen as PNG from standard input (an xwd dump) to the file $1.
if command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null; then
    to_png() { xwdtopnm 2>/dev/null | pnmtopng >"$1"; }
elif command -v convert >/dev/null; then
    to_png() { convert xwd:- png:"$1"; }
else
    echo "neither netpbm (xwdtopnm, pnmtopng) nor ImageMagick (convert) is installed" >&2
    exit 1
fi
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
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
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

# A HOME whose preferences name the appearance, the language, the font scale ($SCALE, 1 unless
# set) and an existing project.
prepare_home() {
    home=$1 appearance=$2 language=$3
    mkdir -p "$home/.config/VexaAI" "$home/.local/share" "$home/Documents" "$home/Projects/Alpha"
    cat >"$home/.config/VexaAI/preferences.json" <<JSON
{
    "version": 1,
    "values": {
        "appearance": {"type": "string", "value": "$appearance"},
        "language": {"type": "string", "value": "$language"},
        "fontScale": {"type": "double", "value": ${SCALE:-1}},
        "assistantName": {"type": "string", "value": "Vexa"},
        "vexaHomePath": {"type": "string", "value": "$home/Projects/Alpha"},
        "currentProjectName": {"type": "string", "value": "Alpha"}
    }
}
JSON
}

# shoot <file name> <appearance> <language> [switches...]. $ACT, when set, runs once the window
# has settled, $ACT_WAIT seconds (4 unless set) before the picture is taken (it gets the
# process id); $EXTRA_PATH goes in front of PATH. With $ONLY set (a shell pattern), only the
# shots whose names match it are taken.
shoot() {
    name=$1 appearance=$2 language=$3
    case "$name" in
    ${ONLY:-*}) ;;
    *) return 0 ;;
    esac
    shift 3
    home=$WORK/home-$name
    prepare_home "$home" "$appearance" "$language"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        PATH=${EXTRA_PATH:+$EXTRA_PATH:}$PATH "$BIN" "$@" >"$WORK/$name.log" 2>&1 &
    pid=$!
    sleep "$WAIT"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$name: vexa_ai ended early; see its log:" >&2
        tail -n 20 "$WORK/$name.log" >&2
        return 1
    fi
    if [ -n "${ACT:-}" ]; then
        $ACT "$pid"
        sleep "${ACT_WAIT:-4}"
    fi
    # A window mapped after the first ones shows black in a dump of the root under Xvfb:
    # $CAPTURE_ACTIVE dumps the active window (with its frame) instead.
    if [ -n "${CAPTURE_ACTIVE:-}" ]; then
        xwd -id "$(xdotool getactivewindow)" -frame -silent | to_png "$OUT/$name.png"
    else
        xwd -root -silent | to_png "$OUT/$name.png"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$OUT/$name.png"
}

HAVE_XDOTOOL=""
command -v xdotool >/dev/null && HAVE_XDOTOOL=yes
# The window of process $1, activated: on screen, and input goes to it.
activate() { xdotool search --sync --pid "$1" --onlyvisible | tail -n 1 | xargs -I{} xdotool windowactivate --sync {}; }
# A click at $2,$3 inside the window of process $1.
click_at() { activate "$1"; xdotool mousemove --window "$(xdotool getactivewindow)" "$2" "$3" click 1; }
press_restore() { activate "$1"; xdotool key --clearmodifiers ctrl+shift+r; }
toggle_vertical() { click_at "$1" 84 26; }
press_native_dos() { click_at "$1" 78 111; }
# Grok opens straight in the browser; a success notice shows for only three seconds.
open_grok() { click_at "$1" 98 478; }
open_select_ai() { click_at "$1" 560 89; }
open_my_ai_profile() { click_at "$1" 546 159; }
# A page window started on its own may stay where the runner created it until it is activated.
PAGE_ACT=${HAVE_XDOTOOL:+activate}

for appearance in White Black "Deep Green" "Deep Blue"; do
    slug=$(echo "$appearance" | tr 'A-Z ' 'a-z-')
    ACT=
    shoot "launcher-$slug" "$appearance" English
    ACT=$PAGE_ACT
    shoot "page-window-$slug" "$appearance" English --vexa-content-page=0
done
# The Files page and the AI selection page (page 6, the form the Chat Center's Select AI dialog
# shows) in a light and a dark appearance.
ACT=$PAGE_ACT
for appearance in White Black; do
    slug=$(echo "$appearance" | tr 'A-Z ' 'a-z-')
    shoot "files-$slug" "$appearance" English --vexa-content-page=3
    shoot "ai-selection-$slug" "$appearance" English --vexa-content-page=6
done
# The Chat Center's AI selection dialog (Select AI) and the My AI profile dialog (the gear
# beside My AI 1), opened by a click in a Chat Center page window.
if [ -n "$HAVE_XDOTOOL" ]; then
    CAPTURE_ACTIVE=yes
    for appearance in White Black; do
        slug=$(echo "$appearance" | tr 'A-Z ' 'a-z-')
        ACT=open_select_ai
        shoot "ai-selection-dialog-$slug" "$appearance" English --vexa-content-page=0
        ACT=open_my_ai_profile
        shoot "my-ai-dialog-$slug" "$appearance" English --vexa-content-page=0
    done
    CAPTURE_ACTIVE=
fi
ACT=
shoot launcher-arabic Black "العربية"
ACT=$PAGE_ACT
shoot page-window-arabic Black "العربية" --vexa-content-page=0
shoot page-window-chinese Black "简体中文" --vexa-content-page=0
SCALE=1.2
shoot page-window-scale-1.2 Black English --vexa-content-page=0
SCALE=
# The Settings page in a light and a dark appearance.
shoot settings-white White English --vexa-content-page=2
shoot settings-black Black English --vexa-content-page=2
shoot dos-mode Black English --vexa-toolbox-child=dos

[ -n "$HAVE_XDOTOOL" ] || { echo "xdotool is not installed: no shots that need input" >&2; exit 0; }
ACT=press_restore
shoot launcher-after-restore Black English
ACT=toggle_vertical
shoot launcher-vertical Black English
# A desktop where nothing stands in for the command window, and whose opener finds no browser.
mkdir -p "$WORK/no-programs"
printf '#!/bin/sh\necho "xdg-open: no method available for opening $1" >&2\nexit 3\n' >"$WORK/no-programs/xdg-open"
chmod +x "$WORK/no-programs/xdg-open"
EXTRA_PATH=$WORK/no-programs
# Notices show for a few seconds only.
ACT_WAIT=1
ACT=press_native_dos
shoot dos-native-dos-missing-terminal Black English --vexa-toolbox-child=dos
ACT=open_grok
shoot explore-ai-opener-fails Black English --vexa-content-page=4
