// The format menu: pick a card, confirm, see the result; also the
// auto-format period and the exFAT choice.
#pragma once

#include "screenbase.h"

#include <QTimer>

class MenuFormatWindow : public QWidget
{
    Q_OBJECT
public:
    enum Format_Md {
        FormatMd_Main_Select = 0,
        FormatMd_SD_Selected,
        FormatMd_microSD_Selected,
        FormatMd_Dual_Selected,
        FormatMd_SD_Starting,
        FormatMd_microSD_Starting,
        FormatMd_Dual_Starting,
        FormatMd_SD_Success,
        FormatMd_microSD_Success,
        FormatMd_Dual_Success,
        FormatMd_SD_Failed,
        FormatMd_microSD_Failed,
        FormatMd_Dual_Failed,
        FormatMd_SD_AccOff,
        FormatMd_microSD_AccOff,
        FormatMd_Dual_AccOff,
        FormatMd_MAX
    };
    explicit MenuFormatWindow(QWidget *parent);
    ~MenuFormatWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    Q_INVOKABLE void paintFormatSuccess();
    Q_INVOKABLE void paintFormatFailed();
    // The daemon answered the format start: the wait for its result begins.
    Q_INVOKABLE void formatAnswered();
    // The daemon answered the accessory-power request of a confirm.
    Q_INVOKABLE void accAnswered();
    void AutoFormat_Checking();

    Format_Md state() const { return curFormat_mode; }
    int fatType() const { return curFatType; }
    QTimer *resultTimer() const { return formatTimer; }
    // The auto-format period picture for a stored value.
    static QString periodImage(int value);

public slots:
    void slotFormatTimeout();

signals:
    void pressMainMenuExit(Md_Mode md);
    void goFormat(int card);
    void SystemSendCmd(zvSystem_cmd cmd);
    void GetAccStatus();
    void CheckAndSaveSetup_AutoFormatConfig();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void touchMain(int x, int y);
    void touchSelected(int x, int y);
    void confirm();
    void setState(Format_Md md);
    void applyResult(bool ok, const char *fn);

    Format_Md curFormat_mode = FormatMd_Main_Select;
    int curFatType = 0;
    int startedCard = 0; // 0: no format started
    bool accAsked = false; // a confirm waits for the accessory power
    QTimer *formatTimer = nullptr;
    QString published;
};
