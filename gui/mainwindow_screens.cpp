// The builders table: for every mode its screen class, how to build it, its
// screen global and the signals MainWindow connects; the builders, and the
// one-screen-at-a-time rule. A screen replaces its stand-in here by changing
// the factory of its row.
#include "mainwindow.h"
#include "screen_table.h"

#include "config.h"
#include "msgthread.h"
#include "filelistview.h"
#include "forcedformat.h"
#include "lowwindow.h"
#include "menu.h"
#include "menuformat.h"
#include "ksc5078.h"
#include "manual.h"
#include "obdview.h"
#include "tpmsview.h"
#include "player.h"
#include "powerwindow.h"
#include "previewlayout.h"
#include "previewrear.h"
#include "setupmain.h"
#include "setupobd.h"
#include "setupvideo.h"
#include "setupfunc.h"
#include "setupfuncgsensor.h"
#include "setupfuncsdconfig.h"
#include "setupfuncmotion.h"
#include "setuplcd.h"
#include "setupaudio.h"
#include "setupadas.h"
#include "setupadd.h"
#include "setupaddcutoff.h"
#include "setuplcdtscal.h"
#include "timezone.h"
#include "screensaver.h"
#include "updatewindow.h"
#include "voltcorrection.h"
#include "popuplayout.h"
#include "ws_background.h"

#include <QMetaObject>
#include <cstdio>
#include <cstring>

// One global per buildable mode, reached through its row. buildScreen sets it to the newest screen
// and detachContainer puts it back to null. The globals own nothing; a screen lives and goes with
// the container it was built in.
QWidget *previewLayout, *previewrear, *forcedformatwindow, *screensaverwindow, *updatewindow, *voltcorrwindow,
    *lowwindow, *powerwindow, *MainMenuWindow, *ListviewWindow, *playerview, *KSWindow, *TimezoneWindow,
    *menuFormatWindow, *manualwindow, *obdWindow, *tpmsWindow, *SetupmainWindow, *SetupvideoWindow,
    *SetupfuncWindow, *setupfuncGsensor, *Setupfuncsdconfig, *setupfuncMotion, *SetupaddWindow, *setupaddcutoff,
    *SetupobdWindow, *Setupobdeco, *SetupaudioWindow, *SetupadasWindow, *SetupLCDWindow, *Setuplcdtscal;

// While this is set, real() hands every construction to it and builds no real screen. It is read
// at each build, so a change affects only screens built afterwards.
QWidget *(*screenStandIn)(QWidget *parent, Md_Mode md) = nullptr;

namespace {

// SIGNAL and SLOT turn the signatures into strings matched at run time, which lets buildScreen
// link a screen it knows only as a QWidget pointer. A misspelt signature therefore still compiles,
// and the argument types must agree between the two halves of a pair.
#define LINK_EXIT {SIGNAL(pressMainMenuExit(Md_Mode)), SLOT(slotpressMainMenuExit(Md_Mode))}
#define LINK_SYS {SIGNAL(SystemSendCmd(zvSystem_cmd)), SLOT(slotSystemSendCmd(zvSystem_cmd))}
#define LINK_PLAYER {SIGNAL(PlayerSendCmd(zvVideo_cmd)), SLOT(slotPlayerSendCmd(zvVideo_cmd))}
#define LINK_PREVIEW {SIGNAL(GetPreviewInfo()), SLOT(slotGetPreviewInfo())}
#define LINK_ACC {SIGNAL(GetAccStatus()), SLOT(slotGetAccStatus())}
#define LINK_FORMAT {SIGNAL(goFormat(int)), SLOT(slotgoFormat(int))}
// A null signal ends a list: the loop in buildScreen has no count and stops only here, so a list
// without it would be read past its end.
#define LINK_END {nullptr, nullptr}

const ScreenLink kNone[] = {LINK_END};
const ScreenLink kPreviewOn[] = {LINK_PREVIEW, LINK_END};
const ScreenLink kForced[] = {LINK_FORMAT, LINK_SYS, LINK_END};
const ScreenLink kSaver[] = {LINK_SYS, LINK_PREVIEW, LINK_END};
const ScreenLink kExitPlayerSys[] = {LINK_EXIT, LINK_PLAYER, LINK_SYS, LINK_END};
const ScreenLink kVolt[] = {LINK_EXIT, LINK_SYS, LINK_PREVIEW,
                            {SIGNAL(SendSaveVoltCorrection(int)), SLOT(slotSendSaveVoltCorrection(int))}, LINK_END};
const ScreenLink kExitOnly[] = {LINK_EXIT, LINK_END};
const ScreenLink kList[] = {LINK_EXIT, {SIGNAL(goPlayVideo(QString)), SLOT(slotgoPlayVideo(QString))}, LINK_PLAYER,
                            LINK_SYS, LINK_END};
const ScreenLink kPlayback[] = {LINK_EXIT, LINK_PLAYER, LINK_END};
const ScreenLink kKs[] = {LINK_EXIT, LINK_PLAYER, LINK_SYS,
                          {SIGNAL(Check_IntegrityFile(QString)), SLOT(slotCheck_IntegrityFile(QString))},
                          {SIGNAL(Check_DetectDeletionFile(int)), SLOT(slotCheck_DetectDeletionFile(int))}, LINK_END};
const ScreenLink kTime[] = {LINK_EXIT, {SIGNAL(SetTimeOrGMT(ZvTimeGMT_Set)), SLOT(slotSetTimeOrGMT(ZvTimeGMT_Set))},
                            LINK_SYS, LINK_END};
const ScreenLink kMenuFormat[] = {
    LINK_EXIT, LINK_FORMAT, LINK_SYS, LINK_ACC,
    {SIGNAL(CheckAndSaveSetup_AutoFormatConfig()), SLOT(slotCheckAndSaveSetup_AutoFormatConfig())}, LINK_END};
const ScreenLink kExitSys[] = {LINK_EXIT, LINK_SYS, LINK_END};
const ScreenLink kObd[] = {LINK_EXIT, LINK_SYS, {SIGNAL(GetObdInfo()), SLOT(slotGetObdInfo())}, LINK_END};
const ScreenLink kTpms[] = {LINK_EXIT, LINK_SYS, {SIGNAL(GetTpmsInfo()), SLOT(slotGetTpmsInfo())}, LINK_END};
const ScreenLink kExitSysAcc[] = {LINK_EXIT, LINK_SYS, LINK_ACC, LINK_END};
const ScreenLink kFunc[] = {LINK_EXIT, LINK_SYS, {SIGNAL(Req_ADAS_GSensorCal()), SLOT(slotReq_ADAS_GSensorCal())},
                            LINK_END};
const ScreenLink kLcd[] = {LINK_EXIT, LINK_SYS,
                           {SIGNAL(SetRestartTimerLcdAutoOff()), SLOT(RestartTimerLcdAutoOff())},
                           {SIGNAL(SendSetLcdBright(int)), SLOT(slotSendSetLcdBright(int))}, LINK_END};
const ScreenLink kTscal[] = {LINK_EXIT, LINK_SYS, {SIGNAL(RetryInitCalibration()), SLOT(slotRetryInitCalibration())},
                             {SIGNAL(reqSetSync()), SLOT(slotSetSync())}, LINK_END};

template <class T, Md_Mode M> QWidget *real(QWidget *parent)
{
    if (screenStandIn)
        return screenStandIn(parent, M);
    return new T(parent);
}

// screenRow indexes this table with the mode value, so rows must stand in the order of the Md_Mode
// enum; the mode stored in a row is not checked on lookup. The flag at the end is true for the
// live preview, rear preview and playback, the same modes paintEvent treats as video. The Md_Init
// row only fills its place and has no global or factory.
const ScreenRow kRows[] = {
    {Md_Init, "", nullptr, nullptr, kNone, false},
    {Md_Preview_On, "PreviewLayout", &previewLayout, real<PreviewLayout, Md_Preview_On>, kPreviewOn, true},
    {Md_Preview_Rrear, "PreviewRear", &previewrear, real<PreviewRear, Md_Preview_Rrear>, kNone, true},
    {Md_ForcedFormat, "ForcedFormatWindow", &forcedformatwindow, real<ForcedFormatWindow, Md_ForcedFormat>, kForced,
     false},
    {Md_ScreenSaver, "ScreenSaverWindow", &screensaverwindow, real<ScreenSaverWindow, Md_ScreenSaver>, kSaver, false},
    {Md_ZvUpdate, "UpdateWindow", &updatewindow, real<UpdateWindow, Md_ZvUpdate>, kExitPlayerSys, false},
    {Md_ZvVoltCorrection, "VoltCorrectionWindow", &voltcorrwindow, real<VoltCorrectionWindow, Md_ZvVoltCorrection>, kVolt, false},
    {Md_ZvLowPower, "LowWindow", &lowwindow, real<LowWindow, Md_ZvLowPower>, kExitPlayerSys, false},
    {Md_ZvPowerDown, "PowerWindow", &powerwindow, real<PowerWindow, Md_ZvPowerDown>, kExitOnly, false},
    {Md_Menu, "MenuWindow", &MainMenuWindow, real<MenuWindow, Md_Menu>, kExitPlayerSys, false},
    {Md_List, "ListViewWindow", &ListviewWindow, real<ListViewWindow, Md_List>, kList, false},
    {Md_Playback, "PlayerView", &playerview, real<PlayerView, Md_Playback>, kPlayback, true},
    {Md_KSC5078, "KSC5078Window", &KSWindow, real<KSC5078Window, Md_KSC5078>, kKs, false},
    {Md_TimeSet, "TimeZoneWindow", &TimezoneWindow, real<TimeZoneWindow, Md_TimeSet>, kTime, false},
    {Md_MenuFormat, "MenuFormatWindow", &menuFormatWindow, real<MenuFormatWindow, Md_MenuFormat>, kMenuFormat, false},
    {Md_Manual, "ManualWindow", &manualwindow, real<ManualWindow, Md_Manual>, kExitSys, false},
    {Md_OBD, "OBDWindow", &obdWindow, real<OBDWindow, Md_OBD>, kObd, false},
    {Md_TPMS, "TPMSWindow", &tpmsWindow, real<TPMSWindow, Md_TPMS>, kTpms, false},
    {Md_SetupMain, "SetupMainWindow", &SetupmainWindow, real<SetupMainWindow, Md_SetupMain>, kExitSys, false},
    {Md_SetupVideo, "SetupVideoWindow", &SetupvideoWindow, real<SetupVideoWindow, Md_SetupVideo>, kExitSysAcc, false},
    {Md_SetupFunc, "SetupFuncWindow", &SetupfuncWindow, real<SetupFuncWindow, Md_SetupFunc>, kFunc, false},
    {Md_SetupFunc_Gsensor, "SetupFuncGsensor", &setupfuncGsensor, real<SetupFuncGsensor, Md_SetupFunc_Gsensor>, kExitSys, false},
    {Md_SetupFunc_SDconfig, "SetupFuncSDconfig", &Setupfuncsdconfig, real<SetupFuncSDconfig, Md_SetupFunc_SDconfig>, kExitSysAcc,
     false},
    {Md_SetupFunc_Motion, "SetupFuncMotion", &setupfuncMotion, real<SetupFuncMotion, Md_SetupFunc_Motion>, kExitSys, false},
    {Md_SetupAdd, "SetupAddWindow", &SetupaddWindow, real<SetupAddWindow, Md_SetupAdd>, kLcd, false},
    {Md_SetupAdd_CutOff, "SetupAddCutoff", &setupaddcutoff, real<SetupAddCutoff, Md_SetupAdd_CutOff>, kExitSys, false},
    {Md_SetupOBD, "SetupOBDWindow", &SetupobdWindow, real<SetupOBDWindow, Md_SetupOBD>, kExitSys, false},
    {Md_SetupOBD_Eco, "SetupOBDEco", &Setupobdeco, real<SetupOBDEco, Md_SetupOBD_Eco>, kExitSys, false},
    {Md_SetupAudio, "SetupAudioWindow", &SetupaudioWindow, real<SetupAudioWindow, Md_SetupAudio>, kExitSys, false},
    {Md_SetupAdas, "SetupAdasWindow", &SetupadasWindow, real<SetupAdasWindow, Md_SetupAdas>, kExitSys, false},
    {Md_SetupLCD, "SetupLcdWindow", &SetupLCDWindow, real<SetupLcdWindow, Md_SetupLCD>, kLcd, false},
    {Md_SetupLCD_Tscal, "SetupLcdTscal", &Setuplcdtscal, real<SetupLcdTscal, Md_SetupLCD_Tscal>, kTscal, false},
};
// Catches a mode added to the enum without a row, or the reverse. It compares counts only: two
// swapped rows still pass, and their modes would then build each other's screen.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == Md_Max, "one row per mode");

} // namespace

// Gives null for Md_Init, Md_Max and anything beyond them, so a non-null row always has a global
// and a factory, and callers may dereference both.
const ScreenRow *screenRow(Md_Mode md)
{
    return (md > Md_Init && md < Md_Max) ? &kRows[md] : nullptr;
}

namespace {

// Whether the mode whose screen `s` is lists the method.
bool listedCall(QWidget *s, const char *method, bool intArg)
{
    // The test of s belongs to the condition: without it a null s would equal the null global of
    // the first mode not built and be taken for that screen. Starting after Md_Init matters too,
    // since that row's global pointer is itself null and would be dereferenced here.
    for (int md = Md_Preview_On; md < Md_Max && s; md++) {
        if (*kRows[md].global != s)
            continue;
        // An entry has to agree in mode, in name and in whether it takes an int, so a method
        // listed without an argument is refused when called with one.
        for (const ScreenCall &c : screenCalls)
            if (c.md == md && c.intArg == intArg && strcmp(c.method, method) == 0)
                return true;
        return false;
    }
    return false;
}

} // namespace

// Calls a named method on a screen and tells whether it ran. The direct connection makes it run
// before this returns, in the caller's thread. A null screen, an unlisted method or a name Qt
// cannot invoke ends in a log line and false.
bool screenCall(QWidget *s, const char *method)
{
    if (listedCall(s, method, false) && QMetaObject::invokeMethod(s, method, Qt::DirectConnection))
        return true;
    OSKE_LOG("%s not called (screen %p)\n", method, (void *)s);
    return false;
}

bool screenCall(QWidget *s, const char *method, int arg)
{
    if (listedCall(s, method, true) && QMetaObject::invokeMethod(s, method, Qt::DirectConnection, Q_ARG(int, arg)))
        return true;
    OSKE_LOG("%s(%d) not called (screen %p)\n", method, arg, (void *)s);
    return false;
}

// Null both when curMd has no row and when its screen is not built or was detached, for instance
// after paintPopup; callers have to test it.
QWidget *MainWindow::currentScreen() const
{
    const ScreenRow *row = screenRow(curMd);
    return row ? *row->global : nullptr;
}

void MainWindow::paintScreen(Md_Mode md)
{
    using Builder = void (MainWindow::*)();
    // Indexed by the mode value, like kRows, so the order must follow the enum. The array is sized
    // by Md_Max: a surplus entry fails to compile, while a missing one leaves a null at the end,
    // which the test before the call skips.
    static const Builder kBuilders[Md_Max] = {
        nullptr,
        &MainWindow::paintPreview,
        &MainWindow::paintPreviewRear,
        &MainWindow::paintForcedFormat,
        &MainWindow::paintScreenSaver,
        &MainWindow::paintUpdate,
        &MainWindow::paintVoltCorrection,
        &MainWindow::paintLowPower,
        &MainWindow::paintPowerDown,
        &MainWindow::paintMainMenu,
        &MainWindow::paintList,
        &MainWindow::paintPlayback,
        &MainWindow::paintKSC5078,
        &MainWindow::paintTimeZoneSet,
        &MainWindow::paintMenuFormat,
        &MainWindow::paintManual,
        &MainWindow::paintOBD,
        &MainWindow::paintTPMS,
        &MainWindow::paintSetupMain,
        &MainWindow::paintSetupVideo,
        &MainWindow::paintSetupFunc,
        &MainWindow::paintSetupFunc_Gsensor,
        &MainWindow::paintSetupFunc_SDconfig,
        &MainWindow::paintSetupFunc_Motion,
        &MainWindow::paintSetupAdd,
        &MainWindow::paintSetupAdd_CutOff,
        &MainWindow::paintSetupObd,
        &MainWindow::paintSetupObd_Eco,
        &MainWindow::paintSetupAudio,
        &MainWindow::paintSetupAdas,
        &MainWindow::paintSetupLcd,
        &MainWindow::paintSetupLcd_Tscal,
    };
    if (md <= Md_Init || md >= Md_Max)
        return;
    const Builder build = kBuilders[static_cast<int>(md)];
    if (build)
        (this->*build)();
}

// The builder pattern: a container for the mode, the screen inside it, its
// signals, the container as the central widget, every other screen gone.
void MainWindow::buildScreen(Md_Mode md)
{
    const ScreenRow *row = screenRow(md);
    if (!row)
        return;
    msgThread->restartTimer();
    if (!box[md])
        box[md] = new QWidget(this);
    // The factory finishes before the global is set and the signals are linked, so a signal
    // emitted in the screen's constructor reaches no slot through these links, and code run from
    // there does not yet find the new screen in its global.
    QWidget *s = row->make(box[md]);
    *row->global = s;
    for (const ScreenLink *l = row->links; l->signal; l++)
        linkByName(s, l->signal, this, l->slot);
    // Qt 5 would schedule the old central widget for deletion itself.
    takeCentralWidget();
    setCentralWidget(box[md]);
    // Comes last, when the new container is already central and can be named as the one to keep.
    // Going from menu to list, box[Md_Menu] is detached and box[Md_List] stays.
    delWidgetExceptCentralWidget(box[md]);
}

// A container that goes is detached at once (hidden, its screen's signals cut,
// pointers null) and deleted by the event loop: the screen may be the one
// whose signal or method is running right now.
void MainWindow::detachContainer(Md_Mode md)
{
    // The place in box is emptied before anything else, so a repeated call for this mode finds
    // null and stops.
    QWidget *c = box[md];
    box[md] = nullptr;
    if (!c)
        return;
    const ScreenRow *row = screenRow(md);
    // Relies on md lying between Md_Preview_On and the last mode, as the loop in
    // delWidgetExceptCentralWidget ensures; for other values screenRow gives null.
    if (QWidget *s = *row->global) {
        disconnect(s, nullptr, this, nullptr);
        *row->global = nullptr;
    }
    c->hide();
    c->deleteLater();
}

// Sends off the containers of all other modes and the popup. The kept widget need not be in box:
// paintPopup passes its own container, and then every mode's screen goes. A null argument matches
// no container and would clear everything, so it returns early.
void MainWindow::delWidgetExceptCentralWidget(QWidget *keep)
{
    if (!keep)
        return;
    for (int md = Md_Preview_On; md < Md_Max; md++)
        if (box[md] && box[md] != keep)
            detachContainer((Md_Mode)md);
    if (wPopup && wPopup != keep) {
        wPopup->hide();
        wPopup->deleteLater();
        wPopup = nullptr;
    }
}

// Defines a builder that only logs and calls buildScreen; #name puts the method's name in the log.
// Preview, menu and playback are written out because they do more.
#define BUILDER(name, md)                                                                                            \
    void MainWindow::name()                                                                                          \
    {                                                                                                                \
        printf("==== OSKE ==== %s] Start\n", #name);                                                                 \
        buildScreen(md);                                                                                             \
        printf("==== OSKE ==== %s] End\n", #name);                                                                   \
    }

// Sets the window background before the build, with the same colour paintEvent uses for the video
// modes; showPreview is the build alone, without that step.
void MainWindow::paintPreview()
{
    setWsBackground(this, QColor(255, 0, 8));
    OSKE_LOG("prevMd = %d\n", prevMd);
    OSKE_LOG("curMd = %d\n", curMd);
    showPreview();
}

void MainWindow::showPreview()
{
    buildScreen(Md_Preview_On);
    // Both are printed as 0 or 1. After a build this reads 1 and 0, because the clean-up in
    // buildScreen has cleared the menu's global; in paintMainMenu it is the reverse.
    OSKE_LOG("previewLayout = %d, MainMenuWindow = %d\n", previewLayout != nullptr, MainMenuWindow != nullptr);
}

void MainWindow::paintMainMenu()
{
    printf("==== OSKE ==== %s] Start\n", __func__);
    buildScreen(Md_Menu);
    OSKE_LOG("previewLayout = %d, MainMenuWindow = %d\n", previewLayout != nullptr, MainMenuWindow != nullptr);
    printf("==== OSKE ==== %s] End\n", __func__);
}

void MainWindow::paintPlayback()
{
    setWsBackground(this, QColor(255, 0, 8));
    printf("==== OSKE ==== %s] Start\n", __func__);
    buildScreen(Md_Playback);
    printf("==== OSKE ==== %s] End\n", __func__);
}

// Each line pairs a method with a mode, and kBuilders has to hold that method at that mode's
// place; a mismatch compiles but builds another screen.
BUILDER(paintPreviewRear, Md_Preview_Rrear)
BUILDER(paintForcedFormat, Md_ForcedFormat)
BUILDER(paintScreenSaver, Md_ScreenSaver)
BUILDER(paintUpdate, Md_ZvUpdate)
BUILDER(paintVoltCorrection, Md_ZvVoltCorrection)
BUILDER(paintLowPower, Md_ZvLowPower)
BUILDER(paintPowerDown, Md_ZvPowerDown)
BUILDER(paintList, Md_List)
BUILDER(paintKSC5078, Md_KSC5078)
BUILDER(paintTimeZoneSet, Md_TimeSet)
BUILDER(paintMenuFormat, Md_MenuFormat)
BUILDER(paintManual, Md_Manual)
BUILDER(paintOBD, Md_OBD)
BUILDER(paintTPMS, Md_TPMS)
BUILDER(paintSetupMain, Md_SetupMain)
BUILDER(paintSetupVideo, Md_SetupVideo)
BUILDER(paintSetupFunc, Md_SetupFunc)
BUILDER(paintSetupFunc_Gsensor, Md_SetupFunc_Gsensor)
BUILDER(paintSetupFunc_SDconfig, Md_SetupFunc_SDconfig)
BUILDER(paintSetupFunc_Motion, Md_SetupFunc_Motion)
BUILDER(paintSetupAdd, Md_SetupAdd)
BUILDER(paintSetupAdd_CutOff, Md_SetupAdd_CutOff)
BUILDER(paintSetupObd, Md_SetupOBD)
BUILDER(paintSetupObd_Eco, Md_SetupOBD_Eco)
BUILDER(paintSetupAudio, Md_SetupAudio)
BUILDER(paintSetupAdas, Md_SetupAdas)
BUILDER(paintSetupLcd, Md_SetupLCD)
BUILDER(paintSetupLcd_Tscal, Md_SetupLCD_Tscal)

// Nothing calls it: a popup as the whole screen.
void MainWindow::paintPopup(Popup_Type type)
{
    OSKE_LOG("Start\n");
    // This container is not entered in box, so the clean-up further down detaches every mode's
    // screen. curMd stays as it was, and currentScreen then gives null.
    QWidget *c = new QWidget(this);
    if (type == Popup_Image) {
        new PopupLayout(c, type, popImage);
    } else {
        String_Config str;
        str.String = popString1;
        new PopupLayout(c, type, str);
    }
    takeCentralWidget();
    setCentralWidget(c);
    QWidget *old = wPopup;
    // Set before the clean-up, which leaves wPopup alone when it is the widget to keep. The
    // earlier popup is therefore out of its reach and is removed by hand below.
    wPopup = c;
    delWidgetExceptCentralWidget(c);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    OSKE_LOG("End\n");
}
