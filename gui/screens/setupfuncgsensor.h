// G-sensor sensitivity: five preset levels for driving and for parking (0
// keeps the stored triple) and the detection switch; staged until back or
// home.
#pragma once

#include "setupbase.h"

#include <QLabel>

class SetupFuncGsensor : public QWidget
{
    Q_OBJECT
public:
    enum Gsensor_Md { GMd_USER = 0, GMd_STEP1, GMd_STEP2, GMd_STEP3, GMd_STEP4, GMd_STEP5, GMd_MAX };
    enum Gsensor_Used { GUsed_USED = 0, GUsed_NOUSED, GUsed_MAX };
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_NoUseCheck, Icon_DRIVE, Icon_PARK, Icon_MAX };
    enum Label_Type { Label_Drive = 0, Label_Park };

    explicit SetupFuncGsensor(QWidget *parent);
    ~SetupFuncGsensor() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetGsensorMode(Icon_Select icon);
    void setGsenDriveStr();
    void setGsenParkStr();
    void setLabel(Label_Type type, QLabel *label, const QString &text);
    void SaveAndExit(Icon_Select icon);

    int driveLevel() const { return curDriveMd; }
    int parkLevel() const { return curParkMd; }
    QString driveText() const { return strGsenDrive; }
    QString parkText() const { return strGsenPark; }

    // The level whose preset equals the triple, 0 when none does.
    static int levelOf(const int xyz[3], bool park, bool relative);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void paintLevel(QPainter &p, int level, int picX, int blockX);

    int curDriveMd = GMd_USER;
    int curParkMd = GMd_USER;
    int curNoUsedGsensor = GUsed_USED;
    QLabel *DriveLabel = nullptr;
    QLabel *ParkLabel = nullptr;
    QString strGsenDrive, strGsenPark;
    int X_drive = 0, Y_drive = 0, Z_drive = 0, X_park = 0, Y_park = 0, Z_park = 0;
};
