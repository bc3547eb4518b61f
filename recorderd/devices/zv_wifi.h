// Wi-Fi access point: the hostapd configuration, the daemons behind it, the
// switching policy of each model, the connection watch and the dongle
// watchdog. The operations the rest of the daemon calls are declared in
// devices.h; this header adds the module's state and its inner steps.
#pragma once
#include "devices.h"

#include <atomic>

// Module state; counters count 50 ms passes of the Wi-Fi thread.
struct WifiState {
    std::atomic<int> usb_host{0};        // USB controller switched to host mode
    std::atomic<int> fail_count{0};      // interface could not be brought up
    std::atomic<int> quiet{0};           // no voice prompts for this restart
    std::atomic<int> folder_mode{0};     // zntserver runs with "-folder 2"
    std::atomic<int> client_connected{0};
    std::atomic<int> on_delay{60};        // switch-on waits until 0 (60 = 3 s)
    std::atomic<int> key_last{-1};        // last key request seen (model 16)
    std::atomic<int> parking_off{0};     // models 14, 15
    std::atomic<int> wait_off{0};        // models 14, 15
    std::atomic<int> disattach{0};
    std::atomic<int> disattach_count{160}; // lost-association watch (160 = 8 s)
    std::atomic<int> poll_pass{0};       // connection poll every 600 passes
    std::atomic<int> miss_count{0};
    std::atomic<int> policy_pass{0};     // parking log every 800 passes
    std::atomic<int> dongle_calls{0};    // dongle check every 60 calls
    std::atomic<int> stop{0};            // ends zv_wifi_thr
};
extern WifiState g_wifi;
extern std::atomic<int> g_req_wifi_fps_change; // 1 phone came, 2 phone gone
extern std::atomic<int> g_cam_wifi_off_count;   // 6000 = 5 min
extern std::atomic<int> wifi_key_req;           // model 16: toggled by the key

// Back to the start values (start-up and tests).
void zv_wifi_reset(void);
// Waits of the module; tests put in a function that does not sleep.
void zv_wifi_set_sleep(void (*sleep_ms)(int ms));

// 1 when a process of that name runs, 0 when none, -1 when the process list
// cannot be read; with kill the first match gets SIGKILL.
int FindProcess(const char *name, int kill);
int CheckIfconfig(int station);
int StartDnsmasq(void);
int StartHostapd(void);
void CheckWifiState(void);
void CheckWifiDongle(void);
// One pass of zv_wifi_thr: watch, policy. 0 normally, 1 when the thread ends.
int zv_wifi_step(tarnel_t *ctx);
// Sets the stop flag and waits for the thread (the control thread's end).
void zv_wifi_stop(void);
// Sets the stop flag only: the power-down and reboot paths, which run on any
// thread (the Wi-Fi thread's own included) and must not wait for a switch-on
// in progress; the thread ends at its next pass.
void zv_wifi_request_stop(void);

// Text checks shared by every way in (start-up, card test SSID, phone, the
// configuration writers): 16-byte field, printable 33..126.
int wifi_text_ok(const char *field, size_t min_len);
int ReadTestSSID(char *ssid16);
// n (0..99) as decimal text; its length, or -1 (an empty text) outside.
int wifi_decimal_text(int n, char out[3]);

// Station mode: nothing calls it. The passphrase comes from the device's
// settings and goes to the script on its standard input.
int StationModeOnIfYouCan(const char *passphrase);
int ConnectAP(void);
// The network station mode joins ("umbravex" on model 16, "zantu" otherwise).
const char *station_network(void);
// The supplicant form of the station's join step (nothing selects it):
// /opt/wifi/wpa.conf (0600) holds the network and the key derived from the
// passphrase, never the passphrase; then the supplicant is started up to five
// times. 1 running, 0 failed.
int write_station_conf(const char *network, const char *passphrase);
int StationSupplicantOn(const char *passphrase);
