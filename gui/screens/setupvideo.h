// Video settings: front and rear quality and brightness, rear flip.
#pragma once

#include "setupbase.h"

class SetupVideoWindow : public QWidget
{
    Q_OBJECT
public:
    enum Video_Md {
        VideoMd_MAIN = 0,
        VideoMd_FQUALITY,
        VideoMd_RQUALITY,
        VideoMd_FBRIGHT,
        VideoMd_RBRIGHT,
        VideoMd_REVERSE,
        VideoMd_MAX
    };
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_QUALITY, Icon_BRIGHT, Icon_MAX };

    explicit SetupVideoWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    // The daemon answered the accessory-power request of the format popup.
    Q_INVOKABLE void accAnswered();
    void SetVideoSub(Video_Md md);
    void SaveAndExit(Icon_Select icon);
    bool formatPopupShown() const { return reqformat_popup_f != 0; }

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void GetAccStatus();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void answerFormatPopup();
    void paintItems(QPainter &p);

    int reqformat_popup_f = 0;
    bool accAwaited = false; // the popup's tap waits for the accessory power
};
