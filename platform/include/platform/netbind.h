// Where the device's local servers listen. On the board a server of the
// access point listens on that interface only; on the simulated board on
// 127.0.0.1, at the port named in sim/<port_file> when present.
#pragma once

// Binds the TCP socket for a server of the access point. The port actually
// bound is written to *port_out when not null. 0 or -1 (errno set).
int plat_ap_bind(int fd, int port, const char *port_file, int *port_out);
