// The sound output of the voice prompts. On the board it is the ALSA device
// of the given name; the simulated board opens its own configuration (a file
// plugin over the null device) that appends to sim/voice.pcm, never the
// host's sound card.
#pragma once
#include <alsa/asoundlib.h>

// snd_pcm_open for playback, blocking. Returns its result.
int plat_pcm_open(snd_pcm_t **pcm, const char *name);
// Records that a prompt was played (sim: one line in sim/voice.log).
void plat_pcm_played(const char *board_path, long frames);
