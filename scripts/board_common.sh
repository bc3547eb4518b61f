# Shared by scripts/sim.sh and scripts/soak.sh (sourced).

# Removes the board tree at $1 so a fresh one can be laid out there; refuses
# (and fails) when the folder holds something that is not a board tree.
board_clear_tree() {
  if [ -n "$(ls -A "$1")" ] && [ ! -d "$1/sim" ]; then
    echo "$1 is not a board tree: refusing to replace it" >&2
    return 1
  fi
  rm -rf "$1"
}

# Runs the command in a new IPC namespace of its own (with a user namespace
# when not root), so the board's fixed IPC keys never meet the host's or
# another board's.
board_exec_in_namespace() {
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --ipc "$@"
  fi
  exec unshare --user --map-root-user --ipc "$@"
}
