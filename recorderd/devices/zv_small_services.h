// Small services of the control module: the delayed LCD switch-on, the
// recording quality lowered while a phone streams over Wi-Fi, and a strict
// decimal parser.
#pragma once
#include "devices.h"

#include <atomic>

// One indicator pass of the LCD switch-on count (lcd_onoff_count).
void LCDOnOffSrv(void);

struct WifiFpsState {
    int lowered_front = 0;
    int lowered_rear = 0;
    int saved_front = 0;
    int saved_rear = 0;
};
extern WifiFpsState g_wifi_fps;
extern std::atomic<int> g_req_30frame_count;
void wifi_fps_reset(void);
// One pass of the Wi-Fi quality switch on the request word of the Wi-Fi
// thread (1 lower, 2 restore; left 0); wifi_started is its started mark.
void WIFI_FPS_Change_step(std::atomic<int> &request, int wifi_started);

// Every character a decimal digit: its value (0 for ""); otherwise -1.
long parse_decimal(const char *text);

// Services that nothing calls: the power-off marker /tmp/poweroff.bin ("0"),
// 0 or -1; the phone's playback switch (on: motion events locked, playback
// mode; off: the framework's streams restarted, playback exit); 1 while
// Wi-Fi is started and a phone streams.
int PowerOffRecStop(void);
void PhonePlaybackSwitch(int on);
int IsWifiStreaming(void);
