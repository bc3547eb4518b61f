// The screen saver: a full-screen clock (or the speed) instead of a dark LCD.
#pragma once

#include "screenbase.h"

#include <QImage>
#include <QLabel>
#include <QTimer>

// Puts its content on child labels as well as painting, and reports outward through two signals.
// The const getters expose the face flags and the stale-speed flag, so outside code can read that
// state but not change it.
class ScreenSaverWindow : public QWidget
{
    Q_OBJECT
public:
    // Picks the kind of label for setLabel. These enumerators and those of Label_dType share the
    // class scope, so a name may appear in only one of the two lists.
    enum Label_Type { Label_Clock_Time = 0, Label_Clock_AmPm, Label_Clock_Day };
    enum Label_dType { Label_HOUR = 0, Label_MIN, Label_YEAR_MON_DAY, Label_SPEED, Label_STIME, Label_SAPM };

    explicit ScreenSaverWindow(QWidget *parent);
    // MainWindow ends the screen saver on a touch before a screen sees it.
    Q_INVOKABLE void touchEvent(int, int, int) {}

    bool userFace() const { return ExistScreenFile; }
    bool englishFace() const { return english; }
    bool speedShownStale() const { return speedStale; }
    // Searches the widget's children by object name, at any depth. The result is null when no
    // label has that name, and the widget tree keeps ownership, so callers must check it and must
    // not delete it.
    QLabel *label(const char *name) const { return findChild<QLabel *>(name); }

public slots:
    void slotTimeDisplay();

signals:
    void GetPreviewInfo();
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void initTime();
    int initTimeUpdate();
    void DirectTimeUpdate();
    void setCurTimeStr();
    void setDefaultCurTimeStr();
    void setEnglishDefaultCurTimeStr();
    void setClockOrSpeedTexts(const QString &apm);
    void placeClockOrSpeed();
    void setLabel(Label_Type t, QLabel *l, const QString &text);
    void setDefaultLabel(Label_dType t, QLabel *l, const QString &text);
    void setEnglishLabel(QLabel *l, const QString &text);
    QLabel *newLabel(const char *name);

    // Starts null, so it can be tested before the timer is created.
    QTimer *secTimer = nullptr;
    Date_Config CurTime{}, TimeSet{};
    int dayofweek = 0;
    bool ExistScreenFile = false;
    QImage userPicture;
    bool english = false;
    int cur_gps_speed = 0;
    bool speedStale = false;
    int flag_update = 0;
    QLabel *clockLabel, *ampmLabel, *dayLabel, *dHourLabel, *dMinLabel, *dYearLabel, *dMonLabel, *dDayLabel,
        *dSpeedLabel, *dSTimeLabel, *dSApmLabel, *E_DayLabel;
    QString strTime, strAmPm, strDay, strdHour, strdMin, strdYear, strdMon, strdDay, strdSpeed, strdSTime, strdSApm,
        E_strDay;
};
