/*
 * Shows the measured voltage and, on a touch of the save place, sends the correction that would
 * bring it to 11.9 V. One timer serves every phase: it polls the reading every 300 ms, stands
 * still while a save is out, and then holds the outcome for 5 seconds. CorrMd and saving_ together
 * tell the phase, and touches count only when both are idle. A saved correction ends in the exit
 * to the live view; a refused one returns to polling.
 */
#include "voltcorrection.h"
#include "msgthread.h"

#include "touch_areas.h"

#include <cstdio>

VoltCorrectionWindow::VoltCorrectionWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("VoltCorrectionWindow");
    resize(gLcd.Width, gLcd.Height);
    emit GetPreviewInfo();
    secTimer = new QTimer(this);
    connect(secTimer, &QTimer::timeout, this, &VoltCorrectionWindow::slotVoltLabel);
    restart(300);
    CurVoltLabel = new QLabel(this);
    // The label must exist by now, and strCurVolt must be filled before setLabel passes it on.
    setCurVoltStr();
    setLabel(CurVoltLabel, strCurVolt);
    CurVoltLabel->setGeometry(240, 156, 150, 30);
    PopupLabel = new QLabel(this);
    CableLabel = new QLabel(this);
    CableSetStrLabel();
}

VoltCorrectionWindow::~VoltCorrectionWindow()
{
    screen::publishLine("gui_volt", published, "closed");
}

void VoltCorrectionWindow::restart(int ms)
{
    secTimer->stop();
    secTimer->setInterval(ms);
    secTimer->start();
}

void VoltCorrectionWindow::setCurVoltStr()
{
    const int v = gGpsinfo.adc_value;
    shownReading = v;
    // The reading is in tenths of a volt: 123 becomes "12.3V".
    strCurVolt = QString::asprintf("%d.%01dV", v / 10, v % 10);
    CurVoltLabel->setText(strCurVolt);
    const bool stale = pollIsStale(SEND_ZV_GET_PREVIEW_INFO);
    // Restyles only when staleness changes, not on every 300 ms tick.
    if (stale != readingStale) {
        readingStale = stale;
        const Color &c = gColor.PreviewText;
        CurVoltLabel->setStyleSheet(screen::polledStyle(c.r, c.g, c.b, stale));
    }
    publishState();
}

// The reading a correction would start from and the outcome shown, for the
// simulator's gui-state.
void VoltCorrectionWindow::publishState()
{
    // saving_ is tested first because CorrMd is still Corr_None while a save is out.
    const char *outcome = saving_                        ? "saving"
                          : CorrMd == Corr_WaitForSave  ? "saved"
                          : CorrMd == Corr_WaitForError ? "refused"
                                                        : "none";
    screen::publishLine("gui_volt", published,
                        QString::asprintf("reading=%d stale=%d outcome=%s", shownReading, readingStale ? 1 : 0,
                                          outcome));
}

void VoltCorrectionWindow::setPopupStr()
{
    strPopup = QString::asprintf("%.1f", adc_corr / 10.0);
    PopupLabel->setText(strPopup);
}

void VoltCorrectionWindow::setLabel(QLabel *l, const QString &text)
{
    const Color &c = gColor.PreviewText;
    // Only the live reading takes the stale look; the popup's text does not.
    screen::styleLabel(l, screen::polledStyle(c.r, c.g, c.b, l == CurVoltLabel && readingStale), 30, 25,
                       Qt::AlignLeft, text);
}

void VoltCorrectionWindow::CableSetStrLabel()
{
    const unsigned v = zvSetupConfig.CableVoltCorr;
    // The stored value is one above the tenths shown: 1 gives 0.0V, 4 gives 0.3V, 7 gives 0.6V.
    // Anything else, 0 included, shows as an error.
    strCable = (v >= 1 && v <= 7) ? QString::asprintf("Cable Loss : 0.%uV", v - 1) : QString("Cable Loss : Error");
    screen::styleLabel(CableLabel, screen::labelStyle(186, 192, 236), gFont.Size.PreviewDebug, 25, Qt::AlignRight,
                       strCable);
    CableLabel->setGeometry(235, 246, 240, 18);
}

void VoltCorrectionWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE || CorrMd != Corr_None || saving_)
        return;
    if (touch::hit(touch::voltSave, x, y) < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SaveAndWait();
}

void VoltCorrectionWindow::SaveAndWait()
{
    // In tenths of a volt: a reading of 123 gives -4 and is sent, 130 gives -11 and is refused.
    // With limits of -10 and 10, readings from 109 to 129 pass.
    adc_corr = 119 - gGpsinfo.adc_value;
    printf("==== OSKE ==== %s] adc_corr=%d\n", "SaveAndWait", adc_corr);
    // A correction from a reading the daemon no longer confirms is not saved.
    if (readingStale || adc_corr < MIN_VOLCORR || adc_corr > MAX_VOLCORR) {
        restart(5000);
        CorrMd = Corr_WaitForError;
        showOutcome();
        return;
    }
    // Success is shown only for a save recorderd answered; the reading
    // stands still until the answer is in.
    VoltCorrResult = -1;
    // Set before the signal goes out, since a directly connected receiver could answer inside the
    // emit, and voltSaveAnswered drops an answer when no save is out.
    saving_ = true;
    secTimer->stop();
    publishState();
    emit SendSaveVoltCorrection(adc_corr);
}

void VoltCorrectionWindow::voltSaveAnswered()
{
    if (!saving_)
        return;
    saving_ = false;
    restart(5000);
    // Zero or more counts as saved; the -1 put in before sending counts as refused if nothing
    // overwrites it.
    CorrMd = VoltCorrResult >= 0 ? Corr_WaitForSave : Corr_WaitForError;
    showOutcome();
}

void VoltCorrectionWindow::showOutcome()
{
    // The reading is emptied because the popup's text is placed over nearly the same spot.
    CurVoltLabel->clear();
    setPopupStr();
    setLabel(PopupLabel, strPopup);
    PopupLabel->setGeometry(240, 146, 100, 30);
    repaint();
    publishState();
}

void VoltCorrectionWindow::slotVoltLabel()
{
    switch (CorrMd) {
    case Corr_None:
        emit GetPreviewInfo();
        setCurVoltStr();
        break;
    case Corr_WaitForSave:
        // Stops the timer so that the exit is signalled once.
        secTimer->stop();
        emit pressMainMenuExit(Md_Preview_On);
        break;
    case Corr_WaitForError:
        emit GetPreviewInfo();
        // Back to idle before the repaint, so paintEvent leaves the popup out, and touches count
        // again.
        CorrMd = Corr_None;
        PopupLabel->clear();
        setCurVoltStr();
        setLabel(CurVoltLabel, strCurVolt);
        CurVoltLabel->setGeometry(240, 156, 150, 30);
        restart(300);
        repaint();
        break;
    }
}

void VoltCorrectionWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "VoltCorrectionWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    screen::drawImage(p, gVoltCorrection.Bg.img, 0, 0);
    // Also the case while a save is out, so the popup waits for the answer.
    if (CorrMd == Corr_None)
        return;
    screen::drawImage(p, gPopup.Bg.img, 0, 0);
    screen::drawImage(p, (CorrMd == Corr_WaitForSave ? gVoltCorrection.Success : gVoltCorrection.Error).img, 110, 63);
}
