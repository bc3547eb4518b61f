// Screens shown on request of the simulator, for its gallery of every
// screen: SIGUSR2 asks the GUI to carry out the steps written in
// plat_show_path() (one a line). The board has none.
#pragma once
#include <string>

// A descriptor that becomes readable when a request came (the handler is
// installed on the first call); -1 where requests do not exist.
int plat_show_fd(void);
// Takes the pending request(s) off the descriptor.
void plat_show_ack(void);
// Where the steps are written; empty where requests do not exist.
std::string plat_show_path(void);
