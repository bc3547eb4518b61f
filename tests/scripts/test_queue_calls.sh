#!/usr/bin/env bash
# Every program and stand-in receives and sends on System V queues through
# the shared library's calls (ipc/msg_util): no raw msgrcv or msgsnd in their
# folders. Texts and comments that name the calls do not count.
set -euo pipefail
top=$1
found=$(cd "$top" && grep -rnE --include='*.cpp' --include='*.h' '\b(msgrcv|msgsnd)\b' \
  recorderd msgclient zntserver gui platescan sim platform ipc |
  grep -v '^ipc/msg_util\.cpp:' |
  sed -E 's/"([^"\\]|\\.)*"//g; s://.*$::' |
  grep -E '\b(msgrcv|msgsnd)[[:space:]]*\(' || true)
if [ -n "$found" ]; then
  echo "raw queue calls outside ipc/msg_util.cpp:"
  echo "$found"
  exit 1
fi
echo "no raw queue calls outside ipc/msg_util.cpp"
