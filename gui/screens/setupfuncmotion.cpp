/*
 * Sets the motion sensitivity and the detection cells of the front and rear cameras directly in
 * zvSetupConfig. A touch becomes an Icon_Select value, either a sensitivity or a numbered area,
 * and SetMotionMode steps the one or flips the mask bit of the other and repaints. Cells are
 * numbered in two ways: mask bits count from the left and areas from the right, both from the
 * bottom row up.
 */
#include "setupfuncmotion.h"

#include "touch_areas.h"

namespace
{

using M = SetupFuncMotion;

bool rearCam()
{
    return zvSysInit.Rearcam_Connect != 0;
}

// Area (1..12) of the cell at row (0 bottom) and column (0 left).
int areaOf(int row, int col)
{
    // Row 0, column 0 is area 4, and row 2, column 3 is area 9. areaBit undoes this mapping, so
    // the two must change together.
    return 4 * row + (4 - col);
}

// Bit 4 * row + col stands for a cell. The front call starts at row 1 and so skips bits 0 to 3,
// whatever the stored mask holds there.
void drawMask(QPainter &p, uint32_t mask, bool rear, int firstRow)
{
    for (int row = firstRow; row < 3; row++)
        for (int col = 0; col < 4; col++)
            if (mask & (1u << (4 * row + col))) {
                const touch::Area &c = touch::motionCells[touch::motionCell(rear, row, col)];
                screen::drawImage(p, gSetupFunc.Motion.Check_En.img, c.x0 - 1, c.y0 - 1);
            }
}

} // namespace

uint32_t SetupFuncMotion::areaBit(int area)
{
    // An area outside 1 to 12 gives no bit, so an XOR with the result leaves a mask as it is.
    if (area < 1 || area > 12)
        return 0;
    // Area 9 gives row 2 and column 3, so bit 11; area 8 gives row 1 and column 0, so bit 4.
    const int row = (area - 1) / 4;
    const int col = 3 - (area - 1) % 4;
    return 1u << (4 * row + col);
}

SetupFuncMotion::SetupFuncMotion(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupFuncMotion");
    resize(gLcd.Width, gLcd.Height);
    screen::logLine("paintWidget");
}

void SetupFuncMotion::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupFuncMotion -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupFunc_Motion &m = gSetupFunc.Motion;
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    screen::drawImage(p, m.Title.img, m.Title.X, m.Title.Y);
    setup::paintBackHome(p);
    const bool rear = rearCam();
    screen::drawImage(p, rear ? m.Menu_En.img : m.Menu_Dis.img, 32, 67);
    const Img_Config *const front[] = {&m.Front_0, &m.Front_1, &m.Front_2, &m.Front_3, &m.Front_4, &m.Front_5};
    const Img_Config *const back[] = {&m.Rear_0, &m.Rear_1, &m.Rear_2, &m.Rear_3, &m.Rear_4, &m.Rear_5};
    if (zvSetupConfig.motionCValue_1080P <= 5)
        screen::drawImage(p, front[zvSetupConfig.motionCValue_1080P]->img, 104, 76);
    if (rear && zvSetupConfig.motionCValue_720P <= 5)
        screen::drawImage(p, back[zvSetupConfig.motionCValue_720P]->img, 325, 76);
    drawMask(p, zvSetupConfig.motionBlock, false, 1);
    // The fixed front row gets its own picture in each cell, independent of the mask.
    for (int col = 0; col < 4; col++) {
        const touch::Area &c = touch::motionCells[touch::motionCell(false, 0, col)];
        screen::drawImage(p, m.Check_Dis.img, c.x0 - 1, c.y0 - 1);
    }
    if (rear)
        drawMask(p, zvSetupConfig.rear_motionBlock, true, 0);
}

// The cell area under (x, y): front areas 5..12 and, with a rear camera,
// rear areas 1..12; Icon_None elsewhere.
SetupFuncMotion::Icon_Select SetupFuncMotion::cellAt(int x, int y) const
{
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 4; col++) {
            // Row 0 is passed over for the front grid, which makes 5 the lowest front area
            // returned; the rear grid takes part from row 0.
            if (row > 0 && touch::inArea(touch::motionCells[touch::motionCell(false, row, col)], x, y))
                return Icon_Select(Icon_FrontArea_1 + areaOf(row, col) - 1);
            if (rearCam() && touch::inArea(touch::motionCells[touch::motionCell(true, row, col)], x, y))
                return Icon_Select(Icon_RearArea_1 + areaOf(row, col) - 1);
        }
    }
    return Icon_None;
}

void SetupFuncMotion::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    Icon_Select icon = Icon_None;
    // Inside the band only the two sensitivity items count, so a miss there does not go on to the
    // cells.
    if (touch::inArea(touch::motionSensBand[0], x, y)) {
        const int sens = touch::hit(touch::motionSens, x, y);
        if (sens == Icon_SensFront || (sens == Icon_SensRear && rearCam()))
            icon = Icon_Select(sens);
    } else {
        icon = cellAt(x, y);
    }
    if (icon == Icon_None)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetMotionMode(icon);
}

void SetupFuncMotion::SetMotionMode(Icon_Select icon)
{
    // Front areas 1 to 4 get through the last range test and cause a repaint without a change.
    // Icons that are neither a sensitivity nor an area return early.
    CONFIG_DATA &c = zvSetupConfig;
    if (icon == Icon_SensFront)
        setup::cycle(c.motionCValue_1080P, 5);
    else if (icon == Icon_SensRear)
        setup::cycle(c.motionCValue_720P, 5);
    else if (icon >= Icon_FrontArea_1 + 4 && icon <= Icon_FrontArea_12)
        c.motionBlock ^= areaBit(icon - Icon_FrontArea_1 + 1);
    else if (icon >= Icon_RearArea_1 && icon <= Icon_RearArea_12)
        c.rear_motionBlock ^= areaBit(icon - Icon_RearArea_1 + 1);
    else if (icon < Icon_FrontArea_1 || icon > Icon_FrontArea_12)
        return;
    repaint();
}

void SetupFuncMotion::SaveAndExit(Icon_Select icon)
{
    // Nothing is written here, since the taps have already changed zvSetupConfig.
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupFunc);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
