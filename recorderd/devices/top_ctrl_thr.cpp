// The daemon context and the top control thread: one pass every 50 ms runs
// the periodic checks and, in the record mode, counts the pass counters down,
// takes a key and handles it.
#include "top_ctrl_thr.h"
#include "zv_lcd.h"
#include "zv_wifi.h"
#include "zv_rec_status.h"

#include "key_actions.h"
#include "onGPS_thr.h"
#include "zv_config.h"
#include "zv_system_check.h"
#include "zv_rec_status.h"
#include "zv_gsensor.h"
#include "zv_obd_thr.h"
#include "zvgpio_client.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "gui_msg.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "zv_sidefiles.h"

#include <cstdio>
#include <new>
#include <system_error>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The pass counters of the table, one definition each.
std::atomic<int> clock_change_hold_count{0};
// Like the other pass counters, this one moves only in top_ctrl_count_down(), so it stands still
// while the daemon is outside the record mode.
std::atomic<int> event_lock_count{0};
std::atomic<int> event_block_count{0};
// 300 record-mode passes with a sleep of 50 ms each, so at least 15 seconds. Passes outside the
// record mode do not shorten it.
std::atomic<int> startup_event_lock_count{300};
std::atomic<int> front_motion_block_count{0};
std::atomic<int> rear_motion_block_count{0};
std::atomic<int> deferred_event_count{0};
std::atomic<int> m16_key_lock_count{0};
std::atomic<int> volume_key_lock_count{0};
std::atomic<int> g_rear_on_count{0};
std::atomic<int> g_voice_out_wait_count{0};
std::atomic<int> rec_restart_hold{0};
std::atomic<int> event_disp_count{0};
std::atomic<int> front_motion_disp_count{0};
std::atomic<int> rear_motion_disp_count{0};
std::atomic<int> g_ongps_hide_count{0};
std::atomic<int> g_ldws_audio_count{0};
std::atomic<int> g_ongps_audio_ignore_count{0};
// The recording-age counter: 1 from the recording start, 2 here, then grown
// by the g-sensor comparison up to 8000.
std::atomic<int> gsensor_ready_count{0};
std::atomic<int> g_firstparkingcount{0};

// May be null before a context is published, so idle_tick() tests it before it follows the pointer
// to the settings.
std::atomic<tarnel_t *> g_p_tarnel_cntxt{nullptr};
// dashgui has fetched its system-initial record / has reported ready.
std::atomic<int> gui_init_flag{0};
std::atomic<int> gui_ready_flag{0};

std::atomic<int> gPlayMode{0};
std::atomic<int> rec_mode{0};
// The daemon runs only past the start-up DC check, so the supply counts as
// present until a pass reads the pin (it may stay unreadable).
std::atomic<int> g_dc_present{1};
std::atomic<int> g_idle_flag{0};
std::atomic<int> g_key_activity{0};
// Milliseconds on the clock of jxtr_get_msec(); WaitForEventMotion() subtracts it from that clock,
// so it must be stored from the same source.
std::atomic<int64_t> g_startRecTime{0};
std::atomic<int> g_wifi_autoformat{0};
std::atomic<int> g_night_report{0};

namespace {

// Counted passes in a row without activity. Only idle_tick() and the state reset change it.
std::atomic<int> g_idle_count{0};
// Stays 1 until the version message has gone out. Whoever swaps it to 0 sends the message, which
// keeps it to one send per reset.
std::atomic<int> g_ongps_version_pending{1};

void default_sleep(int ms) { usleep((useconds_t)ms * 1000); }

// Uses the sleep function set in the thread record, or usleep when the record is null or has none.
// A test can therefore run passes without real waiting.
void top_sleep(TopCtrlThread *t, int ms) { (t && t->sleep_ms ? t->sleep_ms : default_sleep)(ms); }

void ctx_error(int line, const char *text)
{
    printf(" ERROR  (%s|%s|%d): ", "top_ctrl_thr", "context_init", line);
    printf("%s", text);
}

} // namespace

// The compare-exchange writes v - 1 only if the counter still holds v. On failure v is loaded with
// the present value and the loop decides again, so a 400 stored by another thread is never
// overwritten by a stale decrement. A counter at 1 goes to 0 and gives true; one at 0 or below is
// left alone and gives false.
bool count_down(std::atomic<int> &counter)
{
    int v = counter.load();
    while (v > 0) {
        if (counter.compare_exchange_weak(v, v - 1))
            return v == 1;
    }
    return false;
}

// Shares its list with no other function: a counter added to the module has to be added here too,
// or it keeps its old value across a reset.
void top_ctrl_reset_state(void)
{
    gsensor_reset();
    std::atomic<int> *zeroed[] = {&clock_change_hold_count, &event_lock_count,       &event_block_count,
                                  &front_motion_block_count, &rear_motion_block_count, &deferred_event_count,
                                  &m16_key_lock_count,      &volume_key_lock_count,  &g_rear_on_count,
                                  &g_voice_out_wait_count,  &rec_restart_hold,       &event_disp_count,
                                  &front_motion_disp_count, &rear_motion_disp_count, &g_ongps_hide_count,
                                  &g_ldws_audio_count,      &g_ongps_audio_ignore_count, &gsensor_ready_count,
                                  &g_dc_present,            &g_idle_flag,            &g_key_activity,
                                  &g_idle_count,            &g_wifi_autoformat,      &g_night_report};
    for (std::atomic<int> *c : zeroed)
        *c = 0;
    // Set apart from the loop because these two begin at 300 and 1 rather than at 0.
    startup_event_lock_count = 300;
    g_ongps_version_pending = 1;
    zv_system_check_reset();
    key_actions_reset();
}

// Builds the context as a chain in which each allocation is tried only if the one before it
// succeeded. The first empty member in the order of the steps table is therefore the one that
// really failed. Returns null after releasing whatever had been built.
tarnel_t *context_init(void)
{
    tarnel_t *ctx = new (std::nothrow) tarnel_t();
    if (!ctx) {
        ctx_error(__LINE__, "p_tarnel_cntxt malloc error\n");
        return nullptr;
    }
    struct Step {
        bool ok;
        const char *text;
    };
    ctx->p_sys_config = static_cast<CONFIG_DATA *>(calloc(1, sizeof(CONFIG_DATA)));
    ctx->p_q_key = ctx->p_sys_config ? JxQueueInit("KEY_Q", 256) : nullptr;
    ctx->p_q_gps_raw = ctx->p_q_key ? JxQueueInit("GPS_Q", 2048) : nullptr;
    ctx->p_q_obd_raw = ctx->p_q_gps_raw ? JxQueueInit("OBD_Q", 2048) : nullptr;
    ctx->p_q_audioplay_cmd = ctx->p_q_obd_raw ? JxQueueInit("AUDPLY", 256) : nullptr;
    if (ctx->p_q_audioplay_cmd)
        ctx->p_gsensor_data = static_cast<GSensorSample *>(calloc(1, sizeof(GSensorSample)));
    if (ctx->p_gsensor_data)
        ctx->p_gps_data = static_cast<gps_obd_record *>(calloc(1, sizeof(gps_obd_record)));
    // Must keep the order of the allocations above. If OBD_Q fails, the members after it are empty
    // as well, and only the first false entry names the true cause.
    const Step steps[] = {
        {ctx->p_sys_config != nullptr, "p_tarnel_cntxt->p_sys_config malloc error\n"},
        {ctx->p_q_key != nullptr, "Failed to initialize p_q_key buffer\n"},
        {ctx->p_q_gps_raw != nullptr, "Failed to initialize p_q_gps_raw buffer\n"},
        {ctx->p_q_obd_raw != nullptr, "Failed to initialize p_q_obd_raw buffer\n"},
        {ctx->p_q_audioplay_cmd != nullptr, "Failed to initialize p_q_audioplay_cmd buffer\n"},
        {ctx->p_gsensor_data != nullptr, "Failed to initialize p_gsensor_data buffer\n"},
        {ctx->p_gps_data != nullptr, "Failed to initialize p_gps_data buffer\n"},
    };
    for (const Step &s : steps) {
        if (!s.ok) {
            // The printed line number is the same for every step, so the text is what tells the
            // failures apart.
            ctx_error(__LINE__, s.text);
            top_ctrl_context_free(ctx);
            return nullptr;
        }
    }
    // The OBD items start as "not reported", not as readings of 0.
    return gps_data_reset(ctx);
}

tarnel_t *top_ctrl_context_init(void) { return context_init(); }

// Accepts null. The control thread works on this context, so top_ctrl_thread_deinit() has to run
// first; this function does not stop it.
void top_ctrl_context_free(tarnel_t *ctx)
{
    if (!ctx)
        return;
    // The save worker reads ctx->power_down in its loop, so it has to be joined before anything it
    // may touch is freed.
    ConfigSave_thread_stop();
    free(ctx->p_sys_config);
    JxQueueFree(ctx->p_q_key);
    JxQueueFree(ctx->p_q_gps_raw);
    JxQueueFree(ctx->p_q_obd_raw);
    JxQueueFree(ctx->p_q_audioplay_cmd);
    free(ctx->p_gsensor_data);
    free(ctx->p_gps_data);
    delete ctx;
}

// Returns -1 for a null context, a thread that already exists, or a failed creation, and 0 once
// both the control thread and the status worker have been started.
int top_ctrl_thread_init(tarnel_t *ctx)
{
    if (!ctx || ctx->p_top_ctrl)
        return -1;
    TopCtrlThread *t = new (std::nothrow) TopCtrlThread();
    if (!t)
        return -1;
    // Published before the thread is created, because top_ctrl_thr() reads this pointer as its
    // first step.
    ctx->p_top_ctrl = t;
    try {
        t->thread = std::thread(top_ctrl_thr, ctx);
    } catch (const std::system_error &e) {
        // Reported, unlike the board's silent 0: start-up must not wait on a
        // thread that does not exist.
        printf("[top_ctrl_thread_init] thread create fail: %s\n", e.what());
        // Taken back so that a later call can try again and top_ctrl_thread_deinit() finds nothing
        // to stop.
        ctx->p_top_ctrl = nullptr;
        delete t;
        return -1;
    }
    // The status refresh asks the media framework; in a worker of its own a
    // framework that stops answering never holds up the pass.
    rec_status_worker_start(ctx);
    return 0;
}

// Harmless to repeat: with no thread record it returns 0 at once. Otherwise it blocks until the
// thread has left its current pass or its start-up wait, which sleeps a second at a time.
int top_ctrl_thread_deinit(tarnel_t *ctx)
{
    if (!ctx || !ctx->p_top_ctrl)
        return 0;
    zv_wifi_stop();
    rec_status_worker_stop();
    TopCtrlThread *t = ctx->p_top_ctrl;
    t->stop = 1;
    if (t->thread.joinable())
        t->thread.join();
    // Cleared and deleted only after the join, since the thread uses the record up to the end of
    // its last pass.
    ctx->p_top_ctrl = nullptr;
    delete t;
    return 0;
}

int top_ctrl_thr(tarnel_t *ctx)
{
    TopCtrlThread *t = ctx->p_top_ctrl;
    top_ctrl_start(ctx, t);
    // The body is empty because top_ctrl_pass() does its own sleeping; a pass that returned early
    // without a sleep would make this loop spin.
    while (!top_ctrl_pass(ctx, t)) {
    }
    return 0;
}

// Runs once on the control thread before the first pass. The locals of the pass are set at the
// very end, so nothing before that may rely on them.
void top_ctrl_start(tarnel_t *ctx, TopCtrlThread *t)
{
    CONFIG_DATA snap; // a phone's save may replace the record meanwhile
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    printf("[top_ctrl_thr]!!p_sys_config->gsen_x_threshold=%d parkmode_x_threshold=%d\n", (int)cfg->gsen_x_threshold,
           (int)cfg->parkmode_x_threshold);
    ctx->adc_value = 0;
    // The driving-information writer may already read the sample.
    GSensorSample *g = ctx->p_gsensor_data;
    // Relaxed atomic stores keep each word whole for a concurrent reader, but they promise no
    // order between the words.
    for (int32_t *w : {&g->code, &g->x, &g->y, &g->z, &g->temp})
        __atomic_store_n(w, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g->ts, -1, __ATOMIC_RELAXED);
    if (cfg->aud_output_vol == 0)
        ctx->voice_off = 2;
    WdtKeepAlive();
    // Waits for the recording task with no time limit. The watchdog is fed on each round, as the
    // wait may outlast its period, and the stop flag ends the wait so that a shutdown is not held
    // up.
    while (!cbbapp_get_task() && !t->stop) {
        top_sleep(t, 1000);
        WdtKeepAlive();
    }
    if (g_HWLcdFunc || g_ModelName == 16)
        composite_port_ctrl(0);
    key_actions_start();
    if (!g_HWLcdFunc)
        g_wifi_autoformat = Check_AutoFormat_TimeOver();
    printf("g_wifi_autoformat==%d\n", g_wifi_autoformat.load());
    t->loc = TopCtrlLocals{};
    // Reaches 1 on the 299th record-mode pass, when the message is printed, then 0 on the next
    // pass, where it stays.
    t->loc.gsensor_forbit_count = 300;
}

void top_ctrl_count_down(void)
{
    std::atomic<int> *before_version[] = {
        &clock_change_hold_count, &event_lock_count,        &event_block_count,   &startup_event_lock_count,
        &front_motion_block_count, &rear_motion_block_count, &deferred_event_count, &m16_key_lock_count,
        &volume_key_lock_count,   &g_rear_on_count};
    for (std::atomic<int> *c : before_version)
        count_down(*c);
    count_down(g_voice_out_wait_count); // only while positive
    count_down(rec_restart_hold);
    count_down(event_disp_count);
    count_down(front_motion_disp_count);
    count_down(rear_motion_disp_count);
    // True only on the pass that takes the counter from 1 to 0, so the GUI gets one hide message
    // per countdown. A counter resting at 0 sends nothing.
    if (count_down(g_ongps_hide_count)) {
        printf("%s(%d)::GUIOnGPS_OnOff by g_ongps_hide_count\n", "top_ctrl_thr", __LINE__);
        GUIOnGPS_OnOff(0);
    }
    int pending = 1;
    // The swap comes last in the condition, so the pending mark survives until the GUI is ready
    // and the on-GPS function is enabled.
    if (gui_ready_flag && g_onGpsFunc && g_ongps_version_pending.compare_exchange_strong(pending, 0))
        GUIOnGPS_Version();
    count_down(g_ldws_audio_count);
    count_down(g_ongps_audio_ignore_count);
}

// The system check runs in every mode. Everything after it needs mode 2 and a started
// recording-age counter, so otherwise the counters stand still and no key is taken from the queue.
int top_ctrl_pass(tarnel_t *ctx, TopCtrlThread *t)
{
    TopCtrlLocals &loc = t->loc;
    int mode = cbbapp_get_mode();
    ZV_System_Check(mode);
    if (mode != 2 || gsensor_ready_count == 0) {
        top_sleep(t, 50);
        return t->stop ? 1 : 0;
    }
    top_ctrl_count_down();
    // Tested before a key is taken, so a stopping thread does not begin a key action. A stop that
    // arrives later in the pass is seen on the next one.
    if (t->stop) {
        printf("top control thread end~~~");
        return 1;
    }
    if (loc.gsensor_forbit_count != 0 && --loc.gsensor_forbit_count == 1)
        printf("gsensor_forbit_count==1\n");
    int one = 1;
    // Moves the age from 1 to 2 only. If another thread has just stored a different value, the
    // exchange fails and that value stays.
    gsensor_ready_count.compare_exchange_strong(one, 2);
    int key = key_queue_pop(ctx);
    idle_tick(g_key_activity);
    // Cleared before the g-sensor comparison and the key step, so activity noted during either of
    // them is kept for idle_tick() on the next pass.
    g_key_activity = 0;
    gSensorDataCompare(ctx, 0, 0, 0);
    key_pass_step(ctx, t, key);
    // The status refresh of the pass runs on its worker (zv_rec_status.cpp).
    top_sleep(t, 50);
    // True on the 201st record-mode pass, when the tick goes from 200 to 201, which is a little
    // over 10 seconds with the 50 ms sleep.
    if (++loc.status_tick > 200) {
        loc.status_tick = 0;
        // Asked only where something reads it: a framework that stopped
        // answering must not hold up every other check of the pass.
        const CONFIG_DATA *cfg = ctx->p_sys_config;
        bool wanted = g_ModelName == 18 || g_ModelName == 28 || (zv_settings_read(cfg->External_RearLedOn) & 1);
        // When the supply is absent or no reader wants the status, the last g_night_report simply
        // stays.
        if (g_dc_present && wanted)
            g_night_report = MarloDrv_GetStatus83();
    }
    if ((g_ModelName == 18 || g_ModelName == 28) && g_dc_present)
        zoom_camera_step(ctx);
    return 0;
}

// Hands its argument back unchanged; the result that matters is g_idle_flag. Passes count as idle
// time in rec_mode 1, or when auto_drive_in_mode_on is 0 and the ignition input reads non-zero. In
// other states the count and the flag are cleared. With g_HWLcdFunc set nothing is touched.
int idle_tick(int activity)
{
    if (g_HWLcdFunc)
        return activity;
    const CONFIG_DATA *cfg = g_p_tarnel_cntxt ? g_p_tarnel_cntxt.load()->p_sys_config : nullptr;
    int acc = 0;
    bool asks = rec_mode != 1 && cfg && zv_settings_read(cfg->auto_drive_in_mode_on) == 0;
    // An ignition input the driver fails to read leaves the idle count alone.
    if (asks && zv_gpio_read_checked(97, &acc) != 0)
        return activity;
    if (rec_mode == 1 || (asks && acc != 0)) {
        // The flag rises on the 1201st counted pass in a row, about a minute. Activity is tested
        // afterwards, so a key on that same pass still clears both.
        if (++g_idle_count > 1200)
            g_idle_flag = 1;
        if (activity) {
            g_idle_count = 0;
            g_idle_flag = 0;
        }
    } else {
        g_idle_count = 0;
        g_idle_flag = 0;
    }
    return activity;
}

int gui_notify_powerdown(void)
{
    int32_t zero = 0;
    return Gui_SendMsg(GUI_ZV_POWERDOWN, &zero, sizeof(zero), 1);
}

// Lets a young recording on model 16 reach about 11 seconds before the caller goes on. At 4300 ms
// secs is 4 and the wait is 7 seconds; at 11500 ms s is held at 10 and the wait is 1 second. From
// 12000 ms on there is no wait.
void WaitForEventMotion(int)
{
    if (g_ModelName != 16)
        return;
    int64_t now = jxtr_get_msec();
    int64_t start = g_startRecTime;
    int secs = (int)((now - start) / 1000);
    printf("\n[WaitForEventMotion]curRecTime=%lldms g_startRecTime=%lldms wait=%ds!!\n", (long long)now,
           (long long)start, secs);
    int m = gRecordMode;
    if ((m == 2 || m == 3 || m == 4) && now - start < 12000) {
        // The lower bound covers a start time ahead of the clock, which would otherwise lengthen
        // the wait beyond 11 seconds.
        int s = secs < 0 ? 0 : secs > 10 ? 10 : secs;
        printf("\n[EVENT MOTION]delay recTime=%ds!!\n", s);
        WdtSleepMs((11 - s) * 1000);
    }
}

int get_rec_mode(void) { return rec_mode; }
int get_play_mode(void) { return gPlayMode; }
int get_recoding_mode(void) { return gRecordMode; }
int get_rec_state_stub(void) { return 0; }
