// MainWindow: requests from the screens. Each slot turns a screen signal into
// one Send_Event posted to the request thread; results come back in the
// globals, in the GUI thread, and what depends on them runs then.
#include "mainwindow.h"

#include "msgthread.h"
#include "screen_table.h"

#include <cstdio>

void MainWindow::sendEvent(Send_Event evt, int p1, QString p2)
{
    // For callers that need nothing done with the answer; use request when a step depends on it.
    request(evt, p1, p2);
}

void MainWindow::request(Send_Event evt, int p1, const QString &p2, std::function<void(int)> done)
{
    // The observer is told before the request is queued and gets only the event and its first
    // number, not the text.
    if (onRequest)
        onRequest(evt, p1);
    msgThread->post(evt, p1, p2, std::move(done));
}

void MainWindow::sendLayoutKeeping(int layout, std::function<void()> then)
{
    // Shows a layout for the moment without changing the user's choice. The present value travels
    // in the callback and is put back after the answer, whatever the result; only then does the
    // follow-up run, so it already sees the restored PreviewStatus.
    const int keep = PreviewStatus;
    BackupPreviewStatus = keep;
    // This posts directly instead of going through request, so it has to tell the observer itself.
    if (onRequest)
        onRequest(SEND_ZV_PREVIEW_STATUS, layout);
    msgThread->post(SEND_ZV_PREVIEW_STATUS, layout, QString(), [keep, then](int) {
        PreviewStatus = keep;
        if (then)
            then();
    });
}

void MainWindow::selectItem(QString path)
{
    // The path is remembered because playing is a separate request: playItem and vcmd_PLAYSTART
    // use the last path chosen here.
    playFile = path;
    sendEvent(SEND_OPEN_VIDEO, 0, path);
}

void MainWindow::sendRecordMode(Rec_mode mode)
{
    sendEvent(SEND_SET_RECMODE, mode, QString());
}

void MainWindow::slotPlayerSendCmd(zvVideo_cmd cmd)
{
    OSKE_LOG("\n");
    switch (cmd) {
    case vcmd_PAUSE: sendEvent(SEND_ZV_PAUSE_VIDEO, 1, QString()); break;
    case vcmd_RESUME: sendEvent(SEND_ZV_RESUME_VIDEO, 1, QString()); break;
    case vcmd_STOP: sendEvent(SEND_ZV_STOP_VIDEO, 1, QString()); break;
    case vcmd_ClOSE: sendEvent(SEND_ZV_CLOSE_VIDEO, 1, QString()); break;
    case vcmd_OPEN:
        // Guards the list access: with three clips, 0 to 2 are valid, and -1 or 3 is only logged.
        if (PlayerList.CurCount >= 0 && PlayerList.CurCount < PlayerList.str.size())
            selectItem(PlayerList.Dir + PlayerList.str[PlayerList.CurCount]);
        else
            OSKE_LOG("no clip at %d of %d\n", PlayerList.CurCount, (int)PlayerList.str.size());
        break;
    case vcmd_PLAYSTART: sendEvent(SEND_PLAY_VIDEO, 0, playFile); break;
    case vcmd_RECSTART: sendEvent(SEND_SET_RECMODE, REC_START, QString()); break;
    case vcmd_RECSTOP: sendEvent(SEND_SET_RECMODE, REC_STOP, QString()); break;
    case vcmd_VIEW:
        // Follows the same rule as recoverPreviewLayout: front only when the rear is off while
        // parking, otherwise the user's layout. Change the two together.
        if (ZvRec.Mode == 1 && zvSysInit.Rearcam_Connect && zvSetupConfig_ORI.parking_rear_off) {
            sendLayoutKeeping(Preview_Front);
        } else {
            sendEvent(SEND_ZV_PREVIEW_STATUS, PreviewStatus, QString());
        }
        break;
    default: break;
    }
}

void MainWindow::slotSystemSendCmd(zvSystem_cmd cmd)
{
    OSKE_LOG("\n");
    // No touch sound is requested while a clip is on screen.
    if (cmd == scmd_TOUCHSOUND && curMd != Md_Playback)
        sendEvent(SEND_ZV_PLAY_TOUCH_SOUND, 1, QString());
}

void MainWindow::slotgoPlayVideo(QString path)
{
    OSKE_LOG("%s\n", path.toLocal8Bit().constData());
    // The clip is opened first and then played; selectItem also sets playFile, which the second
    // request uses.
    selectItem(path);
    sendEvent(SEND_PLAY_VIDEO, 0, playFile);
}

void MainWindow::slotgoFormat(int code)
{
    OSKE_LOG("\n");
    // Formatting holds the daemon until it is done: the screen's wait for the
    // result starts with the answer.
    request(SEND_ZV_GO_FORMAT, code, QString(), [this](int) {
        // This answer only starts the screen's wait; success or failure arrives separately as a
        // notice in recvEvent. If the user has left both format screens, nothing is called.
        if (curMd == Md_MenuFormat)
            screenCall(menuFormatWindow, scr::formatAnswered);
        else if (curMd == Md_ForcedFormat)
            screenCall(forcedformatwindow, scr::formatAnswered);
    });
}

void MainWindow::slotCheckAndSaveSetup_AutoFormatConfig()
{
    if (zvSetupConfig.AutoFormat == zvSetupConfig_ORI.AutoFormat)
        return;
    if (PreviewPopup & PP_AUTOFORMAT_NOTI) {
        PreviewPopup &= ~PP_AUTOFORMAT_NOTI;
        tmAutoFormat->stop();
        if (curMd == Md_Preview_On)
            screenCall(previewLayout, scr::clearAutoFormatNotiDisplay);
    }
    // The period starts only once the daemon has it.
    saveSetupConfig([this] { slotgoFormat(4); });
}

// The screen that asked goes on once the answer is in, if it is still shown.
void MainWindow::slotGetAccStatus()
{
    // The mode is noted when asking, so that an answer arriving late is not given to a different
    // screen.
    const Md_Mode asked = curMd;
    request(SEND_ZV_GET_ACC_STATUS, 0, QString(), [this, asked](int) {
        if (curMd == asked)
            screenCall(currentScreen(), scr::accAnswered);
    });
}

void MainWindow::slotGetPreviewInfo() { sendEvent(SEND_ZV_GET_PREVIEW_INFO, 0, QString()); }
void MainWindow::slotGetTpmsInfo() { sendEvent(SEND_ZV_GET_TPMS_INFO, 0, QString()); }
void MainWindow::slotGetObdInfo() { sendEvent(SEND_ZV_GET_OBD_INFO, 0, QString()); }

void MainWindow::slotCheck_IntegrityFile(QString path)
{
    // The screen keeps its "checking" popup until the answer is in.
    request(SEND_ZV_CHECK_IntegrityFile, 0, path, [this](int) {
        // The user may have left this screen while the file was checked; the answer is then not
        // passed on.
        if (curMd == Md_KSC5078)
            screenCall(KSWindow, scr::integrityChecked);
    });
}

void MainWindow::slotCheck_DetectDeletionFile(int folder)
{
    request(SEND_ZV_CHECK_DetectDeletionFile, folder, QString(), [this](int) {
        if (curMd == Md_KSC5078)
            screenCall(KSWindow, scr::deletionChecked);
    });
}

void MainWindow::slotSetTimeOrGMT(ZvTimeGMT_Set what)
{
    OSKE_LOG("\n");
    if (what == ZV_SET_TIME)
        sendEvent(SEND_ZV_SET_SYSTEM_TIME, 0, QString());
    else if (what == ZV_SET_GMT)
        sendEvent(SEND_ZV_SET_GMT, 0, QString());
}

void MainWindow::slotSendSaveVoltCorrection(int value)
{
    OSKE_LOG("\n");
    request(SEND_ZV_SAVE_VOLT_CORRECTION, value, QString(), [this](int r) {
        // Stored before the screen is called, so that the screen can read the result, and kept
        // even if it is no longer shown.
        VoltCorrResult = r;
        if (curMd == Md_ZvVoltCorrection)
            screenCall(voltcorrwindow, scr::voltSaveAnswered);
    });
}

void MainWindow::slotSendSetLcdBright(int value)
{
    OSKE_LOG("\n");
    sendEvent(SEND_ZV_EXECUTE_LCD_BRIGHT, value, QString());
}

void MainWindow::slotSetSync()
{
    OSKE_LOG("\n");
    sendEvent(SEND_ZV_SET_SYNC, 0, QString());
}

void MainWindow::slotReq_ADAS_GSensorCal()
{
    OSKE_LOG("\n");
    sendEvent(SEND_ZV_REQ_ADAS_GSENSOR_CAL, 0, QString());
}

void MainWindow::slotSaveLastPreview()
{
    OSKE_LOG("\n");
    // Stops a pending delayed save, since this call already sends the last layout.
    tmLastPreview->stop();
    sendEvent(SEND_ZV_SAVE_LAST_PREVIEW, LastPreviewMode, QString());
}

void MainWindow::SetPreviewStatus()
{
    OSKE_LOG("\n");
    int next = PreviewStatus + 1;
    // Steps through the layouts in enum order and wraps round: after Preview_Pip_Rear comes
    // Preview_Front.
    if (next > Preview_Pip_Rear)
        next = Preview_Front;
    // The live view shows the layout once the daemon switched to it, and
    // that layout is the one kept as the last.
    request(SEND_ZV_PREVIEW_STATUS, next, QString(), [this](int r) {
        // Takes the layout in force after the answer, not the one asked for, so a refused switch
        // does not record a layout that was never shown.
        LastPreviewMode = PreviewStatus;
        tmLastPreview->stop();
        // Every switch starts the 3 seconds again, so stepping quickly through several layouts
        // leads to a save of the last one and not of each in turn.
        tmLastPreview->start(3000);
        if (r >= 0)
            repaintOverlay();
    });
}

void MainWindow::slotWifiSendCmd(zvWifi_cmd cmd)
{
    OSKE_LOG("[slotWifiSendCmd] cmd:%d\n", cmd);
    // Commands other than on and off are logged and otherwise ignored.
    if (cmd == wcmd_ON)
        sendEvent(SEND_ZV_WIFI_CMD, 1, QString());
    else if (cmd == wcmd_OFF)
        sendEvent(SEND_ZV_WIFI_CMD, 0, QString());
}

void MainWindow::executeMenu(int funcid, int args)
{
    // The argument is passed on unchecked by this function; an unknown id does nothing.
    switch (funcid) {
    case FUNC_MIC: sendEvent(SEND_SET_MIC, args, QString()); break;
    case FUNC_VOLUME: sendEvent(SEND_SET_VOLUME, args, QString()); break;
    case FUNC_PARKING: sendEvent(SEND_SET_PARKING, args, QString()); break;
    case FUNC_SHOCK: sendEvent(SEND_SET_GLEVEL, args, QString()); break;
    case FUNC_POWER: sendEvent(SEND_SET_VOLTAGE, args, QString()); break;
    default: break;
    }
}

void MainWindow::playItem()
{
    // Plays the path last given to selectItem and does not open it again, so a clip must have been
    // selected before.
    sendEvent(SEND_PLAY_VIDEO, 0, playFile);
}

void MainWindow::slotpressMainMenuExit(Md_Mode md)
{
    OSKE_LOG("\n");
    // Leaving a setup screen for Md_Menu this way also triggers the settings comparison in
    // setMode.
    setMode(md);
}
