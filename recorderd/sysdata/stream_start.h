// Launch of the media framework (./bin/ipnc_rdk_mcfw.out) and the wait for
// its streams.
#pragma once
#include <cstddef>
#include <cstdint>

struct SysInfo;

// The stream start configuration: filled from the system-data record by the
// start-up, read and partly rewritten by StartStream.
struct StreamConfig {
    uint8_t nDayNight;
    uint8_t image[6];
    uint8_t spare0;
    uint8_t nVideocodecmode;
    uint8_t nVideocodecres;
    uint8_t nVideomode;
    uint8_t byte3730;
    uint8_t nJpegQuality;
    uint8_t byte3816;
    uint8_t nFdEnable;
    uint8_t nDemoCfg; // the apply-all flag
    uint8_t nFilterMode;
    uint8_t spare1;
    uint8_t byte3822;
    uint8_t nImage2A;
    uint8_t nImage2AType;
    uint8_t byte3864;
    uint8_t nRateControl1;
    uint8_t nRateControl2;
    uint8_t nFrameRate1;
    uint8_t nFrameRate2;
    uint8_t nFrameRate3;
    uint8_t meConfig1;
    uint8_t meConfig2;
    uint8_t meConfig3;
    uint8_t byte4062;
    uint8_t byte3854;
    uint8_t byte3819;
    uint8_t nVsEnable;
    uint8_t nLdcEnable;
    uint8_t nVnfEnable;
    uint8_t nVnfMode;
    uint8_t nVnfStrength;
    uint8_t nGlbceMode;
    uint8_t nGlbceStrength;
    uint8_t byte3820;
    uint8_t audioenable;
    uint8_t audio_bytes[4];
    uint8_t nAudioRate;
    uint8_t audio_bytes2[2];
    uint8_t nCodecType1;
    uint8_t nCodecType2;
    uint8_t nCodecType3;
    int32_t nMpeg41bitrate;
    int32_t nMpeg42bitrate;
    int32_t width[3];
    int32_t height[3];
};
static_assert(offsetof(StreamConfig, nDemoCfg) == 15, "the apply-all flag is byte 15");

// Fills the record from the system-data record (zero-filled first).
void StreamConfig_FromSysInfo(StreamConfig *cfg, const SysInfo *si);
// Builds the framework's command line into cmd (1024 bytes) and records the
// chosen layout in the system-data record; StartStream also runs it.
int StartStreamCommand(StreamConfig *cfg, char *cmd, int size);
int StartStream(StreamConfig *cfg);
// 0 once the stream (0 front, 1 rear, 2 third) delivers frames, -1 after
// about 3 s, for another stream number or without a system-data record.
int WaitStreamReady(int stream);

// 1 when the framework runs the rear stream at 720x480 (the second-stream
// word "D1" of the launch command), 0 when at full HD.
int stream_rear_is_d1(void);
