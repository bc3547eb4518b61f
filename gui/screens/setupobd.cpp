/*
 * Runs two pages: one steps the battery cut-off around a ring of values, the other edits two eco
 * thresholds on a 360-pixel bar. The cut-off changes in zvSetupConfig with each tap, while the eco
 * page works on copies taken in its constructor and writes them back in SaveAndExit(). There a tap
 * passes from touchEvent() to SetEcoMode(), which moves the threshold that PointerMd selects, then
 * refreshes texts, bar and pointers. The bar's unsigned arithmetic relies on un-eco not exceeding
 * eco.
 */
#include "setupobd.h"

#include "touch_areas.h"

namespace
{

const uint32_t kCutoffFirst = 11500, kCutoffLast = 12400, kCutoffStep = 100, kCutoffDefault = 12100;
const unsigned kEcoDefault = 60, kUnEcoDefault = 20, kBar = 360;

// True for the ten values 11500, 11600 and so on to 12400. The lower bound is tested first so that
// the subtraction can't wrap; 12150 fails because 650 % 100 is 50.
bool onGrid(uint32_t mv)
{
    return mv >= kCutoffFirst && mv <= kCutoffLast && (mv - kCutoffFirst) % kCutoffStep == 0;
}

} // namespace

// ---------------------------------------------------------------- cut-off

uint32_t SetupOBDWindow::nextCutoff(uint32_t mv)
{
    if (!onGrid(mv))
        return kCutoffDefault;
    // 11900 gives 12000, and 12400 wraps to 11500.
    return mv == kCutoffLast ? kCutoffFirst : mv + kCutoffStep;
}

SetupOBDWindow::SetupOBDWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupOBDWindow");
    resize(gLcd.Width, gLcd.Height);
    screen::logLine("paintWidget");
}

void SetupOBDWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const int md = touch::hit(touch::obdItems, x, y);
    if (md < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    // The area id is cast directly, so the ids in obdItems must equal the Obd_Md values.
    SetObdSub(Obd_Md(md));
}

void SetupOBDWindow::SetObdSub(Obd_Md md)
{
    if (md == ObdMd_CUTOFF) {
        zvSetupConfig.sd_mem_always_reserv = nextCutoff(zvSetupConfig.sd_mem_always_reserv);
        repaint();
    } else if (md == ObdMd_ECO) {
        emit pressMainMenuExit(Md_SetupOBD_Eco);
    }
}

void SetupOBDWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupMain);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}

void SetupOBDWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupOBDWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupObd_Main &g = gSetupOBD.Main;
    setup::paintLayers(p, g.Title, &g.Menu);
    const uint32_t mv = zvSetupConfig.sd_mem_always_reserv;
    // 12100 gives index 6. A value off the grid shows no picture until the next tap on the item
    // sets 12100.
    if (onGrid(mv))
        screen::drawImage(p, (&g.Volt_115V)[(mv - kCutoffFirst) / kCutoffStep].img, 135, 86);
}

// paintEvent() counts pictures from Volt_115V, so the last of the ten must lie nine entries after
// the first.
static_assert(offsetof(SetupObd_Main, Volt_124V) - offsetof(SetupObd_Main, Volt_115V) == 9 * sizeof(Img_Config),
              "cut-off pictures in order");

// ---------------------------------------------------------------- eco

SetupOBDEco::SetupOBDEco(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupOBDEco");
    resize(gLcd.Width, gLcd.Height);
    PointerMd = PMd_ECO;
    curEcoRatio = zvSetupConfig.drivingSecurity;
    curUnEcoRatio = zvSetupConfig.parkingSecurity;
    // Any stored value other than 0 counts as used and is saved back as 1.
    curUsedEco = zvSetupConfig.MemConfig != 0 ? Used_ECO : NoUsed_ECO;
    // Has to run before the texts and bar widths are made from the ratios.
    fixRatios();
    EcoRatioLabel = new QLabel(this);
    NormalRatioLabel = new QLabel(this);
    UnecoRatioLabel = new QLabel(this);
    // The texts must be set before setRatioLabel(), which styles each label with the text it
    // already holds.
    setEcoRatioStr();
    setRatioLabel();
    screen::placeLabel(EcoRatioLabel, 106, 86, 145, 111);
    screen::placeLabel(NormalRatioLabel, 196, 86, 283, 111);
    screen::placeLabel(UnecoRatioLabel, 303, 86, 342, 111);
    EcoProcLabel = new QLabel(this);
    NormalProcLabel = new QLabel(this);
    UnecoProcLabel = new QLabel(this);
    setProcLabel();
    screen::logLine("paintWidget");
}

// The labels are also children of this widget; deleting one takes it off the child list, so the
// base destructor doesn't delete it again.
SetupOBDEco::~SetupOBDEco()
{
    for (QLabel *l : {EcoRatioLabel, NormalRatioLabel, UnecoRatioLabel, EcoProcLabel, NormalProcLabel, UnecoProcLabel})
        delete l;
}

// Un-eco above eco would make the bar's widths wrap around: such stored
// values count as out of range like any other.
void SetupOBDEco::fixRatios()
{
    const bool inRange = curEcoRatio >= 2 && curEcoRatio <= 100 && curUnEcoRatio >= 2 && curUnEcoRatio <= 100;
    // One bad value replaces both: eco 50 with un-eco 70 becomes 60 and 20.
    if (!inRange || curUnEcoRatio > curEcoRatio) {
        curEcoRatio = kEcoDefault;
        curUnEcoRatio = kUnEcoDefault;
    }
}

// Splits the bar from 100 percent at the left down to 0 at the right. Ratios 60 and 20 give widths
// 144, 144 and 72, with pointers at 191 and 335. Multiplying before dividing keeps the precision;
// still, each width is rounded down, so 62 and 22 give 136, 144 and 79, one pixel short of 360.
void SetupOBDEco::setWidths()
{
    EcoProc_WID = (100 - curEcoRatio) * kBar / 100;
    NormalProc_WID = (curEcoRatio - curUnEcoRatio) * kBar / 100;
    UnecoProc_WID = curUnEcoRatio * kBar / 100;
    EcoPoint_X = int(EcoProc_WID) + 47;
    UnecoPoint_X = int(EcoProc_WID + NormalProc_WID) + 47;
}

void SetupOBDEco::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    // Indexed by the area ids, which the moving pointers and the fixed items share.
    static const Icon_Select kIcons[] = {Icon_Left, Icon_Right, Icon_CheckUsed, Icon_CheckNoUsed,
                                         Icon_EcoPointer, Icon_UnecoPointer};
    const int pointerX[] = {EcoPoint_X, UnecoPoint_X};
    int item = -1;
    // The pointers move, so their areas are stored relative to the pointer and the touch is
    // shifted back by its current X. They are tried before the fixed items and win where both
    // overlap.
    for (int i = 0; i < touch::ecoPointers.count && item < 0; i++)
        if (touch::inArea(touch::ecoPointers[i], x - pointerX[i], y))
            item = touch::ecoPointers[i].id;
    if (item < 0)
        item = touch::hit(touch::ecoItems, x, y);
    if (item < 0)
        return;
    const Icon_Select icon = kIcons[item];
    emit SystemSendCmd(scmd_TOUCHSOUND);
    // With eco unused the arrows still sound but change nothing; the pointers and checkboxes keep
    // working.
    if ((icon == Icon_Left || icon == Icon_Right) && curUsedEco != Used_ECO)
        return;
    SetEcoMode(icon);
}

// Left raises a threshold because the bar falls from 100 to 0. Un-eco stops at eco: 58 with eco at
// 60 goes to 60, not 63.
void SetupOBDEco::moveLeft()
{
    if (PointerMd == PMd_ECO) {
        if (curEcoRatio <= 99)
            curEcoRatio = std::min(curEcoRatio + 5, 100u);
    } else if (curUnEcoRatio < curEcoRatio) {
        curUnEcoRatio = std::min(curUnEcoRatio + 5, curEcoRatio);
    }
}

void SetupOBDEco::moveRight()
{
    if (PointerMd == PMd_ECO) {
        // Eco stops at un-eco: 62 with un-eco at 60 goes to 60. Adding 5 to un-eco in the test,
        // rather than subtracting from eco, avoids unsigned wrap.
        if (curEcoRatio > curUnEcoRatio)
            curEcoRatio = curEcoRatio >= curUnEcoRatio + 5 ? curEcoRatio - 5 : curUnEcoRatio;
    } else {
        curUnEcoRatio = curUnEcoRatio > 5 ? curUnEcoRatio - 5 : 2;
    }
}

void SetupOBDEco::SetEcoMode(Icon_Select icon)
{
    switch (icon) {
    case Icon_Left:
    case Icon_Right:
        icon == Icon_Left ? moveLeft() : moveRight();
        // Only a move changes the texts and the bar; pointer and checkbox choices are drawn by
        // paintEvent(), so the repaint below is enough for them.
        setEcoRatioStr();
        setProcLabel();
        break;
    case Icon_EcoPointer: PointerMd = PMd_ECO; break;
    case Icon_UnecoPointer: PointerMd = PMd_UNECO; break;
    case Icon_CheckUsed: curUsedEco = Used_ECO; break;
    case Icon_CheckNoUsed: curUsedEco = NoUsed_ECO; break;
    default: break;
    }
    repaint();
}

void SetupOBDEco::SaveAndExit(Icon_Select icon)
{
    fixRatios();
    // Stored before the exit signal, so a receiver that reads the settings at once finds the new
    // values. Back and home both save; there is no way to cancel.
    zvSetupConfig.drivingSecurity = curEcoRatio;
    zvSetupConfig.parkingSecurity = curUnEcoRatio;
    zvSetupConfig.MemConfig = curUsedEco;
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupOBD);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}

void SetupOBDEco::setEcoRatioStr()
{
    // Ratios 60 and 20 show as 0.60, 0.60~0.20 and 0.20.
    const double eco = float(curEcoRatio) / 100, uneco = float(curUnEcoRatio) / 100;
    strEcoRatio = QString::asprintf("%1.2f", eco);
    strNormalRatio = QString::asprintf("%1.2f~%1.2f", eco, uneco);
    strUnecoRatio = QString::asprintf("%1.2f", uneco);
    EcoRatioLabel->setText(strEcoRatio);
    NormalRatioLabel->setText(strNormalRatio);
    UnecoRatioLabel->setText(strUnecoRatio);
}

void SetupOBDEco::setRatioLabel()
{
    for (QLabel *l : {EcoRatioLabel, NormalRatioLabel, UnecoRatioLabel})
        screen::styleLabel(l, screen::labelStyle(112, 112, 112), 16, 25, Qt::AlignCenter, l->text());
}

void SetupOBDEco::setProcLabel()
{
    setWidths();
    // Each part ends one pixel before the next begins: widths 144, 144 and 72 cover 60 to 203, 204
    // to 347 and 348 to 419.
    const int e = int(EcoProc_WID), n = int(NormalProc_WID), u = int(UnecoProc_WID);
    EcoProcLabel->setStyleSheet(screen::pictureSheet(gSetupFunc.SD.ProcAlwa_c.img));
    screen::placeLabel(EcoProcLabel, 60, 143, 59 + e, 158);
    NormalProcLabel->setStyleSheet(screen::pictureSheet(gSetupFunc.SD.ProcMotn_c.img));
    screen::placeLabel(NormalProcLabel, 60 + e, 143, 59 + e + n, 158);
    UnecoProcLabel->setStyleSheet(screen::pictureSheet(gSetupOBD.Eco.Uneco_c.img));
    screen::placeLabel(UnecoProcLabel, 60 + e + n, 143, 59 + e + n + u, 158);
}

void SetupOBDEco::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupOBDEco -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupObd_Eco &g = gSetupOBD.Eco;
    setup::paintLayers(p, g.Title, &g.Menu);
    screen::drawImage(p, g.Up.img, g.Up.X, g.Up.Y);
    screen::drawImage(p, g.Down.img, g.Down.X, g.Down.Y);
    screen::drawImage(p, gCommonIcon.cNavi.img, 121, 187);
    setWidths();
    const bool eco = PointerMd == PMd_ECO;
    // One pointer sits above the bar and one below, so both stay visible when the ratios are equal
    // and their X is the same.
    screen::drawImage(p, (eco ? gSetupFunc.SD.Apointer_s : gSetupFunc.SD.Apointer_n).img, EcoPoint_X, 121);
    screen::drawImage(p, (eco ? g.blue_n : g.blue_s).img, UnecoPoint_X, 159);
    screen::drawImage(p, g.Checkbox.img, g.Checkbox.X, g.Checkbox.Y);
    screen::drawImage(p, g.Check02.img, curUsedEco == Used_ECO ? 164 : 244, 230);
}
