// Recording status text and live status values.
#pragma once
#include "devices.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The framework's OSD-info record: SPD .. GEP, VER, two words of byte
// fields, the plate's first 8 bytes, and the sum of the 17 words before it.
struct OsdInfoRecord {
    int32_t w[18];
};
static_assert(sizeof(OsdInfoRecord) == 72, "OSD-info record is 72 bytes");

extern std::atomic<int> g_adas_speed;      // live speed + 40, for the lane-departure control
extern std::atomic<int> g_rec_busy_req;    // shows "Busy" for 199 passes
// Over-temperature: the high-temperature warning or the LCD off for heat.
extern std::atomic<int> g_ovtemp_flag;
extern std::atomic<int> g_wifi_live_flag;  // Wi-Fi client active

void rec_status_reset(void);
// The framework's initial on-screen line (96 bytes with its NUL).
void osd_status_text(const tarnel_t *ctx, char *text, size_t size);
// The recording-status text last sent to the framework.
const char *rec_status_text(void);
// The camera-state byte of the last OSD record (zoom-camera models).
int rec_status_camera_byte(void);
// Publishes the receiver's own fix, speed and distance and the OBD values
// for whoever reads the board (only when they changed).
void gps_obd_status_publish(tarnel_t *ctx);

// Until the control loop runs the refresh on its passes: a 50 ms worker of
// its own, so a framework that stops answering holds up only the status.
int rec_status_worker_start(tarnel_t *ctx);
void rec_status_worker_stop(void);
