/*
 * Divides the card between an always share and a motion share, staged in members and shown as two
 * labels and a two-part bar. A tap moves 10 from one to the other, and writeShares puts them into
 * zvSetupConfig when the screen is left. While the format popup is open, a release only answers
 * it; accAnswered then either leaves the screen or fills in the labels and the bar.
 */
#include "setupfuncsdconfig.h"

#include "touch_areas.h"

namespace
{

constexpr unsigned kBar = 360;
constexpr unsigned kMin = 20;

bool inRange(uint32_t v)
{
    return v >= kMin && v <= 100;
}

// Takes 10 from `down` (not below the minimum) and gives the rest to `up`.
void shift(unsigned &down, unsigned &up)
{
    if (down <= kMin)
        return;
    // `down` is at least 21 here, so the unsigned subtraction cannot wrap. 70 becomes 60 and
    // leaves 40 for the other share; 25 stops at 20 and leaves 80.
    down = down - 10 < kMin ? kMin : down - 10;
    up = 100 - down;
}

} // namespace

SetupFuncSDconfig::SetupFuncSDconfig(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupFuncSDconfig");
    resize(gLcd.Width, gLcd.Height);
    const CONFIG_DATA &c = zvSetupConfig;
    // Both shares must be in range or neither is taken, and the members keep their initial values.
    // The sum is not tested until writeShares.
    if (inRange(c.sd_mem_always_ratio) && inRange(c.sd_mem_motion_ratio)) {
        curAlwaysRatio = c.sd_mem_always_ratio;
        curMotionRatio = c.sd_mem_motion_ratio;
    }
    reqformat_popup_f = zvSysInit.g_forfree != 0 ? 1 : 0;
    AratioLabel = new QLabel(this);
    MratioLabel = new QLabel(this);
    // Child widgets show on top of what paintEvent draws, so the labels get no text while the
    // popup is up; accAnswered fills them later.
    if (!reqformat_popup_f) {
        setSdRatioStr();
        setRatioLabel();
    }
    AratioLabel->setGeometry(172, 103, 56, 28);
    MratioLabel->setGeometry(252, 103, 56, 28);
    AprocLabel = new QLabel(this);
    MprocLabel = new QLabel(this);
    if (!reqformat_popup_f)
        setProcLabel();
    screen::logLine("paintWidget");
}

SetupFuncSDconfig::~SetupFuncSDconfig()
{
    delete AratioLabel;
    delete MratioLabel;
    delete AprocLabel;
    delete MprocLabel;
}

void SetupFuncSDconfig::setSdRatioStr()
{
    strAlwaRatio = QString::asprintf("%2d%%", curAlwaysRatio);
    strMotnRatio = QString::asprintf("%2d%%", curMotionRatio);
    AratioLabel->setText(strAlwaRatio);
    MratioLabel->setText(strMotnRatio);
}

void SetupFuncSDconfig::setRatioLabel()
{
    // Each label is styled with the text it already has, so setSdRatioStr must run first.
    for (QLabel *l : {AratioLabel, MratioLabel})
        screen::styleLabel(l, screen::labelStyle(112, 112, 112), 19, 25, Qt::AlignHCenter | Qt::AlignVCenter,
                           l->text());
}

void SetupFuncSDconfig::setProcLabel()
{
    // Multiplying before dividing keeps the integer result useful: 70 gives 252 of the 360 pixels
    // and 30 gives 108, while 70 / 100 alone would be 0. The motion part then starts at 60 + 252 =
    // 312.
    AlwaProc_WID = curAlwaysRatio * kBar / 100;
    MotnProc_WID = curMotionRatio * kBar / 100;
    AprocLabel->setStyleSheet(screen::pictureSheet(gSetupFunc.SD.ProcAlwa_c.img));
    AprocLabel->setGeometry(60, 197, int(AlwaProc_WID), 16);
    MprocLabel->setStyleSheet(screen::pictureSheet(gSetupFunc.SD.ProcMotn_c.img));
    MprocLabel->setGeometry(60 + int(AlwaProc_WID), 197, int(MotnProc_WID), 16);
}

void SetupFuncSDconfig::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupFuncSDconfig -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupFunc_SDconfig &g = gSetupFunc.SD;
    setup::paintLayers(p, g.Title, &g.Menu);
    if (reqformat_popup_f) {
        setup::paintReqFormat(p, 10);
        return;
    }
    AlwaProc_WID = curAlwaysRatio * kBar / 100;
    MotnProc_WID = curMotionRatio * kBar / 100;
    // For a share of 70 the pointer picture is drawn at x 299, 13 pixels left of the seam between
    // the two bar parts, and it moves with that seam.
    AlwaPoint_X = int(AlwaProc_WID) + 47;
    screen::drawImage(p, g.Apointer_n.img, AlwaPoint_X, 175);
}

void SetupFuncSDconfig::answerFormatPopup()
{
    // A true result means gAccStatus was set to 1 on the spot, so the second half can run at once.
    // Otherwise it has to wait for the answer to GetAccStatus.
    if (setup::answerReqFormat(accAwaited, [this] { emit GetAccStatus(); },
                               [this] { emit SystemSendCmd(scmd_TOUCHSOUND); }))
        accAnswered();
}

void SetupFuncSDconfig::accAnswered()
{
    setup::reqFormatAnswered(
        accAwaited, reqformat_popup_f,
        [this] {
            // This way out does not pass through SaveAndExit, so the shares are written here.
            writeShares();
            emit pressMainMenuExit(Md_SetupFunc);
        },
        [this] {
            setSdRatioStr();
            setRatioLabel();
            setProcLabel();
            repaint();
        });
}

void SetupFuncSDconfig::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // Tested before the corners, so back and home do nothing of their own while the popup is open.
    if (reqformat_popup_f) {
        answerFormatPopup();
        return;
    }
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const int icon = touch::hit(touch::sdHalves, x, y);
    if (icon < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetSDconfigMode(Icon_Select(icon));
}

void SetupFuncSDconfig::SetSDconfigMode(Icon_Select icon)
{
    if (icon == Icon_LEFT)
        shift(curAlwaysRatio, curMotionRatio);
    else if (icon == Icon_RIGHT)
        shift(curMotionRatio, curAlwaysRatio);
    setSdRatioStr();
    setProcLabel();
    repaint();
}

void SetupFuncSDconfig::writeShares()
{
    // Two stored shares can each be in range and still not add up, such as 80 and 80. If no tap
    // has rebalanced them, 70 and 30 are written instead.
    if (curAlwaysRatio + curMotionRatio != 100) {
        curAlwaysRatio = 70;
        curMotionRatio = 30;
    }
    zvSetupConfig.sd_mem_always_ratio = curAlwaysRatio;
    zvSetupConfig.sd_mem_motion_ratio = curMotionRatio;
}

void SetupFuncSDconfig::SaveAndExit(Icon_Select icon)
{
    writeShares();
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupFunc);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
