// The segment display: serial transfer to the LED driver chip, the displays
// of the indicator modes, scrolling texts and the time display.
#include "segment_display.h"

#include "jx_indicate_thr.h"
#include "key_actions.h"
#include "top_ctrl_thr.h"
#include "zvgpio_client.h"

#include "cbb_globals.h"
#include "cbbapp.h"
#include "jx_utils.h"
#include "zv_config.h"

#include "platform/wallclock.h"

#include <cstdio>
#include <ctime>
#include <cstring>
#include <mutex>
#include <unistd.h>

// In a glyph word the middle bar is bit 3 of the low byte, so 0 (0x3F00) and 8 (0x3F08) differ
// only there. Bit 4 is clear in every digit, which lets SEG_DOT be ORed in.
const uint16_t kSegDigits[10] = {0x3F00, 0x0600, 0x1B08, 0x0F08, 0x2608, 0x2D08, 0x3D08, 0x2700, 0x3F08, 0x2F08};

namespace {

// Held for a whole transfer, because the commands and data of two writers would mix on the shared
// GPIO lines. It does not cover g_seg.
std::mutex g_seg_lock;

struct SegState {
    // Indexed by the mode number itself, so 36 entries cover modes 0 to 35.
    int counts[36] = {};   // each blinking or periodic display's own pass counter
    int limit_mode = -1;
    int limit_count = 0;
    // -1 makes the first pass count as a change of voice_off.
    int last_rl = -1;
    int last_idle = 0;
    int last_mode = -1;
    int ring = 0;
    // Time display.
    int64_t last_redraw = 0;
    // T, Mc, Wc, K and Z step only when the time display redraws; R steps on every call of
    // SegTimeSrv.
    int T = 0, Mc = 0, Wc = 0, EV = 0, R = 0, K = 1, Z = 0;
    int grade_blink = 0;
};
SegState g_seg;

bool seg_model(void)
{
    int m = g_ModelName;
    return m == 13 || m == 14 || m == 15 || m == 23;
}

void seg_wait(void) { usleep(10); }

// Sends the lowest bit first: 0x40 goes out as six zeros, a one and a zero. The data line is set
// before the clock rises, so the level is stable at that edge.
void seg_write_byte(uint8_t b)
{
    for (int i = 0; i < 8; ++i) {
        zv_gpio_write(SEG_DATA, (b >> i) & 1);
        zv_gpio_write(SEG_CLOCK, 0);
        seg_wait();
        zv_gpio_write(SEG_CLOCK, 1);
    }
    seg_wait();
}

void seg_send_cmd(uint8_t cmd)
{
    if (GetGPIODevice() <= 0)
        return;
    zv_gpio_write(SEG_STROBE, 0);
    seg_write_byte(cmd);
    zv_gpio_write(SEG_STROBE, 1);
}

void seg_send_data(uint8_t cmd, const uint16_t *words, int n)
{
    if (g_HWLcdFunc || GetGPIODevice() <= 0)
        return;
    // The strobe stays low from the command to the last data byte, which keeps them one transfer.
    zv_gpio_write(SEG_STROBE, 0);
    seg_write_byte(cmd);
    for (int i = 0; i < n; ++i) {
        // Each word goes out high byte first. With n = 9 the fifth word gives only its high byte,
        // so icon bits must lie there, as SEG_COLON and SEG_MIC do.
        uint16_t w = words[i / 2];
        seg_write_byte((i & 1) ? (uint8_t)(w & 0xFF) : (uint8_t)(w >> 8));
    }
    zv_gpio_write(SEG_STROBE, 1);
}

void draw(uint16_t d1, uint16_t d2, uint16_t d3, uint16_t d4, uint16_t icons = 0)
{
    const uint16_t w[5] = {d1, d2, d3, d4, icons};
    SegmentDisplayWrite(1, 9, w);
}

// Blinking: cleared on the 5th pass and drawn on the 10th of a 10-pass cycle.
template <typename Fn> void blink(int mode, Fn fn)
{
    // The counter is not restarted when the mode is entered, so a display resumes its cycle where
    // it last stopped.
    int &c = g_seg.counts[mode];
    ++c;
    if (c == 5)
        Clear_SegmentDisplay();
    if (c >= 10) {
        c = 0;
        fn();
    }
}

template <typename Fn> void every(int mode, int n, Fn fn)
{
    int &c = g_seg.counts[mode];
    if (++c >= n) {
        c = 0;
        fn();
    }
}

// The scrolling texts: a four-digit window over three blanks, the text and blanks.
void scroll(tarnel_t *ctx, JxIndicateData *d, int mode)
{
    static const uint16_t sdchk[] = {SEG_S, SEG_d, SEG__, SEG_C, SEG_H, SEG_t};
    static const uint16_t sdfail[] = {SEG_S, SEG_d, SEG__, SEG_F, SEG_A, SEG_I, SEG_L};
    static const uint16_t sdloct[] = {SEG_S, SEG_d, SEG__, SEG_L, SEG_o, SEG_c, SEG_t};
    static const uint16_t seeyou[] = {SEG_S, SEG_E, SEG_E, 0, SEG_y, SEG_o, SEG_u};
    static const uint16_t nousd[] = {SEG_n, SEG_o, SEG__, SEG_u, SEG_S, SEG_d};
    const uint16_t *text = mode == 1 ? sdchk : mode == 5 ? sdfail : mode == 6 ? sdloct : mode == 8 ? seeyou : nousd;
    int len = mode == 1 || mode == 32 ? 6 : 7;
    (void)ctx;
    SegScrollState &s = d->scroll;
    // A different text starts from its first frame on a cleared display instead of going on from
    // the old position.
    if (mode != s.prev_mode) {
        s = SegScrollState{mode, 0, 0, 0};
        Clear_SegmentDisplay();
    }
    if (s.phase == 0) {
        uint16_t w[4];
        for (int i = 0; i < 4; ++i) {
            // Frame 0 puts the first letter in the last digit, frame 3 fills the window with
            // letters 0 to 3, and frame 7 shows letters 4 to 6 and a blank for a seven-letter
            // text.
            int pos = s.frame + i - 3;
            w[i] = pos >= 0 && pos < len ? text[pos] : 0;
        }
        draw(w[0], w[1], w[2], w[3]);
        s.phase = 1;
        return;
    }
    // One pass draws and five more wait, so a frame lasts six passes and the eight frames take 48.
    if (++s.tick < 5)
        return;
    s.phase = 0, s.tick = 0;
    if (++s.frame <= 7)
        return;
    // Mode 8 runs through once and leaves the display switched off; the other texts start again at
    // frame 0.
    if (mode == 8) {
        printf("[SEG]Clear_SegmentDisplay\n");
        Clear_SegmentDisplay();
        SegmentPowerOff();
        d->dark = 1;
        return;
    }
    s.frame = 0;
}

void show_voltage(tarnel_t *ctx)
{
    int v = ctx->adc_value;
    // The clamp keeps v / 100 inside the digit table. The value is shown in tenths: 124 gives 12.4
    // and 95 gives 09.5.
    v = v < 0 ? 0 : v > 300 ? 300 : v;
    draw(0, kSegDigits[v / 100], kSegDigits[v / 10 % 10] | SEG_DOT, kSegDigits[v % 10]);
}

void show_ring(void)
{
    static const uint16_t steps[8][2] = {{0x3100, 0x0100}, {0x2100, 0x0300}, {0x0100, 0x0700}, {0, 0x0F00},
                                         {0x0800, 0x0E00}, {0x1800, 0x0C00}, {0x3800, 0x0800}, {0x3900, 0}};
    // One step per pass, so the pattern repeats after eight passes; digits 1 and 2 stay the same.
    int i = g_seg.ring++ % 8;
    draw(SEG_F, 0x1000, steps[i][0], steps[i][1]);
}

uint16_t err_digit(int n) { return kSegDigits[n]; }

// Modes 1 to 35 (0 and above 35 are the time display).
void show_mode(tarnel_t *ctx, JxIndicateData *d, int mode)
{
    switch (mode) {
    case 1: case 5: case 6: case 8: case 32:
        scroll(ctx, d, mode);
        break;
    case 2: every(2, 10, [] { draw(0, SEG_F, SEG_o, SEG_r); }); break;
    case 3: {
        uint16_t first = format_fs_choice_pending() ? SEG_E : 0;
        blink(3, [first] { draw(first, SEG_F, SEG_A, SEG_t); });
        break;
    }
    case 4: blink(4, [] { draw(0, SEG_F, SEG_o, SEG_r); }); break;
    case 7: case 21: every(mode, 5, [] { draw(SEG_C, SEG_H, SEG_t, 0); }); break;
    case 9: blink(9, [] { draw(SEG_d, SEG_A, SEG_y, 0); }); break;
    // Not done with blink() because this cycle has 11 passes, not 10.
    case 13: {
        int &c = g_seg.counts[13];
        ++c;
        if (c == 5)
            Clear_SegmentDisplay();
        if (c >= 11) {
            c = 0;
            draw(0, 0, 0, 0, SEG_MIC);
        }
        break;
    }
    case 14: every(14, 10, [] { draw(0, 0, 0, SEG_DOT); }); break;
    case 15: blink(15, [] { draw(SEG_P, SEG_A, SEG_r, 0); }); break;
    case 16: blink(16, [] { draw(SEG_d, SEG_r, SEG_u, 0); }); break;
    case 18: every(18, 10, [] { draw(SEG_S, SEG_A, SEG_F, SEG_E); }); break;
    // The digit follows from the mode: 22 shows Err0 and 26 shows Err4. Modes 34 and 35 continue
    // with 5 and 6.
    case 22: case 23: case 24: case 25: case 26: draw(SEG_E, SEG_r, SEG_r, err_digit(mode - 22)); break;
    case 34: draw(SEG_E, SEG_r, SEG_r, err_digit(5)); break;
    case 35: draw(SEG_E, SEG_r, SEG_r, err_digit(6)); break;
    case 27: every(27, 5, [] { draw(SEG_b, SEG_u, SEG_S, SEG_y); }); break;
    case 28: blink(28, [] { draw(SEG_r, SEG_E, SEG_A, SEG_d); }); break;
    case 29: blink(29, [] { draw(SEG_L, SEG_o, SEG_P, SEG_o); }); break;
    case 30:
        // seg_step updates last_mode after this call, so the power-off is sent once on entry and
        // not on each pass.
        if (g_seg.last_mode != 30)
            SegmentPowerOff();
        break;
    case 31: show_voltage(ctx); break;
    case 33: show_ring(); break;
    case 17: case 19: case 20: SegTimeSrv(ctx); break;
    default: break; // 10, 11, 12: nothing drawn
    }
}

// The limit of a timed mode and the mode that replaces it (0: no limit).
int mode_limit(int mode, int *next)
{
    *next = mode == 15 ? 19 : 0;
    switch (mode) {
    case 9: case 15: case 21: case 26: case 27: case 32: case 34: case 35: return 200;
    case 16: return 100;
    default: return 0;
    }
}

} // namespace

void seg_reset(void) { g_seg = SegState(); }

void SegmentDisplayWrite(int on, int n, const uint16_t *words)
{
    if (!seg_model())
        return;
    std::lock_guard<std::mutex> lk(g_seg_lock);
    seg_send_cmd(0x01);
    seg_send_cmd(0x40);
    seg_send_data(0xC0, words, n);
    // The display control command goes last, so the new contents are already written when the
    // display is switched on.
    seg_send_cmd(on != 1 ? 0x80 : get_rec_mode() == 1 ? 0x89 : 0x8A);
}

void SegmentDisplayInit(void)
{
    if (g_HWLcdFunc)
        return;
    printf("[SegmentDisplayInit]\n");
    GetGPIODevice();
    zv_gpio_write(SEG_STROBE, 1);
    zv_gpio_write(SEG_DATA, 1);
    zv_gpio_write(SEG_CLOCK, 1);
    const uint16_t zero[7] = {};
    SegmentDisplayWrite(1, 14, zero);
}

void SegmentPowerOff(void)
{
    printf("SegmentPowerOff()\n");
    // Seven words back the 14 bytes sent. Unlike Clear_SegmentDisplay, this also switches the
    // display off.
    const uint16_t zero[7] = {};
    SegmentDisplayWrite(0, 14, zero);
}

void Clear_SegmentDisplay(void)
{
    const uint16_t zero[5] = {};
    SegmentDisplayWrite(1, 9, zero);
}

int seg_step(tarnel_t *ctx, JxIndicateData *d, int *next_mode)
{
    SegState &s = g_seg;
    int rl = ctx->voice_off, idle = g_idle_flag;
    bool idle_rose = idle && !s.last_idle;
    s.last_idle = idle;
    int m = g_ModelName;
    // Model 12 runs the mode limits too, although SegmentDisplayWrite draws nothing for it.
    if (!(m == 12 || seg_model())) {
        if (idle_rose) {
            Clear_SegmentDisplay();
            printf("CLEAR_SEGMENT_DISPLAY");
        }
        return 0;
    }
    bool rl_changed = rl != s.last_rl;
    s.last_rl = rl;
    // The display is cleared once on entering the dark state or when voice_off changes within it.
    // Returning here also holds the limit count of a timed mode until the display is back.
    if (rl == 1 || rl == 3 || idle) {
        if (rl_changed || idle_rose) {
            Clear_SegmentDisplay();
            printf("CLEAR_SEGMENT_DISPLAY");
        }
        return 0;
    }
    int mode = ctx->indicate_mode;
    if (mode >= 1 && mode <= 35)
        show_mode(ctx, d, mode);
    else
        SegTimeSrv(ctx);
    if (mode == 19 && s.last_mode != 19)
        s.limit_count = 0;
    s.last_mode = mode;
    int next = 0;
    int limit = mode_limit(mode, &next);
    if (limit == 0) {
        s.limit_mode = -1;
        return 0;
    }
    // The first pass of a mode counts as 1, so a limit of 200 ends the mode on pass 201.
    s.limit_count = s.limit_mode == mode ? s.limit_count + 1 : 1;
    s.limit_mode = mode;
    if (s.limit_count <= limit)
        return 0;
    s.limit_mode = -1;
    *next_mode = next;
    return 1;
}

namespace {

// The economy grade of the speed display: 0 none, 1 E, 2 n, 3 H.
int economy_grade(const CONFIG_DATA *cfg, int speed)
{
    int rpm = obd_value(OBD_RPM);
    // Also keeps the division below from having a zero rpm.
    if (cfg->MemConfig != 1 || speed <= 0 || rpm <= 0)
        return 0;
    // Speed 60 at 2000 rpm gives 60000 / 120000 = 0.5, compared with the two settings taken as
    // hundredths. A higher ratio means a better-numbered grade: above hi is 1, between the two is
    // 2, below lo is 3.
    double w = speed * 1000.0 / (rpm * 60.0);
    double hi = cfg->drivingSecurity / 100.0, lo = cfg->parkingSecurity / 100.0;
    if (w > hi)
        return 1;
    if (w > lo)
        return 2;
    return w > 0 && w < lo ? 3 : 0;
}

void draw_speed(tarnel_t *ctx, int s, uint16_t marks[5])
{
    static const uint16_t grades[4] = {0, SEG_E, 0x3700, SEG_H};
    int v = s > 999 ? s % 1000 : s;
    if (v == 0)
        return;
    CONFIG_DATA snap;
    int g = economy_grade(zv_settings_snapshot(ctx->p_sys_config, &snap), s);
    // Grade 3 blinks the whole speed: it is drawn on one redraw and cleared on the next.
    if (g == 3 && (g_seg.grade_blink ^= 1) == 0) {
        Clear_SegmentDisplay();
        return;
    }
    // Leading zeros stay blank, so 8 lights only the last digit, while 105 keeps its middle zero.
    draw(grades[g], (v >= 100 ? kSegDigits[v / 100] : 0) | marks[1], (v >= 10 ? kSegDigits[v / 10 % 10] : 0) | marks[2],
         kSegDigits[v % 10] | marks[3], marks[4]);
}

void draw_clock_or_date(tarnel_t *ctx, uint16_t marks[5])
{
    SegState &s = g_seg;
    int sel = zv_settings_read(ctx->p_sys_config->disp_segment_mode);
    // Settings 1 and 3 fix the clock and 2 fixes the date. Otherwise K alternates them: 19 redraws
    // of clock, then 12 of date, about 10 s and 6 s.
    bool clock = sel == 1 || sel == 3 || (sel != 2 && s.K >= 1 && s.K <= 19);
    JxLocalTime t;
    jxtr_get_localtime(&t);
    if (clock) {
        // 12-hour form without a mark for the half of the day: 13 shows as 1, 12 stays 12 and
        // midnight shows 0.
        int h = t.hour > 12 ? t.hour - 12 : t.hour;
        // The colon blinks with T, but stays lit while an event is recorded.
        uint16_t icons = marks[4] | ((s.T == 1 || s.EV == 1) ? SEG_COLON : 0);
        draw(h > 9 ? kSegDigits[h / 10] : 0, kSegDigits[h % 10] | marks[1], kSegDigits[t.minute / 10] | marks[2],
             kSegDigits[t.minute % 10] | marks[3], icons);
    } else {
        draw(t.month > 9 ? kSegDigits[t.month / 10] : 0, kSegDigits[t.month % 10] | SEG_DOT | marks[1],
             kSegDigits[t.day / 10] | marks[2], kSegDigits[t.day % 10] | marks[3], marks[4]);
    }
}

} // namespace

void SegTimeSrv(tarnel_t *ctx)
{
    SegState &s = g_seg;
    CONFIG_DATA snap;
    const CONFIG_DATA *cfg = zv_settings_snapshot(ctx->p_sys_config, &snap);
    int64_t now = jxtr_get_msec();
    bool redraw = false;
    // When the time has gone back, the reference follows it; otherwise redraws would stop until
    // the old time was reached again.
    if (now < s.last_redraw)
        s.last_redraw = now;
    else if (now - s.last_redraw >= 501)
        redraw = true;
    if (redraw) {
        s.last_redraw = now;
        s.T ^= 1;
        // The microphone mark lights on one redraw in five and the Wi-Fi dot on one in six.
        s.Mc = (s.Mc + 1) % 5;
        s.Wc = (s.Wc + 1) % 6;
        int rm = gRecordMode;
        s.EV = rm == 2 || rm == 3 || rm == 4;
        int rl = ctx->voice_off;
        bool wifi = bWifiOn && s.Wc == 0;
        uint16_t marks[5] = {0, 0, (uint16_t)(wifi ? SEG_DOT : 0), (uint16_t)(rl == 2 || rl == 3 ? SEG_DOT : 0),
                             (uint16_t)(cfg->aud_input_vol != 0 && s.Mc == 0 ? SEG_MIC : 0)};
        bool blank_digits = s.EV == 1 && (s.R & 1);
        if (get_rec_mode() == 1) {
            draw(SEG_P, SEG_A, SEG_r | marks[2], marks[3], marks[4]);
        } else {
            int speed = obd_value(OBD_SPD) < 0 ? 0 : obd_value(OBD_SPD);
            bool show_speed = false;
            // Speed appears on the second redraw in a row at 6 or more; the first only sets Z.
            // Setting K to 1 makes the clock come first when the speed display ends.
            if (speed < 6) {
                s.Z = 0;
            } else if (s.Z == 1) {
                s.K = 1;
                show_speed = true;
            } else if (cfg->disp_segment_mode != 3) {
                s.Z = 1;
            }
            if (blank_digits)
                draw(0, marks[1], marks[2], marks[3], marks[4]);
            else if (show_speed)
                draw_speed(ctx, speed, marks);
            else
                draw_clock_or_date(ctx, marks);
            // K runs from 1 to 31 and stands still while the speed or the parking text is shown.
            if (!show_speed && ++s.K > 31)
                s.K = 1;
        }
    }
    s.R = s.EV == 1 ? s.R + 1 : 0;
}

// Fixed texts that nothing shows: U P d A, H H 0 0, (blank) H I with the dot
// of digit 4, r t c E.
void SegDispUpdate(void) { draw(0x3E00, SEG_P, SEG_d, SEG_A); }
void SegDispHH00(void) { draw(SEG_H, SEG_H, kSegDigits[0], kSegDigits[0]); }
void SegDispHi(void) { draw(0, SEG_H, SEG_I, SEG_DOT); }
void SegDispRtcErr(void) { draw(SEG_r, SEG_t, SEG_c, SEG_E); }

void seg_localtime_tm(struct tm *out)
{
    time_t now = plat_time(nullptr);
    localtime_r(&now, out);
}

void seg_localtime(JxLocalTime *out) { jxtr_get_localtime(out); }
