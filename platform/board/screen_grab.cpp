// The board takes no screen grabs.
#include "platform/screen_grab.h"

int plat_grab_fd(void) { return -1; }
void plat_grab_ack(void) {}
std::string plat_grab_path(void) { return std::string(); }
