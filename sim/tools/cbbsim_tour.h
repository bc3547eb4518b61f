// cbbsim tour: a scripted drive on a running board for people to watch.
#pragma once
#include <string>
#include <vector>

int cbbsim_tour(const std::string &root, const std::vector<std::string> &args);
