// The periodic checks of the top control thread (ZV_System_Check is declared
// in devices.h) and the steps they own: rear camera and gear, GPS power,
// charge pulses, no-driving day and hourly prompt, the zoom camera.
#pragma once
#include "devices.h"

extern std::atomic<int> gsensor_mux_started; // the sensor-records-on flag
extern std::atomic<int> g_gps_wanted;

void zv_rearcam_check(tarnel_t *ctx);
void zv_gear_check(void);
// Refreshes system_rearcam_connect from the attachment and the bring-up
// state (the periodic checks do so on every pass).
void rear_connect_refresh(void);
// The decoder's watch of one pass; returns the TP2825 error flag.
int tp2825_watch(tarnel_t *ctx);
// The rear view may be shown for the reverse gear.
bool rear_view_may_show(const tarnel_t *ctx);
void zv_gps_power_switch(tarnel_t *ctx);
void zoom_camera_step(tarnel_t *ctx);
void zv_system_check_reset(void);
// The last gear notice sent (13 reverse start, 14 reverse exit, 0 none).
int zv_gear_notice(void);
// Passes the supply has been missing (0 while it is present).
int zv_dc_unplug_count(void);
