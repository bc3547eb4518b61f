// The OBD dashboard: engine speed and speed arcs, gear, wheel, lamps, values.
#pragma once

#include "screenbase.h"

#include <QLabel>
#include <QTimer>

class OBDWindow : public QWidget
{
    Q_OBJECT
public:
    enum Label_Type {
        Label_RPM = 0,
        Label_SPD,
        Label_ACP,
        Label_TDD,
        Label_SWA,
        Label_BAT,
        Label_ECO,
        Label_VER,
        Label_Clock_Time
    };

    explicit OBDWindow(QWidget *parent);
    ~OBDWindow() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SaveAndExit();
    void UpdateAllStr();
    void InitialAllStr();

    // The texts as shown, for the tests.
    QString rpmText() const { return strRPM; }
    QString spdText() const { return strSPD; }
    QString acpText() const { return strACP; }
    QString tddText() const { return strTDD; }
    QString swaText() const { return strSWA; }
    QString batText() const { return strBAT; }
    QString ecoText() const { return strECO; }
    QString verText() const { return strVER; }
    QString timeText() const { return strTime; }
    int repaints() const { return paints; }
    bool valuesShownStale() const { return shownStale; }

public slots:
    void slotObdRepaint();

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);
    void GetObdInfo();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void setLabel(Label_Type type, QLabel *label, const QString &text);
    void initTime();
    int initTimeUpdate();
    void setCurTimeStr();
    QString ecoStr();
    void paintGears(QPainter &p);
    void paintLamps(QPainter &p);

    QTimer *secTimer = nullptr;
    QLabel *RPMLabel, *SPDLabel, *ACPLabel, *TDDLabel, *SWALabel, *BATLabel, *ECOLabel, *VerLabel;
    QString strRPM, strSPD, strACP, strTDD, strSWA, strBAT, strECO, strVER;
    double eco_value = 0;
    Date_Config CurTime{}, TimeSet{};
    QString strTime;
    QLabel *clockLabel = nullptr;
    OBDInfoStruct curOBDinfo{};
    int paints = 0;
    bool shownStale = false;
};

// Which fill steps of an arc to draw for a value: the full segments (step 4)
// of every k with value >= unit * k, then the partial one; each entry is
// (segment 1.., step 1..4). Exposed for the tests.
struct ArcStep {
    int seg, step;
};
int arcSteps(int value, int unit, int segments, ArcStep *out);
// The eco figure of a sample: speed x 1000 / (engine speed x 60); the caller
// checks that both are positive.
double ecoRatio(const OBDInfoStruct &o);
