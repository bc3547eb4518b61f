// The contract between MainWindow and the screens, in one place.
//
// A screen is a QWidget built inside the container MainWindow gives it. For
// every mode the builders table (mainwindow_screens.cpp) names the screen's
// class, how to make it, the global that points at it while it is shown and
// the signals MainWindow connects. MainWindow reaches a screen only through:
//  - touchEvent(int type, int x, int y): a Q_INVOKABLE method;
//  - the named methods below, Q_INVOKABLE as well, called only while the
//    screen's mode is current;
//  - the live view's speed-camera members, as Q_PROPERTY ... MEMBER.
#pragma once

#include "runtime.h"

#include <QWidget>

class MainWindow;

// One connection of a screen signal to a MainWindow slot (SIGNAL/SLOT texts).
struct ScreenLink {
    const char *signal;
    const char *slot;
};

struct ScreenRow {
    Md_Mode md;
    const char *cls;
    QWidget **global;                  // the screen global of the mode
    QWidget *(*make)(QWidget *parent); // builds the screen inside its container
    const ScreenLink *links;           // ended by a null signal
    bool video;                        // the video plane shows through
};

// Null in the program. A test of MainWindow's dispatch alone sets it to build
// every mode as its recording double instead of the real screen.
extern QWidget *(*screenStandIn)(QWidget *parent, Md_Mode md);

// The row of a mode (1 to 31), or null.
const ScreenRow *screenRow(Md_Mode md);

// Screen globals: set while their mode is shown, null otherwise.
extern QWidget *previewLayout, *previewrear, *forcedformatwindow, *screensaverwindow, *updatewindow,
    *voltcorrwindow, *lowwindow, *powerwindow, *MainMenuWindow, *ListviewWindow, *playerview, *KSWindow,
    *TimezoneWindow, *menuFormatWindow, *manualwindow, *obdWindow, *tpmsWindow, *SetupmainWindow,
    *SetupvideoWindow, *SetupfuncWindow, *setupfuncGsensor, *Setupfuncsdconfig, *setupfuncMotion,
    *SetupaddWindow, *setupaddcutoff, *SetupobdWindow, *Setupobdeco, *SetupaudioWindow, *SetupadasWindow,
    *SetupLCDWindow, *Setuplcdtscal;

// Calls a named screen method; a null screen or an unknown method is logged
// and dropped.
bool screenCall(QWidget *s, const char *method);
bool screenCall(QWidget *s, const char *method, int arg);

// Named screen methods MainWindow calls.
namespace scr {
// live view
constexpr const char *RefreshPreviewPopup = "RefreshPreviewPopup";
constexpr const char *restartParkingNotiDisplay = "restartParkingNotiDisplay";
constexpr const char *clearParkingNotiDisplay = "clearParkingNotiDisplay";
constexpr const char *restartAutoFormatNotiDisplay = "restartAutoFormatNotiDisplay";
constexpr const char *clearAutoFormatNotiDisplay = "clearAutoFormatNotiDisplay";
// menu, list, low power, KS C 5078
constexpr const char *WaitRecStopExitandGoPlayList = "WaitRecStopExitandGoPlayList";
constexpr const char *RecStartAfterConfigSave = "RecStartAfterConfigSave";
constexpr const char *WaitRecStartExitandGoMainMenu = "WaitRecStartExitandGoMainMenu";
constexpr const char *FileListExit = "FileListExit";
constexpr const char *WaitPlaybackErrorPopup = "WaitPlaybackErrorPopup";
constexpr const char *WaitVideoStartandGoPlayback = "WaitVideoStartandGoPlayback";
constexpr const char *RecoveryLowPowerStart = "RecoveryLowPowerStart";
constexpr const char *integrityChecked = "integrityChecked";
constexpr const char *deletionChecked = "deletionChecked";
constexpr const char *voltSaveAnswered = "voltSaveAnswered";
// player (int argument)
constexpr const char *SetPlaybackState = "SetPlaybackState";
// formatting, power-down, update
constexpr const char *paintFormatSuccess = "paintFormatSuccess";
constexpr const char *paintFormatFailed = "paintFormatFailed";
constexpr const char *paintForcedFormatSuccess = "paintForcedFormatSuccess";
constexpr const char *paintForcedFormatFailed = "paintForcedFormatFailed";
constexpr const char *formatAnswered = "formatAnswered";
constexpr const char *accAnswered = "accAnswered";
constexpr const char *RestartErrorLabel = "RestartErrorLabel";
constexpr const char *ClearErrorLabel = "ClearErrorLabel";
constexpr const char *FwUpdateToSuccess = "FwUpdateToSuccess";
constexpr const char *FwUpdateToFailed = "FwUpdateToFailed";
} // namespace scr

// Every named method MainWindow may call, with the mode whose screen has it.
// screenCall refuses a method its screen's mode does not list here, and the
// tests check each row against the real screen.
struct ScreenCall {
    Md_Mode md;
    const char *method;
    bool intArg;
};
inline constexpr ScreenCall screenCalls[] = {
    {Md_Preview_On, scr::RefreshPreviewPopup, false},
    {Md_Preview_On, scr::restartParkingNotiDisplay, false},
    {Md_Preview_On, scr::clearParkingNotiDisplay, false},
    {Md_Preview_On, scr::restartAutoFormatNotiDisplay, false},
    {Md_Preview_On, scr::clearAutoFormatNotiDisplay, false},
    {Md_Menu, scr::WaitRecStopExitandGoPlayList, false},
    {Md_Menu, scr::RecStartAfterConfigSave, false},
    {Md_List, scr::FileListExit, false},
    {Md_List, scr::WaitPlaybackErrorPopup, false},
    {Md_List, scr::WaitVideoStartandGoPlayback, false},
    {Md_List, scr::WaitRecStartExitandGoMainMenu, false},
    {Md_ZvLowPower, scr::RecoveryLowPowerStart, false},
    {Md_ZvLowPower, scr::WaitRecStartExitandGoMainMenu, false},
    {Md_KSC5078, scr::WaitRecStartExitandGoMainMenu, false},
    {Md_KSC5078, scr::integrityChecked, false},
    {Md_KSC5078, scr::deletionChecked, false},
    {Md_Playback, scr::SetPlaybackState, true},
    {Md_Playback, scr::WaitPlaybackErrorPopup, false},
    {Md_MenuFormat, scr::paintFormatSuccess, false},
    {Md_MenuFormat, scr::paintFormatFailed, false},
    {Md_MenuFormat, scr::formatAnswered, false},
    {Md_MenuFormat, scr::accAnswered, false},
    {Md_ForcedFormat, scr::paintForcedFormatSuccess, false},
    {Md_ForcedFormat, scr::paintForcedFormatFailed, false},
    {Md_ForcedFormat, scr::formatAnswered, false},
    {Md_ZvPowerDown, scr::RestartErrorLabel, false},
    {Md_ZvPowerDown, scr::ClearErrorLabel, false},
    {Md_ZvVoltCorrection, scr::voltSaveAnswered, false},
    {Md_ZvUpdate, scr::FwUpdateToSuccess, false},
    {Md_ZvUpdate, scr::FwUpdateToFailed, false},
    {Md_SetupVideo, scr::accAnswered, false},
    {Md_SetupFunc_SDconfig, scr::accAnswered, false},
};
