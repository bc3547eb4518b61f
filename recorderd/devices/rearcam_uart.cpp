// The UART rear camera: its framed protocol on /dev/ttyO1 and its bring-up.
#include "jx_indicate_thr.h"
#include "rear_i2c.h"
#include "zv_rearcam.h"

#include "devices.h"

#include "platform/serial.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

enum { CLS_SYSTEM = 1, CLS_CAMDATA = 2, CLS_REPLY = 3 };
enum { CMD_SELFTEST = 1, CMD_TXCAMID = 6, CMD_VERSION = 7 };
// The order matches the texts in log_outcome, which uses the value as an index.
enum { RX_OK, RX_CHECKSUM, RX_NG, RX_TIMEOUT };

// Filled by the reader thread and read by the senders. The complete flag hands it over: while it
// is 1, rearcam_rx_byte drops bytes, until rearcam_rx_clear opens the buffer again.
RearRx g_rx;
std::atomic<int> g_uart_fd{-1}; // opened once; -1 = not open
std::atomic<int> g_uart_stop{0};

void hl(const char *text, bool lf) { printf("\033[1;33;44m%s\033[0m\r%s", text, lf ? "\n" : ""); }

void write_bytes(const uint8_t *b, unsigned n)
{
    int fd = g_uart_fd;
    for (unsigned i = 0; i < n && fd >= 0; ++i) {
        if (write(fd, b + i, 1) != 1)
            return;
    }
}

// Polls the frame-complete flag every 1 ms, at most polls times.
bool wait_frame(int polls)
{
    for (int i = 0; i < polls && !g_uart_stop; ++i) {
        if (g_rx.complete)
            return true;
        usleep(1000);
    }
    return g_rx.complete != 0;
}

int await_reply(int polls, unsigned n, bool want_zero, uint8_t *out)
{
    if (!wait_frame(polls))
        return RX_TIMEOUT;
    return rearcam_reply_check(g_rx, n, want_zero, out);
}

void log_outcome(const char *who, int r)
{
    static const char *const kWhat[] = {"RX OK", "Checksum Error", "RX DATA NG", "TimeOut"};
    char line[96];
    snprintf(line, sizeof(line), "[%s] %s", who, kWhat[r]);
    hl(line, true);
}

// A System command whose reply carries n data bytes.
int system_cmd(int cmd, unsigned n, bool want_zero, uint8_t *out)
{
    uint8_t data = (uint8_t)cmd, frame[8];
    unsigned len = rearcam_frame('M', CLS_SYSTEM, &data, 1, frame);
    // Cleared before sending, so an old frame is not taken for the reply and the reader accepts
    // bytes again.
    rearcam_rx_clear(g_rx);
    write_bytes(frame, len);
    printf("[RearCamUartSend_CMD]uart_set_char ok\n");
    int r = await_reply(1000, n, want_zero, out);
    log_outcome("RearCamUartSend_CMD", r);
    return r;
}

void pin_mux_power(int on)
{
    zv_gpio_write(118, on);
    SetUart1PinMux(on);
}

// A failed first test switches the camera off for 100 ms, waits 1500 ms after switching it on and
// tries once more; 1 means both tries failed.
int self_test(void)
{
    if (RearCamUartSend_CMD(CMD_SELFTEST) == 0)
        return 0;
    printf("RearCamUartSend_CMD error0 Reset\n");
    pin_mux_power(0);
    rear_msleep(100);
    pin_mux_power(1);
    rear_msleep(1500);
    if (RearCamUartSend_CMD(CMD_SELFTEST) == 0)
        return 0;
    printf("RearCamUartSend_CMD error1 Reset\n");
    return 1;
}

void read_id(void)
{
    hl("===rCamCmdID_System [rCamCmd_TxCamID]===", true);
    uint8_t id = 0;
    if (system_cmd(CMD_TXCAMID, 1, false, &id) != RX_OK) {
        RearCamError = 2;
    } else {
        RxRearCamID = id;
        if (id != 0x31)
            RearCamError = 3;
    }
    printf("Rear CamID [0x%02x] Error[%d]\n", RxRearCamID.load(), RearCamError.load());
}

void read_version(void)
{
    hl("===rCamCmdID_System [rCamCmd_Version]===", true);
    uint8_t v[6] = {};
    if (system_cmd(CMD_VERSION, 6, false, v) != RX_OK) {
        RearCamError = 2;
    } else {
        memcpy(RearCam_Version, v, 6);
        RearCam_Version[6] = '\0';
    }
    printf("Rear Cam FW Version [%s]\n", RearCam_Version);
}

int send_pkg(const RearPackage &p) { return RearCamUartSend_CamData(p.count, p.words); }

} // namespace

uint16_t rearcam_sum16(const uint8_t *b, unsigned n)
{
    unsigned s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += b[i];
    return (uint16_t)s;
}

// Two marker bytes, direction, class, length and data are followed by their 16-bit sum, high byte
// first. out needs n + 7 bytes, and n must fit one byte. The self-test frame sums to 81 + 114 + 77
// + 1 + 1 + 1 = 275, so it ends in 0x01 0x13.
unsigned rearcam_frame(uint8_t dir, uint8_t cls, const uint8_t *data, unsigned n, uint8_t *out)
{
    out[0] = 'Q';
    out[1] = 'r';
    out[2] = dir;
    out[3] = cls;
    out[4] = (uint8_t)n;
    memcpy(out + 5, data, n);
    uint16_t sum = rearcam_sum16(out, 5 + n);
    out[5 + n] = (uint8_t)(sum >> 8);
    out[6 + n] = (uint8_t)sum;
    return n + 7;
}

void rearcam_rx_clear(RearRx &rx)
{
    rx.complete = 0;
    for (auto &b : rx.buf)
        b.store(0, std::memory_order_relaxed);
    rx.count = 0;
}

// Takes one byte and returns 1 when it completes a frame. A wrong marker, a direction other than
// 'S' or too large a length drops what was collected, so the parser finds its place again at a
// later 'Q'.
int rearcam_rx_byte(RearRx &rx, uint8_t byte)
{
    if (rx.complete.load(std::memory_order_acquire))
        return 0; // the sender has not taken the last frame yet
    int i = rx.count;
    if (i >= REAR_RX_BUF)
        i = 0;
    rx.buf[i].store(byte, std::memory_order_relaxed);
    ++i;
    bool bad = (i == 1 && byte != 'Q') || (i == 2 && byte != 'r') || (i == 3 && byte != 'S') ||
               (i == 5 && byte > REAR_RX_MAX_DATA);
    if (bad) {
        // A 'Q' that breaks a frame may start the next one.
        rx.buf[0].store(byte, std::memory_order_relaxed);
        rx.count = byte == 'Q' ? 1 : 0;
        return 0;
    }
    rx.count = i;
    // The length is the fifth byte, so the end is known from there on: a length of 1 completes at
    // byte 8.
    if (i >= 5 && i == rx.buf[4].load(std::memory_order_relaxed) + 7) {
        // The release store pairs with the acquire loads, so whoever sees complete set also sees
        // the relaxed buffer writes.
        rx.complete.store(1, std::memory_order_release);
        return 1;
    }
    return 0;
}

// Expects n data bytes and refuses a frame with fewer. The sum is checked before the class and the
// zero byte, so a frame damaged there reports as a checksum error.
int rearcam_reply_check(const RearRx &rx, unsigned n, bool want_zero, uint8_t *out)
{
    if (!rx.complete.load(std::memory_order_acquire))
        return RX_NG;
    uint8_t b[REAR_RX_BUF];
    for (int i = 0; i < REAR_RX_BUF; ++i)
        b[i] = rx.buf[i].load(std::memory_order_relaxed);
    if (b[4] < n)
        return RX_NG;
    uint16_t sum = rearcam_sum16(b, 5 + n);
    uint16_t got = (uint16_t)(b[5 + n] << 8 | b[6 + n]);
    if (sum != got)
        return RX_CHECKSUM;
    if (b[3] != CLS_REPLY || (want_zero && b[5] != 0))
        return RX_NG;
    if (out)
        memcpy(out, b + 5, n);
    return RX_OK;
}

int RearCamUartSend_CMD(int cmd)
{
    char line[48];
    snprintf(line, sizeof(line), "===rCamCmdID_System [%d]===", cmd);
    hl(line, true);
    return system_cmd(cmd, 1, true, nullptr) == RX_OK ? 0 : 1;
}

int RearCamUartSend_CamData(unsigned count, const uint16_t *words)
{
    if (RearCamError != 0)
        return 1;
    uint8_t data[2 * 255], frame[2 * 255 + 7];
    // The length byte holds at most 255, and 127 words already make 254 bytes.
    count = count > 127 ? 127 : count;
    for (unsigned i = 0; i < count; ++i) {
        data[2 * i] = (uint8_t)(words[i] >> 8);
        data[2 * i + 1] = (uint8_t)words[i];
    }
    unsigned len = rearcam_frame('M', CLS_CAMDATA, data, 2 * count, frame);
    char line[48];
    snprintf(line, sizeof(line), "===rCamCmdID_Camdata [leng=%u]===", 2 * count);
    hl(line, true);
    // The two checksum bytes wait until the receive buffer is cleared. Bytes received before that
    // are dropped, and the reply cannot be wiped, as the camera does not have the full frame yet.
    write_bytes(frame, len - 2);
    rearcam_rx_clear(g_rx);
    write_bytes(frame + len - 2, 2);
    int r = await_reply(3000, 1, true, nullptr);
    log_outcome("RearCamUartSend_CamData", r);
    return r == RX_OK ? 0 : 1;
}

// Each later step runs only while RearCamError is 0, so the first failure stays recorded: 1 for
// the self test, 2 for a missing or bad reply or a failed setup, 3 for a wrong id.
// RearCamInitialComplete is -1 meanwhile.
void RearCamUartInitial(void)
{
    memset(RearCam_Version, 0, sizeof(RearCam_Version));
    // The camera comes up with its LED on: the LED service sends its state again.
    rear_led_uart_reset();
    RearCamInitialComplete = -1;
    RearCamError = 0;
    RxRearCamID = 0;
    pin_mux_power(1);
    rear_msleep(1500);
    if (self_test() != 0)
        RearCamError = 1;
    printf("RearCam Self Test [%d]\n", RearCamError.load());
    if (RearCamError == 0)
        read_id();
    if (RearCamError == 0)
        read_version();
    if (RearCamError == 0 && rearcam_send_setup(send_pkg) != 0)
        RearCamError = 2;
    RearCamInitialComplete = RearCamError == 0 ? 1 : 0;
    hl("=========RearCam Initial End=========", false);
    char line[96];
    snprintf(line, sizeof(line), "RearCamError=%d / RearCamInitialComplete=%d", RearCamError.load(),
             RearCamInitialComplete.load());
    hl(line, true);
    snprintf(line, sizeof(line), "RxRearCamID=0x%02x / RearCam_Version=%s", RxRearCamID.load(), RearCam_Version);
    hl(line, true);
}

// Opens the port once and keeps it for a later start of the thread. The 100 ms poll limit lets the
// loop notice the stop flag on a silent line.
void *RearCamUartIsr_thr(void *)
{
    if (g_uart_fd < 0) {
        int fd = plat_serial_open("/dev/ttyO1");
        if (fd < 0) {
            perror("/dev/ttyO1");
            return (void *)-1;
        }
        printf("[OpenUart]1serial_fd=%d\n", fd);
        plat_serial_setup(fd, 9600, 1, 10);
        g_uart_fd = fd;
    }
    rear_msleep(500);
    rearcam_ctrl_ready = 1;
    while (!g_uart_stop) {
        struct pollfd p = {g_uart_fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        uint8_t b;
        ssize_t n = read(g_uart_fd, &b, 1);
        if (n == 1)
            rearcam_rx_byte(g_rx, b);
        else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            usleep(100000); // the line went away; do not spin
    }
    return nullptr;
}

// Ends the reader loop and cuts wait_frame short. It has to be 0 again before the reader is
// restarted, or the new loop ends at once.
void rearcam_uart_set_stop(int stop) { g_uart_stop = stop; }
