/*
 * Brings up and serves the one rear camera kind that the hardware flags select, from a control
 * thread that polls every 50 ms. Other threads do not talk to the camera for a restart, a mode
 * change or a setting. They set an atomic request word, and the next control pass acts on it and
 * clears it. A restart is a handshake: RearCamRestartWait sets the request and watches for the
 * control thread to clear it. UART and ISP-less cameras take register packages, fixed or computed
 * from the settings, while the Wren and TP2825 kinds go through their own drivers.
 */
#include "zv_rearcam.h"

#include "i2c4_bus.h"
#include "rear_i2c.h"
#include "zv_lcd.h"
#include "zv_tp2825.h"
#include "zv_wren.h"

#include "cbb_board.h"
#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "cbbapp.h"
#include "devices.h"
#include "gui_msg.h"
#include "sys_mon.h"
#include "zv_config.h"

#include "platform/status.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

// Starts at -1, which rearcam_publish shows as off; 1 is shown as ready and 0 as failed.
std::atomic<int> RearCamInitialComplete{-1};
std::atomic<int> RearCamError{0};
std::atomic<int> RxRearCamID{0};
// Set by RearCamRestartWait and cleared by control_pass after the bring-up has ended, so the
// clearing doubles as the completion signal.
std::atomic<int> rearcam_restart_req{0};
std::atomic<int> rearcam_thread_busy{0};
std::atomic<int> rearcam_led_cmd{0};
// For a UART camera the control thread waits for this word before it sends anything. For the other
// kinds the control thread sets it itself.
std::atomic<int> rearcam_ctrl_ready{0};
std::atomic<int> rearcam_parking_req{0};
std::atomic<int> rearcam_driving_req{0};
// A bit mask: 8 asks for the brightness to be sent again, 16 for the mirror setting. serve_config
// clears each bit on its own.
std::atomic<int> reqConfig_rearcam{0};
std::atomic<int> system_rearcam_connect{0};
char RearCam_Version[8] = {0};

namespace {

const uint16_t kPkgA[] = {
    0x0302, 0x8B01, 0x0300, 0x3302, 0x3401, 0x3680, 0x0300, 0x3858, 0x0301, 0x1E0E, 0x2603, 0x0301, 0xB130, 0x0304,
    0x0301, 0xA488, 0xA588, 0xA688, 0xA700, 0xA800, 0xA908, 0x0304, 0x06B8, 0x0304, 0x7528, 0x7628, 0x7778, 0x7878,
    0x7948, 0x7A48, 0x7BB8, 0x7CB8, 0x7D01, 0x7E00, 0x7F02, 0x8007, 0x0304, 0x7308, 0x7404, 0x0304, 0x5110, 0x52E0,
    0x5302, 0x5402, 0x5540, 0x56C0, 0x5704, 0x586E, 0x5945, 0x0304, 0x5A23, 0x5B4B, 0x5C64, 0x5DAA, 0x5E23, 0x5F28,
    0x604B, 0x6173, 0x623C, 0x6387, 0x642D, 0x652D, 0x0304, 0x6E3A, 0x6F50, 0x7060, 0x0303, 0x163A, 0x1750, 0x1860};
// Carries the defaults of the computed packages: 0x3B90 to 0x3E78 are the day words of brightness
// 2, and 0x1B00, 0x1C45, 0x1DC0 the night gain 744 * 24 = 0x45C0. The computed words must
// therefore be sent after this package, or it would overwrite them.
const uint16_t kPkgB[] = {
    0x0304, 0x0564, 0x3B90, 0x3C78, 0x3D70, 0x3E78, 0x3F24, 0x404B, 0x0304, 0x1202, 0x13E8, 0x1402, 0x15E8, 0x1602,
    0x17E8, 0x1B00, 0x1C45, 0x1DC0, 0x1E00, 0x1F45, 0x20C0, 0x0304, 0x4808, 0x4908, 0x4A08, 0x0304, 0x2CBB, 0x0304,
    0x4104, 0x4208, 0x4310, 0x4420, 0x2E04, 0x0300, 0x4F08, 0x0300, 0x5900, 0x5ABA, 0x5B00, 0x0304, 0xA110, 0x0302,
    0x3337, 0x348A, 0x358D, 0x368B, 0x373E, 0x3890, 0x3984, 0x3A98, 0x3B3C, 0x0303, 0x0825, 0x0986, 0x0A00, 0x0B25,
    0x0C25, 0x0D88, 0x0E00, 0x0F25, 0x0302, 0x3D00, 0x3E27, 0x3F36, 0x4040, 0x4149, 0x4258, 0x4364, 0x4478, 0x4589,
    0x46A4, 0x47BB, 0x48CF, 0x49E0, 0x4AF1, 0x4BFF};
const uint16_t kPkgC[] = {
    0x0302, 0x5B00, 0x5C03, 0x5D0C, 0x5E19, 0x5F26, 0x603F, 0x6152, 0x626E, 0x6382, 0x64A1, 0x65B9, 0x66CE,
    0x67E0, 0x68F0, 0x69FF, 0x0302, 0x6A00, 0x6B0B, 0x6C13, 0x6D1A, 0x6E20, 0x6F2B, 0x7036, 0x7149, 0x725A,
    0x737B, 0x7498, 0x75B4, 0x76CE, 0x77E7, 0x78FF, 0x0302, 0x8D30, 0x0302, 0x2F14, 0x3040, 0x3140, 0x0304,
    0x0900, 0x0303, 0x2600, 0x2710, 0x2820, 0x0303, 0x2E7F, 0x2F7F, 0x307F, 0x0303, 0x3200, 0x3300, 0x3400,
    0x0303, 0x7700, 0x7800, 0x7900, 0x0303, 0xA130, 0xA27F, 0xA37F, 0x0302, 0x8B00};
// Rewrites registers 0x6A to 0x78, which package C has just filled with other values, so D has to
// follow C for its values to stand.
const uint16_t kPkgD[] = {0x0302, 0x6A00, 0x6B04, 0x6C08, 0x6D0C, 0x6E10, 0x6F18, 0x7020,
                          0x7130, 0x7240, 0x7360, 0x7480, 0x75A0, 0x76C0, 0x77E0, 0x78FF};
// The pairs 0x12/0x13, 0x14/0x15 and 0x16/0x17 each hold 0x05D6 = 1494, the base that
// rearcam_night_words uses when a frame rate is set. Change both together.
const uint16_t kPkgRate[] = {0x0300, 0x0805, 0x09DB, 0x0A05, 0x0BDB, 0x0304,
                             0x1205, 0x13D6, 0x1405, 0x15D6, 0x1605, 0x17D6};
// Here the same pairs hold 0x037E = 894, the night gain base for 50 Hz. Package B sets them to
// 0x02E8 = 744, the base used otherwise.
const uint16_t kPkg50[] = {0x0300, 0x0803, 0x0983, 0x0A03, 0x0B83, 0x0304,
                           0x1203, 0x137E, 0x1403, 0x157E, 0x1603, 0x177E};
const uint16_t kPkgFlicker[] = {0x0300, 0x4F04, 0x5C00, 0x5DDF, 0x5E33};
// The same value that package C writes to register 0x2F, so this undoes the 0x0B of the parking
// package.
const uint16_t kPkgDriving[] = {0x0302, 0x2F14};
const uint16_t kPkgParking[] = {0x0302, 0x2F0B};
const uint16_t kPkgMirrorOff[] = {0x0300, 0x0500};
const uint16_t kPkgMirrorOn[] = {0x0300, 0x0501};

// Takes the word count from the array type, so a table can grow without a separate length. The
// result points into the array and copies nothing.
template <size_t N> RearPackage pkg(const uint16_t (&w)[N]) { return {w, (unsigned)N}; }

// Both threads must be joined before this object is destroyed, because destroying a joinable
// std::thread ends the process.
struct RearThreads {
    std::thread ctrl;
    std::thread uart;
    std::atomic<bool> stop{false};
};
std::unique_ptr<RearThreads> g_threads;
// Tells RearCamRestartWait whether a thread exists that would serve its request. It drops to 0
// when the control thread gives up or ends.
std::atomic<int> g_ctrl_running{0};

const CONFIG_DATA *cfg(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    return ctx ? ctx->p_sys_config : nullptr;
}
// Falls back to def while there is no context or no loaded configuration, so callers need no null
// check of their own.
unsigned cfg_word(uint32_t CONFIG_DATA::*field, unsigned def)
{
    const CONFIG_DATA *c = cfg();
    return c ? zv_settings_read(c->*field) : def;
}

bool quitting(void)
{
    tarnel_t *ctx = g_p_tarnel_cntxt;
    return (g_threads && g_threads->stop) || (ctx && ctx->quit);
}

// Returns the UART send's own result, 0 for an ISP-less camera, and 1 for kinds that take no word
// packages. Callers treat nonzero as not sent.
int send_kind(const RearPackage &p)
{
    if (rearcam_kind() == REAR_KIND_UART)
        return RearCamUartSend_CamData(p.count, p.words);
    if (rearcam_kind() == REAR_KIND_ISPNONE) {
        Send_I2CPackage(rearcam_ispnone_fd(), (int)p.count, p.words);
        return 0;
    }
    return 1;
}

// Makes one retry at most. In between, the descriptor is closed and GPIO 118 is held low for 100
// ms, then high for 100 ms before the second attempt. The outcome of that attempt stays in
// RearCamError.
void ispnone_bringup_with_retry(void)
{
    RearCamI2C_ISPnone_Initial();
    if (RearCamError == 0)
        return;
    printf("\033[1;33;44m=========Retry!!! RearCamI2C_ISPnone_Initial=========\033[0m\r\n");
    RearCamI2C_ISPnone_PowerOff(0);
    zv_gpio_write(118, 0);
    rear_msleep(100);
    zv_gpio_write(118, 1);
    rear_msleep(100);
    RearCamI2C_ISPnone_Initial();
}

// The restart flag matters only for Wren and TP2825. A first Wren start sends nothing here and
// just marks the camera ready, while a restart goes through WrenRestart. For TP2825 the state
// words are set here only on the first start.
void bringup_kind(bool restart)
{
    switch (rearcam_kind()) {
    case REAR_KIND_UART:
        RearCamUartInitial();
        break;
    case REAR_KIND_ISPNONE:
        ispnone_bringup_with_retry();
        break;
    case REAR_KIND_WREN:
        if (restart) {
            WrenRestart();
            break;
        }
        RearCamError = 0;
        RxRearCamID = 0;
        rearcam_ctrl_ready = 1;
        RearCamInitialComplete = 1;
        break;
    case REAR_KIND_TP2825:
        if (!restart)
            rearcam_ctrl_ready = 1;
        InitTP2825();
        if (!restart) {
            RearCamError = 0;
            RearCamInitialComplete = 1;
            RxRearCamID = 0;
        }
        break;
    default:
        break;
    }
}

void bringup(bool restart)
{
    bringup_kind(restart);
    rearcam_publish();
}

// Requests are held back, not dropped, while the recording mode is 1 and parking_rear_off is set:
// their bits stay set and a later pass serves them. With 24 pending, the brightness step leaves 16
// and the mirror step leaves 0. A TP2825 camera has no mirror action, so its bit is simply
// cleared.
void serve_config(int kind)
{
    bool hold = get_rec_mode() == 1 && cfg_word(&CONFIG_DATA::parking_rear_off, 0);
    int req = reqConfig_rearcam;
    if ((req & 8) && !hold) {
        printf("\033[1;33;44m=========ReqConfig [Brightness] RearCam=========\033[0m\r\n");
        unsigned br = cfg_word(&CONFIG_DATA::vid_brightness_R, 2);
        if (kind == REAR_KIND_UART || kind == REAR_KIND_ISPNONE) {
            RearCamSetDayBrightness();
            RearCamSetNightBrightness();
        } else if (kind == REAR_KIND_WREN) {
            WrenSetBrightness((int)br);
        } else if (kind == REAR_KIND_TP2825) {
            SetContrastTP2825(br);
        }
        reqConfig_rearcam &= ~8;
    }
    if ((req & 16) && !hold) {
        printf("\033[1;33;44m=========ReqConfig [Reverse L/R] RearCam=========\033[0m\r\n");
        if (kind == REAR_KIND_UART || kind == REAR_KIND_ISPNONE)
            RearCamSetMirror();
        else if (kind == REAR_KIND_WREN)
            WrenSetMirror(cfg_word(&CONFIG_DATA::flip_video, 0) != 0);
        reqConfig_rearcam &= ~16;
    }
}

// The restart comes first, so mode packages and settings reach a camera that has just been set up
// again. If driving and parking are both requested, parking is sent last and stays in force.
void control_pass(int kind)
{
    rearcam_thread_busy = 1;
    if (rearcam_restart_req) {
        printf("\033[1;33;44m=========ReStart_rearcaminit=========\033[0m\r\n");
        bringup(true);
        // Cleared only after bringup returns; clearing it earlier would release the waiter in
        // RearCamRestartWait while the camera is still being set up.
        rearcam_restart_req = 0;
    }
    if (rearcam_driving_req.exchange(0))
        send_kind(pkg(kPkgDriving));
    if (rearcam_parking_req.exchange(0))
        send_kind(pkg(kPkgParking));
    // The command is taken whatever the kind, so one that is out of the range 2 to 5 or meant for
    // another kind is discarded and does not linger.
    int led = rearcam_led_cmd.exchange(0);
    if (kind == REAR_KIND_UART && led >= 2 && led <= 5)
        RearCamUartSend_CMD(led);
    serve_config(kind);
    rearcam_thread_busy = 0;
}

// A UART camera gets 20 waits of 50 ms, about 1 s, to become ready. After that the thread ends and
// clears g_ctrl_running, so that no later restart waits for it. Otherwise it brings the camera up
// once, selects driving mode and runs control passes until stop or quit.
void RearCamI2CUartCom_thr(void)
{
    int kind = rearcam_kind();
    if (kind == REAR_KIND_UART) {
        int i = 0;
        for (; i < 20 && !rearcam_ctrl_ready && !quitting(); ++i)
            jx_msleep(50);
        if (!rearcam_ctrl_ready) {
            printf("RearCam_UartReady2Start Failed!!![%d]\n", i);
            g_ctrl_running = 0;
            return;
        }
    } else {
        rearcam_ctrl_ready = 1;
    }
    bringup(false);
    send_kind(pkg(kPkgDriving));
    while (!quitting()) {
        control_pass(kind);
        jx_msleep(50);
    }
    g_ctrl_running = 0;
}

void error_line(const char *func, int line, const char *text)
{
    printf(" ERROR  (%s|%s|%d): %s", "top_ctrl_thr", func, line, text);
}

// Waits while the restart request is set, at most n times 100 ms, keeping
// the watchdog alive. Returns the waits made.
int wait_restart(int n)
{
    // Also ends when the control thread has gone, since nobody would clear the request then. A
    // result equal to n normally means the time ran out.
    int i = 0;
    for (; i < n && rearcam_restart_req && g_ctrl_running; ++i) {
        WdtKeepAliveIfOpen();
        rear_msleep(100);
    }
    return i;
}

// Sleeps in slices of 100 ms so that the watchdog is served during longer waits; n = 30 gives
// about 3 s.
void wait_plain(int n)
{
    for (int i = 0; i < n; ++i) {
        WdtKeepAliveIfOpen();
        rear_msleep(100);
    }
}

} // namespace

void rearcam_publish(void)
{
    // Indexed by the RearCamKind value, so the names must keep the enum's order and a new kind
    // needs an entry here.
    static const char *const kKind[] = {"none", "uart", "ispnone", "wren", "tp2825"};
    int state = RearCamInitialComplete;
    plat_status_publish("rearcam", "%s %s error %d id 0x%02x version %.6s%s", kKind[rearcam_kind()],
                        state == 1 ? "ready" : state == 0 ? "failed" : "off", RearCamError.load(), RxRearCamID.load(),
                        RearCam_Version, rearcam_kind() == REAR_KIND_TP2825 && g_tp2825_locked ? " locked" : "");
}

// Evaluated afresh on each call, and the first match wins: the three hardware flags take
// precedence over the model numbers.
int rearcam_kind(void)
{
    if (g_HWRearFunc_Std)
        return REAR_KIND_UART;
    if (g_HWRearFunc_I2c4)
        return REAR_KIND_ISPNONE;
    if (g_HWRearFunc_Wren)
        return REAR_KIND_WREN;
    int m = g_ModelName;
    if (g_tp2825_model || m == 22 || m == 30 || m == 32)
        return REAR_KIND_TP2825;
    return REAR_KIND_NONE;
}

// The fixed packages live as long as the program, so the result may be kept. An unknown id,
// PKG_COUNT included, gives a null pointer with count 0.
RearPackage rearcam_package(int id)
{
    switch (id) {
    case PKG_A: return pkg(kPkgA);
    case PKG_B: return pkg(kPkgB);
    case PKG_C: return pkg(kPkgC);
    case PKG_D: return pkg(kPkgD);
    case PKG_FRAMERATE: return pkg(kPkgRate);
    case PKG_50HZ: return pkg(kPkg50);
    case PKG_FLICKER: return pkg(kPkgFlicker);
    case PKG_DRIVING: return pkg(kPkgDriving);
    case PKG_PARKING: return pkg(kPkgParking);
    case PKG_MIRROR_OFF: return pkg(kPkgMirrorOff);
    case PKG_MIRROR_ON: return pkg(kPkgMirrorOn);
    default: return {nullptr, 0};
    }
}

// Brightness 2 gives v = 0x90 and the words 0x3B90, 0x3C78, 0x3D70, 0x3E78. Levels above 4 use the
// same value. The smallest v, 0x70, is larger than both offsets, so the subtraction cannot borrow
// into the register byte.
void rearcam_day_words(unsigned b, uint16_t out[5])
{
    static const unsigned kDay[] = {0x70, 0x80, 0x90, 0xA0, 0xB0};
    unsigned v = b <= 4 ? kDay[b] : 0x90;
    out[0] = 0x0304;
    out[1] = (uint16_t)(0x3B00 | v);
    out[2] = (uint16_t)(0x3C00 | (v - 0x18));
    out[3] = (uint16_t)(0x3D00 | (v - 0x20));
    out[4] = (uint16_t)(0x3E00 | (v - 0x18));
}

// Multiplies a base by the brightness factor, raises it for tinting and writes the 24-bit result
// twice, high byte first. With brightness 2 and everything else 0, 744 * 24 = 17856 = 0x0045C0
// gives 0x1B00, 0x1C45, 0x1DC0 and the same bytes for 0x1E to 0x20. Tint 1 makes that 21427 =
// 0x53B3.
void rearcam_night_words(unsigned b, unsigned framerate, unsigned flicker50, unsigned tint, uint16_t out[7])
{
    static const unsigned kFactor[] = {6, 12, 24, 27, 30};
    // A set frame rate wins over 50 Hz, the same precedence as in rearcam_send_setup, so the gain
    // fits the package sent there.
    unsigned base = framerate ? 1494 : flicker50 ? 894 : 744;
    unsigned gain = base * (b <= 4 ? kFactor[b] : 24);
    if (tint == 1)
        gain = (unsigned)(gain * 1.2);
    else if (tint == 2)
        gain = (unsigned)(gain * 1.4);
    unsigned g = (gain >> 16) & 0xFF, m = (gain >> 8) & 0xFF, l = gain & 0xFF;
    const uint16_t w[7] = {0x0304, (uint16_t)(0x1B00 | g), (uint16_t)(0x1C00 | m), (uint16_t)(0x1D00 | l),
                           (uint16_t)(0x1E00 | g), (uint16_t)(0x1F00 | m), (uint16_t)(0x2000 | l)};
    for (int i = 0; i < 7; ++i)
        out[i] = w[i];
}

// The words are on the stack, so the package passed to send_kind is valid only during that call.
int RearCamSetDayBrightness(void)
{
    uint16_t w[5];
    rearcam_day_words(cfg_word(&CONFIG_DATA::vid_brightness_R, 2), w);
    printf(">> RearCam DayTime Brightness : 0x%04x 0x%04x 0x%04x 0x%04x 0x%04x \n\n", w[0], w[1], w[2], w[3], w[4]);
    return send_kind({w, 5});
}

int RearCamSetNightBrightness(void)
{
    uint16_t w[7];
    rearcam_night_words(cfg_word(&CONFIG_DATA::vid_brightness_R, 2), cfg_word(&CONFIG_DATA::rear_framerate, 0),
                        cfg_word(&CONFIG_DATA::flicker_50Hz, 0), cfg_word(&CONFIG_DATA::Select_RearTinting, 0), w);
    printf(">> RearCam Night Brightness Last Gain : 0x%02x 0x%02x 0x%02x\n\n", w[1] & 0xFF, w[2] & 0xFF, w[3] & 0xFF);
    printf(">> RearCam Night Brightness : 0x%04x 0x%04x 0x%04x 0x%04x 0x%04x 0x%04x 0x%04x \n\n", w[0], w[1], w[2],
           w[3], w[4], w[5], w[6]);
    return send_kind({w, 7});
}

// Only the stored value 1 selects the mirrored package; any other value sends the one for off.
int RearCamSetMirror(void)
{
    bool on = cfg_word(&CONFIG_DATA::flip_video, 0) == 1;
    return send_kind(pkg(on ? kPkgMirrorOn : kPkgMirrorOff));
}

// A failed send does not stop the sequence: the results are collected and the remaining packages
// still go out. Only the fixed packages use the send argument; brightness and mirror go through
// send_kind. They come last because package B writes the same brightness registers.
int rearcam_send_setup(int (*send)(const RearPackage &))
{
    int failed = 0;
    for (int id : {PKG_A, PKG_B, PKG_C, PKG_D})
        failed |= send(rearcam_package(id));
    unsigned rate = cfg_word(&CONFIG_DATA::rear_framerate, 0), flicker = cfg_word(&CONFIG_DATA::flicker_50Hz, 0);
    if (rate)
        failed |= send(rearcam_package(PKG_FRAMERATE));
    else if (flicker)
        failed |= send(rearcam_package(PKG_50HZ));
    // Separate from the choice above: with both settings on, the frame-rate package and then this
    // one are sent, but not the 50 Hz one.
    if (flicker)
        failed |= send(rearcam_package(PKG_FLICKER));
    failed |= RearCamSetDayBrightness();
    failed |= RearCamSetNightBrightness();
    failed |= RearCamSetMirror();
    return failed ? 1 : 0;
}

// Returns -1 when no camera is detected, -4 when a thread cannot be created, and 0 otherwise.
// Calling it again while the threads object exists changes nothing.
int RearCam_thread_init(int)
{
    CBB_LOG("[RearCam_thread_init]\n\n");
    int detached = IsRearCamAbsent();
    CBB_LOG("[RearCam_thread_init] = %d \n\n", detached);
    if (detached) {
        CBB_LOG("rearcam_in = %s \n\n", "detached Req Reset");
        error_line(__func__, __LINE__, "RearCam Disconnect!!!\n");
        return -1;
    }
    CBB_LOG("rearcam_in = %s \n\n", "OK");
    int kind = rearcam_kind();
    if (kind == REAR_KIND_NONE || g_threads)
        return 0;
    g_threads.reset(new RearThreads());
    // Set before the thread starts; set afterwards, it could overwrite the 0 of a thread that has
    // already given up.
    g_ctrl_running = 1;
    // Undoes the stop that RearCam_thread_deinit leaves set for the UART link.
    rearcam_uart_set_stop(0);
    try {
        g_threads->ctrl = std::thread(RearCamI2CUartCom_thr);
    } catch (...) {
        g_ctrl_running = 0;
        error_line(__func__, __LINE__, "RearCamI2CUartCom_thr create fail.\n");
        return -4;
    }
    if (kind == REAR_KIND_UART) {
        try {
            g_threads->uart = std::thread([] { RearCamUartIsr_thr(nullptr); });
        } catch (...) {
            error_line(__func__, __LINE__, "RearCamUartIsr_thr create fail.\n");
            return -4;
        }
    }
    return 0;
}

// Raises all the stop signals before the first join, so both threads wind down at the same time.
// It must not be called from either thread, as a thread cannot join itself.
int RearCam_thread_deinit(void)
{
    if (!g_threads)
        return 0;
    g_threads->stop = true;
    rear_set_stopping(1);
    rearcam_uart_set_stop(1);
    if (g_threads->ctrl.joinable())
        g_threads->ctrl.join();
    // Only a UART camera has this second thread; for other kinds it is not joinable.
    if (g_threads->uart.joinable())
        g_threads->uart.join();
    // Released after the joins because quitting() reads g_threads from the control thread.
    g_threads.reset();
    rear_set_stopping(0);
    return 0;
}

// Blocks the caller: 300 ms after GPIO 118 goes high, then up to 20 s for UART, 3 s for ISP-less
// and Wren, and 5 s for TP2825. With no camera kind it waits a plain 3 s. Without a control thread
// it goes on after the first 300 ms.
void RearCamRestartWait(void)
{
    zv_gpio_write(118, 1);
    wait_plain(3);
    int kind = rearcam_kind();
    // No control thread (it never started or gave up): nobody would serve the request.
    bool serve = kind != REAR_KIND_NONE && g_ctrl_running;
    if (kind == REAR_KIND_UART && serve) {
        rearcam_restart_req = 1;
        printf("=====[Start] RearCam Restart Wait\n");
        // The bring-up ends within 6 s even when it fails; 20 s is plenty.
        int n = wait_restart(200);
        printf("=====[END(%d)] RearCam Restart Wait\n", n);
    } else if (kind == REAR_KIND_ISPNONE && serve) {
        rearcam_restart_req = 1;
        printf("=====[Start] RearCam Restart Wait\n");
        wait_restart(30);
        // The request is still set, so the restart did not finish in time. It is withdrawn, so
        // that a pass that has not yet seen it will not start one, and the camera is marked as
        // failed.
        if (rearcam_restart_req) {
            for (int i = 0; i < 3; ++i)
                printf("\n\n\n======[Start] RearCam Restart Error\n\n\n");
            rearcam_restart_req = 0;
            RearCamError = 2;
            RearCamInitialComplete = 0;
        }
        printf("=====[END] RearCam Restart Wait\n");
    } else if (kind == REAR_KIND_WREN && serve) {
        rearcam_restart_req = 1;
        printf("=====[Start] RearCam Restart Wait (g_HWRearFunc_Wren)\n");
        wait_restart(30);
        printf("=====[END] RearCam Restart Wait (g_HWRearFunc_Wren)\n");
    } else if (kind == REAR_KIND_TP2825 && serve) {
        rearcam_restart_req = 1;
        printf("=====[Start] RearCam Restart Wait (ZT_Gannet)\n");
        wait_restart(50);
        printf("=====[END] RearCam Restart Wait (ZT_Gannet)\n");
    } else if (kind == REAR_KIND_NONE) {
        wait_plain(30);
    }
    g_rear_on_count = 280;
}

// The camera is restarted only if one is detected and the setting switches it off for parking.
// Command 512 goes out after that wait, so it can be delayed by as much as the restart takes.
int GoDrivingMode(void)
{
    g_lcd_reset_pending = 1;
    sysmon_lock_event(0xC00, 0);
    cbbapp_set_motion_detection(g_cbb_ctx, 0);
    if (g_rearcam_det && cfg_word(&CONFIG_DATA::parking_rear_off, 0))
        RearCamRestartWait();
    return cbbapp_send_cmd_event(512, 0);
}

// The argument is ignored and the kind decides which pins go low. A UART or absent camera has no
// pins here, but its state is still published. The ISP-less descriptor is closed before its pins
// drop.
int RearCamI2C_ISPnone_PowerOff(int)
{
    switch (rearcam_kind()) {
    case REAR_KIND_ISPNONE:
        rearcam_ispnone_close();
        zv_gpio_write(83, 0);
        zv_gpio_write(82, 0);
        zv_gpio_write(80, 0);
        printf("\033[1;33;44m=========RearCamI2C_ISPnone_PowerOff=========\033[0m\r");
        break;
    case REAR_KIND_WREN:
        zv_gpio_write(109, 0);
        zv_gpio_write(62, 0);
        printf("\033[1;33;44m=========RearCamI2C_ISPnone_PowerOff=========(g_HWRearFunc_Wren)\033[0m\r");
        break;
    case REAR_KIND_TP2825:
        zv_gpio_write(82, 0);
        zv_gpio_write(80, 0);
        tp2825_close();
        break;
    default:
        break;
    }
    rearcam_publish();
    return 0;
}

// Models above 3 return 0 without touching the register.
int SetUart1PinMux(int on)
{
    if (g_ModelName > 3)
        return 0;
    return zv_reg_write8(0x48140BFCu, on ? 0x20 : 0x01);
}

// state4 must point to at least 4 readable bytes; null sends 0. The copy through memcpy lets the
// pointer have any alignment. Without Wi-Fi hardware the result is -1 and nothing is sent.
int Zntserver_SendSystemState(const void *state4)
{
    if (!g_HWWifiFunc)
        return -1;
    int32_t v = 0;
    if (state4)
        memcpy(&v, state4, sizeof(v));
    return Zntserver_SendMsg(ZNTSERVER_SYSTEM_STATE, &v, sizeof(v), 1);
}
