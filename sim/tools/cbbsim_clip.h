// cbbsim clip: a playable clip of one kind, named from the board's clock.
#pragma once
#include <string>
#include <vector>

// args: "clip", "always"|"event"|"motion", [SECONDS] (default 10).
int cbbsim_clip(const std::string &root, const std::vector<std::string> &args);
