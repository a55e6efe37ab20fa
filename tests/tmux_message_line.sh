#!/usr/bin/env bash
# The message line on a real terminal: runs msgline_demo in a tmux pane of
# 100x30, checks the message on the bottom row, that only Space takes it
# down, that the rows above and the cursor are as before, and the exit lines
# and status. Then runs it without any terminal. Usage: tmux_message_line.sh DEMO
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

cat >"$work/pane.sh" <<EOF
cd "$work"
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
bottom_is_blank() { [ -z "$(row 29)" ]; }
status_written() { [ -s "$work/status.txt" ]; }

tm -f /dev/null new-session -d -s demo -x 100 -y 30 "bash --norc --noprofile $work/pane.sh" ||
  { echo "FAIL: tmux did not start"; exit 1; }

wait_for bottom_shows_message || fail "bottom row: '$(row 29)', expected '$message'"
for expected in 0:row-A 1:row-B 2:row-C 3:before; do
  r=${expected%%:*}
  [ "$(row "$r")" = "${expected#*:}" ] || fail "row $r while shown: '$(row "$r")'"
done
[ "$(tm display -p -t demo '#{cursor_y}')" = 29 ] || fail "cursor not on the bottom row while shown"

# Enter, a letter and the arrow key Up leave the message where it is.
tm send-keys -t demo Enter
tm send-keys -t demo x
tm send-keys -t demo Up
sleep 1
bottom_shows_message || fail "message gone after Enter, x or Up"
status_written && fail "demo ended before Space"

tm send-keys -t demo Space
wait_for status_written || fail "demo did not end after Space"
[ "$(cat "$work/status.txt" 2>/dev/null)" = 1 ] || fail "status '$(cat "$work/status.txt" 2>/dev/null)', expected 1"
wait_for bottom_is_blank || fail "bottom row after Space: '$(row 29)'"
[ "$(row 0)" = row-A ] && [ "$(row 1)" = row-B ] && [ "$(row 2)" = row-C ] ||
  fail "rows above changed: '$(row 0)' '$(row 1)' '$(row 2)'"
# The cursor went back behind "before", so the exit lines follow there.
[ "$(row 3)" = "before$exit_line_1" ] || fail "row 3: '$(row 3)'"
[ "$(row 4)" = "$exit_line_2" ] || fail "row 4: '$(row 4)'"
cursor=$(tm display -p -t demo '#{cursor_x},#{cursor_y}')
[ "$cursor" = 0,5 ] || fail "cursor at $cursor after the exit lines, expected 0,5"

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
