// RTSP streaming control: starts, restarts and stops the outside streamer
// ./wis-streamer with option bits taken from the system-data record.
#pragma once

enum {
    RTSP_OPT_NO_AUDIO = 2, // " -s"
    RTSP_OPT_A = 4,        // " -a"
    RTSP_OPT_M = 8,        // " -m"
    RTSP_OPT_V = 16,       // " -v"
    RTSP_OPT_MASK = 0x1E,
};

int rtsp_ctrl_init(void);
int rtsp_get_stream_flags(void);
int SetRTSPStreamingON(int flags);
int SetRTSPStreamingOFF(void);
int TurnOffRTSPStreaming(void);
int rtsp_ctrl_exit(void);
int StartAudioReceiver(void);
// The state word: bit 0 while the streamer runs, bits 1..4 its options.
int rtsp_state(void);
// Replaces the settle waits after a start and a kill (tests); null restores.
typedef void (*RtspSleepFn)(int seconds);
void rtsp_set_sleep(RtspSleepFn fn);
