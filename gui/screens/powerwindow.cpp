/*
 * Shows one full-screen message picture chosen by PowerDownState, with an error code on top for a
 * system error. The code sits in a child label that is filled separately from the painting, so a
 * change of zvSystemError shows only after RestartErrorLabel. Touches do nothing here.
 */
#include "powerwindow.h"

PowerWindow::PowerWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("PowerWindow");
    resize(gLcd.Width, gLcd.Height);
    ErrorLabel = new QLabel(this);
    // Other states leave the label empty, as the number belongs to the system error picture only.
    if (PowerDownState == PWRDN_SYSTEM_ERROR)
        ErrorSetStrLabel();
}

PowerWindow::~PowerWindow()
{
    delete ErrorLabel;
}

// The code is written in hexadecimal without a prefix: 255 shows as "ff".
void PowerWindow::ErrorSetStrLabel()
{
    const Color &c = gColor.PreviewText;
    screen::styleLabel(ErrorLabel, screen::labelStyle(c.r, c.g, c.b), 18, 25, Qt::AlignLeft | Qt::AlignVCenter,
                       QString::asprintf("%x", (unsigned)zvSystemError));
    screen::placeLabel(ErrorLabel, 243, 173, 322, 191);
}

void PowerWindow::RestartErrorLabel()
{
    ErrorSetStrLabel();
    repaint();
}

void PowerWindow::ClearErrorLabel()
{
    ErrorLabel->setText("");
    repaint();
}

QString PowerWindow::messageImage(int state, int systemError)
{
    // Bits 4 to 7 choose the picture: 0x35 gives 3 and the rear one, 0x20 gives 2 and the front
    // one.
    const int rearBits = (systemError >> 4) & 0xf;
    switch (state) {
    case PWRDN_REARCAM_CONN: return gPopup.RearCamInsert.img;
    case PWRDN_REARCAM_DISCONN: return gPopup.RearCamRemoved.img;
    case PWRDN_SD_REMOVED: return gPopup.SDremoved.img;
    case PWRDN_microSD_REMOVED: return gPopup.MicroSDremoved.img;
    case PWRDN_REARCAM_ERROR: return gPopup.RearCamError.img;
    case PWRDN_NO_SD_CARD: return gPopup.noSDcard.img;
    case PWRDN_GO_HIGH_TEMP: return gPopup.TempStart.img;
    case PWRDN_EXIT_HIGH_TEMP: return gPopup.TempStop.img;
    case PWRDN_microSD_INSERT: return gPopup.MicroSDinsert.img;
    case PWRDN_SYSTEM_ERROR:
        return (rearBits == 1 || rearBits == 3) ? gPopup.SystemError_Rear.img : gPopup.SystemError_Front.img;
    default: return QString();
    }
}

void PowerWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "PowerWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    // Outside the message states only the background is filled.
    if (PowerDownState < PWRDN_REARCAM_CONN || PowerDownState > PWRDN_SYSTEM_ERROR)
        return;
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    screen::drawImage(p, gPopup.Bg.img, 0, 0);
    screen::drawImage(p, messageImage(PowerDownState, zvSystemError), 110, 63);
}
