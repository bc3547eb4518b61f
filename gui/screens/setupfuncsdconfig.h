// Card shares of always and motion recording: two percentages summing to
// 100 in steps of 10, at least 20 each; staged until the screen is left.
#pragma once

#include "setupbase.h"

#include <QLabel>

class SetupFuncSDconfig : public QWidget
{
    Q_OBJECT
public:
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_LEFT, Icon_RIGHT, Icon_MAX };

    explicit SetupFuncSDconfig(QWidget *parent);
    ~SetupFuncSDconfig() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    // The daemon answered the accessory-power request of the format popup.
    Q_INVOKABLE void accAnswered();
    void SetSDconfigMode(Icon_Select icon);
    void setSdRatioStr();
    void setRatioLabel();
    void setProcLabel();
    void SaveAndExit(Icon_Select icon);

    unsigned always() const { return curAlwaysRatio; }
    unsigned motion() const { return curMotionRatio; }
    bool formatPopupShown() const { return reqformat_popup_f != 0; }
    QString alwaysText() const { return AratioLabel->text(); }
    QString motionText() const { return MratioLabel->text(); }
    QRect alwaysBar() const { return AprocLabel->geometry(); }
    QRect motionBar() const { return MprocLabel->geometry(); }

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void GetAccStatus();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void writeShares();
    void answerFormatPopup();

    unsigned curAlwaysRatio = 70;
    unsigned curMotionRatio = 30;
    int AlwaPoint_X = 0;
    QLabel *AratioLabel = nullptr;
    QLabel *MratioLabel = nullptr;
    QLabel *AprocLabel = nullptr;
    QLabel *MprocLabel = nullptr;
    QString strAlwaRatio, strMotnRatio;
    unsigned AlwaProc_WID = 0;
    unsigned MotnProc_WID = 0;
    int reqformat_popup_f = 0;
    bool accAwaited = false; // the popup's tap waits for the accessory power
};
