// Reboot services' event log and the recording watchdog (MonitorRecord,
// RebootSrv and the rest are declared in devices.h).
#pragma once
#include "devices.h"

#include <atomic>

// Appends one line for code (and text, when given) to the card's event log
// /mnt/mmc/log.bin, started again above 6144 bytes. 1 written, -1 not.
int ZV_Log_WriteFile(unsigned code, const char *text);

// The watchdog's counts, kept for the whole run (tests reset them).
struct RecWatch {
    int period = 0; // passes between two progress looks; read from the board on first use
    int count = 0;
    int front_last = -1;
    int rear_last = -1;
    int busy_count = 0;
    int busy_holdoff = 0;
    int clean[4] = {0, 0, 0, 0};
    long long last_restart_ms = -1;
    int rear_frame_passes = 0; // driving passes with the rear camera, for the capture-reset look
};
extern RecWatch g_rec_watch;
// Set by the recorder when the media framework must be restarted.
extern std::atomic<int> g_req_mcfw_restart;

void rec_watch_reset(void);
// Step 3 of the watchdog: the writers' error reports of one pass.
void rec_watch_errors(void);

// Step 1 of the watchdog: a rear camera whose capture the framework had to
// reset more than three times early in driving reboots the board.
void rear_capture_check(void);
// Firmware count-down step of each pass (Wi-Fi models): reboots when the
// count-down set by a firmware upload reaches 1; returns x otherwise.
int Update_reboot(int x);

// The card-detect check's first levels and counts back at their start values.
void sd_card_check_reset(void);
// The two writes of the card-slot control register that go before a restart,
// through the board's register tool.
void card_slot_control_reset(void);
