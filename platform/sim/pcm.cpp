// The simulated board's sound output: every PCM name opens a file plugin over
// the null device that appends the samples to sim/voice.pcm.
#include "platform/pcm.h"

#include "platform/board_path.h"
#include "platform/sim_files.h"
#include "platform/wallclock.h"

#include <cstdio>
#include <string>

int plat_pcm_open(snd_pcm_t **pcm, const char *name)
{
    (void)name;
    std::string file = sim_path("voice.pcm");
    // The file name goes into the configuration as a quoted string.
    std::string quoted;
    for (char c : file) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    std::string conf = "pcm.simvoice { type file slave.pcm { type null } file \"" + quoted +
                       "\" format raw truncate false }";
    snd_config_t *top = nullptr;
    snd_input_t *in = nullptr;
    int rc = snd_config_top(&top);
    if (rc == 0)
        rc = snd_input_buffer_open(&in, conf.c_str(), (ssize_t)conf.size());
    if (rc == 0)
        rc = snd_config_load(top, in);
    if (in)
        snd_input_close(in);
    if (rc == 0)
        rc = snd_pcm_open_lconf(pcm, "simvoice", SND_PCM_STREAM_PLAYBACK, 0, top);
    if (top)
        snd_config_delete(top);
    return rc;
}

void plat_pcm_played(const char *board_path, long frames)
{
    time_t now = plat_time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
    sim_append_line("voice.log", std::string(stamp) + " " + (board_path ? board_path : "") + " " +
                                     std::to_string(frames));
}
