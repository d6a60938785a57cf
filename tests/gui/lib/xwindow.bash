# Shared helpers of the window tests (sourced). Each test runs the window program on its own
# Xvfb display and drives it with xdotool; no window manager, so focus is given explicitly.
# Arguments of every test: vexmoor, vexmoor-cli, the folder for the pictures.

gui=$1
cli=$2
artifacts=$3
fail=0

bad() {
    echo "FAIL: $*"
    fail=1
}

for tool in Xvfb xdotool xclip import; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
mkdir -p "$artifacts" "$work/user"
xvfb_pid=
gui_pid=
cleanup() {
    [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null && wait "$gui_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# Xvfb picks a free display itself and writes its number once it accepts clients. Without
# -noreset it resets when its last client (the xdotool below) goes, and a window connecting
# during that reset is refused.
start_display() {
    Xvfb -displayfd 5 -noreset -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    if ! wait_for 60 test -s "$work/display"; then
        echo "SKIP: Xvfb did not start: $(cat "$work/xvfb.log")"
        exit 77
    fi
    export DISPLAY=":$(head -n1 "$work/display")"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb HOME="$work/user" XDG_RUNTIME_DIR="$work/user" LANG=C.UTF-8
    # The pointer stays off the window, where no tooltip can open over a dialog.
    xdotool mousemove 1270 790
}

# Starts the window with the given arguments and sets $main to its X window. A refused X
# connection is the test display's fault, not the program's: it is tried again twice.
start_window() {
    local try
    window_shown() {
        main=$(xdotool search --all --onlyvisible --pid "$gui_pid" --name '^Vexmoor$' 2>/dev/null | head -n1)
        [ -n "$main" ] || ! kill -0 "$gui_pid" 2>/dev/null
    }
    for try in 1 2 3; do
        "$gui" "$@" >"$work/gui.log" 2>&1 &
        gui_pid=$!
        main=
        wait_for 120 window_shown
        [ -n "$main" ] && break
        grep -q 'could not connect to display' "$work/gui.log" || break
        echo "note: the window could not connect to $DISPLAY (try $try)"
        wait "$gui_pid" 2>/dev/null
        sleep 1
    done
    if [ -z "$main" ]; then
        bad "no window appeared: $(cat "$work/gui.log")"
        echo "Xvfb said: $(cat "$work/xvfb.log")"
        exit 1
    fi
    focus "$main"
}

focus() {
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}

# The visible windows of the program other than the main one (its dialogs).
dialogs() {
    xdotool search --all --onlyvisible --pid "$gui_pid" --name . 2>/dev/null | grep -vx "$main"
}

# The text of the message box $1, copied the way a user would (Ctrl+C).
dialog_text() {
    focus "$1"
    xdotool key --clearmodifiers ctrl+c
    sleep 0.2
    timeout 5 xclip -o -selection clipboard 2>/dev/null
}

# Waits for a dialog whose text matches the pattern $1, takes the picture $2 (may be empty)
# and answers it with the key $3. Sets $text to its text.
answer() {
    local pattern=$1 picture=$2 key=$3 deadline=$((SECONDS + 60)) d
    text=
    while [ $SECONDS -lt $deadline ]; do
        for d in $(dialogs); do
            text=$(dialog_text "$d")
            if grep -qE -- "$pattern" <<<"$text"; then
                [ -n "$picture" ] && shot "$picture"
                focus "$d"
                xdotool key --clearmodifiers "$key"
                wait_for 30 gone "$d" || bad "the dialog '$pattern' stayed after $key"
                return 0
            fi
        done
        sleep 0.2
    done
    bad "no dialog matching '$pattern' (last seen: $text)"
    shot "${picture:-missing-dialog}"
    return 1
}

gone() {
    ! xdotool search --all --onlyvisible --pid "$gui_pid" --name . 2>/dev/null | grep -qx "$1"
}

shot() {
    import -window root "$artifacts/$1.png" 2>/dev/null || bad "cannot save $artifacts/$1.png"
}

# Waits for the program to have no dialog open (a run or an undo has ended).
no_dialogs() {
    [ -z "$(dialogs)" ]
}

stop_window() {
    kill "$gui_pid" 2>/dev/null
    wait "$gui_pid" 2>/dev/null
    gui_pid=
}
