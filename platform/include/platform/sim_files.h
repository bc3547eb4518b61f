// Small text files under the simulated board's sim/ folder: the simulator's
// knobs, injected inputs and records. Only built for the simulated board.
#pragma once
#include <string>

// The picture the media framework shows on the LCD, sim/<kSimVideoPlane>: a
// JPEG replaced whole at every new frame, which the GUI's display layer
// paints where the GUI leaves its colour key.
extern const char kSimVideoPlane[]; // "video_plane.jpg"

// Absolute host path of sim/<rel> on the current tree.
std::string sim_path(const std::string &rel);
// Reads a decimal (or 0x hex) integer from sim/<rel>; def when absent or bad.
long sim_read_long(const std::string &rel, long def);
// Writes the value as text (whole-file replace). Returns 0 or -1.
int sim_write_long(const std::string &rel, long value);
// Replaces sim/<rel> with the text, whole (a reader never sees half of it).
int sim_write_text(const std::string &rel, const std::string &text);
// The first max bytes of sim/<rel>; "" when absent.
std::string sim_read_text(const std::string &rel, size_t max = 4096);
// Start time of a running process (field 22 of /proc/<pid>/stat), "" when
// it is gone: with the pid it names one process, never a recycled pid's.
std::string sim_proc_start_time(int pid);
// Appends one line (a newline is added). Returns 0 or -1.
int sim_append_line(const std::string &rel, const std::string &line);
// True when sim/<rel> exists.
bool sim_exists(const std::string &rel);
