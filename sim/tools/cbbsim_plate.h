// cbbsim's plate commands: the picture in front of the simulated front
// camera, and plate requests to platescan.
#pragma once
#include <string>
#include <vector>

// camera-plate TEXT [--format F] | FILE | off
int cbbsim_camera_plate(const std::string &root, const std::vector<std::string> &args);
// plate-request [--raw] [--cmd C] [--ch N] [--phyaddr A] [--width W] [--height H] [--src S]
int cbbsim_plate_request(const std::string &root, const std::vector<std::string> &args);
