// What a running simulated board is doing, read from its tree: the daemon's
// log since the board's last start, the simulated cards and the processes
// started on the tree. Used by cbbsim state, the end-to-end tests and the
// soak run.
#pragma once
#include <string>
#include <vector>

enum { SIM_CLIP_KINDS = 3 };
extern const char *const kSimClipKinds[SIM_CLIP_KINDS]; // AlwaysMovie, EventMovie, MotionMovie

struct SimDaemonView {
    int pid = -1;
    bool running = false;
    std::string phase;       // not started, starting, running, shutting down, exited
    std::string mode;        // the recording-mode machine: unknown, record, live view, system off
    bool shock_armed = false; // the collision event is enabled
    int record_status = -1;  // the record status last announced (1 continuous, 2 event, 3 motion ...)
    bool playback = false;    // recording stopped for the clip list and the player
    int boots = 0;           // board starts in the log
};
SimDaemonView sim_daemon_view(const std::string &root);
// "continuous", "event", "motion", "manual", "stopped", "parked" or "unknown".
const char *sim_record_status_name(int status);

struct SimCardView {
    bool present = false;
    long capacity_mb = 0;
    bool mounted = false;
    unsigned long long total_kb = 0, free_kb = 0; // as the daemon sees them (mounted only)
    int clips[SIM_CLIP_KINDS] = {0, 0, 0};         // .avi files per kind folder
};
// Needs CBB_ROOT to name the tree (the card layer reads it).
SimCardView sim_card_view(const std::string &root, int card);

// Clip files (host paths, sorted by name) of one kind folder of a card.
std::vector<std::string> sim_clips(const std::string &root, int card, const char *kind);

// The first line of a text file without its newline; "" when there is none.
std::string sim_first_line(const std::string &path);
// A whole file as it is; "" when it cannot be read.
std::string sim_read_file(const std::string &path);

struct SimProcess {
    int pid;
    std::string name;
    bool alive;
};
// Processes recorded under sim/pids (a recycled pid counts as gone).
std::vector<SimProcess> sim_processes(const std::string &root);
