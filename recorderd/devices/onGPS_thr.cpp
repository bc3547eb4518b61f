/*
 * Turns GPS sentences into camera notices on the GUI and voice prompts. The thread sleeps on
 * g_gps_pub, copies a new sentence and passes it to onGPS_handle_sentence, which parses the
 * position, then asks the engine first for a camera to release and next for what to show. Pass
 * counters shared with the control loop space out the over-speed prompt and time the notice.
 * onGPS_thread_init loads the database before it starts the thread, and onGPS_thread_stop joins
 * it.
 */
#include "onGPS_thr.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "gui_msg.h"
#include "ongps_camdb.h"
#include "ongps_engine.h"
#include "platform/board_path.h"
#include "safe_file.h"
#include "zv_config.h"
#include "zv_gps_thr.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char kNandDb[] = "/mnt/nand/rp_cam.idb";
const char kCardDb[] = "/mnt/mmc/rp_cam.idb";

struct OnGpsThread {
    std::thread thread;
    std::atomic<int> stop{0};
    // Destroying a joinable std::thread ends the process, so the destructor raises stop and joins
    // when onGPS_thread_stop was not called first.
    ~OnGpsThread()
    {
        stop = 1;
        if (thread.joinable())
            thread.join();
    }
};
std::unique_ptr<OnGpsThread> g_ongps_thr;

GUI_ONGPS_MSG g_ongps_msg;
char g_tag[256];
int g_save_lines;

// Cameras are packed as kind * 100 + sub: 112 is kind 1 sub 12, 4800 is kind 48 sub 0. The pairing
// is unique only while sub stays below 100.
const int kListed[] = {100, 112, 113, 102, 4800, 700, 5000, 200, 4600, 300};
const int kSpeedWarn[] = {100, 112, 113, 102, 4800, 700};

template <size_t N> bool key_in(const int (&set)[N], int kind, int sub)
{
    for (int k : set)
        if (k == kind * 100 + sub)
            return true;
    return false;
}

// A missing context or missing settings count as 1, the mode limited to kListed, rather than as
// switched off.
int ongps_flag(tarnel_t *ctx)
{
    return ctx && ctx->p_sys_config ? (int)zv_settings_read(ctx->p_sys_config->ongps_flag) : 1;
}

// Context of the latest sentence, kept because IsAlertEnabled and CameraAlram take none; until one
// arrives alert_ctx falls back to the global.
tarnel_t *g_alert_ctx;
// The daemon's previous ongps_flag, -1 before the first sentence.
int g_ongps_prev_flag = -1;

tarnel_t *alert_ctx(void) { return g_alert_ctx ? g_alert_ctx : g_p_tarnel_cntxt.load(); }

void save_sentence(const char *text)
{
    GpsReplay &r = g_gps_replay;
    if (!r.save_on || !r.save_fp)
        return;
    fputs(text, r.save_fp);
    // The line is written before it is counted, so the file is closed by its 301st line, not its
    // 300th.
    if (++g_save_lines <= ONGPS_SAVE_LINES)
        return;
    fflush(r.save_fp);
    fsync(fileno(r.save_fp));
    fclose(r.save_fp);
    char name[256];
    gps_save_file_name(name, sizeof(name));
    CBB_LOG("gpssave_file %s\n\n", name);
    r.save_fp = fopen(name, "w");
    g_save_lines = 0;
}

void handle_release(int kind, int sub)
{
    // Another active camera keeps its notice on screen, and only the voice release below is
    // played. With none left, kind 1 sub 12 just has its distance zeroed, while the others switch
    // the display off.
    if (GetActiveCount() > 0) {
        CBB_LOG("LCDdisplay continue !!!!!!!!!!!!!\n");
    } else {
        CBB_LOG("LCDdisplay End nKindCode=%d nSubCode=%d!!!!!!!!!!!!!\n", kind, sub);
        if (kind == 1 && sub == 12)
            GUIOnGPS_Distance(0);
        else
            GUIOnGPS_OnOff(0);
    }
    if (IsAlertEnabled(kind, sub))
        CameraEndAlram(kind, sub);
    CBB_LOG("release nKindCode=%d nSubCode=%d\n", kind, sub);
    printf("---------------------------- end ----------------------------\n");
}

void announce(int result, int kind, int sub, int limit, double distance)
{
    printf("%s(%d)::nResult=%d\n", "onGPS_thr", __LINE__, result);
    printf("---------------------------- start ----------------------------\n");
    printf("[%s] nKindCode=%d nSubCode=%d limit=%d\n", g_tag, kind, sub, limit);
    CameraAlram(kind, sub, limit, ongps_metres(distance));
}

void speed_over(tarnel_t *ctx, int hold)
{
    // The counter drops once per 50 ms pass, so a hold of 50 keeps the prompt silent for about 2.5
    // s however many sentences report speeding.
    if (g_ongps_audio_ignore_count == 0) {
        CBB_LOG("AudioVoice_noDelay(g_p_tarnel_cntxt, GPS_SPEEDOVER);\n\n");
        AudioVoice_noDelay(ctx, GPS_SPEEDOVER);
        g_ongps_audio_ignore_count = hold;
    } else {
        CBB_LOG("g_ongps_audio_ignore_count=%d\n\n", g_ongps_audio_ignore_count.load());
    }
}

void handle_display(tarnel_t *ctx, double lon, double lat)
{
    OnGpsDisplay list[ONGPS_SLOTS];
    memset(list, 0, sizeof(list));
    int kind = 0, sub = 0, limit = 0;
    double distance = 0;
    int result = GetDisplayInfo(list, &kind, &sub, &limit, &distance, lon, lat);
    const OnGpsDisplay &first = list[0];
    int speed = ongps_position()->speed;
    switch (result) {
    case RESULT_CAMERA_SEARCH:
        announce(result, kind, sub, limit, distance);
        // Reserves about 3.6 s (72 passes of 50 ms) for the announcement, so that an over-speed
        // prompt does not talk over it; the next case reserves 4.8 s.
        g_ongps_audio_ignore_count = 72;
        break;
    case RESULT_CAMERA_SEARCH_ALRAM:
        announce(result, kind, sub, limit, distance);
        usleep(500);
        g_ongps_audio_ignore_count = 96;
        break;
    case RESULT_CAMERA_ALRAM:
        if (IsSpeedWarnType(first.nKindCode, first.nSubCode) && IsAlertEnabled(first.nKindCode, first.nSubCode)) {
            GUIOnGPS_Warning();
            speed_over(ctx, 50);
        }
        printf("Warning Alarm !! : nKindCode = %d, nSubCode = %d, limit Speed = %d, cur Speed = %d, distance = %.1f\n",
               first.nKindCode, first.nSubCode, first.nRestrictSpeed, speed, distance);
        break;
    case RESULT_CAMERA_SEARCH_DIST:
        announce(result, kind, sub, limit, distance);
        usleep(500);
        [[fallthrough]];
    case RESULT_CAMERA_DIST:
        printf(" RESULT_CAMERA_DIST  !!!!!!!!!!!!!RSpeed = %d RDistance = %.1f,(%d %d) \n", speed, distance,
               first.nKindCode, first.nSubCode);
        if (IsAlertEnabled(first.nKindCode, first.nSubCode))
            GUIOnGPS_Distance(ongps_metres(distance));
        break;
    case RESULT_CAMERA_SEARCH_SHOW:
        announce(result, kind, sub, limit, distance);
        [[fallthrough]];
    case RESULT_CAMERA_SHOW:
        if (IsAlertEnabled(first.nKindCode, first.nSubCode))
            GUIOnGPS_OnOff(1);
        // 200 passes of 50 ms leave about 10 s, restarted by each such result, so the time runs
        // from the last one.
        g_ongps_hide_count = ONGPS_HIDE_PASSES;
        break;
    case RESULT_CAMERA_SECTION:
        printf("Warning Alarm !! : limit Speed = %d, curSpeed = %d\n", ongps_section_limit(), speed);
        if (IsAlertEnabled(first.nKindCode, first.nSubCode)) {
            GUIOnGPS_Warning();
            if (g_ongps_audio_ignore_count == 0) {
                AudioVoice_noDelay(ctx, GPS_SPEEDOVER);
                g_ongps_audio_ignore_count = 48;
            }
        }
        break;
    default:
        break;
    }
}

// Waits for the next published sentence and copies it; false on time-out.
bool wait_sentence(uint64_t *seen, char *out, std::unique_lock<std::mutex> &lk)
{
    // Needs lk held; the wait gives it up while asleep. Comparing seq ignores spurious wake-ups,
    // and several sentences published meanwhile count as one, the latest. The 200 ms limit lets
    // the caller look at its stop flags when no GPS data comes.
    bool got = g_gps_pub.cond.wait_for(lk, std::chrono::milliseconds(200), [&] { return g_gps_pub.seq != *seen; });
    if (!got)
        return false;
    *seen = g_gps_pub.seq;
    memcpy(out, g_gps_pub.sentence, GPS_PUBLISH_MAX);
    out[GPS_PUBLISH_MAX - 1] = 0;
    return true;
}

void onGPS_thr(tarnel_t *ctx, OnGpsThread *self)
{
    memset(g_tag, 0, sizeof(g_tag));
    ongps_clear_position();
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lk(g_gps_pub.lock);
        seen = g_gps_pub.seq;
    }
    char sentence[GPS_PUBLISH_MAX];
    while (!ctx->quit && !self->stop) {
        std::unique_lock<std::mutex> lk(g_gps_pub.lock);
        // The lock is held for the whole sentence, as the publisher expects.
        if (wait_sentence(&seen, sentence, lk) && !ctx->quit && !self->stop)
            onGPS_handle_sentence(ctx, sentence);
    }
    printf("thread's working is done.\n");
    GpsReplay &r = g_gps_replay;
    if (r.ongps_fp) {
        fclose(r.ongps_fp);
        r.ongps_fp = nullptr;
    }
    if (r.save_fp) {
        fclose(r.save_fp);
        r.save_fp = nullptr;
    }
}

} // namespace

void onGPS_handle_sentence(tarnel_t *ctx, char *sentence)
{
    g_alert_ctx = ctx;
    // On the first sentence the old flag is taken as equal to the present one, so no switch-off is
    // seen.
    int before = g_ongps_prev_flag < 0 ? ongps_flag(ctx) : g_ongps_prev_flag;
    save_sentence(sentence);
    int now = ongps_flag(ctx);
    g_ongps_prev_flag = now;
    if (strlen(sentence) <= 9)
        return;
    if (before != 0 && now == 0)
        GUIOnGPS_OnOff(0);
    // With alerts off the work goes on while a camera is still active, so the engine can release
    // it; after that, sentences stop here.
    if (GetActiveCount() <= 0 && now == 0)
        return;
    double lon = 0, lat = 0;
    int course = 0, speed = 0, status = 0;
    if (ParseRMC(sentence, &lon, &lat, &course, &speed, &status) != 1)
        return;
    int kind = 0, sub = 0;
    // Release goes first, or its display-off could wipe out a notice sent for the same sentence.
    if (GetSoundReleaseInfo(&kind, &sub) == 1)
        handle_release(kind, sub);
    handle_display(ctx, lon, lat);
}

int onGPS_thread_init(tarnel_t *ctx)
{
    if (!g_onGpsFunc || !ctx)
        return -1;
    // A failed load is only logged and the thread starts all the same; a repeated call loads the
    // database again but makes no second thread.
    if (InitializeLib(board_path(kNandDb).c_str()) == 1)
        CBB_LOG("Success! Init Ver.:%s\n", GetDBVersion());
    else
        CBB_LOG("Fail! Init\n");
    if (g_ongps_thr)
        return 0;
    g_ongps_prev_flag = -1;
    g_ongps_thr = std::make_unique<OnGpsThread>();
    OnGpsThread *self = g_ongps_thr.get();
    self->thread = std::thread(onGPS_thr, ctx, self);
    return 0;
}

void onGPS_thread_stop(void)
{
    if (!g_ongps_thr)
        return;
    // The thread sees stop after at most a 200 ms wait plus the sentence in hand. Do not hold
    // g_gps_pub.lock here: the thread must retake it to leave its wait, so the join would hang.
    g_ongps_thr->stop = 1;
    g_ongps_thr->thread.join();
    g_ongps_thr.reset();
}

// The database on the card replaces the NAND copy: checked first, copied
// power-safe, and the card copy deleted only once the NAND copy is in place.
int onGPS_UpdateDB(int)
{
    if (!g_onGpsFunc)
        return -1;
    std::string card = board_path(kCardDb), nand = board_path(kNandDb);
    if (access(card.c_str(), F_OK) != 0)
        return -1;
    FILE *f = fopen(card.c_str(), "rb");
    CamDbHeader h;
    struct stat st;
    // The size must match the record count exactly: 1000 records need 20 + 1000 * 22 = 22020
    // bytes, so a truncated copy is refused. The 64-bit casts keep a large count from wrapping
    // round.
    bool ok = f && fread(&h, sizeof(h), 1, f) == 1 && fstat(fileno(f), &st) == 0 &&
              (uint64_t)st.st_size == CAMDB_HEADER_SIZE + (uint64_t)h.count * CAMDB_RECORD_SIZE;
    if (f)
        fclose(f);
    if (!ok) {
        CBB_LOG("bad camera database %s: NAND copy kept\n", kCardDb);
        return -1;
    }
    CBB_LOG("cp %s %s\n", kCardDb, kNandDb);
    if (safe_file_copy(card.c_str(), nand.c_str()) != 0) {
        CBB_LOG("copy of %s failed: NAND copy kept\n", kCardDb);
        return -1;
    }
    unlink(card.c_str());
    sync();
    return 0;
}

int AudioVoice_noDelay(tarnel_t *ctx, int id)
{
    CBB_LOG("ongps:g_voice_out_wait_count=%d\n\n", g_voice_out_wait_count.load());
    g_voice_out_wait_count = 0;
    AudioVoice(ctx, id);
    return 0;
}

// Drops any running hide countdown, so one begun for an earlier notice does not carry over to this
// one.
int GUIOnGPS_CTRL(int on, int kind, int sub, int limit, int distance)
{
    g_ongps_msg = GUI_ONGPS_MSG{on, kind, sub, limit, distance};
    g_ongps_hide_count = 0;
    CBB_LOG("%d %d %d %d %d g_ongps_hide_count=%d\n\n", on, kind, sub, limit, distance, g_ongps_hide_count.load());
    return Gui_SendMsg(GUI_ZV_ONGPS, &g_ongps_msg, sizeof(g_ongps_msg), GUI_ACK_NO);
}

int GUIOnGPS_OnOff(int on)
{
    if (on == 0)
        g_ongps_hide_count = 0;
    CBB_LOG("on(%d)\n\n", on);
    return Gui_SendMsg(GUI_ZV_ONGPS_ONOFF, &on, sizeof(on), GUI_ACK_NO);
}

int GUIOnGPS_Distance(int distance) { return Gui_SendMsg(GUI_ZV_ONGPS_DISTANCE, &distance, sizeof(distance), GUI_ACK_NO); }

int GUIOnGPS_Warning(void)
{
    int zero = 0;
    CBB_LOG("GUI_ZV_ONGPS_WARNING\n\n");
    return Gui_SendMsg(GUI_ZV_ONGPS_WARNING, &zero, sizeof(zero), GUI_ACK_NO);
}

int GUIOnGPS_Version(void)
{
    OnGPSInfoStruct v;
    memset(&v, 0, sizeof(v));
    strncpy(v.ver, GetDBVersion(), CAMDB_VERSION_LEN);
    if (!v.ver[0])
        return 0;
    CBB_LOG("GUI_ZV_ONGPS_VERSION sizeof(m_szDBVerS)=%d %s\n\n", CAMDB_VERSION_LEN, v.ver);
    return Gui_SendMsg(GUI_ZV_ONGPS_VERSION, &v, sizeof(v), GUI_ACK_NO);
}

// Flag 0 blocks everything, 1 passes the cameras in kListed, other values pass all. Kind 5 sub 0
// packs to 500, which is unlisted: refused with 1, passed with 2.
bool IsAlertEnabled(int kind, int sub)
{
    int flag = ongps_flag(alert_ctx());
    if (flag == 0)
        return false;
    return flag == 1 ? key_in(kListed, kind, sub) : true;
}

bool IsSpeedWarnType(int kind, int sub) { return key_in(kSpeedWarn, kind, sub); }

bool FileExists(const char *path) { return path && access(path, F_OK) == 0; }

int CameraPrompt(int kind, int sub, bool *with_limit, bool *known_kind)
{
    struct Row {
        int kind, sub, prompt;
        bool limit;
    };
    static const Row rows[] = {
        {1, 0, 48, true},  {1, 2, 52, true},  {1, 12, 49, true}, {1, 13, 50, true}, {1, 17, 63, false},
        {1, 18, 57, false}, {2, 0, 56, false}, {3, 0, 64, true},  {4, 0, 58, false}, {4, 4, 59, false},
        {5, 0, 63, false}, {6, 0, 60, false}, {6, 6, 60, false}, {7, 0, 53, true},  {46, 0, 62, false},
        {48, 0, 54, true}, {49, 0, 61, false}, {50, 0, 65, false},
    };
    *with_limit = false;
    *known_kind = kind == 99;
    if (kind == 99)
        return 0;
    for (const Row &r : rows) {
        if (r.kind != kind)
            continue;
        *known_kind = true;
        // A kind may have several rows, so a wrong sub keeps searching. Kind 1 sub 5 ends with -1
        // and known_kind true, which lets CameraAlram log the sub code as the unknown part.
        if (r.sub == sub) {
            *with_limit = r.limit;
            return r.prompt;
        }
    }
    return -1;
}

void CameraAlram(int kind, int sub, int limit, int distance)
{
    if (!IsAlertEnabled(kind, sub))
        return;
    GUIOnGPS_CTRL(1, kind, sub, limit, distance);
    bool with_limit = false, known = false;
    int prompt = CameraPrompt(kind, sub, &with_limit, &known);
    // The notice has already been sent, so kind 99 takes it down again; an unknown code below
    // leaves it up without a voice.
    if (prompt == 0) {
        GUIOnGPS_OnOff(0);
        return;
    }
    if (prompt < 0) {
        if (known)
            printf("%s(%d)::subcode not find\n", "CameraAlram", __LINE__);
        else
            printf("%s(%d)::kind code not find\n", "CameraAlram", __LINE__);
        return;
    }
    AudioVoice_noDelay(alert_ctx(), prompt);
    // Integer division picks the limit prompt by tens: 80 gives 65 + 8 = 73, and so does 85.
    if (with_limit)
        AudioVoice_noDelay(alert_ctx(), GPS_LIMIT_BASE + limit / 10);
}

void CameraEndAlram(int kind, int sub)
{
    int id;
    if (kind == 1 && sub == 12) {
        id = GPS_SECTION_START;
        printf("%s(%d)::DingDong and OverSpeed Area is started!!\n\n", "CameraEndAlram", __LINE__);
    } else if (kind == 1 && sub == 13) {
        id = GPS_SECTION_END;
        printf("%s(%d)::DingDong Area is stopped!!\n\n", "CameraEndAlram", __LINE__);
    } else {
        id = GPS_RELEASE;
        printf("%s(%d)::DingDongDaeng!!\n\n", "CameraEndAlram", __LINE__);
    }
    AudioVoice_noDelay(alert_ctx(), id);
    // Set once the end prompt is handed over, so the player can skip what was queued before it,
    // such as the announcement of the camera just passed.
    g_deleteToMode = id;
    usleep(100);
}

void ongps_hide_later(void) { g_ongps_hide_count = ONGPS_HIDE_PASSES; }
void ongps_set_delete_to(int id) { g_deleteToMode = id; }
