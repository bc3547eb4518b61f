// The key actions of the top control thread and the key-confirmed format.
#include "key_actions.h"

#include "jx_indicate_thr.h"
#include "top_ctrl_thr.h"
#include "zv_gsensor.h"
#include "zv_rearcam.h"
#include "zvgpio_client.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "evt_mgr.h"
#include "gui_msg.h"
#include "jx_utils.h"
#include "storage_tsk.h"
#include "sys_mon.h"
#include "zv_config.h"
#include "zv_drv_info.h"
#include "zv_sidefiles.h"
#include "zv_gsensor.h"
#include "zv_rec_status.h"
#include "zv_wifi.h"

#include <cstdio>
#include <mutex>

// 0 lets keys do their normal work; 1 means a format is waiting for confirmation and
// format_confirm_step receives every key.
std::atomic<int> key_format_mode{0};
// Set when key 4 of model 13 asked for the format. It changes how the request is confirmed, which
// voice plays and which flag is stored.
std::atomic<int> cctv_req_format{0};
std::atomic<int> g_key_event_flag{0};
// The choice while a format is pending: it starts from g_exfat and key 4 or 1024 flips it.
// start_format stores it as a multiple of 4.
std::atomic<int> g_fs_choice{0};

namespace {

// Last level read from pin 99, kept so that only changes are logged.
int g_nas_state = 0;

// The format waits run after the settings write and the card flush, within
// the watchdog's time-out: it is kept alive at least once a second.
void key_sleep(TopCtrlThread *t, int ms) { WdtSleepMsBy(ms, t ? t->sleep_ms : nullptr); }

// Ignition present (ACC_DET reads 0); an input the driver fails to read is
// no ignition, so nothing is formatted on it.
bool acc_on(void)
{
    int level = 1;
    return zv_gpio_read_checked(97, &level) == 0 && level == 0;
}

// True while any lock or hold is counting, during playback, in record modes 2 and 4, or with card
// state 1. Card state 2 refuses only when g_EventSDSaveFunc is 0. Both event keys answer a refusal
// with voice 45.
bool event_refused(void)
{
    int m = gRecordMode;
    return m == 2 || m == 4 || event_lock_count || event_block_count || rec_restart_hold || clock_change_hold_count ||
           gPlayMode || g_sdcard_state == 1 || (g_sdcard_state == 2 && g_EventSDSaveFunc == 0);
}

void send_tscal(void)
{
    int32_t zero = 0;
    Gui_SendMsg(GUI_ZV_GOTO_TSCAL, &zero, sizeof(zero), 1);
}

void manual_event(tarnel_t *ctx)
{
    if (event_refused()) {
        AudioVoice(ctx, 45);
        return;
    }
    printf("[EVENT]>>--> Event Rec by Key get_recoding_mode()=%d \n", gRecordMode.load());
    printf("[EVENT]>>bEventOn --> Event Rec Start get_recoding_mode()=%d \n", gRecordMode.load());
    Evt_send_cmd_event(128);
    set_indicate_mode(ctx, 17);
    // A non-zero count makes event_refused true, so repeated presses are turned down until it has
    // run out.
    event_lock_count = 40;
    g_key_event_flag = 1;
}

// Key 4 differs by model: single-key models record an event, model 16 flips the Wi-Fi request,
// model 13 does nothing here because model13_straps handles it, and the rest toggle the microphone
// or change the view.
void key4(tarnel_t *ctx, TopCtrlThread *t)
{
    int m = g_ModelName;
    if ((m >= 0 && m <= 11) || (m >= 18 && m <= 22) || (m >= 24 && m <= 30) || m == 32) {
        manual_event(ctx);
    } else if (m == 16) {
        if (m16_key_lock_count)
            return;
        printf("KEY_2 \n");
        wifi_key_req = wifi_key_req == 0 ? 1 : 0;
        m16_key_lock_count = 30;
    } else if (m != 13) {
        if (g_HWLcdFunc || zv_gpio_read(108) != 0) {
            key_mic_mute_toggle();
        } else {
            // view_cycle_step returns the position it ended on and the next one is stored.
            // Position 6 gives 7, which wraps to 0.
            int p = view_cycle_step(t->loc.view_pos) + 1;
            t->loc.view_pos = p > 6 ? 0 : p;
        }
    }
}

// Shifts the reading to 119 if at most 10 steps are missing. A reading of 112 gives a correction
// of 7, which is applied and saved; 100 gives 19 and plays the error voice 32.
void volt_correction(tarnel_t *ctx, TopCtrlThread *t)
{
    // While the request flag is set, this mode cannot be replaced by other callers of
    // set_indicate_mode.
    set_indicate_mode(ctx, 31);
    int corr = 119 - ctx->adc_value;
    if (corr < -10 || corr > 10) {
        printf("[VoltCorr Error] adc_corr_FND=%d\n", corr);
        AudioVoice(ctx, 32);
    } else {
        printf("[VoltCorr Success] adc_corr_FND=%d adc_value=%d\n", corr, ctx->adc_value.load());
        ctx->adc_value += corr;
        g_VoltCorrValue = corr;
        SaveVoltCorrToNand();
        AudioVoice(ctx, 39);
    }
    key_sleep(t, 1500);
    if (corr >= -10 && corr <= 10)
        printf("[VoltCorr Success] adc_value=%d\n", ctx->adc_value.load());
    // Must come before the mode change, which would otherwise be refused while mode 31 is held.
    g_VoltCorrReq = 0;
    set_indicate_mode(ctx, 0);
}

void emergency_event(tarnel_t *ctx)
{
    printf("[EVENT Key]Emergency Recoding by key get_recoding_mode()=%d %d %d\n", gRecordMode.load(),
           event_block_count.load(), event_lock_count.load());
    if (event_refused()) {
        AudioVoice(ctx, 45);
        return;
    }
    // A channel showing 3 gets its own event code, 2048 for the first and 1024 for the second.
    // This path sets no lock, and outside rec_mode 1 nothing is sent.
    if (gRecordDisp[0] == 3 || gRecordDisp[1] == 3) {
        printf("%s(%d)::[Event] But Motion --> another Motion Rec !!\n\n", "top_ctrl_thr", __LINE__);
        if (rec_mode == 1) {
            if (gRecordDisp[0] == 3)
                Evt_send_cmd_event(2048);
            if (gRecordDisp[1] == 3)
                Evt_send_cmd_event(1024);
        }
        return;
    }
    if (startup_event_lock_count)
        return;
    if (event_block_count == 0) {
        printf("[EVENT Key]>>bEventOn --> (%d) Rec Start get_recoding_mode()=%d \n", deferred_event_count.load(),
               gRecordMode.load());
        // The lock is set only if the event was sent, so after a failure the key works again at
        // once.
        if (Evt_send_cmd_event(128) == 0) {
            event_lock_count = 40;
            deferred_event_count = 0;
        }
        return;
    }
    deferred_event_count = 80;
    gRecordDisp[0] = 2;
    gRecordDisp[1] = 2;
}

// Changes the volume by one within 0 to 3. The key lock is set first, so presses that follow
// closely are ignored.
void volume_step(tarnel_t *ctx, TopCtrlThread *t, int delta)
{
    if (volume_key_lock_count)
        return;
    printf(delta > 0 ? "KEY 3 cam\n" : "KEY 4 cam\n");
    volume_key_lock_count = 10;
    CONFIG_DATA *cfg = ctx->p_sys_config;
    int vol;
    bool changed = false;
    {
        // Test and change happen under one lock, so another writer cannot slip in between. The
        // slower device call comes after it is released.
        std::lock_guard<std::mutex> lk(zv_settings_lock());
        vol = (int)cfg->aud_output_vol;
        if ((delta > 0 && vol <= 2) || (delta < 0 && vol > 0)) {
            vol += delta;
            cfg->aud_output_vol = (uint32_t)vol;
            changed = true;
        }
    }
    if (delta < 0 && !changed) {
        // At 0 a further step down sets only the silent mode: no device call and no prompt.
        ctx->voice_off = 2; // already silent
        return;
    }
    if (changed) {
        if (delta < 0)
            printf("jxtr_SetAudioOutVolume %d\n", vol);
        jxtr_SetAudioOutVolume(vol, g_ModelName);
        if (delta > 0)
            printf("jxtr_SetAudioOutVolume %d\n", vol);
        key_sleep(t, 2);
    } else {
        key_sleep(t, 500); // at the top already
    }
    // Set before the prompt is queued, because the request carries the mode. Stepping from 1 to 0
    // gives mode 2, so voice 34 stays silent.
    ctx->voice_off = vol == 0 ? 2 : 0;
    AudioVoice(ctx, 34);
}

void segment_voice_cycle(tarnel_t *ctx, TopCtrlThread *t)
{
    static const char *const kText[4] = {"segment:on :voice:on", "segment:off :voice:on", "segment:on :voice:off",
                                         "segment:off :voice:off"};
    static const int kVoice[4] = {17, 18, 19, 20};
    // The position is also the mode: bit 0 turns the segments off and bit 1 the voice. Position 2
    // is therefore segments on, voice off, announced by voice 19.
    int p = (t->loc.cycle_pos + 1) % 4;
    t->loc.cycle_pos = p;
    printf("%s\n", kText[p]);
    // Must precede the prompt, since voices 19 and 20 are accepted only in modes 2 and 3.
    ctx->voice_off = p;
    AudioVoice(ctx, kVoice[p]);
}

void cancel_format(tarnel_t *ctx, const char *text)
{
    printf("%s\n", text);
    set_indicate_mode(ctx, 0);
    key_format_mode = 0;
    g_format_state = 0;
    // The exchange clears the request and tells whether it was set, so the file is saved only when
    // there was something to withdraw.
    if (g_wifi_autoformat.exchange(0))
        Save_AutoFormatToSDcard();
}

// Prepares the format and restarts the board. The work here is to announce it, stop normal
// running, save the settings and leave the format flag. The order matters: settings and flag must
// be written before the restart at the end.
void start_format(tarnel_t *ctx, TopCtrlThread *t)
{
    g_format_state = 2;
    g_wifi_autoformat = 0;
    int lang = (int)zv_settings_read(ctx->p_sys_config->Brightness1);
    // Values 0 and 1 have their own fixed files, voices 9 and 10. Everything else, and any request
    // through cctv_req_format, uses voice 5.
    int voice = cctv_req_format ? 5 : lang == 0 ? 9 : lang == 1 ? 10 : 5;
    AudioVoice(ctx, voice);
    // The prompt plays in another thread; this gives it 2 s before the power-down begins.
    key_sleep(t, 2000);
    WdtKeepAliveIfOpen();
    sysmon_lock_event(0xC80, 0);
    ctx->power_down = 1;
    ZV_Flash_FlushMemdata();
    AudioVoice(ctx, 28);
    printf("[FORMAT] start!??\n");
    cbbapp_send_cmd_event(EVTMGR_PRE_REBOOT, 0);
    {
        // A copy, so the card's write holds up no reader of the record.
        const CONFIG_DATA copy = zv_settings_read(*ctx->p_sys_config);
        WriteConfigToSD(&copy);
    }
    int fs = g_fs_choice;
    // The choice takes the upper part of the flag and the lower part is 1 or 3. Choice 1 with
    // neither condition gives 7; choice 0 with cctv_req_format gives 1. That request is cleared
    // only afterwards because it is read here.
    jxtr_set_formatflag(fs * 4 + ((cctv_req_format || g_sdcard_state == 2) ? 1 : 3));
    WdtKeepAliveIfOpen();
    cctv_req_format = 0;
    key_sleep(t, 10000);
    umount_nand_and_reboot(ctx);
}

void toggle_fs(TopCtrlThread *t)
{
    int f = g_fs_choice;
    g_fs_choice = f == 0 ? 1 : 0;
    // Gives the user the full waiting time again after each change.
    t->loc.format_wait = 0;
}

// Called once per pass while a format is pending, also without a key. Keys 8 and 2048 confirm, 4
// and 1024 change the file system choice, and other keys cancel.
void format_confirm_step(tarnel_t *ctx, TopCtrlThread *t, int key)
{
    ++t->loc.format_wait;
    bool acc = acc_on();
    if (key == 0 && !cctv_req_format) {
        // An ordinary request is dropped on the 301st pass, counted from the prompt or the last
        // change of choice.
        if (t->loc.format_wait > 300)
            cancel_format(ctx, "[FORMAT] cancel 2!!!");
    } else if (key == 8 || key == 2048) {
        start_format(ctx, t);
    } else if (cctv_req_format && acc) {
        start_format(ctx, t);
    } else if (key == 4 || key == 1024) {
        toggle_fs(t);
    } else if (cctv_req_format && acc_on()) {
        toggle_fs(t);
    } else {
        cancel_format(ctx, "[FORMAT] cancel 1!!!");
    }
}

void model13_straps(tarnel_t *ctx, TopCtrlThread *t, int key)
{
    // Read once: the g-sensor comparison may switch the mode meanwhile.
    uint32_t sel = zv_settings_read(ctx->p_sys_config->always_motion_sel);
    // A strap the driver fails to read is no reading: the mode stays.
    int motion = -1;
    zv_gpio_read_checked(33, &motion);
    // The g-sensor comparison's mode switch makes the change itself.
    if (motion == 0 && sel == 1) {
        printf("goto Motion off!!\n");
        g_gsensor.normal_ready = 1;
        sysmon_lock_event(0xC00, 0);
        CbbContext *cc = g_cbb_ctx;
        if (cc)
            cbbapp_set_motion_detection(cc, 0);
        printf("bNormalReady!!\n");
    } else if (motion > 0 && sel == 0) {
        printf("goto Motion on!!\n");
        printf("bParkingReady!!n");
        g_gsensor.park_ref = -1;
        g_gsensor.drive_evidence = 0;
        bParkingReady = 1;
    }
    // Starts from the last value, so a failed read looks like no change.
    int nas = g_nas_state;
    zv_gpio_read_checked(99, &nas);
    if (nas != g_nas_state)
        printf(nas ? "NAS_ON!!n" : "NAS_OFF!!n");
    g_nas_state = nas;
    // Opens the request without a prompt; the next pass confirms or cancels it according to the
    // ignition.
    if (key == 4) {
        key_format_mode = 1;
        cctv_req_format = 1;
        t->loc.format_wait = 0;
        printf("%s(%d)::cctv_req_format=1\n\n", "top_ctrl_thr", __LINE__);
    }
}

void autoformat_prompt(tarnel_t *ctx, TopCtrlThread *t, int key)
{
    // Code 3072 is keys 4 and 8 held together, (4 + 8) << 8. On model 16 the long press of key 8
    // alone is enough.
    bool asked = g_wifi_autoformat || key == 3072 || (key == 2048 && g_ModelName == 16);
    if (!asked || !acc_on())
        return;
    g_format_state = 1;
    key_format_mode = 1;
    AudioVoice(ctx, 4);
    g_fs_choice = g_exfat.load();
    set_indicate_mode(ctx, 3);
    key_sleep(t, 3000);
    // Reset after the 3 s pause, so the waiting time counts from the end of the announcement.
    t->loc.format_wait = 0;
}

} // namespace

// Takes the present level as the starting point, so the first pass does not log it as a change.
void key_actions_start(void) { g_nas_state = zv_gpio_read(99); }

void key_actions_reset(void)
{
    key_format_mode = 0;
    cctv_req_format = 0;
    g_key_event_flag = 0;
    g_fs_choice = 0;
    g_format_state = 0;
    g_nas_state = 0;
}

// While a request is open this gives the choice being made, otherwise the stored one.
int format_fs_choice_pending(void) { return key_format_mode ? g_fs_choice.load() : format_fs_choice.load(); }

// Runs once per pass with key 0 when nothing was pressed, since time-outs and straps need passes
// without keys. A pending format takes the key before any normal action can see it.
void key_pass_step(tarnel_t *ctx, TopCtrlThread *t, int key)
{
    int mode = key_format_mode;
    if (mode == 1) {
        format_confirm_step(ctx, t, key);
        return;
    }
    if (mode != 0)
        return;
    if (g_ModelName == 13)
        model13_straps(ctx, t, key);
    key_action(ctx, t, key);
    // Tested again because model13_straps may have opened a request in this same pass.
    if (key_format_mode == 0)
        autoformat_prompt(ctx, t, key);
}

// Codes from 1024 are long presses, the short code times 256: 1024 is key 4, 2048 key 8 and 4096
// key 16. Codes without a case, such as 8192, do nothing.
void key_action(tarnel_t *ctx, TopCtrlThread *t, int key)
{
    switch (key) {
    case 4:
        key4(ctx, t);
        break;
    case 8:
        // Key 8 is ignored until this count has passed 40.
        if (gsensor_ready_count <= 40)
            break;
        if (!g_HWLcdFunc && g_VoltCorrReq)
            volt_correction(ctx, t);
        else
            emergency_event(ctx);
        break;
    case 16:
        volume_step(ctx, t, +1);
        break;
    case 32:
        volume_step(ctx, t, -1);
        break;
    case 1024:
        if (g_ModelName == 14 || g_ModelName == 15 || g_ModelName == 23) {
            segment_voice_cycle(ctx, t);
            break;
        }
        printf("%s(%d)::KEY_RIGHT_LONG key !!\n", "top_ctrl_thr", __LINE__);
        AudioVoice(ctx, 34);
        send_tscal();
        break;
    case 2048:
        printf("%s(%d)::KEY_LEFT_LONG key !!\n", "top_ctrl_thr", __LINE__);
        AudioVoice(ctx, 34);
        send_tscal();
        break;
    case 4096:
        if (volume_key_lock_count)
            break;
        printf("KEY 3 LONG\n");
        // Long presses lock for 20 and volume steps for 10. Both use the same counter, so each
        // also blocks the other.
        volume_key_lock_count = 20;
        key_mic_mute_toggle();
        break;
    default:
        break;
    }
}

void key_mic_mute_toggle(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!ctx)
        return;
    CONFIG_DATA *cfg = ctx->p_sys_config;
    bool mute;
    {
        // The state is read and flipped under one lock, so two toggles cannot both act on the same
        // old value.
        std::lock_guard<std::mutex> lk(zv_settings_lock());
        mute = cfg->aud_input_vol != 0;
        // Unmuting sets level 3; the level from before the mute is not kept.
        cfg->aud_input_vol = mute ? 0 : 3;
    }
    if (mute) {
        printf("##### Key Audio Mute On #####\n");
        AudioVoice(ctx, 23);
        jxtr_SetAudioInVolume(0);
    } else {
        printf("##### Key Audio Mute OFF #####\n");
        jxtr_SetAudioInVolume(3);
        AudioVoice(ctx, 22);
    }
}

// Applies the view for position p and returns the position reached, to which key4 adds one.
int view_cycle_step(int p)
{
    // Without a rear camera only position 0 selects a view; the others return 0 and leave the view
    // alone.
    if (p != 0 && !g_rearcam_det)
        return 0;
    const CONFIG_DATA *cfg = g_p_tarnel_cntxt ? g_p_tarnel_cntxt.load()->p_sys_config : nullptr;
    int pip = cfg ? (int)zv_settings_read(cfg->lcd_pip_mode) : 0;
    switch (p) {
    case 0: SetViewMode(1); return 0;
    // Returning 2 makes model 15 go on to position 3, so it skips view 3.
    case 1: SetViewMode(2); return g_ModelName == 15 ? 2 : 1;
    case 2: SetViewMode(3); return 2;
    case 3: SetViewMode(0); return 3;
    case 4: SetViewMode(12); return 4;
    // Settings 0 to 3 select views 4 to 7 here and 8 to 11 at the next position: 2 gives 6 and
    // then 10. Other values fall back to 4 and 8.
    case 5: SetViewMode(pip >= 0 && pip <= 3 ? 4 + pip : 4); return 5;
    case 6: SetViewMode(pip >= 0 && pip <= 3 ? 8 + pip : 8); return 6;
    default: return 0;
    }
}

// Returns 0 for an empty ring or a missing context, which the callers of key_pass_step can pass on
// as no key.
int key_queue_pop(tarnel_t *ctx)
{
    int32_t code = 0;
    if (!ctx || JxQueuePop(ctx->p_q_key, &code, sizeof(code)) != 0)
        return 0;
    g_key_activity = 1;
    return code;
}

// The two mode switches by key (nothing calls them).
int key_switch_to_normal_mode(tarnel_t *ctx)
{
    // Allowed only from record mode 3 or while an event lock is counting, and not during playback.
    bool motion_or_lock = gRecordMode == 3 || event_lock_count > 0;
    if (!ctx || !motion_or_lock || gPlayMode)
        return -1;
    AudioVoice(ctx, 1);
    set_indicate_mode(ctx, 16);
    GoDrivingMode();
    g_gsensor.park_ref = -1;
    g_gsensor.drive_evidence = 0;
    return 0;
}

int key_switch_to_parking_mode(tarnel_t *ctx)
{
    if (!ctx || gPlayMode)
        return -1;
    CbbContext *cc = g_cbb_ctx;
    // Detection is switched on only if at least one camera has it enabled; the parking event is
    // sent either way.
    if ((g_front_motion_enable || g_rear_motion_enable) && cc)
        cbbapp_set_motion_detection(cc, 1);
    AudioVoice(ctx, 2);
    set_indicate_mode(ctx, 15);
    cbbapp_send_cmd_event(EVTMGR_ACCEL_PARKING, 0);
    g_gsensor.first_parking_delay = 60;
    // Also holds off key events while the count runs, through event_refused.
    event_lock_count = 40;
    return 0;
}
