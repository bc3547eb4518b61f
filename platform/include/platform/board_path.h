// Board paths: every absolute path of the board is resolved here.
// The root comes from the environment variable CBB_ROOT (empty on the board),
// so tests and the simulator run the firmware on a tree of their own.
#pragma once
#include <cstddef>
#include <string>

// The root prefix ("" on the board). Read from CBB_ROOT on every call.
std::string board_root();

// Root + path for an absolute board path; a relative path is returned as is.
std::string board_path(const std::string &path);

// C form: writes the rooted path into out; returns 0, or -1 when it does not fit.
int board_path_buf(char *out, size_t size, const char *path);

// Single-quotes a text for /bin/sh so that no character in it is interpreted.
std::string shell_quote(const std::string &text);

// A board path rooted and quoted, ready to be placed in a shell command.
std::string board_arg(const std::string &path);
