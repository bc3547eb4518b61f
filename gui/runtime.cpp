// Definitions of dashgui's run-time state.
#include "runtime.h"

// Defines the globals that the window and screens share, with their start values, and holds two
// small helpers: one picks the LCD size from the command line, the other two functions raise and
// read a quit flag private to this file.
SysInitStruct zvSysInit;
CONFIG_DATA zvSetupConfig;
CONFIG_DATA zvSetupConfig_ORI;
CONFIG_DATA zvSetupConfig_WEB;
_LCD_GPS_DATA gGpsinfo;
OBDInfoStruct gOBDinfo;
gTpmsDataUI gTPMSinfo;
int gAccStatus = 0;
int KsResult = 0;
int VoltCorrResult = 0;
VersionInfoStruct ZvVerInfo;
int PreviewStatus = 0;
int gStatusRec = 0;
ZvRecState_Config ZvRec;
Playerlist_Config PlayerList;
Firmware_Update zvUpdate;
int zvSystemError = 0;
OnGPSInfoStruct onGPSInfoVer;
GUI_ADAS_MSG ZvADAS;
GUI_ONGPS_MSG ZvOnGPS;
_TP2825_VIDEO_DATA gTP2825Data;
int gLcdOff = 0;
int gGPSInserted = 1;
int g_FCWS_color = 1;
int g_Timer_fcws = 0;
DEVICE_CONTEXT gContext;
Date_Config gZvSetTime;
GpsZvGMTStruct gZvSetGmt;

int g_lcdWidth = 800;
int g_lcdHeight = 480;
int FirstPreviewMd = 0;
int gAutoFormatStarting = 0;
int PowerDownState = 0;
int PreviewPopup = 0;
unsigned char Icon_FormatAlarm = 0;
int Exist_Screen = 0;
int PopupWaitStatus = 0;
int MenuPopup = 0;
int LastPreviewMode = 0;
int Init_FileList = 0;
int tscal_by_key = 0;

std::atomic<int> req_touch_stop{0};
std::atomic<int> Start_Tscalmd{0};

// The LCD size of the command line: with exactly five arguments the first
// character of the fifth selects it. True when it was looked at.
bool selectLcdSize(int argc, char **argv)
{
    // argc counts the program name too, so five arguments make 6.
    if (argc != 6)
        return false;
    // Only the first character counts: "1" and "15" both give 480x320. An unknown one keeps the
    // current size, yet the result is still true.
    switch (argv[5][0]) {
    case '1': g_lcdWidth = 480; g_lcdHeight = 320; break;
    case '2': g_lcdWidth = 480; g_lcdHeight = 272; break;
    case '0': g_lcdWidth = 800; g_lcdHeight = 480; break;
    default: break;
    }
    return true;
}

namespace {
std::atomic<int> g_quit{0};
}

void requestGuiQuit()
{
    // One atomic store, without lock, allocation or output, since a signal handler may run this.
    g_quit = 1;
}

bool guiQuitRequested()
{
    return g_quit.load() != 0;
}
