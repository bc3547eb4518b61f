// What a person would read off the device (indicator mode, LEDs, the last
// prompt, GPS fix, supply, ...). The simulated board keeps each as one line
// in sim/status/<name> for `cbbsim state`; the board has nothing to write.
#pragma once

// Replaces sim/status/<name> with one formatted line, whole (a reader never
// sees half a line, a process ended mid-write never leaves a torn file).
// Never waits for the disk: it is called from event loops. Thread-safe.
void plat_status_publish(const char *name, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
