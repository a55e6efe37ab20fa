#!/usr/bin/env bash
# The message line on a real terminal: runs msgline_demo in a tmux pane of
# 100x30, checks the message on the bottom row, that only Space takes it
# down, that the rows above and the cursor are as before, and the exit lines
# (from the left margin) and status. Then the same with the screen full, the
# cursor on the bottom row; then without any terminal.
# Usage: tmux_message_line.sh DEMO
set -u

demo=$(realpath "$1")
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
socket="ri2vod-msgline-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# One catalogue record: three hex digits, 92 bytes of blank-filled text, LF.
record() { printf '%03X%-92s\n' "$1" "$2"; }
{
  record 305 'Database damaged (check %d).'
  record 300 'Out of memory (version %s).'
} >"$work/kv.err"
[ "$(stat -c %s "$work/kv.err")" = 192 ] || fail "kv.err records are not 96 bytes"

message='Database damaged (check 7).'
exit_line_1='Exit KV 1.06a [1]...'
exit_line_2='Stopped; no file was changed.'

# The pane prints FILL numbered lines, then row-A to row-C and "before"
# (without a line end), and runs the demo there.
cat >"$work/pane.sh" <<EOF
cd "$work"
for i in \$(seq "\$1"); do echo "fill-\$i"; done
printf 'row-A\nrow-B\nrow-C\nbefore'
"$demo" kv.err
echo \$? >status.txt
exec sleep 120
EOF

tm() { tmux -L "$socket" "$@"; }
row() { tm capture-pane -p -t demo -S "$1" -E "$1" | sed 's/ *$//'; }

# Waits up to 10 s for a command to succeed.
wait_for() {
  local i
  for i in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
bottom_shows_message() { [ "$(row 29)" = "$message" ]; }
status_written() { [ -s "$work/status.txt" ]; }

# One run: FILL lines first; TOP is the row of row-A while the message is
# shown, FINAL the row where row-A ends up after the exit lines.
run_case() {
  local fill=$1 top=$2 final=$3 name=$4 r expected cursor
  rm -f "$work/status.txt"
  tm -f /dev/null new-session -d -s demo -x 100 -y 30 "bash --norc --noprofile $work/pane.sh $fill" ||
    { fail "$name: tmux did not start"; return; }
  wait_for bottom_shows_message || fail "$name: bottom row: '$(row 29)', expected '$message'"
  for expected in 0:row-A 1:row-B 2:row-C 3:before; do
    r=$((top + ${expected%%:*}))
    [ "$(row "$r")" = "${expected#*:}" ] || fail "$name: row $r while shown: '$(row "$r")'"
  done
  [ "$(tm display -p -t demo '#{cursor_y}')" = 29 ] || fail "$name: cursor not on the bottom row while shown"

  # Enter, a letter and the arrow key Up leave the message where it is.
  tm send-keys -t demo Enter
  tm send-keys -t demo x
  tm send-keys -t demo Up
  sleep 1
  bottom_shows_message || fail "$name: message gone after Enter, x or Up"
  status_written && fail "$name: demo ended before Space"

  tm send-keys -t demo Space
  wait_for status_written || fail "$name: demo did not end after Space"
  [ "$(cat "$work/status.txt" 2>/dev/null)" = 1 ] ||
    fail "$name: status '$(cat "$work/status.txt" 2>/dev/null)', expected 1"
  # Every row written before the message is there, and the exit lines
  # follow from the left margin.
  for expected in 0:row-A 1:row-B 2:row-C 3:before "4:$exit_line_1" "5:$exit_line_2"; do
    r=$((final + ${expected%%:*}))
    [ "$(row "$r")" = "${expected#*:}" ] || fail "$name: row $r after Space: '$(row "$r")'"
  done
  cursor=$(tm display -p -t demo '#{cursor_x},#{cursor_y}')
  [ "$cursor" = "0,$((final + 6))" ] ||
    fail "$name: cursor at $cursor after the exit lines, expected 0,$((final + 6))"
  tm kill-session -t demo >/dev/null 2>&1
}

run_case 0 0 0 "empty screen"
# 26 lines and row-A to row-C fill rows 0-28 and "before" stands on the
# bottom row: the screen scrolls a line for the message, two for the exit lines.
run_case 26 25 23 "full screen"

# Without a terminal: the message on stderr as one line, no wait.
(cd "$work" && timeout 10 setsid -w "$demo" kv.err </dev/null >out.txt 2>err.txt)
status=$?
[ "$status" = 1 ] || fail "no terminal: status $status, expected 1 (124 means it waited)"
[ "$(cat "$work/err.txt")" = "$message" ] || fail "no terminal: stderr '$(cat "$work/err.txt")'"
[ "$(wc -l <"$work/err.txt")" = 1 ] || fail "no terminal: stderr is not one line"
printf '%s\n%s\n' "$exit_line_1" "$exit_line_2" | cmp -s - "$work/out.txt" ||
  fail "no terminal: stdout '$(cat "$work/out.txt")'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "message line under tmux: all checks passed"
