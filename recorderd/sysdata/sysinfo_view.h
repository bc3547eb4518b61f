// Byte-offset view of the system-data record for the start-up code: the
// fields that the media-framework launch, the RTSP option builder and the
// start-up read, by their offset in the record (little-endian).
#pragma once
#include <cstdint>
#include <cstring>

#include "sys_info.h"

enum {
    SI_AUDIOENABLE = 877,
    SI_AUDIOINVOLUME = 879,
    SI_OPT880 = 880,
    SI_AUDIO_RATE = 881,
    SI_OPT891 = 891,
    SI_AUDIOSERVERIP = 892,
    SI_FD_ENABLE = 840,
    SI_IP_RATIO1 = 1244 + 12, // codec_advconfig[1].ipRatio
    SI_ME_CONFIG1 = 1252,     // codec_advconfig[0].meConfig; +12 per stream
    SI_STREAM_CONFIG = 1496,
    SI_STREAM_CONFIG_SIZE = 156,
    SI_VS_ENABLE = 1964, // then LDC, VNF enable, VNF mode, VNF strength, GLBCE mode, strength
    SI_OPT3728 = 3728,
    SI_DAYNIGHT = 3729,
    SI_DAYTIME = 3732,
    SI_BRIGHTNESS = 3733,
    SI_CONTRAST = 3734,
    SI_SATURATION = 3735,
    SI_SHARPNESS = 3736,
    SI_VIDEOMODE = 3741, // then codec mode, codec combination, resolution
    SI_FRAME_RATE1 = 3745,
    SI_JPEG_QUALITY = 3748,
    SI_MPEG41_BITRATE = 3752,
    SI_MPEG42_BITRATE = 3756,
    SI_RES_WIDTH2 = 3760, // widths A, B, C at 3760, 3768, 3776; heights +4
    SI_CODEC_FLAGS = 3800,
    SI_IMAGE2A = 3807,
    SI_OPT3816 = 3816,
    SI_DEMO_CFG = 3817,
    SI_IMAGE2A_TYPE = 3818,
    SI_OPT3819 = 3819,
    SI_OPT3820 = 3820,
    SI_OPT3822 = 3822,
    SI_RATE_CONTROL1 = 3851,
    SI_COMPOSITE_OUT = 3854,
    SI_OPT3864 = 3864,
    SI_CODEC_TYPE1 = 3865,
    SI_CPU_STATUS = 3869,
    SI_FILTER_MODE = 3870,
    SI_OPT4062 = 4062,
    SI_OPT4063 = 4063,
    SI_SCHEDULE = 13572,
};

inline const uint8_t *si_bytes(const SysInfo *si) { return reinterpret_cast<const uint8_t *>(si); }
inline uint8_t si_u8(const SysInfo *si, int off) { return si_bytes(si)[off]; }
inline int32_t si_i32(const SysInfo *si, int off)
{
    int32_t v;
    memcpy(&v, si_bytes(si) + off, sizeof(v));
    return v;
}
inline void si_set_u8(SysInfo *si, int off, int v) { reinterpret_cast<uint8_t *>(si)[off] = (uint8_t)v; }
inline void si_set_i32(SysInfo *si, int off, int32_t v) { memcpy(reinterpret_cast<uint8_t *>(si) + off, &v, sizeof(v)); }
