#!/usr/bin/env bash
# Every program, stand-in and tool receives and sends on System V queues
# through the shared library's calls (ipc/msg_util): no raw msgrcv or msgsnd
# in their folders. Texts and comments that name the calls do not count; a
# call whose "(" is on the next line does.
set -euo pipefail
top=$1
dirs=(recorderd msgclient zntserver gui platescan sim platform ipc tools)

raw_calls() { # tree
  (cd "$1" && grep -rnE --include='*.cpp' --include='*.cc' --include='*.c' --include='*.h' --include='*.hpp' \
    '\b(msgrcv|msgsnd)\b' "${dirs[@]}" |
    grep -v '^ipc/msg_util\.cpp:' |
    sed -E 's/"([^"\\]|\\.)*"//g; s://.*$::; s:/\*.*\*/::g; s/^([^:]*:[0-9]+:)[[:space:]]*\*.*$/\1/' |
    grep -E '\b(msgrcv|msgsnd)[[:space:]]*(\(|$)' || true)
}

# The check itself, on a planted tree: each form must be found, and the
# texts and comments must not.
planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
for d in "${dirs[@]}"; do mkdir -p "$planted/$d"; done
printf 'void f() { ::msgrcv (q, &r, 4, 1, 0); }\n' > "$planted/zntserver/a.cpp"
printf 'void f() {\n  msgsnd\n    (q, &r, 4, 0);\n}\n' > "$planted/gui/b.h"
printf 'int f(void) { return msgsnd(q, &r, 4, 0); }\n' > "$planted/platescan/c.c"
printf 'int f() { return msgrcv(q, &r, 4, 1, 0); }\n' > "$planted/tools/d.cc"
printf 'void f() { puts("msgsnd("); } // msgrcv(\n/* msgsnd( */\n * msgrcv(\n' > "$planted/sim/e.cpp"
got=$(raw_calls "$planted" | cut -d: -f1 | sort -u | tr '\n' ' ')
if [ "$got" != "gui/b.h platescan/c.c tools/d.cc zntserver/a.cpp " ]; then
  echo "the check found: '$got' in the planted tree"
  exit 1
fi

found=$(raw_calls "$top")
if [ -n "$found" ]; then
  echo "raw queue calls outside ipc/msg_util.cpp:"
  echo "$found"
  exit 1
fi
echo "no raw queue calls outside ipc/msg_util.cpp"
