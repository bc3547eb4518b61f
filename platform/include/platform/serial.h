// Serial ports of the board ("/dev/ttyO1", "/dev/ttyO2"). On the simulated
// board each port is a pseudo-terminal owned by the serial stand-in, which
// records it as sim/serial/<port> (terminal path, owner pid, owner start
// time); the port opens only while that owner runs, so a recycled /dev/pts
// number (someone's terminal) is never opened.
#pragma once

// Opens the port read-write, not as controlling terminal: the descriptor, or
// -1 with errno set (ENODEV when the simulated port has no live owner).
int plat_serial_open(const char *board_dev);
// Raw 8N1 line at the given baud rate, receiver on, modem lines and parity
// errors ignored, read minimum vmin bytes with an inter-byte time-out of
// vtime tenths of a second; flushes pending input. 0 or -1.
int plat_serial_setup(int fd, int baud, int vmin, int vtime);
