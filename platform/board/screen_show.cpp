// The board shows its screens by itself only.
#include "platform/screen_show.h"

int plat_show_fd(void) { return -1; }
void plat_show_ack(void) {}
std::string plat_show_path(void) { return std::string(); }
