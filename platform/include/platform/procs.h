// Processes that find-by-name and kill-by-name may act on. On the board that
// is every process; on the simulated board only those started on the tree.
#pragma once

// Fills pids with up to max process ids; returns how many.
int plat_list_pids(int *pids, int max);
// Records the calling process as one of the board's (simulator only).
int plat_register_process(const char *name);
