/*
 * Gives the setup screens their common hit tests, value steps and lower paint layers, and handles
 * the format-request popup in two halves: answerReqFormat starts the query and reqFormatAnswered
 * acts on gAccStatus. The waiting flag and the popup state belong to the calling screen and are
 * passed by reference.
 */
#include "setupbase.h"

#include "touch_areas.h"

namespace setup
{

Corner cornerAt(int x, int y, int yMax)
{
    if (y < 1 || y > yMax)
        return Corner_None;
    // The height was tested above, so y is passed as a fixed 1 and x alone decides; this lets yMax
    // differ from screen to screen with one table.
    const int c = touch::hit(touch::corners, x, 1);
    return c < 0 ? Corner_None : Corner(c);
}

int rowColumn(int x, int y)
{
    return touch::hit(touch::setupColumns, x, y);
}

int rowPictureX(int col)
{
    return (col >= 0 && col < 5) ? touch::rowPictureX[col] : 0;
}

void cycle(uint32_t &v, uint32_t last)
{
    v = v + 1;
    if (v > last)
        v = 0;
}

void toggle(uint32_t &v)
{
    v = v ? 0 : 1;
}

void paintBackHome(QPainter &p)
{
    screen::drawImage(p, gSetupMain.BackHome.img, gSetupMain.BackHome.X, gSetupMain.BackHome.Y);
}

void paintLayers(QPainter &p, const IMAGE_Config &title, const IMAGE_Config *menu)
{
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    paintBackHome(p);
    screen::drawImage(p, title.img, title.X, title.Y);
    if (menu)
        screen::drawImage(p, menu->img, menu->X, menu->Y);
}

void paintReqFormat(QPainter &p, int down)
{
    screen::drawCentred(p, gSetupFunc.SD.SDReqFormat.img, -down);
}

bool answerReqFormat(bool &awaited, const std::function<void()> &ask, const std::function<void()> &sound)
{
    if (awaited)
        return false;
    const bool known = zvSysInit.Enable_OBD != 0;
    if (known) {
        gAccStatus = 1;
    } else {
        // Set before ask runs, so that an answer arriving during the call could still clear the
        // flag for good.
        awaited = true;
        ask();
    }
    sound();
    return known;
}

void reqFormatAnswered(bool &awaited, int &popup, const std::function<void()> &leave,
                       const std::function<void()> &resume)
{
    awaited = false;
    if (!popup)
        return;
    if (gAccStatus == 0) {
        leave();
        return;
    }
    popup = 0;
    resume();
}

} // namespace setup
