// cbbsim's commands for the touch screen: touches through the touchpanel
// stand-in, screen grabs and the GUI's state.
#pragma once
#include <string>
#include <vector>

int cbbsim_touch(const std::string &root, const std::vector<std::string> &args);
int cbbsim_touch_release(const std::string &root);
int cbbsim_screenshot(const std::string &root, const std::vector<std::string> &args);
int cbbsim_gui_state(const std::string &root);

// Raw panel values of a screen point through the inverse of a tslib
// calibration ("a b c d e f s": x' = (c + a x + b y) / s, y' = (f + d x + e y) / s).
// False for a calibration that cannot be inverted.
bool pointercal_inverse(const std::string &cal, int x, int y, int *rx, int *ry);
