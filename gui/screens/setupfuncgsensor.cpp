/*
 * Lets the user pick a sensitivity level for driving and one for parking, and switch the sensor on
 * or off. The constructor turns the stored triples into levels; a tap then changes only members,
 * after which setGsenDriveStr and setGsenParkStr rebuild the triples and the label texts from the
 * levels. zvSetupConfig is written in SaveAndExit alone, so until then it still holds the triples
 * that level 0 falls back to.
 */
#include "setupfuncgsensor.h"

#include "touch_areas.h"

#include <cstdio>

namespace
{

// Levels 1 to 5, X Y Z in hundredths of g.
const int kDrive[5][3] = {{65, 90, 60}, {60, 80, 55}, {55, 70, 50}, {50, 60, 45}, {45, 50, 40}};
const int kDriveRelative[5][3] = {{70, 65, 65}, {60, 55, 55}, {50, 45, 45}, {40, 35, 35}, {30, 25, 25}};
// Thresholds fall as the level rises, here as in the two driving tables, so a higher level reacts
// to a weaker shock.
const int kPark[5][3] = {{25, 25, 25}, {20, 20, 20}, {15, 15, 15}, {12, 12, 12}, {8, 8, 8}};

// Returns a pointer to the first of five rows of three values. Parking has a single table, so
// `relative` matters only for driving.
const int (*presets(bool park, bool relative))[3]
{
    return park ? kPark : relative ? kDriveRelative : kDrive;
}

bool relative()
{
    return zvSysInit.relativeGSensor != 0;
}

// The triple of a level: the preset, or the stored one for level 0.
void tripleOf(int level, bool park, const int stored[3], int &x, int &y, int &z)
{
    // Level 3 for driving with the relative flag off gives row 2, which is 55 70 50. A level
    // outside 1 to 5 takes the stored triple and does not index the table.
    const int *t = level >= 1 && level <= 5 ? presets(park, relative())[level - 1] : stored;
    x = t[0];
    y = t[1];
    z = t[2];
}

QString gsenText(int x, int y, int z)
{
    // Dividing by 100.0 keeps the fraction, so 65 is shown as 0.65.
    return QString::asprintf("X:%1.2f Y:%1.2f Z:%1.2f", x / 100.0, y / 100.0, z / 100.0);
}

} // namespace

// The three axes must match within one row: 55 70 50 gives level 3 in the plain driving table, 55
// 70 51 gives GMd_USER. `rel` must be the flag tripleOf uses, or a saved preset could reopen as
// the user level.
int SetupFuncGsensor::levelOf(const int xyz[3], bool park, bool rel)
{
    const int(*rows)[3] = presets(park, rel);
    for (int i = 0; i < 5; i++)
        if (rows[i][0] == xyz[0] && rows[i][1] == xyz[1] && rows[i][2] == xyz[2])
            return i + 1;
    return GMd_USER;
}

SetupFuncGsensor::SetupFuncGsensor(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupFuncGsensor");
    resize(gLcd.Width, gLcd.Height);
    const CONFIG_DATA &c = zvSetupConfig;
    X_drive = c.gsen_x_threshold;
    Y_drive = c.gsen_y_threshold;
    Z_drive = c.gsen_z_threshold;
    X_park = c.parkmode_x_threshold;
    Y_park = c.parkmode_y_threshold;
    Z_park = c.parkmode_z_threshold;
    const int drive[3] = {X_drive, Y_drive, Z_drive}, park[3] = {X_park, Y_park, Z_park};
    // The levels must be known before the text setters below run, since those compute the triples
    // again from curDriveMd and curParkMd.
    curDriveMd = levelOf(drive, false, relative());
    printf("==== OSKE ==== %s] curDriveMd [%d]\n", "SetupFuncGsensor", curDriveMd);
    curParkMd = levelOf(park, true, relative());
    curNoUsedGsensor = c.g_sensor_enable ? GUsed_USED : GUsed_NOUSED;
    const LABEL_Config &box = gCommonIcon.cInputBox02;
    // The label must exist before setGsenDriveStr, which writes its text through this pointer.
    DriveLabel = new QLabel(this);
    setGsenDriveStr();
    setLabel(Label_Drive, DriveLabel, strGsenDrive);
    DriveLabel->setGeometry(77, 208, box.WID, box.HEI);
    ParkLabel = new QLabel(this);
    setGsenParkStr();
    setLabel(Label_Park, ParkLabel, strGsenPark);
    ParkLabel->setGeometry(295, 208, box.WID, box.HEI);
    screen::logLine("paintWidget");
}

SetupFuncGsensor::~SetupFuncGsensor()
{
    // Deleting a child widget takes it out of its parent's list, so Qt does not delete it a second
    // time.
    delete DriveLabel;
    delete ParkLabel;
}

void SetupFuncGsensor::setGsenDriveStr()
{
    // Read from the configuration and not from X_drive and its neighbours, which hold the preset
    // shown last. Stepping from level 5 to 0 thus brings back the triple that was saved before.
    const int stored[3] = {zvSetupConfig.gsen_x_threshold, zvSetupConfig.gsen_y_threshold,
                           zvSetupConfig.gsen_z_threshold};
    tripleOf(curDriveMd, false, stored, X_drive, Y_drive, Z_drive);
    strGsenDrive = gsenText(X_drive, Y_drive, Z_drive);
    DriveLabel->setText(strGsenDrive);
}

void SetupFuncGsensor::setGsenParkStr()
{
    const int stored[3] = {zvSetupConfig.parkmode_x_threshold, zvSetupConfig.parkmode_y_threshold,
                           zvSetupConfig.parkmode_z_threshold};
    tripleOf(curParkMd, true, stored, X_park, Y_park, Z_park);
    strGsenPark = gsenText(X_park, Y_park, Z_park);
    ParkLabel->setText(strGsenPark);
}

void SetupFuncGsensor::setLabel(Label_Type, QLabel *label, const QString &text)
{
    screen::styleLabel(label, screen::pictureLabelStyle(skinUrl(gCommonIcon.cInputBox02.img), 112, 112, 112), 13, 25,
                       Qt::AlignHCenter | Qt::AlignVCenter, text);
}

void SetupFuncGsensor::paintLevel(QPainter &p, int level, int picX, int blockX)
{
    const Common_Config &ci = gCommonIcon;
    const Img_Config *const pics[] = {&ci.cUserset, &ci.cStep1, &ci.cStep2, &ci.cStep3, &ci.cStep4, &ci.cStep5};
    if (curNoUsedGsensor == GUsed_USED && level >= 0 && level <= 5)
        screen::drawImage(p, pics[level]->img, picX, 190);
    // Level 3 on the driving side puts blocks at x 81, 106 and 131. The blocks follow the level
    // alone, while the picture above also needs the sensor switched on.
    for (int i = 0; i < level && i < 5; i++)
        screen::drawImage(p, ci.cBlock.img, blockX + 25 * i, 230);
}

void SetupFuncGsensor::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupFuncGsensor -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const SetupFunc_Gsensor &g = gSetupFunc.Gsensor;
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    screen::drawImage(p, g.Title.img, g.Title.X, g.Title.Y);
    setup::paintBackHome(p);
    screen::drawImage(p, g.Drive.img, g.Drive.X, g.Drive.Y);
    screen::drawImage(p, g.Park.img, g.Park.X, g.Park.Y);
    screen::drawImage(p, gCommonIcon.cGauge6.img, 59, 230);
    screen::drawImage(p, gCommonIcon.cGauge6.img, 277, 230);
    if (curNoUsedGsensor == GUsed_NOUSED) {
        screen::drawImage(p, g.Check.img, g.Check.X, g.Check.Y);
        screen::drawImage(p, gCommonIcon.cNone.img, 113, 190);
        screen::drawImage(p, gCommonIcon.cNone.img, 333, 190);
    }
    paintLevel(p, curDriveMd, 113, 81);
    paintLevel(p, curParkMd, 333, 300);
}

void SetupFuncGsensor::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y, 50);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const int icon = touch::hit(touch::gsensorItems, x, y);
    if (icon < 0)
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetGsensorMode(Icon_Select(icon));
}

void SetupFuncGsensor::SetGsensorMode(Icon_Select icon)
{
    const bool used = curNoUsedGsensor == GUsed_USED;
    // The levels stand still while the sensor is off but are kept, so switching it on again shows
    // the same ones. A step past level 5 goes to GMd_USER.
    if (icon == Icon_DRIVE && used)
        curDriveMd = curDriveMd >= GMd_STEP5 ? GMd_USER : curDriveMd + 1;
    else if (icon == Icon_PARK && used)
        curParkMd = curParkMd >= GMd_STEP5 ? GMd_USER : curParkMd + 1;
    else if (icon == Icon_NoUseCheck)
        curNoUsedGsensor = curNoUsedGsensor == GUsed_USED ? GUsed_NOUSED
                           : curNoUsedGsensor == GUsed_NOUSED ? GUsed_USED
                                                              : curNoUsedGsensor;
    setGsenDriveStr();
    setGsenParkStr();
    repaint();
}

void SetupFuncGsensor::SaveAndExit(Icon_Select icon)
{
    CONFIG_DATA &c = zvSetupConfig;
    c.gsen_x_threshold = X_drive;
    c.gsen_y_threshold = Y_drive;
    c.gsen_z_threshold = Z_drive;
    c.parkmode_x_threshold = X_park;
    c.parkmode_y_threshold = Y_park;
    c.parkmode_z_threshold = Z_park;
    // GUsed_USED is 0 while the stored flag is 1 for on, so the value is translated and not
    // copied. The triples above are saved with the sensor off as well.
    c.g_sensor_enable = curNoUsedGsensor == GUsed_USED ? 1 : 0;
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupFunc);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
