// Line settings of a serial port; the same termios calls on the board's UART
// and on the simulated board's pseudo-terminal.
#include "platform/serial.h"

#include <termios.h>

namespace {

speed_t baud_code(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

} // namespace

int plat_serial_setup(int fd, int baud, int vmin, int vtime)
{
    speed_t code = baud_code(baud);
    if (fd < 0 || code == B0)
        return -1;
    struct termios tio = {};
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    tio.c_iflag = IGNPAR;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cc[VMIN] = (cc_t)vmin;
    tio.c_cc[VTIME] = (cc_t)vtime;
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    tcflush(fd, TCIFLUSH);
    return tcsetattr(fd, TCSANOW, &tio) == 0 ? 0 : -1;
}
