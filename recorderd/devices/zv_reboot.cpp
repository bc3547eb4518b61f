// The recording watchdog and the card's event log (see zv_reboot.h).
#include "zv_reboot.h"
#include "zv_power.h"

#include "avrec.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "mcr.h"
#include "zv_rec_status.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "zvgpio_client.h"
#include "sys_mon.h"
#include "zv_system_check.h"

#include "platform/board_path.h"
#include "platform/sensor_inputs.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Supervises recording and the card slots, and reboots the board when either fails. MonitorRecord
// makes one pass: the rear-capture look comes first, then, with a card present and neither a
// format nor playback under way, the writers' error reports, the progress look and a requested
// framework restart. The counts live in g_rec_watch as plain ints, while reports and restart
// requests arrive through atomics. Graver errors end in RebootSrv, which writes the log line
// itself; the milder ones call ZV_Log_WriteFile directly. SDCardRemoveCheck works apart from this
// with its own g_card_check and leaves through ToReboot.
RecWatch g_rec_watch;
std::atomic<int> g_req_mcfw_restart{0};

namespace {

const char *kEventLog = "/mnt/mmc/log.bin";
const long kEventLogMax = 6144;
std::atomic<int> g_log_indicate_count{0};

void equals_line(void) { printf("============================\n"); }

void not_recorded(int errcode)
{
    // No log call is needed here, since RebootSrv logs errcode before it restarts the board.
    equals_line();
    printf("Not Recorded !!\n");
    equals_line();
    PlayVoice(32);
    RebootSrv(errcode, 1);
}

// Frames omitted (9 or 5): a busy card slows the writers down.
void frames_omitted(int ch, int code)
{
    RecWatch &w = g_rec_watch;
    // The writer's count is taken and cleared in one exchange; a report that comes with a zero
    // count still weighs as one omission.
    int addend = g_rec_err_count[ch].exchange(0);
    w.busy_count += addend ? addend : 1;
    w.clean[ch] = 0;
    CBB_LOG("frame omitted !! busy_count[%d]=%d\n\n", ch, w.busy_count);
    // busy_count is shared by the channels. At 20, a report of 6 more reaches 26: the event is
    // logged, events are blocked and the count starts again from 0.
    if (w.busy_count >= 26) {
        CBB_LOG("\nframe omitted !!--> format busy_count[%d]=%d==\n\n\n", ch, w.busy_count);
        if (g_ModelName == 16)
            PlayVoice(32);
        ZV_Log_WriteFile(code, nullptr);
        event_block_count = 600;
        w.busy_count = 0;
    } else if (w.busy_holdoff == 0) {
        // The first report outside the hold-off is logged and starts the hold-off; reports during
        // it ask for the Busy text but write no log line, which spares a card that is already
        // slow.
        g_rec_busy_req = 1;
        CBB_LOG("frame omitted !!--> BUSY ZV_Log_WriteFile\n\n");
        ZV_Log_WriteFile(code, nullptr);
        event_block_count = 600;
        w.busy_holdoff = 600;
    } else if (w.busy_count != 1) {
        g_rec_busy_req = 1;
    }
}

void writer_error(int ch, int e, int code)
{
    equals_line();
    printf("ch[%d] g_rec_noti err=%d errorcode=0x%x\n", ch, e, code);
    equals_line();
    WdtKeepAliveIfOpen();
    // Errors 4 and 8 stop the continuous recording just for channels 0 and 1 in recording mode 0;
    // on other channels they are only logged or announced.
    bool main_driving = ch < 2 && get_rec_mode() == 0;
    switch (e) {
    case 9:
    case 5:
        frames_omitted(ch, code);
        break;
    case 4:
        event_block_count = 600;
        if (main_driving)
            top_always_rec_stop();
        if (g_forfree == 0)
            PlayVoice(32);
        ZV_Log_WriteFile(code, nullptr);
        break;
    case 8:
        if (main_driving)
            top_always_rec_stop();
        ZV_Log_WriteFile(code, nullptr);
        break;
    default:
        // Errors without a case of their own reboot the board. RebootSrv logs the code, so logging
        // it here would double the line.
        PlayVoice(32);
        RebootSrv(code, 1);
        break;
    }
}

void progress_check(void)
{
    RecWatch &w = g_rec_watch;
    // Zero means not read yet. A board value of zero or less falls back to 4500, which also keeps
    // the modulo below from dividing by zero.
    if (w.period == 0) {
        long period = plat_sensor_input("rec_check_passes", 4500);
        w.period = period > 0 ? (int)period : 4500;
    }
    if (get_rec_mode() != 0) {
        // Restarting at 1 gives recording time to get going again: with a period of 4500, the next
        // look comes 4499 passes after the return to mode 0.
        w.count = 1;
        return;
    }
    WdtKeepAliveIfOpen();
    if (gPlayMode) {
        w.front_last = w.rear_last = -1;
        w.count = 11;
        return;
    }
    if (++w.count % w.period != 0)
        return;
    int front = g_rec_progress[0], rear = g_rec_progress[1];
    int front_last = w.front_last, rear_last = w.rear_last;
    // The new values are stored before the comparison, so the next look measures from here.
    // Counters that have not moved over a whole period mean that nothing was recorded; a stalled
    // front is reported ahead of the rear.
    w.front_last = front;
    w.rear_last = rear;
    if (front == front_last)
        not_recorded(0x30A);
    else if (g_rearcam_det && rear == rear_last)
        not_recorded(0x31A);
}

// Two framework restarts within 5 s are answered by a reboot.
void framework_restart(void)
{
    if (!g_req_mcfw_restart)
        return;
    RecWatch &w = g_rec_watch;
    long long now = jxtr_get_msec();
    // A negative time means no restart so far. A request 4999 ms after the last one reboots, one
    // at 5000 ms restarts the framework again.
    if (w.last_restart_ms < 0 || now - w.last_restart_ms > 4999) {
        RestartMcFW(1);
        usleep(500000);
        // Cleared after the pause, so a request raised while the restart runs counts as answered
        // by it.
        g_req_mcfw_restart = 0;
    } else {
        PlayVoice(31);
        RebootSrv(0x400, 1);
    }
    // now was read before the restart, so the restart and its half-second pause count towards the
    // 5 s.
    w.last_restart_ms = now;
}

} // namespace

void rec_watch_reset(void)
{
    // A fresh RecWatch has period 0, so the next progress check reads the board's setting again.
    g_rec_watch = RecWatch();
    g_req_mcfw_restart = 0;
    for (int ch = 0; ch < MAX_NUM_CHAIN; ch++)
        g_rec_noti[ch] = 0;
}

void rec_watch_errors(void)
{
    RecWatch &w = g_rec_watch;
    int code = 0x300;
    for (int ch = 0; ch < MAX_NUM_CHAIN; ch++) {
        // Taken and cleared in one step: a report written between a read and
        // a clear would be lost.
        int e = g_rec_noti[ch].exchange(0);
        if (e == 0) {
            // From a channel's 40th pass without a report since its last omission, each further
            // one takes 1 off the shared busy_count, so two quiet channels bring it down by 2 a
            // pass. The hold-off likewise drops once per quiet channel, not once per pass.
            if (++w.clean[ch] > 39 && w.busy_count != 0) {
                CBB_LOG("(%d)frame omitted --> normal \n\n", ch);
                w.busy_count--;
            }
            if (w.busy_holdoff > 0)
                w.busy_holdoff--;
            continue;
        }
        // The channel goes into the second hex digit and the error into the last: channel 1 alone
        // with error 4 gives 0x314.
        code |= ch * 16 | e;
        writer_error(ch, e, code);
    }
}

void rear_capture_check(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    RecWatch &w = g_rec_watch;
    if (!ctx || rec_mode != 0 || g_rearcam_det != 1 || !gsensor_mux_started || gPlayMode)
        return;
    // The count moves on at each eligible pass, but the reset counter is looked at on the 1st,
    // 61st, 121st and so on, and no more once the count reaches 10000.
    int before = w.rear_frame_passes++;
    if (before % 60 != 0 || w.rear_frame_passes >= 10000 || zv_GetReqCapReset() <= 3)
        return;
    printf("ERROR rearframe omitted!![%d]zv_GetReqCapReset=0x%x\n", w.rear_frame_passes, zv_GetReqCapReset());
    AudioVoice(ctx, 37);
    int32_t state = Send_RearCamInitError;
    Gui_SendMsg(GUI_ZV_SYSTEM_STATE, &state, sizeof(state), 1);
    Zntserver_SendMsgIfWifi(3, &state, sizeof(state), 1);
    sysmon_lock_event(0xC80, 0);
    ctx->power_down = 1;
    WdtKeepAliveIfOpen();
    power_sleep(4000);
    ToReboot();
}

void MonitorRecord(void)
{
    // Placed before the card test, so a failing rear camera is found even when the recorder
    // started without a card.
    rear_capture_check();
    if (g_sdcard_state == 1 || g_req_sdcard_format || gPlayMode)
        return;
    rec_watch_errors();
    progress_check();
    framework_restart();
}

int ZV_Log_WriteFile(unsigned code, const char *text)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    // Codes with bit 0x100 or 0x200 show the indicator on models without an LCD, on the 1st, 6th,
    // 11th such call; 0x30A qualifies, 0x400 does not.
    if (!g_HWLcdFunc && (code & 0x300) && ctx && g_log_indicate_count++ % 5 == 0)
        set_indicate_mode(ctx, 21);
    std::string path = board_path(kEventLog);
    struct stat st;
    // The size is tested before the append, so the file can pass the limit by one line and is
    // dropped at the next call.
    if (stat(path.c_str(), &st) == 0 && st.st_size > kEventLogMax) {
        printf("Delete log.bin!!!\n");
        unlink(path.c_str());
    }
    FILE *f = fopen(path.c_str(), "a");
    if (!f) {
        printf("\n ZV_Log_WriteFile fd at ERROR!!!\n");
        f = fopen(path.c_str(), "w");
    }
    if (!f) {
        printf("\n ZV_Log_WriteFile fd ERROR!!!\n");
        return -1;
    }
    JxLocalTime t;
    jxtr_get_localtime(&t);
    char line[256];
    const char *kind = (code == 1 || code == 2) ? "SensorError" : code == 778 ? "NotRec" : "";
    // Without text the line gets its newline here; a caller's text has to bring its own. 778 is
    // 0x30A, the stalled front recording.
    snprintf(line, sizeof(line), "[%02d-%02d %02d:%02d:%02d]0x%x %s%s", t.month, t.day, t.hour, t.minute, t.second,
             code, kind, text ? text : "\n");
    fputs(line, f);
    printf("fd(%p) %s\n", (void *)f, line);
    fflush(f);
    // fflush hands the line to the system and fsync pushes it to the card; a reboot often follows,
    // and the line would be lost without both.
    fsync(fileno(f));
    fclose(f);
    return 1;
}

namespace {

struct CardCheck {
    int first_a = -1, first_b = -1; // the slots' levels at the first good read
    int count = 0;
    int nosd_count = 0;
    int result = 1;
};
CardCheck g_card_check;

void card_notice(int32_t state)
{
    Gui_SendMsg(GUI_ZV_SYSTEM_STATE, &state, sizeof(state), 1);
    Zntserver_SendMsgIfWifi(3, &state, sizeof(state), 1);
}

void card_reboot(void)
{
    card_slot_control_reset();
    ToReboot();
}

// Card state 1: started without the SD card. 1 asks for a reboot.
int missing_sd(tarnel_t *ctx, int a, int b, int &result)
{
    // The notice comes on the first pass and then every 140 passes.
    if (g_card_check.nosd_count++ % 140 == 0) {
        set_indicate_mode(ctx, 5);
        AudioVoice(ctx, 13);
    }
    result = b == 0 ? 1 : 0;
    // Level 0 means a card is in the slot, so a == 0 is an SD card inserted after the start, and
    // the reboot takes it into use.
    if (a != 0)
        return 0;
    result = 1;
    return 1;
}

} // namespace

void sd_card_check_reset(void) { g_card_check = CardCheck(); }

void card_slot_control_reset(void)
{
    std::string tool = board_arg("/opt/ipnc/bin/mem_rdwr.out");
    jxtr_system((tool + " --wr 0x481AE13C 0x00202700").c_str());
    jxtr_system((tool + " --wr 0x481AE13C 0x00022700").c_str());
}

int SDCardRemoveCheck(int cnt)
{
    CardCheck &c = g_card_check;
    bool swapped = g_EventSDSaveFunc != 0;
    int a = 0, b = 0;
    // A slot the driver fails to read is no news of a card: nothing changes.
    if (zv_gpio_read_checked(swapped ? 34 : 38, &a) != 0 || zv_gpio_read_checked(swapped ? 38 : 34, &b) != 0)
        return cnt != 0 ? -1 : c.result;
    if (c.first_a < 0)
        c.first_a = a, c.first_b = b;
    // A nonzero cnt is a plain query for b's level; the notices and reboots below belong to calls
    // with cnt 0.
    if (cnt != 0)
        return b;
    tarnel_t *ctx = g_p_tarnel_cntxt;
    if (!ctx)
        return c.result;
    int result = 1;
    bool reboot = false;
    if (g_sdcard_state == 1) {
        reboot = missing_sd(ctx, a, b, result);
    } else {
        if (g_req_sdcard_format && c.count == 0) {
            AudioVoice(ctx, 37);
            CBB_LOG("g_req_sdcard_format=%d g_sdcard_state=%d\n\n", g_req_sdcard_format.load(), g_sdcard_state.load());
            // The same count marks the state 2 notice below as given, so the voice is not played
            // twice.
            c.count = 1;
        }
        if (g_sdcard_state == 2 && g_ModelName != 16 && g_ModelName != 23) {
            if (c.count++ == 0) {
                AudioVoice(ctx, 37);
                set_indicate_mode(ctx, 32);
            }
            if (b == 0) {
                AudioVoice(ctx, 37);
                card_notice(Send_microSD_Insert);
                reboot = true;
            }
        }
        if (a == 1) {
            AudioVoice(ctx, 37);
            card_notice(Send_SD_Removed);
            result = b == 0 ? 1 : 0;
            reboot = true;
        } else if (c.first_b == 0 && b == 1) {
            // Removal needs a slot that was filled at the first good read; one that was empty from
            // the start raises nothing.
            AudioVoice(ctx, 37);
            card_notice(Send_microSD_Removed);
            reboot = true;
        }
    }
    // Stored ahead of the reboot, which takes seconds. The flag lets several findings in one pass
    // lead to a single reboot.
    c.result = result;
    if (reboot)
        card_reboot();
    return result;
}
