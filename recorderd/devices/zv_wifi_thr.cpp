// The access point's switching: the daemons behind it, switch-on and
// switch-off, the connection watch, the policy of each model, the dongle
// watchdog and the 50 ms Wi-Fi thread.
#include "zv_wifi.h"
#include "zv_small_services.h"

#include "cbb_globals.h"
#include "cbb_startup.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "rtsp_ctrl.h"
#include "sys_mon.h"
#include "zv_config.h"
#include "zv_fileutil.h"
#include "zv_obd_stream.h"
#include "zv_drv_info.h"
#include "zvgpio_client.h"

#include "safe_file.h"

#include "platform/board_path.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

// Runs the access point as a state machine stepped every 50 ms by one thread. Each zv_wifi_step
// first reads connection and driver state, then lets WIFIonIfYouCan count down the timers and
// apply the model's policy, so a restart asked for by the first half can be served in the same
// pass. The policies call Set_WIFI_OnOff_Sub freely, and it does the slow switching work only when
// bWifiOn differs from the request. CheckWifiDongle is called separately and publishes
// g_wifidongle_state, which must be non-zero before connections are polled or a policy runs.
// Counters and flags live in g_wifi.
WifiState g_wifi;
std::atomic<int> wifi_cmd{1}; // Wi-Fi wanted by the user
std::atomic<int> wifi_restart_req{0};
std::atomic<int> bWifiOn{0};
std::atomic<int> wifi_start_count{0};
// 0 no dongle found, 1 found, 2 the check could not run. Starts at 0, so no policy acts before
// CheckWifiDongle has run once.
std::atomic<int> g_wifidongle_state{0};
std::atomic<int> g_req_wifi_fps_change{0};
// Passes left until an unused access point is switched off; 0 means no countdown is running.
std::atomic<int> g_cam_wifi_off_count{6000};
std::atomic<int> wifi_key_req{0};

namespace {

enum { GPIO_DONGLE = 7, GPIO_WIFI_LED = 93, GPIO_PARK_WIFI = 105 };
enum { VOICE_WIFI_ON = 40, VOICE_WIFI_OFF = 41, VOICE_WIFI_FAIL = 42, VOICE_NOTI = 37 };
// The first four count thread passes of at least 50 ms: 60 is about 3 s, 6000 about 5 min, 160
// about 8 s, 600 about 30 s. DONGLE_CALLS counts calls of CheckWifiDongle instead.
enum { ON_DELAY = 60, OFF_COUNT = 6000, DISATTACH = 160, POLL_PASSES = 600, DONGLE_CALLS = 60 };
enum { PASS_MS = 50, TRIES = 5 };

void sleep_real(int ms) { usleep((useconds_t)ms * 1000); }
std::atomic<void (*)(int)> g_sleep{sleep_real};

void wait_ms(int ms) { g_sleep.load()(ms); }

// A long wait keeps the hardware watchdog alive on both sides.
void wdt_wait(int ms)
{
    WdtKeepAliveIfOpen();
    wait_ms(ms);
    WdtKeepAliveIfOpen();
}

bool wifi_model(void) { return g_HWWifiFunc != 0; }

bool model_in(std::initializer_list<int> models)
{
    for (int m : models)
        if (g_ModelName == m)
            return true;
    return false;
}

void voice(int id)
{
    // quiet is set during a restart the daemon starts by itself, so the user hears neither the off
    // nor the on message.
    if (!g_wifi.quiet)
        PlayVoice(id);
}

void wifi_led(int on)
{
    // The LED is active low: writing 0 lights it.
    if (g_ModelName == 16)
        zv_gpio_write(GPIO_WIFI_LED, on ? 0 : 1);
}

// Output of a shell command, at most n bytes; false when it cannot run.
bool command_output(const std::string &cmd, char *out, size_t n)
{
    memset(out, 0, n);
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    size_t got = fread(out, 1, n - 1, p);
    out[got] = '\0';
    // Only a failed pclose counts as an error. The command's own exit status must not, because
    // grep -c exits with 1 when it counts 0 lines, and that is a valid answer here.
    return pclose(p) != -1;
}

void usb_host_on(void)
{
    std::string cmd = "echo F > " + board_arg("/proc/driver/musb_hdrc.0") + " &";
    jxtr_system(cmd.c_str());
    printf("%s(%d)::echo F > /proc/driver/musb_hdrc.0 &\n\n", __func__, __LINE__);
    // Remembers that the host step is done. Every path that cuts the dongle's power clears it, so
    // the next switch-on repeats the step.
    g_wifi.usb_host = 1;
}

// Starts a daemon up to five times, 200 ms apart, until it is found running.
int start_daemon(const std::string &cmd, const char *name, const char *label)
{
    // The command ends in an ampersand or puts itself in the background, so its exit status says
    // nothing about the daemon; looking up the process name is the test. Five tries cost about 1 s
    // of waiting.
    for (int i = 0; i < TRIES; ++i) {
        jxtr_system(cmd.c_str());
        wait_ms(200);
        WdtKeepAliveIfOpen();
        if (FindProcess(name, 0) == 1) {
            printf("__________ %s OK\n", label);
            return 1;
        }
    }
    printf("__________ %s failed\n", label);
    return 0;
}

void start_zntserver(void)
{
    // switch_off leaves this server running, so a later switch-on normally takes this shorter
    // branch.
    if (FindProcess("zntserver", 0) == 1) {
        wdt_wait(1000);
        wait_ms(400);
        printf("%s(%d)::zntserver already start !!\n\n", __func__, __LINE__);
        return;
    }
    printf("%s(%d)::/opt/ipnc/zntserver &\n\n", __func__, __LINE__);
    jxtr_system(cbb_zntserver_command().c_str());
    wdt_wait(1000);
    wdt_wait(1000);
    wdt_wait(400);
}

// A failed step leaves the dongle unpowered; the on flag stays set.
void switch_on_failed(void)
{
    // Because bWifiOn stays 1, Set_WIFI_OnOff_Sub(1) will not retry on the next pass; the access
    // point has to go through an off request first.
    zv_gpio_write(GPIO_DONGLE, 0);
    g_wifi.usb_host = 0;
    wifi_led(0);
    voice(VOICE_WIFI_FAIL);
}

void apply_channel(void)
{
    CONFIG_DATA *cfg = zv_settings();
    int ch = cfg ? (int)zv_settings_read(cfg->wifi_channel) : 0;
    // A stored channel from 1 to 13 is used as it is; 0, any other number or missing settings run
    // the channel survey instead.
    if (ch >= 1 && ch <= 13)
        ChangeBestCh(&ch);
    else
        getBestChannel();
}

void switch_on(void)
{
    zv_gpio_write(GPIO_DONGLE, 1);
    printf("WIFIonIfYouCan\n");
    wifi_start_count = 1;
    // Holds the policies back for about 3 s after the switch, in switch_off too, so quick changes
    // of input cannot toggle the dongle on each pass.
    g_wifi.on_delay = ON_DELAY;
    g_cam_wifi_off_count = OFF_COUNT;
    WdtKeepAliveIfOpen();
    voice(VOICE_WIFI_ON);
    if (!g_wifi.usb_host) {
        wait_ms(1000);
        usb_host_on();
        wait_ms(100);
        wait_ms(1000);
    }
    start_zntserver();
    SetRTSPStreamingON(rtsp_get_stream_flags());
    wait_ms(100);
    wait_ms(500);
    bWifiOn = 1;
    if (!CheckIfconfig(0)) {
        switch_on_failed();
        printf("WIFI fail !!\n");
        g_wifi.fail_count++;
        return;
    }
    WdtKeepAliveIfOpen();
    g_wifi.fail_count = 0;
    // Must come before StartHostapd, which reads the channel from the configuration file when it
    // starts.
    apply_channel();
    int ok = StartDnsmasq();
    wdt_wait(200);
    // hostapd is not started when dnsmasq failed, since clients could then join but would get no
    // address.
    ok = ok && StartHostapd();
    wdt_wait(200);
    if (!ok) {
        switch_on_failed();
        return;
    }
    obd_stream_rebind(); // the access point's interface is a new one
    wifi_led(1);
    int st[2] = {0, 0};
    zv_read_wifi_state(st);
    // Drops stale driver codes from before the start. Codes 10 and 11 report a client joining or
    // leaving and are kept for driver_state.
    if (st[0] < 10)
        zv_clear_wifi_state();
}

void switch_off(void)
{
    printf("WiFi Off\n");
    g_wifi.on_delay = ON_DELAY;
    bWifiOn = 0;
    g_wifi.fail_count = 0;
    wifi_start_count = 0;
    wifi_download_reset();
    wifi_restart_req = 0;
    g_cam_wifi_off_count = 0;
    voice(VOICE_WIFI_OFF);
    SetRTSPStreamingOFF();
    FindProcess("dnsmasq", 1);
    FindProcess("hostapd", 1);
    jxtr_system("ifconfig wlan0 down");
    wifi_led(0);
    wait_ms(1000);
    zv_gpio_write(GPIO_DONGLE, 0);
    g_wifi.usb_host = 0;
    // 2 is the same request a lost client makes in apply_verdict; a connected client asks for 1.
    g_req_wifi_fps_change = 2;
}

// Number of established TCP connections, -1 when it cannot be told.
int established_connections(void)
{
    char out[16];
    if (!command_output("netstat -nt|grep -c \"ESTABLISHED\"", out, sizeof(out)))
        return -1;
    // Only the first digit counts: 12 connections give 1. That is enough because the caller only
    // tests for more than zero.
    return out[0] >= '0' && out[0] <= '9' ? out[0] - '0' : -1;
}

enum Verdict { V_NONE = 0, V_CONNECTED = 1, V_DISCONNECTED = 2 };

Verdict poll_connections(void)
{
    // Polls on the first pass and then on every 600th. Zero connections or an unknown count is a
    // miss, and the third miss in a row gives V_DISCONNECTED, about 60 s after the first one.
    if (g_wifi.poll_pass++ % POLL_PASSES != 0)
        return V_NONE;
    int n = established_connections();
    Verdict v = V_NONE;
    if (n > 0) {
        g_wifi.miss_count = 0;
        v = V_CONNECTED;
    } else if (++g_wifi.miss_count > 2) {
        v = V_DISCONNECTED;
    }
    printf("wficonnNum=%d req_establish%d\n", n, (int)v);
    return v;
}

void lost_association(void)
{
    // While disattach is 1 the countdown in driver_state cannot ask for a restart; only driver
    // code 10 clears it.
    g_wifi.disattach = 1;
    g_wifi.disattach_count = DISATTACH;
}

void request_restart(void)
{
    // Dropping the hold-off lets WIFIonIfYouCan serve the request in this very pass.
    g_wifi.on_delay = 0;
    wifi_restart_req = 1;
    g_wifi.quiet = 1;
}

// Merges the driver's report with the poll's verdict v. Codes 10 and 11 override v with connected
// and disconnected, codes 3 and 5 ask for a restart, and other codes are cleared and leave v
// alone. With no code, st[1] decides whether the restart countdown runs.
Verdict driver_state(Verdict v)
{
    int st[2] = {0, 0};
    zv_read_wifi_state(st);
    if (st[0] != 0)
        printf("%s(%d)::g_issue_death[0]=%d %d \n\n", __func__, __LINE__, st[0], st[1]);
    // The code is not cleared here; switch_on clears codes below 10 once the access point is up
    // again.
    if (st[0] == 3 || st[0] == 5) {
        request_restart();
        lost_association();
        return v;
    }
    if (st[0] != 0) {
        zv_clear_wifi_state();
        if (st[0] == 11) {
            printf("%s(%d)::g_issue_death[0]==11=> OnDiassoc QQQQQQQQQQQQ\n", __func__, __LINE__);
            lost_association();
            return V_DISCONNECTED;
        }
        if (st[0] == 10) {
            printf("%s(%d)::g_issue_death[0]==10=> OnAuth PPPPPPPPPPPPPPP\n", __func__, __LINE__);
            g_wifi.miss_count = 0;
            g_wifi.disattach_count = DISATTACH;
            g_wifi.disattach = 0;
            return V_CONNECTED;
        }
        return v;
    }
    if (st[1] != 1) {
        g_wifi.disattach_count = DISATTACH;
        return v;
    }
    if (g_wifi.disattach_count > 0)
        g_wifi.disattach_count--;
    // Reached after 160 passes in a row with st[1] at 1, about 8 s, and only if a client has
    // joined since the last loss. lost_association then sets disattach, so this fires once per
    // association.
    if (g_wifi.disattach == 0 && g_wifi.disattach_count == 0) {
        printf("%s(%d)::disattach_f==0 && disattach_count==0 Wifi restart !! RRRRRRRRRRRRRRR\n", __func__,
               __LINE__);
        lost_association();
        if (model_in({15, 18, 19, 20, 25, 28}))
            request_restart();
    }
    return v;
}

void apply_verdict(Verdict v)
{
    if (v == V_CONNECTED) {
        g_wifi.client_connected = 1;
        g_req_wifi_fps_change = 1;
        g_cam_wifi_off_count = 0;
        printf("%s(%d)::\n WIFI connected !!AAAAAAA \n\n", __func__, __LINE__);
    } else if (v == V_DISCONNECTED) {
        wifi_download_reset();
        g_req_wifi_fps_change = 2;
        // Restarts the countdown only on the change from connected to disconnected. Repeated
        // disconnected verdicts would otherwise keep pushing the switch-off back.
        if (g_wifi.client_connected)
            g_cam_wifi_off_count = OFF_COUNT;
        g_wifi.client_connected = 0;
        printf("%s(%d)::\n WIFI disconnected !!BBBBBBB g_cam_wifi_off_count=%d\n\n", __func__, __LINE__,
               g_cam_wifi_off_count.load());
    }
}

void restart_access_point(void)
{
    Set_WIFI_OnOff_Sub(0);
    // The 5 s pause is split so the watchdog is fed between the parts.
    wdt_wait(2000);
    wdt_wait(1000);
    wdt_wait(2000);
    Set_WIFI_OnOff_Sub(1);
    wifi_restart_req = 0;
    g_wifi.quiet = 0;
}

void policy_key(void)
{
    int req = wifi_key_req;
    // Acts only when the request changes. key_last starts at -1, which differs from the initial
    // request of 0, so the first pass always applies it.
    if (req == g_wifi.key_last)
        return;
    if (req == 0) {
        Set_WIFI_OnOff_Sub(0);
        wifi_restart_req = 0;
        g_cam_wifi_off_count = 0;
    } else {
        Set_WIFI_OnOff_Sub(1);
        g_cam_wifi_off_count = OFF_COUNT;
    }
    g_wifi.key_last = req;
    g_wifi.quiet = 0;
}

void policy_parking_input(void)
{
    // An input the driver fails to read leaves the access point as it is.
    int level = 0;
    if (zv_gpio_read_checked(GPIO_PARK_WIFI, &level) != 0) {
    } else if (level == 0) {
        // Input low forces off and also clears parking_off, so the next high level switches the
        // access point on again.
        Set_WIFI_OnOff_Sub(0);
        g_wifi.parking_off = 0;
        g_cam_wifi_off_count = 0;
    } else if (g_wifi.parking_off) {
        Set_WIFI_OnOff_Sub(0);
        g_cam_wifi_off_count = 0;
        g_wifi.wait_off = 0;
    } else {
        Set_WIFI_OnOff_Sub(1);
    }
    if (get_rec_mode() == 1) {
        // wait_off starts the countdown once per parking period. Without it each pass would reload
        // 6000 and the count would never run out.
        if (bWifiOn && !g_wifi.client_connected && !g_wifi.wait_off) {
            g_wifi.wait_off = 1;
            g_cam_wifi_off_count = OFF_COUNT;
            printf("%s(%d)::wait wifi off !! g_cam_wifi_off_count=%d\n\n", __func__, __LINE__,
                   g_cam_wifi_off_count.load());
        }
    } else {
        g_wifi.parking_off = 0;
        g_wifi.wait_off = 0;
    }
    if (g_wifi.policy_pass++ % 800 == 0)
        printf("%s(%d)::parking_wifi_off(%d) g_cam_wifi_off_count=%d\n\n", __func__, __LINE__,
               g_wifi.parking_off.load(), g_cam_wifi_off_count.load());
}

void off_count_step(void)
{
    // Expires at 10 and not at 0, because 0 means idle. It switches nothing itself: it withdraws
    // the request each policy reads, namely wifi_key_req, wifi_cmd or, in recording mode 1,
    // parking_off, and the policy then switches off.
    if (g_cam_wifi_off_count > 0 && --g_cam_wifi_off_count == 10) {
        printf("%s(%d)::if(g_cam_wifi_off_count==10) \n\n", __func__, __LINE__);
        wifi_key_req = 0;
        g_cam_wifi_off_count = 0;
        wifi_cmd = 0;
        if (get_rec_mode() == 1)
            g_wifi.parking_off = 1;
    }
}

struct WifiThread {
    std::thread thread;
};
// Non-null while the thread exists; zv_wifi_init uses it to avoid starting a second one.
std::unique_ptr<WifiThread> g_thread;

void wifi_thread(tarnel_t *ctx)
{
    printf("zv_wifi_thr thread start~~~\n");
    while (zv_wifi_step(ctx) == 0)
        wait_ms(PASS_MS);
    printf("zv_wifi_thr thread end~~~\n");
}

} // namespace

void zv_wifi_reset(void)
{
    g_wifi.usb_host = 0, g_wifi.fail_count = 0, g_wifi.quiet = 0, g_wifi.client_connected = 0;
    g_wifi.on_delay = ON_DELAY, g_wifi.key_last = -1, g_wifi.parking_off = 0, g_wifi.wait_off = 0;
    g_wifi.disattach = 0, g_wifi.disattach_count = DISATTACH, g_wifi.poll_pass = 0, g_wifi.miss_count = 0;
    g_wifi.policy_pass = 0, g_wifi.dongle_calls = 0, g_wifi.stop = 0;
    g_wifi.folder_mode = g_folder_mode ? 1 : 0;
    bWifiOn = 0, wifi_start_count = 0, wifi_restart_req = 0, wifi_cmd = 1, wifi_key_req = 0;
    g_req_wifi_fps_change = 0, g_cam_wifi_off_count = OFF_COUNT;
}

void zv_wifi_set_sleep(void (*sleep_ms)(int ms)) { g_sleep.store(sleep_ms ? sleep_ms : sleep_real); }

// Returns 1 when the process was found, also when it has just been killed. One call kills at most
// the one pid that the lookup returned.
int FindProcess(const char *name, int kill_it)
{
    int pid = jxtr_find_process(name);
    if (pid < 0)
        return 0;
    if (kill_it)
        kill(pid, SIGKILL);
    return 1;
}

int CheckIfconfig(int station)
{
    printf("CheckIfconfig[%d]\n", station);
    for (int i = 0; i < TRIES; ++i) {
        jxtr_system(station ? "ifconfig wlan0 up" : "ifconfig wlan0 192.168.10.1 up");
        if (station)
            wait_ms(500);
        wait_ms(500);
        wait_ms(100);
        FILE *p = popen("ifconfig", "r");
        char line[512];
        bool up = false;
        while (p && fgets(line, sizeof(line), p)) {
            const char *s = line + strspn(line, " \t");
            // ifconfig without arguments lists only interfaces that are up, so a line naming wlan0
            // is the proof. The loop reads on to the end so the command can finish its output.
            up = up || (*s != '#' && *s != '\n' && *s != '\0' && strstr(s, "wlan0"));
        }
        if (p)
            pclose(p);
        if (up) {
            printf("_________ wlan up OK\n");
            return 1;
        }
        WdtKeepAliveIfOpen();
        wait_ms(500);
    }
    printf("_________ wlan failed\n");
    return 0;
}

int StartDnsmasq(void)
{
    jxtr_system(("touch " + board_arg("/tmp/dnsmasq.pid")).c_str());
    jxtr_system(("touch " + board_arg("/tmp/dnsmasq.leases")).c_str());
    std::string cmd = board_arg("/opt/ipnc/dnsmasq") + " -C " + board_arg("/opt/ipnc/dnsmasq.conf") + " &";
    return start_daemon(cmd, "dnsmasq", "dnsmasq");
}

int StartHostapd(void)
{
    std::string cmd = board_arg("/opt/ipnc/hostapd") + " " + board_arg("/opt/ipnc/rtl_hostapd_2G.conf") + " -B &";
    return start_daemon(cmd, "hostapd", "hostapd");
}

void Set_WIFI_OnOff_Sub(int on)
{
    // Reduced to 0 or 1 because it is compared with bWifiOn, which holds only those two values.
    on = on ? 1 : 0;
    if (bWifiOn == on)
        return;
    if (on)
        switch_on();
    else
        switch_off();
}

void wifi_download_reset(void)
{
    indicate_state[2] = 0;
    indicate_state[3] = 0;
    indicate_state[4] = 0;
}

void CheckWifiState(void)
{
    if (!wifi_model())
        return;
    if (!bWifiOn) {
        // Run on each pass while off, so a fresh access point starts with disattach set and cannot
        // be restarted by the countdown before a client has joined.
        lost_association();
        g_wifi.miss_count = 0;
        return;
    }
    if (g_wifidongle_state == 0)
        return;
    Verdict v = poll_connections();
    apply_verdict(driver_state(v));
}

void WIFIonIfYouCan(void)
{
    if (!wifi_model() || g_wifidongle_state == 0)
        return;
    if (g_wifi.on_delay > 0)
        g_wifi.on_delay--;
    off_count_step();
    // Model 13 ignores restart requests and the policies below: it switches on once, when the
    // delay has fallen from 60 to 1.
    if (g_ModelName == 13) {
        if (g_wifi.on_delay == 1)
            Set_WIFI_OnOff_Sub(1);
        return;
    }
    if (g_wifi.on_delay != 0)
        return;
    if (g_ModelName == 16)
        policy_key();
    if (wifi_restart_req) {
        restart_access_point();
        return;
    }
    if (model_in({14, 15}))
        policy_parking_input();
    else if (model_in({18, 19, 20, 25, 28}))
        Set_WIFI_OnOff_Sub(wifi_cmd != 0);
}

void CheckWifiDongle(void)
{
    if (!wifi_model())
        return;
    if (g_wifi.dongle_calls++ % DONGLE_CALLS != 0)
        return;
    char out[8];
    std::string cmd = "find " + shell_quote(board_path("/dev")) + "/usb* 2>/dev/null|wc -l";
    // Only the first character of the line count is tested: 3 means present, anything else absent.
    // A command that cannot run gives 2, which neither reboots nor blocks Wi-Fi.
    int present = !command_output(cmd, out, sizeof(out)) ? 2 : out[0] == '3' ? 1 : 0;
    if (present == 0 && bWifiOn) {
        printf("%s(%d)::Req Reboot dongle_state(%d)\n\n", __func__, __LINE__, present);
        tarnel_t *ctx = g_p_tarnel_cntxt;
        if (ctx)
            ctx->quit = 1;
        event_block_count = 600;
        sysmon_lock_event(0xC80, 0);
        if (ctx)
            set_indicate_mode(ctx, 35);
        WdtKeepAliveIfOpen();
        PlayVoice(VOICE_NOTI);
        cbbapp_send_cmd_event(0x20000, 0);
        ZV_Flash_FlushMemdata();
        wdt_wait(2000);
        wdt_wait(3000);
        wdt_wait(3000);
        umount_nand_and_reboot(ctx);
    }
    g_wifidongle_state = present;
}

int zv_wifi_step(tarnel_t *ctx)
{
    if (g_wifi.stop)
        return 1;
    // Card state 1 or a quitting daemon only pauses the work; the thread ends on the stop flag
    // alone.
    if (g_sdcard_state != 1 && !(ctx && ctx->quit)) {
        CheckWifiState();
        WIFIonIfYouCan();
        WIFI_FPS_Change_step(g_req_wifi_fps_change, wifi_start_count);
    }
    return 0;
}

int zv_wifi_init(tarnel_t *ctx)
{
    if (!wifi_model())
        return 0;
    if (!ctx) {
        printf(" ERROR  (%s|%s|%d): zv_wifi_init.....\n", "top_ctrl_thr", __func__, __LINE__);
        return -1;
    }
    printf("zv_wifi_init\n");
    if (g_thread)
        return 0;
    g_wifi.stop = 0;
    g_thread.reset(new WifiThread);
    try {
        g_thread->thread = std::thread(wifi_thread, ctx);
    } catch (const std::system_error &) {
        printf("WiFiThread create fail.\n");
        // Cleared so that a later zv_wifi_init can try again.
        g_thread.reset();
        return -4;
    }
    return 0;
}

void zv_wifi_request_stop(void) { g_wifi.stop = 1; }

void zv_wifi_stop(void)
{
    zv_wifi_request_stop();
    // Waits for the running step, which can take several seconds during a restart. The join must
    // come before the reset, since destroying a joinable std::thread ends the program; for the
    // same reason never call this from the Wi-Fi thread.
    if (g_thread && g_thread->thread.joinable())
        g_thread->thread.join();
    g_thread.reset();
}

int ConnectAP(void)
{
    if (g_ModelName != 13) {
        jxtr_system(board_arg("/opt/wifi/zantu.sh").c_str());
        wait_ms(200);
    }
    printf("__________ ConnectAP()\n");
    return 0;
}

namespace {

std::string hex_of(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += {digits[p[i] >> 4], digits[p[i] & 15]};
    return s;
}

} // namespace

int write_station_conf(const char *network, const char *passphrase)
{
    if (!wifi_text_ok(network, 1) || !wifi_text_ok(passphrase, 8))
        return -1;
    // The key WPA derives from the passphrase, not the passphrase itself;
    // the network name in hex, so no character of it can end its line.
    unsigned char psk[32];
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase, (int)strlen(passphrase), (const unsigned char *)network,
                               (int)strlen(network), 4096, sizeof(psk), psk) != 1)
        return -1;
    // Both values are unquoted hex, which wpa_supplicant takes as raw bytes; the name zantu
    // becomes 7a616e7475.
    std::string text = "ctrl_interface=/var/run/wpa_supplicant\nnetwork={\n\tssid=" +
                       hex_of((const unsigned char *)network, strlen(network)) + "\n\tpsk=" + hex_of(psk, sizeof(psk)) +
                       "\n}\n";
    OPENSSL_cleanse(psk, sizeof(psk));
    std::string path = board_path("/opt/wifi/wpa.conf");
    return safe_file_write_mode(path.c_str(), text.data(), text.size(), 0600) == 0 ? 0 : -1;
}

// Returns 1 when the supplicant is running and 0 on failure, the reverse of write_station_conf,
// where 0 is success.
int StationSupplicantOn(const char *passphrase)
{
    if (write_station_conf(station_network(), passphrase) != 0) {
        printf("__________ wpa_supplicant failed\n");
        return 0;
    }
    std::string cmd = board_arg("/opt/wifi/wpa_supplicant") + " -Dwext -iwlan1 -c " + board_arg("/opt/wifi/wpa.conf") +
                      " -B &";
    return start_daemon(cmd, "wpa_supplicant", "wpa_supplicant");
}

const char *station_network(void) { return g_ModelName == 16 ? "umbravex" : "zantu"; }

int StationModeOnIfYouCan(const char *passphrase)
{
    if (g_ModelName != 13 || !passphrase)
        return 0;
    printf("StationModeOnIfYouCan\n");
    // The passphrase goes on standard input, never on a command line.
    std::string cmd = "/bin/sh " + board_arg("/opt/wifi/wlan0.sh") + " " + station_network();
    FILE *p = popen(cmd.c_str(), "w");
    if (p) {
        fprintf(p, "%s\n", passphrase);
        // Waits until the script has ended, so the steps below start after it.
        pclose(p);
    }
    wait_ms(1000);
    ConnectAP();
    wait_ms(4000);
    return start_daemon("udhcpc -b -i wlan0 &", "udhcpc", "udhcpc");
}
