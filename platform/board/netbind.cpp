/*
 * Binds a server socket to a port on all IPv4 addresses, but only for traffic of the wlan0
 * interface.
 */
#include "platform/netbind.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
const char kApInterface[] = "wlan0";
}

// Returns 0, or -1 with errno from the call that failed; port_out is written only on success.
int plat_ap_bind(int fd, int port, const char *, int *port_out)
{
    // Only the access point's clients reach the server.
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kApInterface, sizeof(kApInterface)) != 0)
        return -1;
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    if (bind(fd, (struct sockaddr *)&a, sizeof(a)) != 0)
        return -1;
    if (port_out)
        *port_out = port;
    return 0;
}
