#!/usr/bin/env bash
# ESC and Ctrl-C through a console: Lumarin.exe runs under Wine on a terminal that tmux
# provides, reading its data from a FIFO that this script feeds, and the keys are typed
# into that terminal. Every wait is bounded.
#   console_keys.sh WINE LUMARIN.EXE WORK-FOLDER
set -euo pipefail
wine=$1
exe=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
socket="lumarin-keys-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1 || true
  exec 7>&- 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux_ capture-pane -p -t keys >&2 2>/dev/null || true
  exit 1
}

# Waits (at most $2 tenths of a second) until the file $1 exists.
wait_for() {
  local tries=0
  while [ ! -s "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le "$2" ] || return 1
    sleep 0.1
  done
}

# One run: the first record, the key, then a second record; the run must stop with the
# message and status 1, the text holding whole records only, never the one after the key.
run_with_key() {
  local key=$1
  rm -f data.fifo out.txt status
  mkfifo data.fifo
  # Opened for reading and writing, so that neither side waits for the other to open.
  exec 7<>data.fifo
  tmux_ new-session -d -s keys -x 100 -y 10 \
    "LC_ALL=C.UTF-8 '$wine' '$exe' data.fifo out.txt; echo \$? > status; sleep 60"
  printf '"i","MEM1"\r\n"D","one"\r\n' >&7
  # The key is typed once the console reads keys one by one: the terminal then leaves
  # canonical mode.
  local tty tries=0
  tty=$(tmux_ display -p -t keys '#{pane_tty}')
  until stty -F "$tty" -a | grep -q -- '-icanon'; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "$key: the console never took keys one by one"
    sleep 0.1
  done
  tmux_ send-keys -t keys "$key"
  # Taken in by the console within a poll; the next line then meets it.
  sleep 0.5
  printf '"D","two"\r\n' >&7
  wait_for status 200 || fail "$key: the run did not stop"
  [ "$(cat status)" = 1 ] || fail "$key: status $(cat status), not 1"
  tmux_ capture-pane -p -t keys | grep -q "中止しました" || fail "$key: no abort message"
  local text
  text=$(od -An -c out.txt | tr -d ' \n')
  case "$text" in
    "" | 'one\r\n\r\n') ;;
    *) fail "$key: the text file holds $text" ;;
  esac
  tmux_ kill-server >/dev/null 2>&1 || true
  exec 7>&-
}

run_with_key Escape
run_with_key C-c
echo "ESC and Ctrl-C stop the run through a console"
