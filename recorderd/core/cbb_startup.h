// The steps of the daemon's start-up that main runs in order: options, the
// DC check, boot arguments, the format request, the supply wait, the Wi-Fi
// access point, the rear camera, the start-up prompt and the programs that
// main starts; and the shutdown clean-up.
#pragma once
#include "config_data.h"

#include <atomic>
#include <cstdint>
#include <string>

struct CbbContext;
struct tarnel_t;

enum {
    CBB_VOLT_LOW = 31,      // tenths of a volt: the supply wait runs between these
    CBB_VOLT_HIGH = 89,
    CBB_VOLT_WARN_READS = 20,
    CBB_TP2825_TESTS = 52,
};

void Usage(void);
// Parses the options into the context. -1 to go on, else the exit status.
int cbb_parse_options(CbbContext *ctx, int argc, char **argv);
// Returns only when the DC supply is present.
void cbb_dc_check(void);
void cbb_apply_boot_args(void);
void cbb_set_voice_word(tarnel_t *dev);
// Waits while the supply lies between 3.1 V and 8.9 V; returns the re-reads.
int cbb_voltage_wait(tarnel_t *dev);
void cbb_lcd_boot_arg(void);
void cbb_format_free_setup(tarnel_t *dev);
void cbb_wifi_ap_setup(tarnel_t *dev, CONFIG_DATA *cfg);
void cbb_rear_camera_detect(void);
// Waits up to 52 tests for the rear decoder's lock; the milliseconds waited.
int cbb_tp2825_wait(void);
void cbb_startup_sound(tarnel_t *dev, int format_flag, int voltcorr_req);
void cbb_disk_format_requests(tarnel_t *dev);
// The platescan command line, or "" when plate recognition must not start.
std::string cbb_platescan_command(void);
void cbb_start_platescan(void);
// GPS or OBD start; -1 when start-up must go to the clean-up.
int cbb_position_sources(tarnel_t *dev);
int cbb_drive_info(tarnel_t *dev);
std::string cbb_zntserver_command(void);
void cbb_cleanup(CbbContext *ctx, tarnel_t *dev);
