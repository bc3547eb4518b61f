// OBD settings: the adapter's battery cut-off, and the eco-driving thresholds
// (staged until back or home) that the OBD dashboard uses.
#pragma once

#include "setupbase.h"

#include <QLabel>

// A tap on the cut-off item changes zvSetupConfig at once, so leaving only emits the next mode.
class SetupOBDWindow : public QWidget
{
    Q_OBJECT
public:
    enum Obd_Md { ObdMd_MAIN = 0, ObdMd_CUTOFF, ObdMd_ECO, ObdMd_MAX };
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_CUTOFF, Icon_ECO, Icon_MAX };

    explicit SetupOBDWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetObdSub(Obd_Md md);
    void SaveAndExit(Icon_Select icon);

    // The next cut-off on the ring; off the grid gives 12100.
    static uint32_t nextCutoff(uint32_t mv);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;
};

// Edits private copies of the settings; if the page is destroyed without SaveAndExit(), the edits
// are lost.
class SetupOBDEco : public QWidget
{
    Q_OBJECT
public:
    enum Pointer_Md { PMd_ECO = 0, PMd_UNECO };
    // Written to zvSetupConfig.MemConfig as the number itself, so the values must stay 0 and 1.
    enum Checkbox_Md { NoUsed_ECO = 0, Used_ECO };
    enum Icon_Select {
        Icon_None = 0,
        Icon_BACK,
        Icon_HOME,
        Icon_Left,
        Icon_Right,
        Icon_EcoPointer,
        Icon_UnecoPointer,
        Icon_CheckUsed,
        Icon_CheckNoUsed,
        Icon_MAX
    };

    explicit SetupOBDEco(QWidget *parent);
    ~SetupOBDEco() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    // Carries out one icon and repaints. It doesn't check whether eco is in use; touchEvent() does
    // that for the arrows.
    void SetEcoMode(Icon_Select icon);
    void SaveAndExit(Icon_Select icon);
    void setEcoRatioStr();
    void setRatioLabel();
    void setProcLabel();

    // The edited values and what they show, for the tests.
    unsigned eco() const { return curEcoRatio; }
    unsigned uneco() const { return curUnEcoRatio; }
    Checkbox_Md used() const { return curUsedEco; }
    Pointer_Md pointer() const { return PointerMd; }
    int ecoPointX() const { return EcoPoint_X; }
    int unecoPointX() const { return UnecoPoint_X; }
    QString ecoText() const { return strEcoRatio; }
    QString normalText() const { return strNormalRatio; }
    QString unecoText() const { return strUnecoRatio; }
    unsigned ecoWidth() const { return EcoProc_WID; }
    unsigned normalWidth() const { return NormalProc_WID; }
    unsigned unecoWidth() const { return UnecoProc_WID; }

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void fixRatios();
    // Derives the three widths and both pointer positions from the ratios; call it after a ratio
    // changes and before any of them is read.
    void setWidths();
    void moveLeft();
    void moveRight();

    // Percentages; the constructor replaces these initial values with the stored settings.
    unsigned curEcoRatio = 60;
    unsigned curUnEcoRatio = 20;
    Checkbox_Md curUsedEco = NoUsed_ECO;
    // Says which threshold the left and right arrows move.
    Pointer_Md PointerMd = PMd_ECO;
    // Where each pointer picture is drawn, and also the shift applied to its touch area.
    int EcoPoint_X = 0, UnecoPoint_X = 0;
    // These have no initial value: the constructor must create all six labels before a setter uses
    // them, and the destructor deletes them.
    QLabel *EcoRatioLabel, *NormalRatioLabel, *UnecoRatioLabel;
    QLabel *EcoProcLabel, *NormalProcLabel, *UnecoProcLabel;
    QString strEcoRatio, strNormalRatio, strUnecoRatio;
    unsigned EcoProc_WID = 0, NormalProc_WID = 0, UnecoProc_WID = 0;
};
