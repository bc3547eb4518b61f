// cbbsim's commands for the touch screen: touches through the touchpanel
// stand-in, screen grabs and the GUI's state.
#pragma once
#include <string>
#include <vector>

int cbbsim_touch(const std::string &root, const std::vector<std::string> &args);
int cbbsim_touch_release(const std::string &root);
int cbbsim_screenshot(const std::string &root, const std::vector<std::string> &args);
int cbbsim_gui_state(const std::string &root);
// Steps for dashgui to show a screen ("mode 9", "set MenuPopup 1", "lang eng" ...).
int cbbsim_gui_show(const std::string &root, const std::vector<std::string> &args);

