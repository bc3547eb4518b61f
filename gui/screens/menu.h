// The home menu: a picture of tiles, a clock and the firmware version.
#pragma once

#include "screenbase.h"

#include <QDateTime>
#include <QTimer>

class MenuWindow : public QWidget
{
    Q_OBJECT
public:
    enum Icon_Select {
        Icon_None = 0,
        Icon_Player,
        Icon_Preview,
        Icon_Setting,
        Icon_Timezone,
        Icon_Manual,
        Icon_Format,
        Icon_OBD,
        Icon_KS,
        Icon_Max
    };
    enum Label_Type { Label_Clock_Day = 0, Label_Clock_Time, Label_Clock_Apm };

    explicit MenuWindow(QWidget *parent);
    ~MenuWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    Q_INVOKABLE void WaitRecStopExitandGoPlayList();
    Q_INVOKABLE void RecStartAfterConfigSave();
    void SetMenuMode(Icon_Select icon);

    // Layout B is the first brand's model 20; every other unit shows A.
    static bool layoutB();
    // Whether this unit's menu takes touches at all.
    static bool acceptsTouches();
    // The tile under (x, y) for this unit, Icon_None when none.
    static Icon_Select tileAt(int x, int y);
    static QString versionText();

    QString clockText() const { return strTime; }
    QString versionLabelText() const { return versionLabel->text(); }
    QTimer *timer() const { return secTimer; }

public slots:
    void slotTimeDisplay();

signals:
    void pressMainMenuExit(Md_Mode md);
    void PlayerSendCmd(zvVideo_cmd cmd);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void initTime();
    int initTimeUpdate();
    void setCurTimeStr();
    void setLabel(Label_Type type, QLabel *label, const QString &text);
    void VersionSetStrLabel();
    void startStopWait();
    void restartTimer(int ms);
    void leaveForList();

    QTimer *secTimer = nullptr;
    QDateTime *curDateTime = nullptr;
    Date_Config CurTime, TimeSet;
    QString strTime;
    QLabel *clockLabel = nullptr;
    QLabel *versionLabel = nullptr;
};
