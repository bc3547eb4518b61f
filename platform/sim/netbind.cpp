/*
 * Binds a socket to the loopback address only, on a port that a named sim file may override, and
 * reports the port really bound, which matters when port 0 lets the kernel choose.
 */
#include "platform/netbind.h"

#include "platform/sim_files.h"

#include <netinet/in.h>
#include <sys/socket.h>

int plat_ap_bind(int fd, int port, const char *port_file, int *port_out)
{
    if (port_file && *port_file)
        port = (int)sim_read_long(port_file, port);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (bind(fd, (struct sockaddr *)&a, sizeof(a)) != 0)
        return -1;
    socklen_t len = sizeof(a);
    if (port_out && getsockname(fd, (struct sockaddr *)&a, &len) == 0)
        *port_out = ntohs(a.sin_port);
    return 0;
}
