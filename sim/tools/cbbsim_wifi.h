// cbbsim's Wi-Fi commands: the USB dongle and the phone on the access point.
#pragma once
#include <string>
#include <vector>

// wifi dongle in|out | wifi phone on|off
int cbbsim_wifi(const std::string &root, const std::vector<std::string> &args);
// The "Wi-Fi: ..." line of cbbsim state, from what the board shows.
void cbbsim_wifi_state(const std::string &root);
