// G-sensor shock detection: the sample of each pass from the event manager,
// the comparison on a four-sample window, the driving/parking switch and the
// forward-collision reference file. get_gsensor_data, gsensor_queue_open and
// Evt_send_cmd_event are declared in devices.h.
#pragma once
#include "devices.h"

#include <cstdint>

// State of the comparison (one instance; tests look at it and reset it).
struct GSensorState {
    float prev[3] = {0, 0, 0};
    float ring[4][3] = {};
    int ring_pos = 0;
    int window_count = 0;
    float range[3] = {0, 0, 0};
    long park_ref = -1;
    long last_time = -1;
    int drive_evidence = 0;
    int normal_ready = 0;
    int first_parking_delay = 0;
    int start_lock = 30;
    int rec_running = 0;
    int m13_switch = 0;
    int m16_park_hold = 0; // model 16 wanted to park but auto parking is off
    int ready_logged = 0;  // the line telling shocks are now acted on
    int temp_shown = -1000; // the temperature last published
    int acc_check_off = 0;  // the ignition check released CPU_TURN_ON
};
extern GSensorState g_gsensor;
// The event queue of the samples; -1 until opened.
extern std::atomic<int> g_evt_qid;
// Set by the high-temperature safe mode: odd samples are logged from then on.
extern std::atomic<int> g_temp_safe_out;

// Models whose collision event bypasses the event mask: model detection
// sets it on the models with the dual recorder.
extern int g_direct_collision;

void gsensor_reset(void);
// Sensor axes (1/256 g) to the recorder's axes of the model.
void gsensor_map_axes(int model, int32_t sx, int32_t sy, int32_t sz, int32_t out[3]);
// The sensor's temperature byte to whole degrees.
int gsensor_temperature(int32_t byte);
// The framework's recording time, read now and then and carried forward on
// the local clock (0 while it is not known).
int64_t rec_clock_now(void);
// Its low word once the sensor records are on (0 before).
int64_t sensor_time_stamp(void);
// The comparison of one pass at wall-clock second now; returns the trigger
// left undispatched (1) or 0.
int gsensor_compare_at(tarnel_t *ctx, long now);
int gSensorDataCompare(tarnel_t *ctx, int unused1, int unused2, int unused3);

// Zoom-camera models (18, 28): the hold and hint counts of the framework's
// state word, set here and counted down by the status refresh. A big shock
// or a mode switch loads the hold count with CAM_HOLD_BIG_SHOCK.
enum { CAM_HOLD_BIG_SHOCK = 10020 };
extern std::atomic<int> g_cam_hold_count;
extern std::atomic<int> g_cam_hint_count;
// 2 while the calibration timer runs: the references follow the swings.
extern std::atomic<int> g_gsensor_cal_state;
// The models that detect the ignition (their movement counts the ignition).
int GetAccDetectFunc(void);
// CPU_TURN_ON off while ACC_DET reads 1 (the ignition is off).
void OBD_ACC_Check(void);

// Forward-collision references in g (0.02 after a reset).
extern float g_fcmd_ref[3];
int SaveFcmdReferToNand(void);
