/*
 * Answers the GUI's numbered requests. SubHandleGuiMsg finds the command in kGuiCmds and calls its
 * handler, which checks the body length, acts, and writes an answer, if there is one, over the
 * request in the same buffer; the return value is the result code, with -1 for failure. Settings
 * live in the shared CONFIG_DATA record and the environment, and handlers raise flags such as
 * req_config_save for work done elsewhere. CheckSetup_VideoConfig computes the change flags that
 * cmd_video_config acts on. Handlers run one after another on the message task, so one that sleeps
 * delays the next request.
 */
#include "gui_cmd.h"
#include "stream_start.h"

#include "cbb_context.h"
#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_msg_task.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "zv_gps_time.h"
#include "gui_notify.h"
#include "jx_utils.h"
#include "marlo_drv.h"
#include "shm_util.h"
#include "sys_mon.h"
#include "devmgr_api.h"
#include "cbbapp.h"
#include "storage_tsk.h"
#include "zv_camcal.h"
#include "zv_integrity.h"
#include "zv_config.h"
#include "zv_model.h"
#include "zv_sidefiles.h"
#include "zv_system_check.h"

#include "platform/board_path.h"
#include "platform/wallclock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A handler gets the request in msg and leaves its answer there. It returns a SYS_MSG_RESULT code,
// -1 to refuse, or 0 in the two handlers that just log.
typedef int (*GuiCmdFn)(SYSTEM_MSG_BUF *msg, CbbContext *ctx);

struct GuiCmdEntry {
    int id;
    // Used for the log line alone; several ids share one name, so it does not identify a command.
    const char *name;
    GuiCmdFn fn;
};

// PLAY_PATH_MAX leaves out the terminating zero. FORMAT_WAIT_TRIES counts waits of 100 ms, so 202
// of them are about 20 seconds. The two HOLD_OFF values are loaded into event_block_count.
enum { PLAY_PATH_MAX = 256, FORMAT_WAIT_TRIES = 202, HOLD_OFF_FORMAT = 1200, HOLD_OFF_TOUCH = 50 };
// Bits returned by CheckSetup_VideoConfig and read by cmd_video_config. The front bits and the
// rear rate lead to a stream update, while rear brightness and flip lead to a camera register
// request.
enum { VIDEO_FLAG_FRONT_RATE = 0x1, VIDEO_FLAG_REAR_RATE = 0x2, VIDEO_FLAG_FRONT_BRIGHT = 0x4 };
enum { VIDEO_FLAG_REAR_BRIGHT = 0x8, VIDEO_FLAG_FLIP = 0x10 };

// State of this module (served by the system-message task alone).
int g_play_clock;
// Alternates between 0 and 1 with each snapshot request and chooses the argument passed on.
int g_snapshot_flag;
// Cleared by the first valid LCD enable request, so that the later ones are acknowledged without
// effect.
int g_lcd_enable_once = 1;

// ---- request and answer helpers ---------------------------------------------

bool length_is(const SYSTEM_MSG_BUF *msg, int n)
{
    // The length must match exactly; a longer body is refused like a shorter one, which also
    // catches a sender built with another structure size.
    return msg->body.length == n;
}

// Length check of the commands whose table entry logs "Invalid param".
bool length_is_logged(const SYSTEM_MSG_BUF *msg, int n)
{
    if (msg->body.length == n)
        return true;
    CBB_LOG("Invalid param\n");
    return false;
}

// Null until the device context has been published, so callers that dereference it have to check.
tarnel_t *dev_ctx(void) { return g_p_tarnel_cntxt.load(); }

// Null while either the context or its record is missing. Handlers that need the record refuse the
// request then, and the preview handlers fall back to a picture-in-picture setting of 0.
CONFIG_DATA *config(void)
{
    tarnel_t *t = dev_ctx();
    return t ? t->p_sys_config : nullptr;
}

// Blocks the message task for the whole time; the factor turns milliseconds into the microseconds
// usleep wants.
void sleep_ms(int ms) { usleep((useconds_t)ms * 1000); }

// Getter answers: result 2 with the word, or length 0 and result 1.
int answer_getter(SYSTEM_MSG_BUF *msg, int r, int v)
{
    if (r != 0) {
        // An OK result with an empty body is how the asker learns that there is no value.
        msg->body.length = 0;
        return SYS_MSG_RESULT_OK;
    }
    return SysMsgAnswerWord(msg, v, SYS_MSG_RESULT_DATA);
}

// Getter answers inline: result 1 with the word, or length 0 and failure.
int answer_getter_inline(SYSTEM_MSG_BUF *msg, int r, int v)
{
    if (r != 0) {
        msg->body.length = 0;
        return -1;
    }
    return SysMsgAnswerWord(msg, v, SYS_MSG_RESULT_OK);
}

// ---- live view and simple acknowledgements --------------------------------------

int cmd_reg_client(SYSTEM_MSG_BUF *, CbbContext *)
{
    Sys_RegGuiMsg();
    return SYS_MSG_RESULT_OK;
}

// The four view commands ignore the body and pass layout numbers directly: 1 front, 2 rear, 0
// mosaic, 4 picture in picture. PreviewModeLayout returns the same numbers for modes 0, 1, 3 and
// 5, the last with pip 0.
int cmd_view_front(SYSTEM_MSG_BUF *, CbbContext *)
{
    SetViewMode(1);
    return SYS_MSG_RESULT_OK;
}

int cmd_view_rear(SYSTEM_MSG_BUF *, CbbContext *)
{
    SetViewMode(2);
    return SYS_MSG_RESULT_OK;
}

int cmd_view_mosaic(SYSTEM_MSG_BUF *, CbbContext *)
{
    SetViewMode(0);
    return SYS_MSG_RESULT_OK;
}

int cmd_view_pip(SYSTEM_MSG_BUF *, CbbContext *)
{
    SetViewMode(4);
    return SYS_MSG_RESULT_OK;
}

// Stands in the table for commands that are accepted without doing anything; cmd_refuse is its
// counterpart for those turned down.
int cmd_ack(SYSTEM_MSG_BUF *, CbbContext *) { return SYS_MSG_RESULT_OK; }
int cmd_refuse(SYSTEM_MSG_BUF *, CbbContext *) { return -1; }

int cmd_ack4(SYSTEM_MSG_BUF *msg, CbbContext *) { return length_is(msg, 4) ? SYS_MSG_RESULT_OK : -1; }

int cmd_play_video(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    // The precision bounds the print to the data area, since the path in the message need not end
    // in a zero.
    CBB_LOG("File Path = %.*s\n", SYS_MSG_DATA_SIZE, msg->body.data);
    return 0;
}

int cmd_control_video(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CBB_LOG("Control Id = %d\n", SysMsgWord(msg));
    return 0;
}

int cmd_lcd_enable(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // The value in the request is not looked at: its arrival with the right length is what
    // triggers this.
    if (g_lcd_enable_once) {
        g_lcd_enable_once = 0;
        lcd_onoff_count = 21;
    }
    return SYS_MSG_RESULT_OK;
}

// ---- video configuration --------------------------------------------------------

void apply_video_record(CbbContext *ctx, const VideoConfigStruct &v)
{
    // The environment is updated first and the same record is then sent to the application, so the
    // stored values already match when the command goes out. The channel in v.ch selects which
    // camera's settings change.
    env_set_framerate(ctx, v.ch, v.framerate);
    env_set_quality(ctx, v.ch, v.quality);
    env_set_resolution(ctx, v.ch, v.resolution);
    env_set_brightness(ctx, v.ch, v.brightness);
    cbbapp_send_cmd_if(CBB_IF_TYPE_VIDEO_CONFIGURATION, 0, &v, sizeof(v));
}

int cmd_set_video_config(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (!length_is_logged(msg, sizeof(VideoConfigStruct)))
        return -1;
    // Copied out of the raw message bytes, which avoids reading them through a pointer of another
    // type or alignment.
    VideoConfigStruct v;
    memcpy(&v, msg->body.data, sizeof(v));
    apply_video_record(ctx, v);
    CBB_LOG("ch=%d\n", v.ch);
    req_config_save = 1;
    return SYS_MSG_RESULT_OK;
}

int cmd_get_video_config(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (!length_is_logged(msg, sizeof(VideoConfigStruct)))
        return -1;
    // The request has the size of the answer, and its channel number is the input. The four
    // getters then overwrite the remaining settings in this copy before it is sent back.
    VideoConfigStruct v;
    memcpy(&v, msg->body.data, sizeof(v));
    env_get_framerate(ctx, v.ch, &v.framerate);
    env_get_quality(ctx, v.ch, &v.quality);
    env_get_resolution(ctx, v.ch, &v.resolution);
    env_get_brightness(ctx, v.ch, &v.brightness);
    return SysMsgAnswer(msg, &v, sizeof(v), SYS_MSG_RESULT_OK);
}

// ---- audio and sensors -------------------------------------------------------------

typedef int (*EnvSetFn)(CbbContext *, int);
typedef int (*EnvGetFn)(CbbContext *, int *);
typedef int (*VoiceFn)(tarnel_t *, int);

// Shared body of the audio setters: set stores the value in the environment and apply passes it to
// the audio device. apply runs just when set returned 0, but the request is acknowledged in both
// cases, unlike in set_env_strict.
int set_audio(SYSTEM_MSG_BUF *msg, CbbContext *ctx, EnvSetFn set, VoiceFn apply)
{
    if (!length_is(msg, 4))
        return -1;
    int v = SysMsgWord(msg);
    if (set(ctx, v) == 0)
        apply(dev_ctx(), v);
    return SYS_MSG_RESULT_OK;
}

// Shared body of the getters that report a failed read as an empty OK answer; get_env_inline
// reports it as -1.
int get_env(SYSTEM_MSG_BUF *msg, CbbContext *ctx, EnvGetFn get)
{
    int v = 0;
    return answer_getter(msg, get(ctx, &v), v);
}

// Each of these wrappers binds one environment function, and for setters the matching voice
// function, to the shared body. A new gain or mute command needs a wrapper here and a row in
// kGuiCmds.
int cmd_set_in_gain(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_audio(m, c, env_set_audio_in_gain, voice_set_input_gain); }
int cmd_set_out_gain(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_audio(m, c, env_set_audio_out_gain, voice_set_output_gain); }
int cmd_set_in_mute(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_audio(m, c, env_set_audio_in_mute, voice_set_input_mute); }
int cmd_get_in_gain(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env(m, c, env_get_audio_in_gain); }
int cmd_get_out_gain(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env(m, c, env_get_audio_out_gain); }
int cmd_get_out_mute(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env(m, c, env_get_audio_out_mute); }
int cmd_get_motion(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env(m, c, env_get_motion_level); }

const char *mute_text(int v) { return v ? "unMute" : "Mute"; }

int cmd_set_out_mute(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    int r = set_audio(msg, ctx, env_set_audio_out_mute, voice_set_output_mute);
    // set_audio leaves the message untouched, so the word read here is still the requested value.
    if (r == SYS_MSG_RESULT_OK)
        CBB_LOG("%s\n", mute_text(SysMsgWord(msg)));
    return r;
}

int cmd_get_in_mute(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    int v = 0;
    int r = env_get_audio_in_mute(ctx, &v);
    if (r == 0)
        CBB_LOG("%s\n", mute_text(v));
    return answer_getter(msg, r, v);
}

int cmd_set_3axis(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (!length_is(msg, 4))
        return -1;
    // The word packs two values: mode in the upper 16 bits, level in the lower. 0x00010003 means
    // mode 1, level 3. The unsigned type keeps a set top bit from spreading through the shift.
    uint32_t v = (uint32_t)SysMsgWord(msg);
    int mode = (int)(v >> 16), level = (int)(v & 0xFFFF);
    if (env_set_gsensor_level(ctx, mode, level) == 0)
        SetAxisSensitive(mode, level);
    CBB_LOG("%s\n", mode == 0 ? "Parking" : "Drive");
    return SYS_MSG_RESULT_OK;
}

int cmd_get_3axis(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (!length_is(msg, 4))
        return -1;
    int level = 0;
    // Only the mode half of the request word is used; the lower half may hold anything.
    int r = env_get_gsensor_level(ctx, (int)((uint32_t)SysMsgWord(msg) >> 16), &level);
    // The level is cut to 16 bits and sign-extended, so a stored 0xFFFF is answered as -1.
    return answer_getter(msg, r, (int16_t)level);
}

int cmd_set_motion(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (!length_is(msg, 4))
        return -1;
    if (env_set_motion_level(ctx, SysMsgWord(msg) & 0xFFFF) == 0) {
        // The command to the application carries no payload, so the environment has to be brought
        // up to date before it is sent. Nothing is sent when the level was not accepted.
        update_env(ctx);
        cbbapp_send_cmd_if(CBB_IF_TYPE_MOTION_CONFIG, 0, nullptr, 0);
    }
    return SYS_MSG_RESULT_OK;
}

// ---- system ---------------------------------------------------------------------------

int cmd_set_time_if(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // The application expects two 32-bit words, of which the second is sent as zero. Contrast
    // cmd_set_clock, which sets the clock directly instead of handing the time over.
    int32_t payload[2] = {SysMsgWord(msg), 0};
    cbbapp_send_cmd_if(CBB_IF_TYPE_SET_TIME, 0, payload, sizeof(payload));
    return SYS_MSG_RESULT_OK;
}

int cmd_get_system_info(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, sizeof(SystemInfoStruct)))
        return -1;
    // Zeroed first, because the whole structure is sent and the strings do not fill their fields.
    SystemInfoStruct s{};
    // The board name fills its 10 bytes; its zero falls on the next field.
    memcpy(s.board, "CBB TI RDK", sizeof(s.board));
    snprintf(s.revision, sizeof(s.revision), "Rev.B");
    snprintf(s.release, sizeof(s.release), "GA v1.0");
    sysmon_get_sys_info(s.extra);
    return SysMsgAnswer(msg, &s, sizeof(s), SYS_MSG_RESULT_OK);
}

int cmd_sd_check(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // A zero word is acknowledged without sending a check request.
    if (SysMsgWord(msg) != 0)
        cbbapp_send_cmd_if(CBB_IF_TYPE_CHECK_REQ, 0, nullptr, 0);
    return SYS_MSG_RESULT_OK;
}

int cmd_sd_format(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    if (SysMsgWord(msg) != 0) {
        // The hold-off is loaded before the format begins, so it is already in force while
        // do_format runs.
        event_block_count = HOLD_OFF_FORMAT;
        do_format();
    }
    return SYS_MSG_RESULT_OK;
}

// ---- playback ---------------------------------------------------------------------------

int cmd_leave_playback(SYSTEM_MSG_BUF *, CbbContext *)
{
    // The steps depend on their order and pauses: restart the framework, give it a second, kill a
    // leftover aplay, wait again, and then announce the exit. The message task is blocked for
    // about 1.8 seconds.
    RestartMcFW(1);
    sleep_ms(1000);
    jxtr_system("killall -9 aplay");
    sleep_ms(800);
    cbbapp_send_cmd_if(CBB_IF_TYPE_PLAYBACK_EXIT, 0, nullptr, 0);
    return SYS_MSG_RESULT_OK;
}

int cmd_enter_playback(SYSTEM_MSG_BUF *, CbbContext *ctx)
{
    // 0xC00 is front and rear motion together, the value of EVTMGR_MOTION_DETECTION. Motion is
    // locked and detection switched off before the play mode is set and announced.
    sysmon_lock_event(0xC00, 0);
    cbbapp_set_motion_detection(ctx, 0);
    gPlayMode = 1;
    cbbapp_send_cmd_if(CBB_IF_TYPE_PLAYBACK_MODE, 0, nullptr, 0);
    sleep_ms(50);
    return SYS_MSG_RESULT_OK;
}

// A clip the file writer still has open cannot be played: a write lease is
// refused (EAGAIN) while another open for writing exists.
int clip_in_use(const char *host_path, const char *path)
{
    int fd = open(host_path, O_RDONLY);
    if (fd < 0) {
        perror("open error\n");
        return -1;
    }
    // A refusal with another error, such as a file system without leases, counts as not in use.
    // The result is 1 for in use, 0 for free and -1 when the file cannot be opened.
    int used = fcntl(fd, F_SETLEASE, F_WRLCK) < 0 && errno == EAGAIN;
    if (used)
        CBB_LOG("[%s] is used\n", path);
    else
        CBB_LOG("[%s] is not used\n", path);
    // Closing the descriptor also gives back a lease that was granted, so the player can open the
    // clip afterwards.
    close(fd);
    return used;
}

int cmd_play_open(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    int len = msg->body.length;
    // A path of exactly 256 bytes is still accepted, because the buffer below has one byte more.
    if (len > PLAY_PATH_MAX || len < 0) {
        CBB_LOG("String length bigger then System Server Buffer\n");
        return -1;
    }
    // Zero-filled, so the path is terminated whatever its length; it is read through the
    // shared-memory window named by ctx.
    char path[PLAY_PATH_MAX + 1] = {};
    if (!SysMsgReadWindow(msg, ctx->msg_shmid, path, len))
        return -1;
    // The mapped path is used for the checks here, while the player is given the path as the GUI
    // sent it.
    std::string host = board_path(path);
    if (access(host.c_str(), F_OK) != 0) {
        CBB_LOG("FileName is [%s] is not-available\n", path);
        return -1;
    }
    int used = clip_in_use(host.c_str(), path);
    if (used < 0)
        return -1;
    if (!used)
        sysmon_req_video_ctrl(0, path);
    sleep_ms(50);
    // A clip in use is refused, but after the same 50 ms pause as a clip that was opened.
    return used ? -1 : SYS_MSG_RESULT_OK;
}

// 674 to 679: one or two video controls, then a pause for the framework.
int play_control(SYSTEM_MSG_BUF *msg, bool check_len, int ctrl1, int ctrl2, int pause_ms)
{
    if (check_len && !length_is(msg, 4))
        return -1;
    if (SysMsgWord(msg) != 0)
        CBB_LOG("Vaild Cmd\n");
    else
        CBB_LOG("Invaild Cmd\n");
    sysmon_req_video_ctrl(ctrl1, nullptr);
    if (ctrl2 >= 0)
        sysmon_req_video_ctrl(ctrl2, nullptr);
    sleep_ms(pause_ms);
    return SYS_MSG_RESULT_OK;
}

// Start is the one play command whose body length is not checked. Close sends control 3, the one
// used for stop, followed by control 1.
int cmd_play_start(SYSTEM_MSG_BUF *m, CbbContext *) { return play_control(m, false, 2, -1, 350); }
int cmd_play_stop(SYSTEM_MSG_BUF *m, CbbContext *) { return play_control(m, true, 3, -1, 350); }
int cmd_play_pause(SYSTEM_MSG_BUF *m, CbbContext *) { return play_control(m, true, 4, -1, 200); }
int cmd_play_resume(SYSTEM_MSG_BUF *m, CbbContext *) { return play_control(m, true, 5, -1, 200); }
int cmd_play_seek(SYSTEM_MSG_BUF *m, CbbContext *) { return play_control(m, true, 6, -1, 350); }
int cmd_play_close(SYSTEM_MSG_BUF *m, CbbContext *) { return play_control(m, true, 3, 1, 350); }

int cmd_total_duration(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    return length_is(msg, 4) ? SysMsgAnswerWord(msg, 60000, SYS_MSG_RESULT_DATA) : -1;
}

int cmd_current_time(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // The position is a counter raised by 33 with each request, so successive answers are 33, 66,
    // 99 and so on.
    g_play_clock += 33;
    CBB_LOG("[%d msec]\n", g_play_clock);
    return SysMsgAnswerWord(msg, g_play_clock, SYS_MSG_RESULT_DATA);
}

// ---- modes and start-up ------------------------------------------------------------------

int cmd_set_system_mode(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // Nonzero asks for driving and zero for parking. The events have the values of
    // EVTMGR_ACCEL_DRIVING and EVTMGR_ACCEL_PARKING, as if the sensor had reported the change.
    if (SysMsgWord(msg) != 0) {
        cbbapp_send_cmd_event(0x200, 0);
        CBB_LOG("Go Drive\n");
    } else {
        cbbapp_send_cmd_event(0x100, 0);
        CBB_LOG("Go Parking\n");
    }
    return SYS_MSG_RESULT_OK;
}

int cmd_get_system_mode(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    return length_is(msg, 4) ? SysMsgAnswerWord(msg, 0, SYS_MSG_RESULT_DATA) : -1;
}

int cmd_fw_upgrade(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    int32_t v = SysMsgWord(msg);
    cbbapp_send_cmd_if(CBB_IF_TYPE_FW_UPGRADE, 0, &v, sizeof(v));
    return SYS_MSG_RESULT_OK;
}

int cmd_ready_to_start(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    // The request body is not read; it has to be as large as the version record that replaces it.
    if (!length_is_logged(msg, sizeof(VersionInfoStruct)))
        return -1;
    VersionInfoStruct ver;
    memcpy(ver.Rootfs, g_fw_version, sizeof(ver.Rootfs));
    memcpy(ver.RearCam, RearCam_Version, sizeof(ver.RearCam));
    CBB_LOG("::SYS_MSG_READY_TO_START[%.16s][%.6s]\n", ver.Rootfs, ver.RearCam);
    // Done for the first ready message after start-up: once the mode has left CBB_MODE_UNDEF, a
    // restarted GUI gets its answer without another mode change. 0x80 is the collision event bit.
    if (cbbapp_get_mode() == CBB_MODE_UNDEF) {
        sysmon_unlock_event(0x80);
        cbbapp_set_mode(CBB_MODE_SYS_ON, ENTRY_TYPE_NONE);
    }
    int last = g_last_preview_mode.load();
    CONFIG_DATA *cfg = config();
    // Has to come before system_rearcam_connect is read below, so the decision rests on the
    // present state.
    rear_connect_refresh();
    // Brings back the last layout when it needs the rear camera and the camera is there. A saved
    // mode of 5 with pip 2 selects layout 6; mode 0 or a number above 6 leaves the view as it is.
    if (g_HWLcdFunc && system_rearcam_connect && last >= 1 && last <= 6)
        SetViewMode(PreviewModeLayout(last, cfg ? (int)cfg->lcd_pip_mode : 0));
    SysMsgAnswer(msg, &ver, sizeof(ver), SYS_MSG_RESULT_DATA);
    gui_ready_flag = 1;
    return SYS_MSG_RESULT_DATA;
}

// ---- environment switches ----------------------------------------------------------------

// An unchanged value counts as a failure here.
int set_env_strict(SYSTEM_MSG_BUF *msg, CbbContext *ctx, EnvSetFn set, const char *label)
{
    if (!length_is(msg, 4))
        return -1;
    int v = SysMsgWord(msg);
    int r = set(ctx, v);
    // A null label leaves out the log line. The value is logged even when it was not accepted.
    if (label)
        CBB_LOG("%s=%d\n", label, v);
    return r == 0 ? SYS_MSG_RESULT_OK : -1;
}

int get_env_inline(SYSTEM_MSG_BUF *msg, CbbContext *ctx, EnvGetFn get)
{
    int v = 0;
    return answer_getter_inline(msg, get(ctx, &v), v);
}

// The wrappers below bind an environment function to the strict setter or the inline getter, so a
// failure reaches the GUI as -1 in both directions.
int cmd_set_event_en(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_env_strict(m, c, env_set_event_enable, "status"); }
int cmd_set_motion_en(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_env_strict(m, c, env_set_motion_enable, "status"); }
int cmd_set_rec_timer(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_env_strict(m, c, env_set_recording_timer, "level"); }
int cmd_set_heat(SYSTEM_MSG_BUF *m, CbbContext *c) { return set_env_strict(m, c, env_set_heat_cutoff, nullptr); }
int cmd_get_event_en(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env_inline(m, c, env_get_event_enable); }
int cmd_get_motion_en(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env_inline(m, c, env_get_motion_enable); }
int cmd_get_rec_timer(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env_inline(m, c, env_get_recording_timer); }
int cmd_get_heat(SYSTEM_MSG_BUF *m, CbbContext *c) { return get_env_inline(m, c, env_get_heat_cutoff); }

int cmd_audio_playback(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    voice_playback_by_idx(dev_ctx(), SysMsgWord(msg));
    return SYS_MSG_RESULT_OK;
}

int cmd_snapshot(SYSTEM_MSG_BUF *, CbbContext *)
{
    // The argument alternates with each request, beginning with 0.
    MarloDrv_ReqSnapshot(g_snapshot_flag != 0 ? 1 : 0);
    g_snapshot_flag = g_snapshot_flag == 0 ? 1 : 0;
    return -1;
}

void log_roi(const char *when, const RoiConfigStruct &r)
{
    CBB_LOG("%sch=%d enable=%d x=%d y=%d w=%d h=%d\n", when, r.ch, r.enable, r.x, r.y, r.w, r.h);
}

int cmd_set_roi(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, sizeof(RoiConfigStruct)))
        return -1;
    RoiConfigStruct r;
    memcpy(&r, msg->body.data, sizeof(r));
    log_roi("", r);
    return SYS_MSG_RESULT_OK;
}

// The environment keeps regions in frame coordinates; the GUI draws on 320x240.
void scale_roi(RoiConfigStruct &r)
{
    // The divisors fit a 1920x1080 front frame, a 720x480 rear frame in D1 and 1280x720 otherwise.
    // Front x 960, y 540 becomes 160, 120. Where the ratio is not whole, the multiplication comes
    // first to keep precision; remainders are cut off.
    if (r.ch == 0) {
        r.x /= 6, r.w /= 6, r.y = r.y * 240 / 1080, r.h = r.h * 240 / 1080;
    } else if (stream_rear_is_d1()) {
        r.x = r.x * 320 / 720, r.w = r.w * 320 / 720, r.y /= 2, r.h /= 2;
    } else {
        r.x /= 4, r.w /= 4, r.y /= 3, r.h /= 3;
    }
}

int cmd_get_roi(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    if (!length_is_logged(msg, sizeof(RoiConfigStruct)))
        return -1;
    int32_t out[6];
    // The first word of the request is the channel, and the six words read back fill the region
    // structure in order.
    if (env_get_roi(ctx, SysMsgWord(msg), out) != 0) {
        msg->body.length = 0;
        return -1;
    }
    RoiConfigStruct r = {out[0], out[1], out[2], out[3], out[4], out[5]};
    log_roi("", r);
    // Scales the local copy, so the environment keeps frame coordinates. The region is logged
    // before and after.
    scale_roi(r);
    log_roi("", r);
    return SysMsgAnswer(msg, &r, sizeof(r), SYS_MSG_RESULT_OK);
}

int cmd_dev_mount(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // 1 asks for a mount; every other value, not just 0, asks for an unmount.
    int type = SysMsgWord(msg) == 1 ? CBB_IF_TYPE_MOUNT_REQ : CBB_IF_TYPE_UMOUNT_REQ;
    cbbapp_send_cmd_if(type, 0, nullptr, 0);
    return SYS_MSG_RESULT_OK;
}

int cmd_set_preview(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    int mode = SysMsgWord(msg), ans = 0;
    CONFIG_DATA *cfg = config();
    // The GUI can ask for a rear layout before the periodic checks first
    // ran (the reverse gear straight after the start): the flag is read as
    // it stands now, not as the last pass left it.
    rear_connect_refresh();
    // Mode 0 shows the front camera and needs no rear camera. Modes 1 to 6 are granted when the
    // rear camera is connected, and the answer repeats the mode. With mode 5 and pip 2 the layout
    // is 6 and the answer 5; without the camera the view stays and the answer is 0.
    if (mode == 0) {
        SetViewMode(1);
    } else if (mode >= 1 && mode <= 6 && system_rearcam_connect) {
        SetViewMode(PreviewModeLayout(mode, cfg ? (int)cfg->lcd_pip_mode : 0));
        ans = mode;
    }
    sleep_ms(200);
    CBB_LOG("answer=%d\n", ans);
    return SysMsgAnswerWord(msg, ans, SYS_MSG_RESULT_DATA);
}

int cmd_preview_info(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, sizeof(_LCD_GPS_DATA)))
        return -1;
    // The values are loaded one after another, each atomically, so they need not all stem from the
    // same moment. The order must match the fields of the structure, and of bWifiOn the low byte
    // is passed.
    _LCD_GPS_DATA d = {lcd_gps_data.gps_stat.load(),   lcd_gps_data.gps_speed.load(), lcd_gps_data.gps_distance.load(),
                       lcd_gps_data.adc_value.load(),  bWifiOn.load() & 0xFF,         wifi_start_count.load(),
                       g_wifidongle_state.load(),      lcd_gps_data.TPMS_Valid.load()};
    return SysMsgAnswer(msg, &d, sizeof(d), SYS_MSG_RESULT_DATA);
}

// ---- format, settings, time ------------------------------------------------------------------

void format_when_recording(int whatfat)
{
    // Waits until the application has a mode above 0, giving up after about 20 seconds. If that
    // time runs out, nothing is formatted and the caller still acknowledges the request.
    for (int wait = 0; wait < FORMAT_WAIT_TRIES; ++wait) {
        if (cbbapp_get_mode() > 0) {
            event_block_count = HOLD_OFF_FORMAT;
            // 0xC80 joins both motion bits with the collision bit 0x80, so they are locked before
            // the card is formatted.
            sysmon_lock_event(0xC80, 0);
            // The range of whatfat selects the file system and its low two bits the card: 6 is
            // card type 2 without exFAT, 9 is card type 1 with exFAT. Values 1 to 3 leave g_exfat
            // as it was.
            if (whatfat >= 4 && whatfat <= 7)
                g_exfat = 0;
            else if (whatfat >= 8 && whatfat <= 11)
                g_exfat = 1;
            CBB_LOG("whatfat(%d) g_exfat(%d)\n", whatfat, g_exfat.load());
            do_format();
            return;
        }
        sleep_ms(100);
        // The message task is stuck in this loop, so it has to keep the watchdog fed itself.
        WdtKeepAliveIfOpen();
        CBB_LOG("waitcount=%d cbbapp_get_mode()=%d\n", wait, cbbapp_get_mode());
    }
}

int cmd_format_start(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    int whatfat = SysMsgWord(msg);
    printf("doTestFormat sd_type=0x%x whatfat=0x%x\n", whatfat & 3, whatfat);
    // Without a card type in the low bits nothing is formatted. The value 4 then just saves the
    // automatic-format record, and others such as 0 or 8 are acknowledged without action.
    if (whatfat & 3) {
        g_format_sd_type = whatfat & 3;
        format_when_recording(whatfat);
    } else if (whatfat == 4) {
        printf("Save_AutoFormatToSDcard()\n");
        Save_AutoFormatToSDcard();
    }
    return SYS_MSG_RESULT_OK;
}

int cmd_get_setup(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CONFIG_DATA *cfg = config();
    // The length test refuses a GUI whose idea of the record has another size, so fields cannot be
    // read at shifted offsets.
    if (!length_is(msg, sizeof(CONFIG_DATA)) || !cfg)
        return -1;
    return SysMsgAnswer(msg, cfg, sizeof(CONFIG_DATA), SYS_MSG_RESULT_DATA);
}

// dashgui changes none of the access point's settings: its record, read
// before a Wi-Fi set from the phone, must not put the old ones back.
int cmd_save_setup(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CONFIG_DATA *cfg = config();
    if (!length_is(msg, sizeof(CONFIG_DATA)) || !cfg)
        return -1;
    CONFIG_DATA cand;
    memcpy(&cand, msg->body.data, sizeof(cand));
    // Done on the candidate before it replaces the record, so the Wi-Fi name, password and channel
    // now in force survive the save.
    KeepWifiFields(cfg, &cand, 1);
    {
        // The control pass and the status worker read the record meanwhile.
        std::lock_guard<std::mutex> one(zv_settings_apply_lock());
        zv_settings_replace(cfg, cand);
    }
    // Raised after the replacement, so whoever serves the request to save finds the new record.
    req_config_save = 1;
    return SYS_MSG_RESULT_OK;
}

int cmd_touch_sound(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // The hold-off is raised to 50 but not lowered: a touch during the 1200 loaded for a format
    // must not cut that one short.
    if (event_block_count.load() < HOLD_OFF_TOUCH)
        event_block_count = HOLD_OFF_TOUCH;
    AudioVoice(dev_ctx(), 34);
    return SYS_MSG_RESULT_OK;
}

int cmd_set_clock(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // The word is in seconds since the epoch. The system clock is set before hwclockSet runs, and
    // the order matters if that takes its time from the system clock.
    struct timeval tv = {SysMsgWord(msg), 0};
    plat_settimeofday(&tv);
    hwclockSet();
    return SYS_MSG_RESULT_OK;
}

int cmd_set_gmt(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    CONFIG_DATA *cfg = config();
    if (!length_is(msg, sizeof(GpsZvGMTStruct)) || !cfg)
        return -1;
    GpsZvGMTStruct g;
    memcpy(&g, msg->body.data, sizeof(g));
    {
        // Both fields change under one lock, so a reader that takes the same lock cannot see a new
        // zone with the old summer time.
        std::lock_guard<std::mutex> hold(zv_settings_lock());
        cfg->time_gmt = g.gmt;
        cfg->summer_time = g.summer;
    }
    req_config_save = 1;
    // Asked for after the fields are stored, so the synchronisation works with the new offset.
    gps_time_request_sync();
    return SYS_MSG_RESULT_OK;
}

// Rear-camera changes wait while the camera sleeps in parking mode.
bool rear_skipped(const CONFIG_DATA *cfg) { return get_rec_mode() == 1 && cfg->parking_rear_off == 1; }

// The three ways to drive a rear camera that accept both brightness and flip. The TP2825 models
// are tested separately, for brightness alone.
bool rear_register_kind(void) { return g_HWRearFunc_Std || g_HWRearFunc_I2c4 || g_HWRearFunc_Wren; }

void video_config_rear_regs(int flag, const CONFIG_DATA *cfg)
{
    // Without a connected camera whose control is ready, no request is recorded.
    if (!system_rearcam_connect || !rearcam_ctrl_ready)
        return;
    // Requests are or-ed into reqConfig_rearcam, so one that is still pending is not lost. A flag
    // of 0x18 sets both bits on a register-driven camera and 0x8 alone on a TP2825 model outside
    // that group. A skipped change sets no bit.
    if (flag & VIDEO_FLAG_REAR_BRIGHT) {
        if (rear_skipped(cfg))
            printf("=====PASS!!! regConfig [Brightness] RearCam=====\n");
        else if (rear_register_kind() || g_tp2825_model)
            reqConfig_rearcam |= VIDEO_FLAG_REAR_BRIGHT;
        CBB_LOG("reqConfig_rearcam=0x%x\n", reqConfig_rearcam.load());
    }
    if (flag & VIDEO_FLAG_FLIP) {
        if (rear_skipped(cfg))
            printf("=====PASS!!! regConfig [Reverse L/R] RearCam=====\n");
        else if (rear_register_kind())
            reqConfig_rearcam |= VIDEO_FLAG_FLIP;
    }
}

int video_config_streams(CbbContext *ctx, int flag, const CONFIG_DATA *cfg)
{
    int ch = 0;
    // Rate and brightness travel in one front record, so a change of either sends both. The
    // environment is refreshed from the settings record before the stream record is applied on
    // top.
    if (flag & (VIDEO_FLAG_FRONT_RATE | VIDEO_FLAG_FRONT_BRIGHT)) {
        VideoConfigStruct v = {0, 4, 2, (int32_t)cfg->vid_enc_bitrate, (int32_t)cfg->vid_brightness};
        CBB_LOG("[Front] vid_enc_bitrate(%d) vid_brightness(%d)\n", v.quality, v.brightness);
        updateEnvpfromZVConfig(ctx);
        apply_video_record(ctx, v);
    }
    if ((flag & VIDEO_FLAG_REAR_RATE) && system_rearcam_connect) {
        if (rear_skipped(cfg)) {
            printf("=====PASS!!! regConfig [Quality] RearCam=====\n");
        } else {
            VideoConfigStruct v = {1, 4, 1, (int32_t)cfg->vid_enc_bitrate_R, (int32_t)cfg->vid_brightness};
            CBB_LOG("[Rear] vid_enc_bitrate(%d) vid_brightness(%d)\n", v.quality, v.brightness);
            updateEnvpfromZVConfig(ctx);
            apply_video_record(ctx, v);
            // Set just when a rear record was sent; the caller uses it for its log.
            ch = 1;
        }
    }
    return ch;
}

int cmd_video_config(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    CONFIG_DATA *cfg = config();
    if (!length_is_logged(msg, 4) || !cfg)
        return -1;
    int flag = SysMsgWord(msg);
    CBB_LOG("flag=0x%x\n", flag);
    // One flag word drives both helpers, each picking its own bits. 0x9 requests the rear
    // brightness through the registers and then updates the front stream.
    video_config_rear_regs(flag, cfg);
    int ch = video_config_streams(ctx, flag, cfg);
    CBB_LOG("::SYS_MSG_ZV_EXECUTE_VIDEO_CONFIG ch=%d\n", ch);
    return SYS_MSG_RESULT_OK;
}

int cmd_lcd_bright(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    int v = SysMsgWord(msg);
    // Settings 0, 1 and 2 become backlight levels 1, 2 and 3, since level 0 turns the light off. A
    // larger setting falls back to level 1.
    SetLcdBackLight(v <= 2 ? v + 1 : 1);
    return SYS_MSG_RESULT_OK;
}

int cmd_system_initial(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, sizeof(SysInitStruct)))
        return -1;
    SysInitStruct sys;
    GuiBuildSysInit(&sys);
    // Marks that the GUI has asked for its start-up data; the flag goes up once the record has
    // been built.
    gui_init_flag = 1;
    CBB_LOG("[END sys.Model_ID=%d ModelName=%d]\n", sys.Model_ID, g_ModelName.load());
    return SysMsgAnswer(msg, &sys, sizeof(sys), SYS_MSG_RESULT_DATA);
}

int cmd_obd_info(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, sizeof(OBDInfoStruct)))
        return -1;
    // Zeroed, so that without a device context or GPS data the GUI still gets a full record of
    // zeros.
    OBDInfoStruct d = {};
    tarnel_t *dev = g_p_tarnel_cntxt;
    if (dev && dev->p_gps_data) {
        const int32_t *o = dev->p_gps_data->obd;
        d = {rec_word(o[OBD_SPD]), rec_word(o[OBD_RPM]), rec_word(o[OBD_TDO]), rec_word(o[OBD_BAT]),
             rec_word(o[OBD_ACP]), rec_word(o[OBD_FBK]), rec_word(o[OBD_RLL]), rec_word(o[OBD_LLL]),
             rec_word(o[OBD_SWA]), rec_word(o[OBD_GEL]), rec_word(o[OBD_GEP]), rec_word(dev->p_gps_data->VER)};
    }
    return SysMsgAnswer(msg, &d, sizeof(d), SYS_MSG_RESULT_DATA);
}

int cmd_tpms_info(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    // Refused for either length; a body of 64 bytes just gets the log line saying that there is no
    // tyre sensor.
    if (msg->body.length == 64)
        CBB_LOG("Invalid cmd error [None TPMS]\n");
    else
        CBB_LOG("Invalid param\n");
    return -1;
}

int cmd_lcd_onoff(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    CONFIG_DATA *cfg = config();
    if (SysMsgWord(msg) == 0)
        SetLcdBackLight(0);
    else if (!reboot_in_progress && cfg)
        SetLcdBackLight((int)cfg->lcd_brightness + 1);
    return SYS_MSG_RESULT_OK;
}

int cmd_obd_config(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    obd_request_reinit(-1);
    return SYS_MSG_RESULT_OK;
}

int cmd_sync(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    // Flushes the file system buffers of the whole system and can take a while on a slow card; the
    // request word is not used.
    sync();
    return SYS_MSG_RESULT_OK;
}

int cmd_volt_corr(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    // The global is set before the save is called, which takes no argument. Models 18 and 28 also
    // request a screen calibration.
    g_VoltCorrValue = SysMsgWord(msg);
    SaveVoltCorrToNand();
    if (g_ModelName == 18 || g_ModelName == 28)
        req_screen_cal = 1;
    return SYS_MSG_RESULT_OK;
}

int cmd_acc_status(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    return length_is_logged(msg, 4) ? SysMsgAnswerWord(msg, 1, SYS_MSG_RESULT_DATA) : -1;
}

int cmd_last_preview(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    // Stored without a range check; cmd_ready_to_start tests for 1 to 6 before it uses the value.
    g_last_preview_mode = SysMsgWord(msg);
    req_preview_save = 1;
    return SYS_MSG_RESULT_OK;
}

int cmd_integrity(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    _Integrity_MsgBuf rec;
    if (!length_is(msg, sizeof(rec))) {
        CBB_LOG("String length bigger then IntegrityFile Path\n");
        return -1;
    }
    if (!SysMsgReadWindow(msg, ctx->msg_shmid, &rec, sizeof(rec)))
        return -1;
    // The path comes from the sender and may fill its field, so it is terminated here before it is
    // used as a string.
    rec.path[sizeof(rec.path) - 1] = '\0';
    rec.result = CheckAviIntegrity(rec.path);
    CBB_LOG("[END] path:%s, result:%d\n", rec.path, rec.result);
    // The same record goes back, so the GUI can match the result to the path it asked about.
    return SysMsgAnswer(msg, &rec, sizeof(rec), SYS_MSG_RESULT_DATA);
}

int cmd_deletion(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is_logged(msg, 4))
        return -1;
    int v = SysMsgWord(msg);
    // Checked before the call, so DetectDeletionFile sees 1, 2 or 3 and its result is returned as
    // the answer word.
    if (v < 1 || v > 3) {
        CBB_LOG("Invalid value(%d)\n", v);
        return -1;
    }
    return SysMsgAnswerWord(msg, DetectDeletionFile(v), SYS_MSG_RESULT_DATA);
}

int cmd_wifi(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    // Records the wish and returns at once; the answer does not say whether Wi-Fi has come up or
    // gone down.
    wifi_cmd = SysMsgWord(msg) != 0 ? wcmd_ON : wcmd_OFF;
    return SYS_MSG_RESULT_OK;
}

int cmd_screen_cal(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    MarloCalState &cal = *MarloDrv_CalState();
    int v = SysMsgWord(msg), vpos = cal.v_pos.load(), hpos = cal.h_pos.load();
    // 4 saves the position; the steps below change it in memory and on the screen without saving.
    if (v == 4) {
        SaveVHPosToNand();
        return SYS_MSG_RESULT_OK;
    }
    // The limit is tested before the step: from 304, one step up gives 316 and another changes
    // nothing, one step down gives 292 and stops likewise. The horizontal value moves the same way
    // between 20, 30 and 40.
    if (v == 0 && vpos < 316)
        vpos += 12;
    else if (v == 2 && vpos > 292)
        vpos -= 12;
    else if (v == 1 && hpos <= 39)
        hpos += 10;
    else if (v == 3 && hpos > 20)
        hpos -= 10;
    cal.v_pos = vpos;
    cal.h_pos = hpos;
    // Packs both positions into one word, vertical in the low half and horizontal from bit 16,
    // with bit 24 set. 304 and 30 give 0x11E0130. Values above 4 change nothing but still send the
    // position again.
    SetEventStateToIss(vpos | hpos << 16 | 0x1000000);
    return SYS_MSG_RESULT_OK;
}

int cmd_tp2825(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    CBB_LOG("[%d]\n", SysMsgWord(msg));
    return SYS_MSG_RESULT_OK;
}

int cmd_adas_cal(SYSTEM_MSG_BUF *msg, CbbContext *)
{
    if (!length_is(msg, 4))
        return -1;
    AudioVoice(dev_ctx(), 85);
    // The calibration itself is only requested here, after the voice prompt has been called for.
    req_adas_gsensor_cal = 1;
    return SYS_MSG_RESULT_OK;
}

// The ids are fixed by what the GUI sends. Order does not matter to the linear search, but an id
// must appear once, because the first match wins. Numbers without a row, such as 682, are refused.
const GuiCmdEntry kGuiCmds[] = {
    {632, "SYS_MSG_REG_CLIENT", cmd_reg_client},
    {634, "SYS_MSG_SET_VIEWFRONT", cmd_view_front},
    {635, "SYS_MSG_SET_VIEWREAR", cmd_view_rear},
    {636, "SYS_MSG_SET_VIEWMOSAIC", cmd_view_mosaic},
    {637, "SYS_MSG_SET_VIEWPIP", cmd_view_pip},
    {638, "SYS_MSG_RUN_SD_FORMAT", cmd_ack},
    {639, "SYS_MSG_PLAY_VIDEO", cmd_play_video},
    {640, "SYS_MSG_CONTROL_VIDEO", cmd_control_video},
    {641, "SYS_MSG_SET_LCD_ENABLE", cmd_lcd_enable},
    {642, "SYS_MSG_SET_VIDEO_OPTION", cmd_ack},
    {643, "SYS_MSG_GET_VIDEO_OPTION", cmd_refuse},
    {644, "SYS_MSG_SET_VIDEO_OPTION", cmd_ack},
    {645, "SYS_MSG_GET_VIDEO_OPTION", cmd_refuse},
    {646, "SYS_MSG_SET_VIDEO_OPTION", cmd_ack},
    {647, "SYS_MSG_GET_VIDEO_OPTION", cmd_refuse},
    {648, "SYS_MSG_SET_VIDEO_OPTION", cmd_ack},
    {649, "SYS_MSG_GET_VIDEO_OPTION", cmd_refuse},
    {650, "SYS_MSG_SET_VIDEO_CONFIGURATION", cmd_set_video_config},
    {651, "SYS_MSG_GET_VIDEO_CONFIGURATION", cmd_get_video_config},
    {652, "SYS_MSG_SET_AUDIO_IN_GAIN", cmd_set_in_gain},
    {653, "SYS_MSG_GET_AUDIO_IN_GAIN", cmd_get_in_gain},
    {654, "SYS_MSG_SET_AUDIO_OUT_GAIN", cmd_set_out_gain},
    {655, "SYS_MSG_GET_AUDIO_OUT_GAIN", cmd_get_out_gain},
    {656, "SYS_MSG_SET_SENSOR_3AXIS", cmd_set_3axis},
    {657, "SYS_MSG_GET_SENSOR_3AXIS", cmd_get_3axis},
    {658, "SYS_MSG_SET_SENSOR_MOTION", cmd_set_motion},
    {659, "SYS_MSG_GET_SENSOR_MOTION", cmd_get_motion},
    {660, "SYS_MSG_SET_SYSTEM_TIME", cmd_set_time_if},
    {661, "SYS_MSG_SET_SYSTEM_INFO", cmd_ack},
    {662, "SYS_MSG_GET_SYSTEM_INFO", cmd_get_system_info},
    {663, "SYS_MSG_SET_SYSTEM_SD_CHECK", cmd_sd_check},
    {664, "SYS_MSG_SET_SYSTEM_SD_FORMAT", cmd_sd_format},
    {665, "SYS_MSG_SET_SYSTEM_TEMP_OP", cmd_ack},
    {666, "SYS_MSG_GET_SYSTEM_TEMP_OP", cmd_refuse},
    {667, "SYS_MSG_SET_SYSTEM_MODE_OP", cmd_ack},
    {668, "SYS_MSG_GET_SYSTEM_MODE_OP", cmd_refuse},
    {669, "SYS_MSG_SET_SYSTEM_CFG", cmd_refuse},
    {670, "SYS_MSG_GET_SYSTEM_CFG", cmd_refuse},
    {671, "SYS_MSG_VIDEO_REC_START", cmd_leave_playback},
    {672, "SYS_MSG_VIDEO_REC_STOP", cmd_enter_playback},
    {673, "SYS_MSG_SET_VIDEO_PLAY_OPEN", cmd_play_open},
    {674, "SYS_MSG_SET_VIDEO_PLAY_START", cmd_play_start},
    {675, "SYS_MSG_SET_VIDEO_PLAY_STOP", cmd_play_stop},
    {676, "SYS_MSG_SET_VIDEO_PLAY_PAUSE", cmd_play_pause},
    {677, "SYS_MSG_SET_VIDEO_PLAY_RESUME", cmd_play_resume},
    {678, "SYS_MSG_SET_VIDEO_PLAY_SEEK", cmd_play_seek},
    {679, "SYS_MSG_SET_VIDEO_PLAY_CLOSE", cmd_play_close},
    {680, "SYS_MSG_GET_TOTAL_DURATION", cmd_total_duration},
    {681, "SYS_MSG_GET_CURRENT_TIME", cmd_current_time},
    {683, "SYS_MSG_SET_AUDIO_IN_MUTE", cmd_set_in_mute},
    {684, "SYS_MSG_GET_AUDIO_IN_MUTE", cmd_get_in_mute},
    {685, "SYS_MSG_SET_AUDIO_OUT_MUTE", cmd_set_out_mute},
    {686, "SYS_MSG_GET_AUDIO_OUT_MUTE", cmd_get_out_mute},
    {687, "SYS_MSG_SET_SYSTEM_MODE", cmd_set_system_mode},
    {688, "SYS_MSG_GET_SYSTEM_MODE", cmd_get_system_mode},
    {689, "SYS_MSG_FW_UPGRADE", cmd_fw_upgrade},
    {690, "SYS_MSG_READY_TO_START", cmd_ready_to_start},
    {691, "SYS_MSG_SET_EVENT_ENABLE_STATUS", cmd_set_event_en},
    {692, "SYS_MSG_GET_EVENT_ENABLE_STATUS", cmd_get_event_en},
    {693, "SYS_MSG_SET_MOTION_ENABLE_STATUS", cmd_set_motion_en},
    {694, "SYS_MSG_GET_MOTION_ENABLE_STATUS", cmd_get_motion_en},
    {695, "SYS_MSG_AUDIO_PLAYBACK", cmd_audio_playback},
    {696, "SYS_MSG_SAVE_SYSTEM_CFG", cmd_ack4},
    {697, "SYS_MSG_GET_RECORDING_TIMER", cmd_get_rec_timer},
    {698, "SYS_MSG_SET_RECORDING_TIMER", cmd_set_rec_timer},
    {699, "SYS_MSG_GET_HEAT_CUTOFF", cmd_get_heat},
    {700, "SYS_MSG_SET_HEAT_CUTOFF", cmd_set_heat},
    {701, "SYS_MSG_REQ_SNAPSHOT", cmd_snapshot},
    {702, "SYS_MSG_SET_ROI_PRM", cmd_set_roi},
    {703, "SYS_MSG_GET_ROI_PRM", cmd_get_roi},
    {704, "SYS_MSG_REQ_DEV_MOUNT", cmd_dev_mount},
    {705, "SYS_MSG_ZV_SET_PREVIEW_STATUS", cmd_set_preview},
    {706, "SYS_MSG_ZV_GET_PREVIEW_INFO", cmd_preview_info},
    {707, "SYS_MSG_ZV_SET_FORMAT_START", cmd_format_start},
    {708, "SYS_MSG_ZV_GET_SETUP_CONFIG", cmd_get_setup},
    {709, "SYS_MSG_ZV_PLAY_TOUCH_SOUND", cmd_touch_sound},
    {710, "SYS_MSG_ZV_SET_SYSTEM_TIME", cmd_set_clock},
    {711, "SYS_MSG_ZV_SET_GMT", cmd_set_gmt},
    {712, "SYS_MSG_ZV_SAVE_SETUP_CONFIG", cmd_save_setup},
    {713, "SYS_MSG_ZV_EXECUTE_VIDEO_CONFIG", cmd_video_config},
    {714, "SYS_MSG_ZV_EXECUTE_LCD_BRIGHT", cmd_lcd_bright},
    {715, "SYS_MSG_ZV_GET_SYSTEM_INITIAL", cmd_system_initial},
    {716, "SYS_MSG_ZV_GET_OBD_INFO", cmd_obd_info},
    {717, "SYS_MSG_ZV_GET_TPMS_INFO", cmd_tpms_info},
    {718, "SYS_MSG_ZV_EXECUTE_LCD_ONOFF", cmd_lcd_onoff},
    {719, "SYS_MSG_ZV_EXECUTE_OBD_CONFIG", cmd_obd_config},
    {720, "SYS_MSG_ZV_SET_SYNC", cmd_sync},
    {721, "SYS_MSG_ZV_SAVE_VOLT_CORRECTION", cmd_volt_corr},
    {722, "SYS_MSG_ZV_GET_ACC_STATUS", cmd_acc_status},
    {723, "SYS_MSG_ZV_SAVE_LAST_PREVIEW_MODE", cmd_last_preview},
    {724, "SYS_MSG_ZV_KS_IntegrityFile", cmd_integrity},
    {725, "SYS_MSG_ZV_KS_DetectDeletionFile", cmd_deletion},
    {726, "SYS_MSG_ZV_SET_WIFI_CMD", cmd_wifi},
    {727, "SYS_MSG_ZV_SCREEN_CAL", cmd_screen_cal},
    {728, "SYS_MSG_ZV_WRITE_TP2825DATA", cmd_tp2825},
    {729, "SYS_MSG_ZV_ADAS_GSENSOR_CAL", cmd_adas_cal},
};

const GuiCmdEntry *find_gui_cmd(int id)
{
    for (const GuiCmdEntry &e : kGuiCmds)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Maps a board model to the id the GUI knows and may set switches in sys on the way. It has to run
// after g_Tovi was filled from the hardware flag, or that assignment would undo the change made
// here.
int model_id_for_gui(int model, SysInitStruct *sys)
{
    switch (model) {
    case 26:
        return 0;
    case 25:
    case 27:
        return 8;
    case 28:
        return 18;
    case 1:
    case 3:
    case 5:
    case 7:
        // These models keep their own id; the g_forfree setting shows in the extra flag alone.
        if (g_forfree)
            sys->g_Tovi = 1;
        return model;
    case 11:
        // Model 11 stays 11 normally, but with g_forfree set it is reported as 10 with g_Tovi on.
        if (!g_forfree)
            return model;
        sys->g_Tovi = 1;
        return 10;
    case 22:
    case 30:
        return 22;
    case 32:
        // Model 32 looks like 22 to the GUI, apart from this switch.
        sys->En_EcoDrive = 1;
        return 22;
    default:
        return model;
    }
}

} // namespace

// An unknown id returns -1 and leaves the message as it came. ctx is handed on unchecked, and the
// handlers that read the shared window dereference it.
int SubHandleGuiMsg(SYSTEM_MSG_BUF *msg, CbbContext *ctx)
{
    const GuiCmdEntry *e = find_gui_cmd(msg->body.cmd);
    if (!e)
        return -1;
    CBB_LOG("%s\n", e->name);
    return e->fn(msg, ctx);
}

// Modes 0 to 4 come from the table. Modes 5 and 6 add the picture-in-picture setting to a base of
// 4 or 8: mode 5 with pip 2 gives 6, mode 6 with pip 3 gives 11, and a pip outside 1 to 3 gives
// the base. Other modes give -1.
int PreviewModeLayout(int mode, int pip)
{
    static const int kLayout[5] = {1, 2, 3, 0, 12};
    if (mode >= 0 && mode <= 4)
        return kLayout[mode];
    if (mode == 5)
        return pip >= 1 && pip <= 3 ? 4 + pip : 4;
    if (mode == 6)
        return pip >= 1 && pip <= 3 ? 8 + pip : 8;
    return -1;
}

void GuiBuildSysInit(SysInitStruct *sys)
{
    // The structure is sent whole, so fields not set below and padding go out as zero.
    memset(sys, 0, sizeof(*sys));
    // The source counts removed cards, so a zero there means that the card is present.
    sys->SD = g_mmcremoved[0] == 0;
    sys->microSD = g_mmcremoved[1] == 0;
    sys->Enable_OBD = 1;
    sys->Rearcam_Connect = g_rearcam_det != 0;
    sys->reqFormat = g_req_sdcard_format;
    sys->OBD_Error = get_indicate_mode(g_p_tarnel_cntxt) == 26;
    sys->g_Tovi = g_HWTovi;
    // Must follow the g_Tovi line, because the mapping may switch that field on.
    sys->Model_ID = model_id_for_gui(g_ModelName, sys);
    sys->Last_Preview = g_last_preview_mode;
    sys->En_AutoFormat = Check_AutoFormat_TimeOver();
    sys->En_KSC5078 = g_En_KSC5078;
    sys->g_bootarg_lang = g_bootarg_lang;
    sys->En_exfat = g_En_exfat;
    sys->En_extRled = g_enable_ExtRled;
    sys->En_Wifi = g_HWWifiFunc;
    sys->relativeGSensor = g_relative_gsensor;
    sys->g_forfree = g_forfree;
    sys->En_onGPS = g_onGpsFunc;
    sys->nTest = g_testMode != 0;
    sys->EventSDSaveFunc = g_EventSDSaveFunc;
}

// Overwrites the candidate's Wi-Fi name and password with the current ones, and the channel when
// with_channel is nonzero. Both pointers must be valid; the current record is not changed.
void KeepWifiFields(const CONFIG_DATA *current, CONFIG_DATA *candidate, int with_channel)
{
    memcpy(candidate->wifi_ssid, current->wifi_ssid, sizeof(candidate->wifi_ssid));
    memcpy(candidate->wifi_password, current->wifi_password, sizeof(candidate->wifi_password));
    if (with_channel)
        candidate->wifi_channel = current->wifi_channel;
}

// Compares a candidate with the record in force, so it has to be called before the candidate
// replaces it. A changed front bitrate and flip give 0x11. Without a candidate or a current record
// the result is 0.
int CheckSetup_VideoConfig(const CONFIG_DATA *cand)
{
    const CONFIG_DATA *cur = config();
    if (!cand || !cur)
        return 0;
    int flags = 0;
    flags |= cand->vid_enc_bitrate != cur->vid_enc_bitrate ? VIDEO_FLAG_FRONT_RATE : 0;
    flags |= cand->vid_enc_bitrate_R != cur->vid_enc_bitrate_R ? VIDEO_FLAG_REAR_RATE : 0;
    flags |= cand->vid_brightness != cur->vid_brightness ? VIDEO_FLAG_FRONT_BRIGHT : 0;
    flags |= cand->vid_brightness_R != cur->vid_brightness_R ? VIDEO_FLAG_REAR_BRIGHT : 0;
    flags |= cand->flip_video != cur->flip_video ? VIDEO_FLAG_FLIP : 0;
    // A changed time zone sets no video flag but asks for a new GPS time synchronisation as a side
    // effect.
    if (cand->time_gmt != cur->time_gmt) {
        gps_time_request_sync();
        CBB_LOG("zvOnceGPStoRTCSync=0x%x\n", zvOnceGPStoRTCSync.load());
    }
    CBB_LOG("Znt_VideoFlag=0x%x\n", flags);
    return flags;
}

// Null until the global context exists, so callers have to check the result.
SysInfo *GetSysInfo(void)
{
    CbbContext *ctx = g_cbb_ctx.load();
    return ctx ? ctx->sysinfo : nullptr;
}
