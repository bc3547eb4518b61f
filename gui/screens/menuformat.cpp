/*
 * Runs card formatting as a state machine whose states after the choice come in groups of three,
 * one per card, so group and card are both worked out from the state number. A release moves from
 * the choice to a selected card, and a confirm there waits for the accessory-power answer before
 * goFormat is sent. The daemon's answer to that start begins the wait for a result, and either a
 * result or the timeout picks the final picture. State changes go through setState, which repaints
 * and publishes, and paintEvent derives its pictures from the current state.
 */
#include "menuformat.h"

#include "format_wait.h"
#include "touch_areas.h"
#include "platform/board_path.h"

#include <QFile>

namespace
{

using namespace touch;

// The card (0 SD, 1 microSD, 2 both) of a state from 1 to 15.
int cardOf(int md)
{
    // State 0 has no card and must not be passed in. State 8, microSD success, gives (8 - 1) % 3 =
    // 1, the microSD column.
    return (md - 1) % 3;
}

} // namespace

MenuFormatWindow::MenuFormatWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("MenuFormatWindow");
    resize(gLcd.Width, gLcd.Height);
    // The marker file decides the starting choice: 1 (exFAT) when it exists, otherwise 0. Later
    // taps change the member and leave the file alone.
    curFatType = QFile::exists(QString::fromStdString(board_path("/tmp/exfat.bin"))) ? 1 : 0;
    curFormat_mode = FormatMd_Main_Select;
    formatTimer = screen::makeFormatTimer(this, &MenuFormatWindow::slotFormatTimeout);
    screen::logLine("paintWidget");
    setState(FormatMd_Main_Select);
}

MenuFormatWindow::~MenuFormatWindow()
{
    delete formatTimer;
    screen::publishLine("gui_format", published, "closed");
}

void MenuFormatWindow::AutoFormat_Checking()
{
    // The period taps edit zvSetupConfig alone, so comparing it with the ORI copy shows whether
    // there is anything to save. Both ways out of the choice screen, to the menu and to a card,
    // come through here first.
    if (zvSetupConfig.AutoFormat != zvSetupConfig_ORI.AutoFormat)
        emit CheckAndSaveSetup_AutoFormatConfig();
}

void MenuFormatWindow::setState(Format_Md md)
{
    curFormat_mode = md;
    accAsked = false; // an answer after the choice changed starts nothing
    repaint();
    // What the screen shows, for the simulator's gui-state.
    static const char *const kShown[] = {"choice", "selected", "starting", "success", "failed", "ignition-off"};
    // The states after the choice map to words in threes: state 10, SD failed, gives 1 + 9 / 3 =
    // 4, "failed".
    const char *shown = md == FormatMd_Main_Select ? kShown[0] : md < FormatMd_MAX ? kShown[1 + (md - 1) / 3] : "?";
    screen::publishLine("gui_format", published, QString::asprintf("menu %s card=%d", shown, startedCard));
}

void MenuFormatWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // The starting states match no branch below, so touches are ignored while a format is under
    // way.
    const int md = curFormat_mode;
    if (md == FormatMd_Main_Select) {
        touchMain(x, y);
    } else if (md <= FormatMd_Dual_Selected) {
        touchSelected(x, y);
    } else if (md >= FormatMd_SD_Success && hit(popupOk, x, y) >= 0) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        emit pressMainMenuExit(Md_Menu); // this screen is gone now
    }
}

void MenuFormatWindow::touchMain(int x, int y)
{
    const int box = hit(formatMain, x, y);
    const bool sd = zvSysInit.SD != 0, micro = zvSysInit.microSD != 0;
    // A tile counts only if the unit has what it needs, and the dual tile needs both cards. A tap
    // that fails this makes no sound and changes nothing.
    const bool ok = box == Format_Back || box == Format_Home || box == Format_Period ||
                    (box == Format_Fat && zvSysInit.En_exfat) || (box == Format_SD && sd) ||
                    (box == Format_MicroSD && micro) || (box == Format_Dual && sd && micro);
    if (!ok)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    switch (box) {
    case Format_Back:
    case Format_Home:
        AutoFormat_Checking();
        emit pressMainMenuExit(Md_Menu); // this screen is gone now
        return;
    case Format_Fat:
        curFatType = curFatType == 0 ? 1 : 0;
        repaint();
        return;
    case Format_SD:
    case Format_MicroSD:
    case Format_Dual:
        AutoFormat_Checking();
        // Relies on the SD, microSD and dual areas being numbered in the same order as the
        // selected states: box Format_SD + 2 becomes state 3, dual selected.
        setState(Format_Md(FormatMd_SD_Selected + (box - Format_SD)));
        return;
    default:
        // The period steps through 0 to 4 and wraps; a stored value above 4 also goes back to 0.
        zvSetupConfig.AutoFormat = zvSetupConfig.AutoFormat >= 4 ? 0 : zvSetupConfig.AutoFormat + 1;
        repaint();
        return;
    }
}

void MenuFormatWindow::touchSelected(int x, int y)
{
    const int box = hit(formatSelected, x, y);
    // Home and cancel still work while the answer is awaited; cancelling goes through setState,
    // which drops the pending confirm.
    if (box < 0 || (box == FormatSel_Confirm && accAsked))
        return; // a second confirm before the answer does nothing
    emit SystemSendCmd(scmd_TOUCHSOUND);
    if (box == FormatSel_Home) {
        emit pressMainMenuExit(Md_Menu); // this screen is gone now
        return;
    }
    if (box == FormatSel_Confirm)
        confirm();
    else
        setState(FormatMd_Main_Select);
}

void MenuFormatWindow::confirm()
{
    // Has to be set before accAnswered is called, which ignores an answer nobody asked for.
    accAsked = true;
    // With OBD enabled the power is taken as on and the format goes ahead at once; otherwise the
    // flow pauses until accAnswered is called with gAccStatus filled in.
    if (zvSysInit.Enable_OBD) {
        gAccStatus = 1;
        accAnswered();
    } else {
        emit GetAccStatus();
    }
}

void MenuFormatWindow::accAnswered()
{
    // setState clears accAsked, so a repeated answer stops here and cannot start a second format.
    if (!accAsked || curFormat_mode < FormatMd_SD_Selected || curFormat_mode > FormatMd_Dual_Selected)
        return;
    const int card = cardOf(curFormat_mode);
    if (gAccStatus == 0) {
        setState(Format_Md(FormatMd_SD_AccOff + card));
        return;
    }
    // Kept one above the card index so that 0 can mean none. It must be set before setState, which
    // publishes it, and before goFormat, whose answer is checked against it. The number sent is 5
    // to 7 for plain FAT and 9 to 11 for exFAT: exFAT on microSD gives 1 * 4 + 5 + 1 = 10.
    startedCard = card + 1;
    setState(Format_Md(FormatMd_SD_Starting + card));
    // The result bound starts once the daemon answered the start.
    emit goFormat(curFatType * 4 + 5 + card);
}

void MenuFormatWindow::formatAnswered()
{
    if (startedCard != 0)
        formatTimer->start();
}

void MenuFormatWindow::applyResult(bool ok, const char *fn)
{
    screen::logLine(fn);
    // startedCard stays set after a timeout, so a late result still replaces the failed picture.
    if (startedCard == 0) {
        screen::logLine(fn, "no format was started: result ignored");
        return;
    }
    formatTimer->stop();
    // The - 1 undoes the offset in startedCard: a failed dual format gives 10 + 3 - 1 = 12, dual
    // failed.
    setState(Format_Md((ok ? FormatMd_SD_Success : FormatMd_SD_Failed) + startedCard - 1));
}

void MenuFormatWindow::paintFormatSuccess()
{
    applyResult(true, "paintFormatSuccess");
}

void MenuFormatWindow::paintFormatFailed()
{
    applyResult(false, "paintFormatFailed");
}

void MenuFormatWindow::slotFormatTimeout()
{
    // Only a format under way has a result to miss.
    if (startedCard == 0 || curFormat_mode < FormatMd_SD_Starting || curFormat_mode > FormatMd_Dual_Starting)
        return;
    screen::logLine("slotFormatTimeout", "no format result in 60 s: shown as failed");
    setState(Format_Md(FormatMd_SD_Failed + startedCard - 1));
}

QString MenuFormatWindow::periodImage(int value)
{
    const MenuFormat_Config &m = gMenuFotmat;
    const QString *plain[] = {&m.AutoFormat_0.img, &m.AutoFormat_1.img, &m.AutoFormat_2.img, &m.AutoFormat_3.img,
                              &m.AutoFormat_4.img};
    const QString *pools[] = {&m.AutoFormat_0.img, &m.AutoFormat_4.img, &m.AutoFormat_8.img, &m.AutoFormat_16.img,
                              &m.AutoFormat_32.img};
    // The value comes from the stored setup and is used as an index, so anything outside 0 to 4
    // gets an empty name. Value 2 shows AutoFormat_2, or AutoFormat_8 when g_forfree is set.
    if (value < 0 || value > 4)
        return QString();
    return zvSysInit.g_forfree ? *pools[value] : *plain[value];
}

void MenuFormatWindow::paintEvent(QPaintEvent *)
{
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    const MenuFormat_Config &m = gMenuFotmat;
    const int md = curFormat_mode;
    if (md == FormatMd_Main_Select) {
        screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
        for (const IMAGE_Config *i : {&m.Title, &m.BackHome, &m.SelMenu})
            screen::drawImage(p, i->img, i->X, i->Y);
        if (zvSysInit.SD)
            screen::drawImage(p, m.SelSD.img, m.SelSD.X, m.SelSD.Y);
        if (zvSysInit.microSD)
            screen::drawImage(p, m.SelMicroSD.img, m.SelMicroSD.X, m.SelMicroSD.Y);
        if (zvSysInit.SD && zvSysInit.microSD)
            screen::drawImage(p, m.SelDual.img, m.SelDual.X, m.SelDual.Y);
        screen::drawImage(p, periodImage((int)zvSetupConfig.AutoFormat), 345, 86);
        if (zvSysInit.En_exfat) {
            screen::drawImage(p, curFatType == 1 ? m.exFat_En.img : m.exFat_Dis.img, 25, 229);
            screen::drawImage(p, m.exFat_Text.img, 25, 252);
        }
        return;
    }
    if (md >= FormatMd_MAX)
        return;
    const int card = cardOf(md);
    const QString *bg[] = {&m.SD_Bg.img, &m.MicroSD_Bg.img, &m.Dual_Bg.img};
    screen::drawImage(p, *bg[card], 0, 0);
    // A selected card is the background alone; the later states lay the popup and its message over
    // it.
    if (md <= FormatMd_Dual_Selected)
        return;
    // Rows: starting, success, failed, ignition off; columns: the card.
    const QString *msg[4][3] = {{&m.Starting.img, &m.microStarting.img, &m.DualStarting.img},
                                {&m.Success.img, &m.microSuccess.img, &m.DualSuccess.img},
                                {&m.Failed.img, &m.microFailed.img, &m.DualFailed.img},
                                {&m.AccOff.img, &m.AccOff.img, &m.AccOff.img}};
    screen::drawImage(p, gPopup.Bg.img, 0, 0);
    // State 11 gives row (11 - 4) / 3 = 2 and card 1, the microSD failed message.
    screen::drawImage(p, *msg[(md - FormatMd_SD_Starting) / 3][card], 110, 63);
}
