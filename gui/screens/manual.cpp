/*
 * Shows a manual one picture at a time, with a home icon and a page number that disappear after
 * five seconds. The constructor picks the manual by model and language; each turn then clamps the
 * page, rebuilds the picture's path, restarts the timer and repaints. menu_md ties it together,
 * since it decides what is painted and which touch table applies.
 */
#include "manual.h"

#include "manual_books.h"
#include "touch_areas.h"

#include "platform/board_path.h"

#include <QFile>

namespace
{

const ManualBook (&kManuals)[6] = kManualBooks;

const int kOsprey = 18, kEgret = 20;

// Both values must be nonzero for English; if either is zero, the Korean pages and texts are used.
bool english() { return zvSysInit.g_bootarg_lang != 0 && zvSetupConfig.Brightness1 != 0; }

// Returns an index into kManualBooks, where each model has a Korean entry followed by the English
// one. Model_ID 20 in English gives 5, a manual of 50 pages; a Model_ID other than 18 or 20 gets
// entry 2 or 3.
int chooseManual()
{
    const int lang = english() ? 1 : 0;
    if (zvSysInit.Model_ID == kOsprey)
        return lang;
    if (zvSysInit.Model_ID == kEgret)
        return 4 + lang;
    return 2 + lang;
}

} // namespace

ManualWindow::ManualWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("ManualWindow");
    resize(gLcd.Width, gLcd.Height);
    menu_md = 1;
    cur_page = 1;
    // Must come before max_page and SetFilePath(), which both read the entry it selects.
    manual_id = chooseManual();
    max_page = kManuals[manual_id].pages;
    SetFilePath();
    secTimer = new QTimer(this);
    secTimer->setInterval(5000);
    secTimer->start();
    connect(secTimer, &QTimer::timeout, this, &ManualWindow::slotMenuOff);
    PageLabel = new QLabel(this);
    PageSetStrLabel();
    WarnLabel = new QLabel(this);
}

ManualWindow::~ManualWindow()
{
    delete secTimer;
    delete PageLabel;
    delete WarnLabel;
}

void ManualWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // With the icons hidden another table of boxes applies, so a box can be active in one state
    // and not in the other.
    const int hit = touch::hit(menu_md != 0 ? touch::manualShown : touch::manualHidden, x, y);
    if (hit < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetManualSub(static_cast<Icon_Select>(hit));
}

void ManualWindow::SetManualSub(Icon_Select icon)
{
    if (icon == Icon_HOME) {
        secTimer->stop();
        emit pressMainMenuExit(Md_Menu);
        return;
    }
    if (icon != Icon_PREV && icon != Icon_NEXT)
        return;
    cur_page += icon == Icon_PREV ? -1 : 1;
    // A turn past either end stays on the edge page and shows a warning: on page 48 of 48, next
    // makes 49, which is set back to 48 with menu_md 2. The next turn that succeeds removes the
    // warning.
    if (cur_page < 1 || cur_page > max_page) {
        cur_page = cur_page < 1 ? 1 : max_page;
        menu_md = 2;
        WarningSetStrLabel(icon == Icon_PREV ? Warn_First : Warn_Last);
    } else {
        if (menu_md == 2)
            WarnLabel->clear();
        menu_md = 1;
    }
    SetFilePath();
    PageSetStrLabel();
    // Each turn, even one past the end, gives the icons a new five seconds.
    secTimer->stop();
    secTimer->setInterval(5000);
    secTimer->start();
    repaint();
}

void ManualWindow::SetFilePath()
{
    QString path = QString::asprintf(kManuals[manual_id].path, cur_page);
    // board_path() is applied for the existence test only; strFilePath keeps the plain path. The
    // fallback is taken only when g_forfree is set, and is not tested itself.
    if (!QFile::exists(QString::fromStdString(board_path(path.toStdString()))) && zvSysInit.g_forfree != 0)
        path = QString::asprintf(english() ? kManualFallbackEng : kManualFallbackKor,
                                 cur_page);
    strFilePath = path;
}

void ManualWindow::styleLabel(QLabel *label, int x0, int y0, int x1, int y1)
{
    const Color &pt = gColor.PreviewText;
    label->setStyleSheet(screen::labelStyle(pt.r, pt.g, pt.b));
    label->setFont(QFont(gFont.Family, 15, 25, false));
    label->setAlignment(Qt::AlignCenter);
    screen::placeLabel(label, x0, y0, x1, y1);
}

void ManualWindow::PageSetStrLabel()
{
    PageLabel->setText(QString::asprintf("%02d/%02d", cur_page, max_page));
    styleLabel(PageLabel, 209, 225, 271, 248);
}

void ManualWindow::WarningSetStrLabel(Warn_Mode md)
{
    // The Korean texts in EUC-KR.
    static const char kFirstKo[] = "\xc3\xb9\xb9\xf8\xc2\xb0 \xc6\xe4\xc0\xcc\xc1\xf6 \xc0\xd4\xb4\xcf\xb4\xd9.";
    static const char kLastKo[] = "\xb8\xb6\xc1\xf6\xb8\xb7 \xc6\xe4\xc0\xcc\xc1\xf6 \xc0\xd4\xb4\xcf\xb4\xd9.";
    if (english())
        WarnLabel->setText(md == Warn_First ? "This is the first page." : "This is the last page.");
    else
        WarnLabel->setText(toUniString(QString::fromLatin1(md == Warn_First ? kFirstKo : kLastKo)));
    styleLabel(WarnLabel, 160, 124, 319, 147);
}

// Hides icons, page number and warning together. The stopped timer runs again only after a page
// turn, which also brings the icons back.
void ManualWindow::slotMenuOff()
{
    secTimer->stop();
    if (menu_md == 2)
        WarnLabel->clear();
    menu_md = 0;
    PageLabel->clear();
    repaint();
}

void ManualWindow::paintWidget()
{
    screen::logLine("paintWidget", "");
    repaint();
}

void ManualWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "ManualWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    screen::drawImage(p, strFilePath, 0, 0);
    if (menu_md != 0) {
        screen::drawImage(p, gManual.Home.img, 24, 24);
        screen::drawImage(p, gManual.Page.img, 209, 225);
    }
    if (menu_md == 2)
        screen::drawImage(p, gManual.Warning.img, 160, 124);
}
