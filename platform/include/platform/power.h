// Reboot and power-off of the board. On the simulated board the reason is
// recorded in sim/reboot.log and the calling process ends with the status
// below; the simulator then restarts (reboot) or stops (power-off) the board.
#pragma once

enum { PLAT_SIM_EXIT_REBOOT = 120, PLAT_SIM_EXIT_POWEROFF = 121 };

// Returns only on failure (-1).
int plat_reboot(const char *why);
int plat_poweroff(const char *why);
