// G-sensor shock detection (see zv_gsensor.h).
#include "zv_gsensor.h"

#include "alarm_msg_drv.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbbapp.h"
#include "evt_mgr.h"
#include "jx_utils.h"
#include "key_actions.h"
#include "marlo_drv.h"
#include "msg_util.h"
#include "sys_mon.h"
#include "zv_config.h"
#include "top_ctrl_thr.h"
#include "zv_power.h"
#include "zvgpio_client.h"
#include "zv_rearcam.h"
#include "zv_system_check.h"

#include "platform/board_path.h"
#include "platform/status.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/msg.h>
#include <unistd.h>

GSensorState g_gsensor;
std::atomic<int> bParkingReady{0};
std::atomic<int> g_cam_hold_count{0};
std::atomic<int> g_cam_hint_count{0};
std::atomic<int> g_gsensor_cal_state{0};
int g_direct_collision = 0;
float g_fcmd_ref[3] = {0.02f, 0.02f, 0.02f};
std::atomic<int> g_evt_qid{-1};
// Set by the high-temperature safe mode: odd samples are logged from then on.
std::atomic<int> g_temp_safe_out{0};

namespace {

const char *kFcmdRefPath = "/mnt/nand/FcmdRef.bin";
const int kSampleReplyType = 2;
const int kSampleWaitMs = 50; // one pass at most

bool is_model(int m, std::initializer_list<int> list)
{
    for (int v : list)
        if (v == m)
            return true;
    return false;
}

bool swapped_axes_model(int m) { return is_model(m, {13, 17, 23, 31}); }

// Sends the request and waits at most one pass for its reply: a silent event
// manager must not hold up the control loop and its watchdog. The request
// carries its send time in the payload, which the event manager sends back
// with the reply: a reply with another time answers a request that gave up
// waiting (or is not ours at all) and is dropped, so no reply of an earlier
// pass is taken for this one's, whenever it came. Those unread replies are
// what a full queue drops first, so they never keep the request out.
bool fetch_sample(int qid, ALARM_MSG_BUF &reply)
{
    ALARM_MSG_BUF req{};
    req.type = EVT_CHAN_TYPE_EVTMGR;
    req.body.src = 2;
    req.body.cmd = EVT_CHAN_CMD_GSENSOR;
    const int64_t tag = std::chrono::steady_clock::now().time_since_epoch().count();
    memcpy(req.body.payload, &tag, sizeof tag);
    if (msg_request_rec(qid, req, kSampleReplyType, MSG_NOW) != 0)
        return false;
    MsgDeadline dl = msg_deadline_in(kSampleWaitMs);
    while (msg_recv_rec(qid, reply, kSampleReplyType, dl) >= 0)
        if (memcmp(reply.body.payload, &tag, sizeof tag) == 0)
            return true;
    return false;
}

} // namespace

void gsensor_map_axes(int model, int32_t sx, int32_t sy, int32_t sz, int32_t out[3])
{
    if (model == 16) {
        out[0] = -sz, out[1] = sy, out[2] = sx;
    } else if (swapped_axes_model(model)) {
        out[0] = sy, out[1] = sx, out[2] = sz;
    } else {
        out[0] = model == 12 ? -sx : sx, out[1] = sy, out[2] = sz;
    }
}

int gsensor_temperature(int32_t byte)
{
    int t = byte & 0xFF;
    if (t >= 128)
        t -= 256;
    return 24 + t / 2;
}

namespace {

// The framework's recording time, taken now and then and carried forward on
// the local clock: asking it on every pass would hold the control loop (and
// its watchdog) for the framework's whole reply wait once it stops answering.
struct RecClock {
    std::mutex lock;
    int64_t base = -1;    // framework time at base_ms
    int64_t base_ms = 0;  // local milliseconds of that reading
    int64_t next_ask = 0; // local milliseconds of the next reading
};
RecClock g_rec_clock;

} // namespace

int64_t rec_clock_now(void)
{
    std::lock_guard<std::mutex> hold(g_rec_clock.lock);
    RecClock &c = g_rec_clock;
    int64_t now = jxtr_get_msec();
    if (now >= c.next_ask) {
        int64_t t = MarloDrv_GetRecTime();
        if (t >= 0)
            c.base = t, c.base_ms = now;
        c.next_ask = now + (t >= 0 ? 10000 : 60000);
    }
    return c.base < 0 ? 0 : c.base + (now - c.base_ms);
}

int64_t sensor_time_stamp(void)
{
    if (!gsensor_mux_started)
        return 0;
    return (int64_t)(int32_t)(uint32_t)rec_clock_now();
}

int gsensor_queue_open(void)
{
    int id = g_evt_qid;
    if (id >= 0)
        return id;
    id = msgget(EVT_CHAN_KEY, 0);
    if (id >= 0) {
        g_evt_qid = id;
        return id;
    }
    id = msgget(EVT_CHAN_KEY, IPC_CREAT | 0660);
    if (id < 0) {
        printf("Error msg queue id for gsensor : %d\n", id);
        return -1;
    }
    printf("Create msg queue id for gsensor : %d\n", id);
    g_evt_qid = id;
    return 0;
}

void get_gsensor_data(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_gsensor_data || gsensor_queue_open() < 0)
        return;
    ALARM_MSG_BUF reply{};
    if (!fetch_sample(g_evt_qid, reply))
        return; // the previous sample stays
    const int32_t *w = reply.body.word;
    int32_t axes[3];
    gsensor_map_axes(g_ModelName, w[0], w[1], w[2], axes);
    // The driving-information writer reads the sample from its own thread.
    GSensorSample *s = ctx->p_gsensor_data;
    rec_word_set(s->x, axes[0]);
    rec_word_set(s->y, axes[1]);
    rec_word_set(s->z, axes[2]);
    int temp = gsensor_temperature(w[3]);
    if (temp != g_gsensor.temp_shown) {
        g_gsensor.temp_shown = temp;
        plat_status_publish("temperature", "%d °C", temp);
    }
    rec_word_set(s->temp, temp);
    rec_word_set(s->ts, (int32_t)sensor_time_stamp());
    if (g_temp_safe_out && (abs(s->x) > 10 || abs(s->y) > 10 || abs(s->z) > 10 || s->y == 0))
        printf("[get_gsensor_data](%d %d %d) (%f %f %f)\n", s->x, s->y, s->z, fabs(s->x / 256.0), fabs(s->y / 256.0),
               fabs(s->z / 256.0));
}

int Evt_send_cmd_event(int evt)
{
    if (gsensor_queue_open() < 0)
        return 0;
    uint32_t cur = sysmon_get_event_mask();
    printf("[Evt_send_cmd_event]evt_type=0x%x cur_evt=0x%x (0x%x)\n", evt, cur, evt & cur);
    if (g_direct_collision) {
        if (evt == 128)
            sysmon_unlock_event(128);
    } else if ((evt & cur) == 0) {
        CBB_LOG("cur_evt=0x%x return\n\n", cur);
        return -1;
    }
    ALARM_MSG_BUF rec{};
    rec.type = EVT_CHAN_TYPE_EVTMGR;
    rec.body.src = 2;
    bool motion = evt == 1024 || evt == 2048;
    rec.body.cmd = motion ? EVT_CHAN_CMD_MOTION : evt;
    rec.body.word[1] = evt == 2048 ? 1 : 0;
    // Never blocks the control loop; an event that did not go is not sent.
    if (msg_send_rec(g_evt_qid, rec, MSG_NOW) != 0) {
        printf("[Evt_send_cmd_event] send of 0x%x failed\n", evt);
        return -1;
    }
    if (g_ModelName == 16 && (evt == 128 || motion))
        g_startRecTime = jxtr_get_msec();
    return 0;
}

void gsensor_reset(void)
{
    g_gsensor = GSensorState();
    g_cam_hold_count = 0;
    g_cam_hint_count = 0;
    g_gsensor_cal_state = 0;
}

namespace {

struct Thresholds {
    float v[3];
};

Thresholds thresholds(const CONFIG_DATA *cfg)
{
    // The message task changes the record meanwhile.
    if (rec_mode == 1 && g_ModelName != 13)
        return {{zv_settings_read(cfg->parkmode_x_threshold) / 100.0f,
                 zv_settings_read(cfg->parkmode_y_threshold) / 100.0f,
                 zv_settings_read(cfg->parkmode_z_threshold) / 100.0f}};
    float t = zv_settings_read(cfg->gsen_z_threshold) / 100.0f;
    return {{t, t, t}};
}

bool zoom_camera_model(void) { return g_ModelName == 18 || g_ModelName == 28; }

// Step 4.5 on the zoom-camera models: the hold and hint counts behind the
// framework's state word (a tilted car, a swing, a big shock).
void camera_counts(const CONFIG_DATA *cfg, const float cur[3])
{
    if (!zoom_camera_model())
        return;
    const GSensorState &g = g_gsensor;
    bool pre_event = zv_settings_read(cfg->bNotUsePreEvent) == 0;
    bool tilted = fabsf(cur[0] + 1.0f) > 0.3f || fabsf(cur[1]) > 0.3f;
    int hold = g_cam_hold_count;
    if (tilted && hold < 1000) {
        if (hold == 0)
            g_cam_hint_count = 99;
        if (pre_event)
            g_cam_hold_count = 300;
    } else if (g_cam_hint_count != 0) {
        count_down(g_cam_hint_count);
    } else if (pre_event && g.window_count > 20 &&
               (g.range[0] > 0.3f || g.range[1] > 0.25f || g.range[2] > 0.25f)) {
        g_cam_hold_count = 300;
    }
    if (g.range[0] >= 1.5f || g.range[1] >= 1.5f || g.range[2] >= 1.5f)
        g_cam_hold_count = CAM_HOLD_BIG_SHOCK;
}

// Step 4: the window over the last four samples. Returns the trigger.
int window_step(tarnel_t *ctx, const float cur[3], const float prev[3])
{
    GSensorState &g = g_gsensor;
    memcpy(g.ring[g.ring_pos], cur, sizeof(g.ring[0]));
    g.ring_pos = (g.ring_pos + 1) & 3;
    for (int a = 0; a < 3; a++) {
        float lo = g.ring[0][a], hi = lo;
        for (int i = 1; i < 4; i++)
            lo = fminf(lo, g.ring[i][a]), hi = fmaxf(hi, g.ring[i][a]);
        g.range[a] = ctx->power_down ? 0.0f : fabsf(hi - lo);
    }
    Thresholds th = thresholds(ctx->p_sys_config);
    static const char *fmt[3] = {"nDiffValueX %f %f %f :triggerX(%f)\n", "nDiffValueX %f %f %f : triggerY(%f)\n",
                                 "nDiffValueX %f %f %f :triggerZ(%f)\n"};
    int trigger = 0;
    for (int a = 0; a < 3; a++) {
        bool other = g.range[(a + 1) % 3] > 0.01f || g.range[(a + 2) % 3] > 0.01f;
        if (!(g.range[a] > th.v[a] && other && g.window_count > 20))
            continue;
        if (rec_mode == 1) {
            float avg[3] = {0, 0, 0};
            for (int i = 0; i < 4; i++)
                for (int k = 0; k < 3; k++)
                    avg[k] += g.ring[i][k] / 4;
            printf("x y z %f %f %f <-- X  %f %f %f aver(%f %f %f)\n", cur[0], cur[1], cur[2], prev[0], prev[1],
                   prev[2], avg[0], avg[1], avg[2]);
        }
        printf(fmt[a], g.range[0], g.range[1], g.range[2], th.v[a]);
        trigger = 1;
    }
    camera_counts(ctx->p_sys_config, cur);
    g.window_count++;
    return trigger;
}

// Step 5: whether the cards and counters let a trigger through.
bool trigger_allowed(const CONFIG_DATA *live)
{
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *cfg = zv_settings_snapshot(live, &snap);
    int lim = cfg->event_only_mode_on ? 53 : 80;
    if (!cfg->g_sensor_enable || gsensor_ready_count <= lim || clock_change_hold_count > 0)
        return false;
    int sd = g_sdcard_state;
    if (sd == 1 || (!g_EventSDSaveFunc && (sd == 2 || g_req_sdcard_format != 0)))
        return false;
    return rec_restart_hold == 0;
}

bool engine_running(tarnel_t *ctx)
{
    int rpm = ctx->p_gps_data ? rec_word(ctx->p_gps_data->obd[OBD_RPM]) : 0;
    return rpm > 200 || rpm == -2;
}

// Step 7: the parking timer while driving, engine evidence while parked.
void parking_timer(tarnel_t *ctx, long now, bool engine)
{
    GSensorState &g = g_gsensor;
    const CONFIG_DATA *cfg = ctx->p_sys_config;
    if (rec_mode == 0 && zv_settings_read(cfg->auto_park_in_mode_on) && !engine && g.m13_switch != 1) {
        if (now < g.park_ref || g.park_ref == -1)
            g.park_ref = now;
        long timeout = zv_settings_read(cfg->always_mode_timeout);
        if (now - g.park_ref > timeout && !g.rec_running) {
            if (now - g.park_ref <= timeout + 120) {
                printf("bParkingReady  ==!!n");
                g.park_ref = -1;
                g.drive_evidence = 0;
                bParkingReady = 1;
            } else {
                g.park_ref = now; // the clock jumped
            }
        }
    } else if (rec_mode == 0 && engine) {
        g.park_ref = now;
    } else if (rec_mode == 1 && engine) {
        g.drive_evidence++;
    }
}

void motion_detection(int on)
{
    CbbContext *env = g_cbb_ctx.load();
    if (env)
        cbbapp_set_motion_detection(env, on);
}

// Step 8: a swing above 0.05 g, or the ignition on where the model detects it
// (and the power is not external).
bool movement(const CONFIG_DATA *cfg, const float d[3])
{
    if (d[0] > 0.05f || d[1] > 0.05f || d[2] > 0.05f)
        return true;
    return GetAccDetectFunc() && zv_settings_read(cfg->sd_mem_event_reserv) == 0 && g_acc_on == 1;
}

// The calibration state: each axis's largest swing becomes its reference.
void calibration_track(const float d[3])
{
    bool grown = false;
    for (int a = 0; a < 3; a++) {
        if (d[a] > g_fcmd_ref[a]) {
            g_fcmd_ref[a] = d[a];
            grown = true;
        }
    }
    if (grown)
        CBB_LOG("X = %.2f, Y = %.2f, Z = %.2f\n\n", g_fcmd_ref[0], g_fcmd_ref[1], g_fcmd_ref[2]);
}

// Step 9: back to driving after engine evidence while parked.
void return_to_driving(tarnel_t *ctx, long now)
{
    GSensorState &g = g_gsensor;
    if (rec_mode != 1 || !zv_settings_read(ctx->p_sys_config->auto_drive_in_mode_on) || g.m13_switch == 2)
        return;
    if (now < g.park_ref)
        g.park_ref = now;
    if (now - g.park_ref <= 5)
        return;
    if (g.drive_evidence > 20 && g.first_parking_delay == 0) {
        g.normal_ready = 1;
        sysmon_lock_event(0xC00, 0);
        motion_detection(0);
        printf("bNormalReady!!\n");
    } else {
        g.park_ref = now;
    }
    g.drive_evidence = 0;
}

void send_collision(void)
{
    printf("[EVENT]>>bEventOn --> (%d) Rec Start get_recoding_mode()=%d \n", 128, get_recoding_mode());
    if (Evt_send_cmd_event(128) == 0) {
        event_lock_count = 40;
        deferred_event_count = 0;
    }
}

// Step 11.
void dispatch(tarnel_t *ctx)
{
    int mode = gRecordMode;
    bool busy = mode == 2 || mode == 4 || event_lock_count > 0 || key_format_mode || gPlayMode;
    if (deferred_event_count == 0 && busy)
        return;
    if (g_direct_collision) {
        if (event_block_count == 0) {
            printf("[EVENT]>>bEventOn --> Event Rec Start get_recoding_mode()=%d \n", get_recoding_mode());
            Evt_send_cmd_event(128);
            event_lock_count = 20;
            deferred_event_count = 0;
        } else if (deferred_event_count == 0) {
            // A shock that meets a short block (the tap of a touch) is sent
            // when the block ends, within the 80 passes it stays pending;
            // behind a longer one (a format, storage trouble) it is dropped,
            // so no event clip starts long after its shock.
            deferred_event_count = 80;
        }
    } else if (gRecordDisp[0] == 3 || gRecordDisp[1] == 3) {
        CBB_LOG("[Event] But Motion --> another Motion Rec !!\n\n");
        if (rec_mode == 1 && gRecordDisp[0] == 3)
            Evt_send_cmd_event(2048);
        if (rec_mode == 1 && gRecordDisp[1] == 3)
            Evt_send_cmd_event(1024);
    } else if (startup_event_lock_count > 0) {
    } else if (event_block_count == 0) {
        send_collision();
    } else {
        deferred_event_count = 80;
        gRecordDisp[0] = 2;
        gRecordDisp[1] = 2;
    }
    set_indicate_mode(ctx, 17);
}

void mode_voice(tarnel_t *ctx, int m13_voice, int voice, int m13_state, int motion_sel)
{
    if (g_ModelName == 13) {
        zv_settings_write(ctx->p_sys_config->always_motion_sel, motion_sel);
        g_gsensor.m13_switch = m13_state;
        AudioVoice(ctx, m13_voice);
    } else {
        AudioVoice(ctx, voice);
    }
}

void switch_to_driving(tarnel_t *ctx)
{
    printf("\n>>>>>>>>>> Switching System Mode : NORMAL MODE <<<<<<<<<<<<<<\n");
    set_indicate_mode(ctx, 16);
    GoDrivingMode();
    GSensorState &g = g_gsensor;
    g.park_ref = -1;
    g.drive_evidence = 0;
    g.normal_ready = 0;
    deferred_event_count = 0;
    mode_voice(ctx, 43, 1, 1, 0);
    if (zoom_camera_model())
        g_cam_hold_count = CAM_HOLD_BIG_SHOCK;
}

void switch_to_parking(tarnel_t *ctx)
{
    printf(">>>>>>>>>> Switching System Mode : PARKING MODE <<<<<<<<<<<<<<\n");
    if (g_ModelName == 16 && !zv_settings_read(ctx->p_sys_config->auto_park_in_mode_on)) {
        bParkingReady = 0;
        g_gsensor.m16_park_hold = 1;
        return;
    }
    printf("[EVENT]Parking Event by time-out\n");
    if (g_front_motion_enable || g_rear_motion_enable)
        motion_detection(1);
    set_indicate_mode(ctx, 15);
    bParkingReady = 0;
    cbbapp_send_cmd_event(EVTMGR_ACCEL_PARKING, 0);
    g_gsensor.first_parking_delay = rec_restart_hold > 0 ? 400 : 60;
    event_lock_count = 40;
    deferred_event_count = 0;
    mode_voice(ctx, 44, 2, 2, 1);
    if (zoom_camera_model())
        g_cam_hold_count = CAM_HOLD_BIG_SHOCK;
}

// Step 12.
void mode_switch(tarnel_t *ctx)
{
    if (g_gsensor.normal_ready) {
        bool idle = !cbbapp_is_main_rec_running() && gPlayMode == 0 && event_lock_count == 0;
        if (g_ModelName == 13 || idle)
            switch_to_driving(ctx);
    } else if (bParkingReady && gPlayMode == 0) {
        switch_to_parking(ctx);
    }
}

// Step 13: the events locked at parking come back after the delay.
void first_parking_delay(tarnel_t *ctx)
{
    GSensorState &g = g_gsensor;
    if (rec_mode != 1 || gPlayMode != 0 || g.first_parking_delay == 0)
        return;
    if (--g.first_parking_delay != 1)
        return;
    (void)ctx;
    CBB_LOG("sysmon_unlock_event(EVTMGR_ACCEL_COLLISION|EVTMGR_MOTION_FRONT) by g_firstparkingcount!!\n\n");
    bool front = g_front_motion_enable, rear = g_rear_motion_enable;
    sysmon_unlock_event(front ? 0x480 : rear ? 0x880 : 128);
    if (front || rear)
        motion_detection(1);
}

// Once per start: from here on a shock is acted on (the simulator and the
// end-to-end tests wait for this line).
void log_ready(const CONFIG_DATA *cfg)
{
    GSensorState &g = g_gsensor;
    int lim = zv_settings_read(cfg->event_only_mode_on) ? 53 : 80;
    if (g.ready_logged || g.start_lock || g.window_count <= 20 || gsensor_ready_count <= lim ||
        startup_event_lock_count > 0)
        return;
    g.ready_logged = 1;
    printf("[gsensor] shock events ready\n");
}

} // namespace

int gsensor_compare_at(tarnel_t *ctx, long now)
{
    if (!ctx || !ctx->p_sys_config || !ctx->p_gsensor_data)
        return 0;
    GSensorState &g = g_gsensor;
    int age = gsensor_ready_count;
    if (age >= 2 && age < 8000)
        gsensor_ready_count.compare_exchange_strong(age, age + 1);
    float cur[3] = {ctx->p_gsensor_data->x / 256.0f, ctx->p_gsensor_data->y / 256.0f,
                    ctx->p_gsensor_data->z / 256.0f};
    if (ctx->power_down) {
        bool swapped = swapped_axes_model(g_ModelName);
        cur[0] = swapped ? 0.0f : -1.0f, cur[1] = swapped ? -1.0f : 0.0f, cur[2] = 0.0f;
    }
    if (g.prev[0] == 0 && g.prev[1] == 0 && g.prev[2] == 0)
        memcpy(g.prev, cur, sizeof(cur));
    float prev[3], d[3];
    for (int a = 0; a < 3; a++)
        prev[a] = g.prev[a], d[a] = fabsf(cur[a] - prev[a]), g.prev[a] = cur[a];
    int trigger = g_relative_gsensor ? window_step(ctx, cur, prev) : 0;
    if (trigger && !trigger_allowed(ctx->p_sys_config))
        trigger = 0;
    int m = gRecordMode;
    g.rec_running = (m == 2 || m == 3 || m == 5 || trigger || event_lock_count > 0) ? cbbapp_is_any_rec_running() : 0;
    bool engine = engine_running(ctx);
    parking_timer(ctx, now, engine);
    if (g_gsensor_cal_state == 2)
        calibration_track(d);
    if (rec_mode == 1 && movement(ctx->p_sys_config, d))
        g_key_activity = 1;
    return_to_driving(ctx, now);
    if (deferred_event_count != 0 || (trigger && g.start_lock == 0 && zv_dc_unplug_count() == 0)) {
        dispatch(ctx);
        trigger = 0;
    } else {
        mode_switch(ctx);
    }
    first_parking_delay(ctx);
    if (g.start_lock > 0)
        g.start_lock--;
    log_ready(ctx->p_sys_config);
    return trigger;
}

int gSensorDataCompare(tarnel_t *ctx, int, int, int) { return gsensor_compare_at(ctx, (long)time(nullptr)); }

int GetAccDetectFunc(void) { return g_obd_model ? 1 : 0; }

void OBD_ACC_Check(void)
{
    int acc = 0;
    // An unreadable input is no reading: the power stays as it is.
    if (zv_gpio_read_checked(97, &acc) != 0)
        return;
    if (acc == 1) {
        zv_gpio_write(96, 0);
        printf("zv_gpio_write(CPU_TURN_ON,PIN_OFF);\n");
        g_gsensor.acc_check_off = 1;
    } else if (g_gsensor.acc_check_off) {
        CBB_LOG("CPU_TURN_ON --> OFF, but ACC_DET alive !!\n\n");
    }
}

void FcmdRefer_Reset(void)
{
    for (float &r : g_fcmd_ref)
        r = 0.02f;
}

namespace {

uint16_t fcmd_check_word(const float ref[3])
{
    float sum = 22310.0f + 100.0f * ref[0] + 100.0f * ref[1] + 100.0f * ref[2];
    return (uint16_t)((int)sum & 0xFFFF);
}

} // namespace

void LoadFcmdReferFromNand(void)
{
    std::string path = board_path(kFcmdRefPath);
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return;
    CBB_LOG("[%s#%d] Read %s\n", "LoadFcmdReferFromNand", __LINE__, kFcmdRefPath);
    unsigned char buf[17];
    size_t n = fread(buf, 1, sizeof(buf), f);
    fclose(f);
    if (n != 16) {
        CBB_LOG("[%s#%d] Removed (%s) by size diff\n", "LoadFcmdReferFromNand", __LINE__, kFcmdRefPath);
        unlink(path.c_str());
        return;
    }
    uint16_t magic, check;
    float ref[3];
    memcpy(&magic, buf, 2);
    memcpy(&check, buf + 2, 2);
    memcpy(ref, buf + 4, 12);
    if (magic != 22310 || check != fcmd_check_word(ref)) {
        CBB_LOG("[%s#%d] Removed (%s) by checksum\n", "LoadFcmdReferFromNand", __LINE__, kFcmdRefPath);
        unlink(path.c_str());
        return;
    }
    memcpy(g_fcmd_ref, ref, sizeof(ref));
    CBB_LOG("Load X = %.2f, Y = %.2f, Z = %.2f\n\n", ref[0], ref[1], ref[2]);
}

int SaveFcmdReferToNand(void)
{
    std::string path = board_path(kFcmdRefPath);
    unsigned char buf[16];
    uint16_t magic = 22310, check = fcmd_check_word(g_fcmd_ref);
    memcpy(buf, &magic, 2);
    memcpy(buf + 2, &check, 2);
    memcpy(buf + 4, g_fcmd_ref, 12);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        CBB_LOG("[%s#%d] Open Fail!!! (%s)\n", "SaveFcmdReferToNand", __LINE__, kFcmdRefPath);
        return -1;
    }
    bool ok = fwrite(buf, 1, sizeof(buf), f) == sizeof(buf);
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        CBB_LOG("[%s#%d] Write Fail!!! (%s)\n", "SaveFcmdReferToNand", __LINE__, kFcmdRefPath);
        return -1;
    }
    CBB_LOG("Save X = %.2f, Y = %.2f, Z = %.2f\n\n", g_fcmd_ref[0], g_fcmd_ref[1], g_fcmd_ref[2]);
    return 0;
}
