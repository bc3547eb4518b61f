/*
 * Opens a serial port; O_NOCTTY keeps it from becoming the controlling terminal.
 */
#include "platform/serial.h"

#include <fcntl.h>

int plat_serial_open(const char *board_dev)
{
    return board_dev ? open(board_dev, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}
