// IPC namespaces of the simulator. The firmware keeps the board's fixed IPC
// keys; a simulated board (and every test program) runs in a namespace of its
// own so that runs never meet each other's queues or the host's.
#pragma once
#include <string>

// Moves the calling process (before it starts threads) into a new, private
// IPC namespace; with a user namespace when it is not root. Returns 0 or -1.
int sim_enter_private_ipc(void);
// Joins the IPC namespace of the board running on the tree at root (the
// process recorded in sim/ipcns.pid). Returns 0, or -1 with a message.
int sim_join_board_ipc(const std::string &root);
// Removes every message queue, shared-memory segment and semaphore set of the
// current IPC namespace (only ever called inside a private one).
void sim_remove_all_ipc(void);
