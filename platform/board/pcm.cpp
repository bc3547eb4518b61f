/*
 * Opens ALSA playback in blocking mode; reports of played audio are ignored.
 */
#include "platform/pcm.h"

int plat_pcm_open(snd_pcm_t **pcm, const char *name) { return snd_pcm_open(pcm, name, SND_PCM_STREAM_PLAYBACK, 0); }

void plat_pcm_played(const char *, long) {}
