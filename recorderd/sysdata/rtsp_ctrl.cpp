/*
 * Starts and kills the wis-streamer process through shell commands and remembers in one state word
 * whether it runs and with which options. The options are read from the system-data record by one
 * function and handed by the caller to the start function, which restarts the streamer only when
 * they differ. Starting and stopping are serialised by a semaphore, so rtsp_ctrl_init must come
 * first and rtsp_ctrl_exit last. The audio receiver is launched separately and leaves the state
 * word alone.
 */
#include "rtsp_ctrl.h"

#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"
#include "sem_util.h"
#include "sysinfo_view.h"

#include "platform/board_path.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// Holds the options with bit 0 set while running: options 0x06 give 0x07, and 0 means stopped. It
// is atomic because rtsp_state reads it without the semaphore.
std::atomic<int> g_rtsp_state{0};
SemHandl_t g_rtsp_sem = nullptr;
std::atomic<RtspSleepFn> g_rtsp_sleep{nullptr};

void settle(int seconds)
{
    RtspSleepFn fn = g_rtsp_sleep;
    if (fn)
        fn(seconds);
    else
        sleep((unsigned)seconds);
}

} // namespace

int rtsp_ctrl_init(void)
{
    g_rtsp_sem = MakeSem();
    if (!g_rtsp_sem)
        return -1;
    g_rtsp_state = 0;
    return 0;
}

// The -1 for a missing record has bits outside RTSP_OPT_MASK, so SetRTSPStreamingON refuses it if
// it is passed straight on.
int rtsp_get_stream_flags(void)
{
    const SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    // The save worker rewrites the area meanwhile (update_env).
    std::lock_guard<std::mutex> hold(cbb_env_lock());
    int flags = 0;
    if (si_u8(si, SI_AUDIOENABLE) == 0)
        flags |= RTSP_OPT_NO_AUDIO;
    if (si_u8(si, SI_OPT880) != 0)
        flags |= RTSP_OPT_A;
    if (si_u8(si, SI_OPT4063) != 0)
        flags |= RTSP_OPT_M;
    if (si_u8(si, SI_ME_CONFIG1) > 1)
        flags |= RTSP_OPT_V;
    return flags;
}

// Does not take the semaphore itself, because both callers here already hold it. SIGINT comes
// first so the streamer can end by itself; SIGKILL follows two seconds later for one that did not.
int TurnOffRTSPStreaming(void)
{
    printf("TurnOffRTSPStreaming\n");
    if (system("killall -2 wis-streamer\n") == -1)
        perror("killall");
    settle(2);
    if (system("killall -9 wis-streamer\n") == -1)
        perror("killall");
    settle(2);
    g_rtsp_state = 0;
    return 0;
}

int SetRTSPStreamingON(int flags)
{
    // Bit 0 is outside the mask too: it belongs to the state word and is not an option.
    if (flags & ~RTSP_OPT_MASK) {
        printf("ERROR: Invalid parameter to Control RTSP!!!\n");
        return -1;
    }
    SemWait(g_rtsp_sem);
    int state = g_rtsp_state;
    // Same options while running: state 0x07 with flags 0x06 changes nothing and saves the viewers
    // a restart.
    if ((state & 1) && (state & RTSP_OPT_MASK) == flags) {
        SemRelease(g_rtsp_sem);
        return 0;
    }
    if (state & 1)
        TurnOffRTSPStreaming();
    std::string cmd = "./wis-streamer";
    if (flags & RTSP_OPT_NO_AUDIO)
        cmd += " -s";
    if (flags & RTSP_OPT_A)
        cmd += " -a";
    if (flags & RTSP_OPT_V)
        cmd += " -v";
    if (flags & RTSP_OPT_M)
        cmd += " -m";
    cmd += "&\n";
    printf("SetRTSPStreamingON:nExtFunc=0x%x\n", flags);
    printf("SetRTSPStreamingON %s\n", cmd.c_str());
    // The command ends in &, so system returns once the shell has put the streamer in the
    // background; 0 does not prove that it kept running.
    int r = system(cmd.c_str());
    if (r == 0) {
        g_rtsp_state = flags | 1;
        settle(2);
    }
    SemRelease(g_rtsp_sem);
    return r;
}

int SetRTSPStreamingOFF(void)
{
    SemWait(g_rtsp_sem);
    if (g_rtsp_state != 0)
        TurnOffRTSPStreaming();
    SemRelease(g_rtsp_sem);
    return 0;
}

int rtsp_ctrl_exit(void)
{
    // The stop needs the semaphore, so it has to come before DestroySem.
    SetRTSPStreamingOFF();
    int r = DestroySem(g_rtsp_sem);
    g_rtsp_sem = nullptr;
    return r == 0 ? 0 : -1;
}

int StartAudioReceiver(void)
{
    const SysInfo *si = GetSysInfo();
    if (!si)
        return -1;
    if (si_u8(si, SI_OPT891) == 0)
        return 0;
    char addr[256];
    memcpy(addr, si_bytes(si) + SI_AUDIOSERVERIP, sizeof(addr));
    // The field may fill all 256 bytes without a terminator, so the last byte is given up for one.
    addr[sizeof(addr) - 1] = '\0';
    // The address comes from the record: one argument, never shell text.
    std::string cmd = "./audio-receiver " + shell_quote(std::string("rtsp://") + addr) + " &\n";
    fprintf(stderr, "%s", cmd.c_str());
    return system(cmd.c_str());
}

int rtsp_state(void) { return g_rtsp_state; }

void rtsp_set_sleep(RtspSleepFn fn) { g_rtsp_sleep = fn; }
