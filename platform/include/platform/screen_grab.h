// Screen grabs on request of the simulator: SIGUSR1 asks the GUI for a picture
// of its window, which it stores at plat_grab_path(). The board has none.
#pragma once
#include <string>

// A descriptor that becomes readable when a grab was asked for (the handler
// is installed on the first call); -1 where grabs do not exist.
int plat_grab_fd(void);
// Takes the pending request(s) off the descriptor.
void plat_grab_ack(void);
// Where the picture goes (a PNG, written whole); empty where grabs do not exist.
std::string plat_grab_path(void);
