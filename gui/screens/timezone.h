// Date, time and time zone: six clock fields in 12-hour form, the GMT
// offset and summer time, saved through a yes/no popup.
#pragma once

#include "screenbase.h"

#include <QLabel>

class TimeZoneWindow : public QWidget
{
    Q_OBJECT
public:
    enum Time_Md { TIME_YEAR = 0, TIME_MONTH, TIME_DAY, TIME_HOUR, TIME_MIN, TIME_GMT, TIME_AMPM, TIME_MAX };
    enum Label_md { LABEL_ENABLE = 0, LABEL_DISABLE, LABEL_MAX };
    enum press_md { PRESS_UP = 0, PRESS_DOWN, PRESS_MAX };
    enum Icon_Select { Icon_None = 0, Icon_UP, Icon_DOWN, Icon_SAVE, Icon_BACK, Icon_HOME, Icon_MAX };
    enum AMPM_md { AM_DISABLE = 0, AM_ENABLE, PM_DISABLE, PM_ENABLE };
    enum TPopup_md { TPP_None = 0, TPP_Save };
    enum TPopup_Icon { TPPICON_YES = 0, TPPICON_NO, TPPICON_SAVE };

    explicit TimeZoneWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void setDefaultLabelDisplay();
    void setTimeLabel(Label_md md, QLabel *label);
    void SetFocusLabel(Time_Md md);
    void SetUpDown(press_md press);
    void SetSummertimeCheckbox();
    void SetPopupProc(TPopup_Icon icon);
    void ResetTime();
    void SaveAndExit(Icon_Select icon);
    void setCurGMTStr();

    // For tests and the screen's own painting.
    Time_Md focus() const { return curFocusLabel; }
    AMPM_md ampm() const { return AmPm_md; }
    int gmt() const { return timezone_GMT; }
    const Date_Config &edited() const { return CurTime; }
    QString labelText(Time_Md md) const { return TimeLabel[md]->text(); }
    QString labelSheet(Time_Md md) const { return TimeLabel[md]->styleSheet(); }
    bool popupShown() const { return TPPmd == TPP_Save; }

    // The 34 zone texts, indexed by the stored zone.
    static const char *const TimeZone_GMT[34];

signals:
    void pressMainMenuExit(Md_Mode md);
    void SetTimeOrGMT(ZvTimeGMT_Set what);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void initTime();
    void setCurTimeStr();
    void touchPopup(int x, int y);
    Time_Md fieldAt(int x, int y) const;
    void stepField(int delta);

    QLabel *TimeLabel[TIME_MAX] = {};
    QString strTime[TIME_MAX];
    Time_Md curFocusLabel = TIME_YEAR;
    int timezone_GMT = 0;
    int timezone_SummerTime = 0;
    AMPM_md AmPm_md = AM_DISABLE;
    TPopup_md TPPmd = TPP_None;
    Date_Config CurTime, TimeSet;
};

namespace screen
{
// The last day of `month` in `year` (leap years counted).
int daysInMonth(int year, int month);
} // namespace screen
