// Voice prompts: the 16-byte AUDPLY request, the prompt player thread, WAV
// playback and the mixer controls.
#pragma once
#include "devices.h"

#include <cstddef>
#include <cstdint>

struct AudioPlayMsg {
    int32_t play;     // 0 for voice 24, else 1
    int32_t freq;     // aud_sampling_freq (not read by the player)
    int32_t voice_id; // 0 .. 86
    int32_t rl_mode;  // RL_Mode at the time of the request
};
static_assert(sizeof(AudioPlayMsg) == 16, "AUDPLY entry is 16 bytes");

extern std::atomic<int> g_deleteToMode;

// The file name of a prompt (relative to the voice folder) for the request,
// the language 0..20, the effective RL mode and the local hour; "" when the
// request plays nothing.
void voice_file_name(const AudioPlayMsg &msg, int lang, int rl, int hour, char *out, size_t size);
// The board path a name is played from.
void voice_file_path(const char *name, int lang, char *out, size_t size);
// Passes (50 ms) to wait after a prompt of that many frames.
int voice_wait_count(long frames);
// Reads a prompt: the samples (c x 512 frames, silence after the data) and
// the frame count. -1 for a file that cannot be read or is not RIFF/WAVE.
int wave_file_load(const char *path, int16_t **samples, long *frames);
void jx_audioplay_thr(tarnel_t *ctx);
// One player step: pops and plays one request. 0 when the ring was empty.
int jx_audioplay_step(tarnel_t *ctx, int *delete_count);
void AudioVoice_noDelay(tarnel_t *ctx, int voice_id);
