/*
 * Defines the daemon-wide flags with the values they hold until other code stores new ones. Each
 * flag is its own atomic, so a single load or store is race-free, but a group of flags cannot be
 * read or changed as one unit.
 */
#include "cbb_globals.h"

cbb_flag g_ModelName{0};
cbb_flag g_lcd_width{800};
cbb_flag g_lcd_height{480};

cbb_flag g_HWLcdFunc{1};
// GUI_HWLcdFunc lives with the GUI channel (gui_msg_drv.cpp).
cbb_flag g_HWWifiFunc{0};
cbb_flag g_forfree{0};
cbb_flag g_DualSaveFunc{1};
cbb_flag MAX_AVREC_CH_NUM{4};
cbb_flag g_EventSDSaveFunc{0};
cbb_flag g_onGpsFunc{1};
cbb_flag g_HWTovi{0};
cbb_flag g_HWUmbravex{0};
cbb_flag g_New_BlackLight_Func{0};
cbb_flag g_New_lcd_Func{0};
cbb_flag g_folder_mode{0};
cbb_flag g_HWRearFunc_Std{1};
cbb_flag g_HWRearFunc_I2c4{0};
cbb_flag g_HWRearFunc_Wren{0};
cbb_flag g_tp2825_model{0};
cbb_flag g_indicator_wiring{1};
cbb_flag g_model22_option{0};
cbb_flag g_rear_ledoff_flag{0};
cbb_flag g_obd_model{0};
cbb_flag g_obd_file_func{1};
cbb_flag g_volt_check_func{1};
cbb_flag g_relative_gsensor{1};
cbb_flag g_Ulmo_Plate_Func{0};
cbb_flag g_En_exfat{0};
cbb_flag g_En_KSC5078{0};
cbb_flag g_list_feature{0};
cbb_flag g_meta_ch2{0};
cbb_flag g_alt_greeting{0};

cbb_flag g_rear_fullhd{0};
cbb_flag g_bootarg_lang{2};
cbb_flag g_req_format{0};
cbb_flag g_exfat{0};
cbb_flag g_clustersize{0};
cbb_flag g_sdcard_state{0};
cbb_flag g_req_sdcard_format{0};
cbb_flag g_requbootforfree{0};
cbb_flag g_rearcam_det{0};
cbb_flag g_tp2825_locked{0};
cbb_flag g_testMode{0};
cbb_flag g_enable_ExtRled{0};

// The text fills 8 of the 16 bytes plus its terminator, so a replacement may have at most 15
// characters. Unlike the flags above, this array is not atomic.
char g_fw_version[FW_VERSION_SIZE] = "ZT07.1.5";
