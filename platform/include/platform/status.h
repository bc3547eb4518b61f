// What a person would read off the device (indicator mode, GPS fix and
// speed, OBD values ...). The simulated board keeps each as one line in
// sim/status/<name>, replaced whole; the board has nothing to write.
#pragma once

void plat_status_publish(const char *name, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
