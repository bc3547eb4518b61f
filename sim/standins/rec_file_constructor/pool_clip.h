// Format-free recording: the daemon hands the writer a pre-allocated pool file
// (card/system/<pool>/DUMMYnnnnn.AVI) or, once a pool is used up, its oldest
// clip of the kind. The writer records into that file under the clip's own
// name in the kind's folder, so the clip lists, the GUI and the phone see it
// like any other clip, and the start-up pool check still counts it.
#pragma once
#include <ctime>
#include <string>

// The board path a clip recorded into path takes: for a pool file the kind's
// folder of its card, for a reused clip its own folder; the name
// <prefix>_YYYYMMDD_HHMMSS_<F|R>.avi from the start time. Empty when path is
// neither (a new clip keeps the name the daemon gave it).
std::string pool_clip_name(const std::string &path, bool reused, int rec_type, int ch, const struct tm &start);

// Renames the file at board path to its clip name (the first free second
// from the start on) and makes it visible; the board path recorded into
// afterwards (path itself when there is nothing to rename or it fails).
std::string pool_clip_claim(const std::string &path, int rec_type, int ch, time_t start);
