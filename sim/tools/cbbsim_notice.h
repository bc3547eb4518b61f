// cbbsim's notice to the GUI as the daemon's sender would send it.
#pragma once
#include <string>
#include <vector>

// args: "gui-notice", ID, WORD... (32-bit words of the payload).
int cbbsim_gui_notice(const std::string &root, const std::vector<std::string> &args);
