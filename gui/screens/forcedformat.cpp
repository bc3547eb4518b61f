/*
 * Asks for the format of one card after a touch and shows how it went. The constructor picks the
 * card; a touch release moves the screen from ready to starting and emits goFormat, formatAnswered
 * then starts the time limit, and a result call or the timeout ends in success or failure. Each
 * later change of curFFormat_md is followed by repaint and publishState, so the picture and the
 * published line agree.
 */
#include "forcedformat.h"

#include "format_wait.h"

ForcedFormatWindow::ForcedFormatWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("ForcedFormatWindow");
    resize(gLcd.Width, gLcd.Height);
    // Bit 0 of reqFormat selects the SD card, and with it clear the microSD card is taken. A value
    // of 3 therefore gives the SD card.
    curFFormat_md = (zvSysInit.reqFormat & 1) ? FFormatMd_SD_Ready : FFormatMd_microSD_Ready;
    formatTimer = screen::makeFormatTimer(this, &ForcedFormatWindow::slotFormatTimeout);
    screen::logLine("paintWidget");
    publishState();
}

ForcedFormatWindow::~ForcedFormatWindow()
{
    delete formatTimer;
    screen::publishLine("gui_format", published, "closed");
}

// What the screen shows, for the simulator's gui-state.
void ForcedFormatWindow::publishState()
{
    static const char *const kShown[] = {"ready", "starting", "success", "failed"};
    const int md = curFFormat_md;
    // The remainder works as long as the states run ready, starting, end, failed for SD and then
    // for microSD: 6 % 4 = 2 is success for microSD. The picture table in paintEvent needs the
    // same order.
    screen::publishLine("gui_format", published,
                        QString::asprintf("forced %s card=%d", md >= 0 && md < FormatMd_MAX ? kShown[md % 4] : "?",
                                          startedCard));
}

void ForcedFormatWindow::touchEvent(int type, int, int)
{
    if (type != TOUCH_RELEASE)
        return;
    int card;
    if (curFFormat_md == FFormatMd_SD_Ready) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        curFFormat_md = FFormatMd_SD_Starting;
        card = TYPE_SD;
    } else if (curFFormat_md == FFormatMd_microSD_Ready) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        curFFormat_md = FFormatMd_microSD_Starting;
        card = TYPR_microSD;
    } else {
        return;
    }
    // Set before goFormat is emitted, because formatAnswered and applyResult ignore calls while it
    // is 0.
    startedCard = card;
    repaint();
    publishState();
    // The result bound starts once the daemon answered the start.
    emit goFormat(card);
}

void ForcedFormatWindow::formatAnswered()
{
    if (startedCard != 0)
        formatTimer->start();
}

void ForcedFormatWindow::applyResult(bool ok, const char *fn)
{
    screen::logLine(fn);
    if (startedCard == 0) {
        screen::logLine(fn, "no format was started: result ignored");
        return;
    }
    // The timeout does not clear startedCard, so a result that comes late still gets here and
    // replaces the failed picture.
    formatTimer->stop();
    const bool sd = startedCard == TYPE_SD;
    curFFormat_md =
        ok ? (sd ? FFormatMd_SD_End : FFormatMd_microSD_End) : (sd ? FFormatMd_SD_Failed : FFormatMd_microSD_Failed);
    repaint();
    publishState();
}

void ForcedFormatWindow::paintForcedFormatSuccess()
{
    applyResult(true, "paintForcedFormatSuccess");
}

void ForcedFormatWindow::paintForcedFormatFailed()
{
    applyResult(false, "paintForcedFormatFailed");
}

void ForcedFormatWindow::slotFormatTimeout()
{
    // Only a format under way has a result to miss.
    if (curFFormat_md != FFormatMd_SD_Starting && curFFormat_md != FFormatMd_microSD_Starting)
        return;
    screen::logLine("slotFormatTimeout", "no format result in 60 s: shown as failed");
    // Once the state is failed, a further tick returns at the check above.
    curFFormat_md = startedCard == TYPE_SD ? FFormatMd_SD_Failed : FFormatMd_microSD_Failed;
    repaint();
    publishState();
}

void ForcedFormatWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "ForcedFormatWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    const ForcedFormat_Config &f = gForcedFormat;
    const QString *pic[] = {&f.SdFormat_Ready.img,  &f.SdFormat_Start.img,  &f.SdFormat_End.img,
                            &f.SdFormat_Failed.img, &f.mSdFormat_Ready.img, &f.mSdFormat_Start.img,
                            &f.mSdFormat_End.img,   &f.mSdFormat_Failed.img};
    if (curFFormat_md >= 0 && curFFormat_md < FormatMd_MAX)
        screen::drawImage(p, *pic[curFFormat_md], 0, 0);
}
