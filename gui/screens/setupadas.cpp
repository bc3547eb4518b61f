/*
 * Shows the driver-assistance settings as one row of tiles and changes them directly in the global
 * zvSetupConfig. The constructor takes the tile positions from the shared touch table, paintEvent
 * picks each picture from the current settings, and touchEvent turns a release into a tile for
 * SetAdasSub, which steps the value and repaints. Because each tap already writes the setting,
 * SaveAndExit stores nothing and just signals which mode comes next.
 */
#include "setupadas.h"

#include "touch_areas.h"

#include <cstdio>

namespace
{

// Speeds in the order a tap steps through them; 0 is off. The speeds array in paintEvent uses the
// same indexes and both search loops run to 7, so a new entry has to be added in all of these
// places.
const uint8_t kSpeeds[] = {0, 50, 60, 70, 80, 90, 100};

// Steps v through 0 to last and wraps: with last 2 it goes 0, 1, 2, 0. A stored value above last
// also returns to 0.
void cycle8(uint8_t &v, uint8_t last)
{
    v = uint8_t(v + 1);
    if (v > last)
        v = 0;
}

} // namespace

SetupAdasWindow::SetupAdasWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupAdasWindow");
    resize(gLcd.Width, gLcd.Height);
    TitleX = 230;
    TitleY = 34;
    MenuX = 30;
    MenuY = 86;
    const touch::Table &t = touch::adasTiles;
    CarX = t[touch::Adas_Car].x0;
    LDWS_SensX = t[touch::Adas_LdwsSens].x0;
    LDWS_SpeedX = t[touch::Adas_LdwsSpeed].x0;
    FCWS_SensX = t[touch::Adas_FcwsSens].x0;
    FCWS_SpeedX = t[touch::Adas_FcwsSpeed].x0;
    FCMD_X = t[touch::Adas_Fcmd].x0;
    // The six tiles form one row, so they share the top edge of the car tile.
    CarY = LDWS_SensY = LDWS_SpeedY = FCWS_SensY = FCWS_SpeedY = FCMD_Y = t[touch::Adas_Car].y0;
    // x1 is inclusive, hence the 1: edges 30 and 109 would give 80. This width serves for every
    // tile.
    Icon_WW = t[touch::Adas_Car].x1 - t[touch::Adas_Car].x0 + 1;
    screen::logLine("paintWidget");
}

void SetupAdasWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupAdasWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupAdas_Main &m = gSetupAdas.Main;
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    setup::paintBackHome(p);
    screen::drawImage(p, m.Title.img, TitleX, TitleY);
    screen::drawImage(p, m.Menu.img, MenuX, MenuY);
    const CONFIG_DATA &c = zvSetupConfig;
    printf("==== OSKE ==== %s] zvSetupConfig.ADAS_Car=%d\n\n", "paintEvent", c.ADAS_Car);
    const Img_Config &car = c.ADAS_Car == 1 ? m.Car_SUV : c.ADAS_Car == 2 ? m.Car_Bus : m.Car_Sedan;
    const Img_Config *const speeds[] = {&m.LDWS_Speed_Off, &m.LDWS_Speed_50, &m.LDWS_Speed_60, &m.LDWS_Speed_70,
                                        &m.LDWS_Speed_80,  &m.LDWS_Speed_90, &m.LDWS_Speed_100};
    // A stored speed that is not in the list is shown as 50, and SetAdasSub likewise goes on from
    // it to 60.
    const Img_Config *speed = &m.LDWS_Speed_50;
    for (int i = 0; i < 7; i++)
        if (kSpeeds[i] == c.ADAS_LDWS_Speed)
            speed = speeds[i];
    // Sensitivity means nothing with the speed off, so its disabled picture wins over the stored
    // level. Levels other than 0 and 2 show the middle picture.
    const Img_Config &sens = c.ADAS_LDWS_Speed == 0 ? m.LDWS_SensDIs
                             : c.ADAS_LDWS_Sens == 0 ? m.LDWS_Sens1
                             : c.ADAS_LDWS_Sens == 2 ? m.LDWS_Sens3
                                                     : m.LDWS_Sens2;
    screen::drawImage(p, car.img, CarX, CarY);
    screen::drawImage(p, sens.img, LDWS_SensX, LDWS_SensY);
    screen::drawImage(p, speed->img, LDWS_SpeedX, LDWS_SpeedY);
    screen::drawImage(p, m.FCWS_SensDIs.img, FCWS_SensX, FCWS_SensY);
    screen::drawImage(p, m.FCWS_Speed_Off.img, FCWS_SpeedX, FCWS_SpeedY);
    screen::drawImage(p, c.ADAS_FCMD_Enable ? m.FCMD_ON.img : m.FCMD_OFF.img, FCMD_X, FCMD_Y);
}

bool SetupAdasWindow::inTile(int ox, int oy, int x, int y) const
{
    // The left and top edges themselves do not count. There is no lower edge but the end of the
    // LCD, so a touch below the picture still hits the tile.
    return oy < y && y < g_lcdHeight && ox < x && x < ox + Icon_WW;
}

void SetupAdasWindow::touchEvent(int type, int x, int y)
{
    // Acting on the release alone makes one tap one step.
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const struct {
        int x, y;
        Adas_Md md;
    } tiles[] = {{CarX, CarY, AdasMd_CARKIND},
                 {LDWS_SensX, LDWS_SensY, AdasMd_LDWS_SEN},
                 {LDWS_SpeedX, LDWS_SpeedY, AdasMd_LDWS_SPEED},
                 {FCMD_X, FCMD_Y, AdasMd_FCMD}};
    for (const auto &t : tiles) {
        if (inTile(t.x, t.y, x, y)) {
            emit SystemSendCmd(scmd_TOUCHSOUND);
            SetAdasSub(t.md);
            return;
        }
    }
}

void SetupAdasWindow::SetAdasSub(Adas_Md md)
{
    CONFIG_DATA &c = zvSetupConfig;
    switch (md) {
    case AdasMd_CARKIND: cycle8(c.ADAS_Car, 2); break;
    case AdasMd_LDWS_SEN:
        // Matches the disabled picture: with the speed off the level stays as it was, though the
        // click has already sounded.
        if (c.ADAS_LDWS_Speed != 0)
            cycle8(c.ADAS_LDWS_Sens, 2);
        break;
    case AdasMd_LDWS_SPEED: {
        uint8_t next = 60;
        // Takes the entry after the current one, with the modulo closing the ring: 60 at index 2
        // gives 70, and 100 at index 6 gives index 0, which is off.
        for (int i = 0; i < 7; i++)
            if (kSpeeds[i] == c.ADAS_LDWS_Speed)
                next = kSpeeds[(i + 1) % 7];
        c.ADAS_LDWS_Speed = next;
        break;
    }
    case AdasMd_FCMD: c.ADAS_FCMD_Enable = c.ADAS_FCMD_Enable ? 0 : 1; break;
    // The collision warning values end here, with nothing changed and no repaint.
    default: return;
    }
    repaint();
}

void SetupAdasWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_Preview_On);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
