// recorderd's side of the plate-recognition and driver-assistance link on
// the queue of key 4980: platescan's notices, the plate requests relayed by
// the media framework, the stop photo, the lane overlay, the lane-departure
// control and model 32's speed-spread warning.
#pragma once
#include "adas_lane_msg.h"
#include "devices.h"
#include "gui_msg.h"
#include "msg_deadline.h"

#include <atomic>
#include <cstdint>

extern std::atomic<int> g_AdasFunc; // driver assistance; no model sets it
extern std::atomic<int> g_ldws_on;
extern std::atomic<int> g_ldws_audio_count;
// The zoom camera's zoom value, as the live-view status refresh reads it.
extern std::atomic<int> g_live_zoom;

int AdasMsgInit(void);
void checkAccelerationForULMO(tarnel_t *ctx);
void pseudoFcws(tarnel_t *ctx);
// One step of the speed-spread warning at the framework's time stamp now.
void pseudoFcws_step(tarnel_t *ctx, int64_t now);
void ADAS_Disp(const AdasLaneBody &d);
// One record of each receiver, waiting for it until the deadline (tests
// drive them): 1 handled, 0 nothing came, -1 the queue is gone.
int UlmoMsgStep(MsgDeadline dl);
int AdasMsgStep(MsgDeadline dl);
void AdasLink_Exit(void);
// The ADAS g-sensor calibration timer (on req_adas_gsensor_cal of system
// command 729): 100 passes in the calibration state, then the references saved.
void AdasCalibrationStep(void);
float SpeedSpread(int n);
// Back to the start-up state (tests).
void adas_link_reset(void);
// Plate strings of the last notice (bounded, terminated).
void ulmo_plates(char plate1[17], char plate2[17]);
int ulmo_zoom_request(void);
// The power-down's last word to platescan (card state 0 only): save no more
// photos. 1 sent, 0 nothing to tell.
int plate_no_more_save(void);
