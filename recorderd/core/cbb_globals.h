// Daemon-wide flags and values: the model and its feature flags (set by model
// detection), and the start-up state (boot arguments, cards, format request).
// Written mostly during start-up and read everywhere; atomics so that the few
// that change at run time (card state, rear camera) are race-free.
#pragma once
#include <atomic>

typedef std::atomic<int> cbb_flag;

// Model identifier (Zv_ModelName; 30 and 32 are variants of 22).
extern cbb_flag g_ModelName;
extern cbb_flag g_lcd_width;
extern cbb_flag g_lcd_height;

// Model feature flags.
extern cbb_flag g_HWLcdFunc;
extern cbb_flag GUI_HWLcdFunc;
extern cbb_flag g_HWWifiFunc;
extern cbb_flag g_forfree;
extern cbb_flag g_DualSaveFunc;
extern cbb_flag MAX_AVREC_CH_NUM;
extern cbb_flag g_EventSDSaveFunc;
extern cbb_flag g_onGpsFunc;
extern cbb_flag g_HWTovi;
extern cbb_flag g_HWUmbravex;
extern cbb_flag g_New_BlackLight_Func;
extern cbb_flag g_New_lcd_Func;
extern cbb_flag g_folder_mode;
extern cbb_flag g_HWRearFunc_Std;
extern cbb_flag g_HWRearFunc_I2c4;
extern cbb_flag g_HWRearFunc_Wren;
extern cbb_flag g_tp2825_model;
extern cbb_flag g_indicator_wiring;
extern cbb_flag g_model22_option;
extern cbb_flag g_rear_ledoff_flag;
extern cbb_flag g_obd_model;
extern cbb_flag g_obd_file_func;
extern cbb_flag g_volt_check_func;
extern cbb_flag g_relative_gsensor;
extern cbb_flag g_Ulmo_Plate_Func;
extern cbb_flag g_En_exfat;
extern cbb_flag g_En_KSC5078;
extern cbb_flag g_list_feature;
extern cbb_flag g_meta_ch2;
// The start-up greeting is the alternative one (voice 16's second file); no
// model of the detection table sets it, models 21 and 24 have it by number.
extern cbb_flag g_alt_greeting;

// Start-up state.
extern cbb_flag g_rear_fullhd;
extern cbb_flag g_bootarg_lang;
extern cbb_flag g_req_format;
extern cbb_flag g_exfat;
extern cbb_flag g_clustersize;
extern cbb_flag g_sdcard_state;
extern cbb_flag g_req_sdcard_format;
extern cbb_flag g_requbootforfree;
extern cbb_flag g_rearcam_det;
extern cbb_flag g_tp2825_locked;
extern cbb_flag g_testMode;
extern cbb_flag g_enable_ExtRled;

// Firmware version text; its first two characters are the brand code.
enum { FW_VERSION_SIZE = 16 };
extern char g_fw_version[FW_VERSION_SIZE];
