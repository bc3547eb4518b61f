/*
 * Restarts or powers off at once through reboot, which does not sync the disks, so callers must
 * sync first.
 */
#include "platform/power.h"

#include <sys/reboot.h>
#include <unistd.h>

int plat_reboot(const char *) { return reboot(RB_AUTOBOOT); }

int plat_poweroff(const char *) { return reboot(RB_POWER_OFF); }
