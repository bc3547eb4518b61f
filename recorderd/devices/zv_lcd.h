// The LCD panel's power, initialisation and backlight; the heat and night
// checks of the control pass; the composite (TV) output.
#pragma once
#include <atomic>
#include <cstdint>

// Panel sequence of a model (which of the lcd_spi.h sequences runs).
enum LcdPanel { LCD_PANEL_NONE, LCD_PANEL_320x480, LCD_PANEL_ILI9488, LCD_PANEL_NT35510_B, LCD_PANEL_LG4573B,
                LCD_PANEL_NT35510 };
int lcd_panel_of_model(int model, int new_backlight);
// Backlight duty in timer counts for the model, level and day (0) or night (1).
int lcd_backlight_duty(int model, int level, int night, int new_backlight, int new_lcd);

enum {
    LCD_PWM_CONTROL = 0x48042038u,
    LCD_PWM_COUNTER = 0x4804203Cu,
    LCD_PWM_LOAD = 0x48042040u,
    LCD_PWM_MATCH = 0x4804204Cu,
};

void LcdNightModeCheck(void);
int TvOutCheck(void);
int composite_port_ctrl(int type);
void BacklightPwmTimerSetup(void);
void LCD_enable_Test(int enable);
void doTestFormat(void);

// 1 while the LCD is held off for heat (read by the indicator).
extern std::atomic<int> g_lcd_off_hightemp;
// The next switch-on pulses the panel's power (set on the return to driving).
extern std::atomic<int> g_lcd_reset_pending;
extern std::atomic<int> DayNight_state;

// Time sources of the heat and night checks: monotonic seconds (the GPS
// clock set moves the wall clock by hours) and the local hour.
struct LcdClock {
    int64_t (*mono_s)(void);
    int (*local_hour)(void);
};
void zv_lcd_set_clock(const LcdClock *clock); // nullptr: the real clocks
// Back to the state at program start (tests).
void zv_lcd_reset(void);
