// Additional settings: cut-off entry, front and rear LEDs, the rear camera
// while parked, factory settings and the speed-camera database version.
#pragma once

#include "setupbase.h"

#include <QLabel>

// Popup_Mode decides both what is painted over the tiles and who gets the touches. The settings
// themselves live in zvSetupConfig, so the window holds no copies that could go stale.
class SetupAddWindow : public QWidget
{
    Q_OBJECT
public:
    enum Popup_Type { Popup_None = 0, Popup_Factory, Popup_UseRear };
    enum Add_Md {
        AddMd_MAIN = 0,
        AddMd_CUTOFF,
        AddMd_LED,
        AddMd_rearLED,
        AddMd_UseRear,
        AddMd_UseRear_OK,
        AddMd_FACTORY,
        AddMd_FACTORY_YES,
        AddMd_FACTORY_NO,
        // Fixed at 11, while counting on would give 9, so it is not the number of entries.
        AddMd_MAX = 11
    };
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_MAX };

    explicit SetupAddWindow(QWidget *parent);
    ~SetupAddWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetAddSub(Add_Md md);
    void SaveAndExit(Icon_Select icon);
    void LoadingDefaultSetup();
    // Writes into the version label, so the label must exist first.
    void ongps_VersionSetStrLabel();

    Popup_Type popup() const { return Popup_Mode; }
    // Empty when there is no version to show.
    QString versionText() const { return ongps_versionLabel->text(); }

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    // Sent when a factory reset changes the switch-off time or the screen saver setting.
    void SetRestartTimerLcdAutoOff();
    void SendSetLcdBright(int level);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void touchPopup(int x, int y);
    void paintItems(QPainter &p);

    Popup_Type Popup_Mode = Popup_None;
    QLabel *ongps_versionLabel = nullptr;
};
