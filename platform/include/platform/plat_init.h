// Start-up of the board layer, called first by every program of the firmware.
#pragma once

// In the simulator: refuses to run without a board tree (CBB_ROOT), puts the
// tree's stand-in tools (sim/bin) first on PATH, points local time at the
// tree's /etc/localtime and records the process so that find-by-name and
// kill-by-name see it. On the board: nothing to do.
// Returns 0, or -1 when the program must not run.
int plat_init(const char *program_name);
