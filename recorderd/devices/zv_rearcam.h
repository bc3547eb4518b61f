// The rear camera in its four kinds: UART camera, ISP-less camera on the
// I2C pass-through, Wren image processor, TP2825 decoder camera.
#pragma once
#include <atomic>
#include <cstdint>

enum RearCamKind { REAR_KIND_NONE, REAR_KIND_UART, REAR_KIND_ISPNONE, REAR_KIND_WREN, REAR_KIND_TP2825 };
int rearcam_kind(void);

// State words read by the control pass, the LEDs and the heat handling.
extern std::atomic<int> RearCamError;
extern std::atomic<int> RxRearCamID;
extern std::atomic<int> rearcam_restart_req;
extern std::atomic<int> rearcam_thread_busy;
extern std::atomic<int> rearcam_led_cmd; // 2..5, sent to a UART camera
extern std::atomic<int> rearcam_uart_ready;

int RearCam_thread_deinit(void);
// Publishes the camera's state after a bring-up (what cbbsim state shows).
void rearcam_publish(void);
void RearCamRestartWait(void);
int GoDrivingMode(void);
int Zntserver_SendSystemState(const void *state4);

// Sensor packages (register << 8 | value words).
struct RearPackage {
    const uint16_t *words;
    unsigned count;
};
enum RearPackageId { PKG_A, PKG_B, PKG_C, PKG_D, PKG_FRAMERATE, PKG_50HZ, PKG_FLICKER, PKG_DRIVING, PKG_PARKING,
                     PKG_MIRROR_OFF, PKG_MIRROR_ON, PKG_COUNT };
RearPackage rearcam_package(int id);
// The computed packages: day brightness (5 words), night gain (7 words).
void rearcam_day_words(unsigned brightness, uint16_t out[5]);
void rearcam_night_words(unsigned brightness, unsigned framerate, unsigned flicker50, unsigned tint, uint16_t out[7]);

int RearCamSetDayBrightness(void);
int RearCamSetNightBrightness(void);
int RearCamSetMirror(void);
// Sends the bring-up's packages A-D and the frame-rate/flicker ones through
// send (0 = sent), then brightness and mirror. 0 when every send went out.
int rearcam_send_setup(int (*send)(const RearPackage &));

// UART link.
int RearCamUartSend_CMD(int cmd);
int RearCamUartSend_CamData(unsigned count, const uint16_t *words);
void RearCamUartInitial(void);
void *RearCamUartIsr_thr(void *arg);
void rearcam_uart_set_stop(int stop);

// The frame codec of the UART link.
enum { REAR_RX_BUF = 20, REAR_RX_MAX_DATA = 12 };
uint16_t rearcam_sum16(const uint8_t *b, unsigned n);
// A frame 'Q' 'r' dir cls len data... sumH sumL into out (room for 5 + n + 2).
unsigned rearcam_frame(uint8_t dir, uint8_t cls, const uint8_t *data, unsigned n, uint8_t *out);
struct RearRx {
    std::atomic<uint8_t> buf[REAR_RX_BUF] = {};
    std::atomic<int> count{0};
    std::atomic<int> complete{0};
};
// One received byte; 1 when it completed a frame.
int rearcam_rx_byte(RearRx &rx, uint8_t byte);
void rearcam_rx_clear(RearRx &rx);
// Checks a completed reply carrying n data bytes: 0 accepted (the data
// copied to out), 1 checksum error, 2 not class 3 or status not 0 (when
// want_zero).
int rearcam_reply_check(const RearRx &rx, unsigned n, bool want_zero, uint8_t *out);

// ISP-less camera.
int Send_I2CPackage(int fd, int count, const uint16_t *words);
void RearCamI2C_ISPnone_Initial(void);
// Its descriptor, -1 when closed.
int rearcam_ispnone_fd(void);
void rearcam_ispnone_close(void);
