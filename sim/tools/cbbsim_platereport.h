// cbbsim plate: posts a report onto the plate queue as platescan would.
#pragma once
#include <string>
#include <vector>

// plate [--zoom N] PLATE1 [PLATE2]
int cbbsim_plate_report(const std::string &root, const std::vector<std::string> &args);
